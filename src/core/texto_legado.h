#pragma once
// Texts stored by the older Windows program are Windows-1252 bytes, ours are
// UTF-8: a text that is not valid UTF-8 is read as Windows-1252, so a name
// like "Salão 1" reads the same whichever program stored it.
#include <QByteArray>
#include <QString>

QString TextoDoBanco(const char* dados, qsizetype tamanho);
inline QString TextoDoBanco(const QByteArray& b) { return TextoDoBanco(b.constData(), b.size()); }
bool EhUtf8(const char* dados, qsizetype tamanho);
// The same as UTF-8 bytes (unchanged when they are valid UTF-8 already).
QByteArray Utf8DoBanco(const char* dados, qsizetype tamanho);
