/*
 * Sets up a temporary directory holding dados/, filled with a copy of the build's share/dados.
 * Each copied file is then made owner read-write, so tests can rewrite or remove it whatever mode
 * the installed file had.
 */
#include "dir_teste.h"

#include <QDir>
#include <QFile>

DirTeste::DirTeste() {
    QDir().mkpath(dir_.filePath("dados"));
    QDir origem(QStringLiteral(KV_BINARY_DIR "/share/dados"));
    for (const QString& f : origem.entryList(QDir::Files))
        QFile::copy(origem.filePath(f), dados(f));
    for (const QString& f : QDir(dir_.filePath("dados")).entryList(QDir::Files))
        QFile(dados(f)).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

void DirTeste::escreve(const QString& nome, const QByteArray& conteudo) const {
    QFile f(dados(nome));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(conteudo);
}

QByteArray DirTeste::le(const QString& nome) const {
    QFile f(dados(nome));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}
