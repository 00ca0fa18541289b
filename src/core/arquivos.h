#pragma once
// Small file helpers shared by every writer of the program's text files.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace Arquivos {
// Writes `dados` to a temporary file beside `caminho` and renames it over the
// old one, so a crash or a full disk never leaves half a file.
bool gravaAtomico(const QString& caminho, const QByteArray& dados);
// Splits text into lines ending at CR, LF or CR LF; a line end after the last
// line adds no entry.
QStringList divideLinhas(const QString& texto);
// The last part of a file, at most `limite` bytes, starting at a line
// boundary; `omitidos` counts the bytes before it. Never reads the rest.
struct Final {
    bool ok = false;
    QByteArray dados;
    qint64 omitidos = 0;
};
Final leFinal(const QString& caminho, qint64 limite);
// Joins lines, each followed by CR LF.
QByteArray juntaLinhasCrLf(const QStringList& linhas);
}
