#pragma once
// Small file helpers shared by every writer of the program's text files.
#include <QByteArray>
#include <QList>
#include <QString>

namespace Arquivos {
// Replaces the file at `caminho` with `dados` so that a crash, a kill or a
// full disk never leaves half a file nor a temporary file behind:
// - a symbolic link is followed, its final target is replaced and the link
//   stays a link;
// - a file that is read-only (no write permission bit, or not writable by
//   us) is refused and left as it was; so is anything but a regular file;
// - the new file keeps the old one's permissions.
bool gravaAtomico(const QString& caminho, const QByteArray& dados);
// Where a write to `caminho` lands: the final target of its links, absolute;
// empty when the links loop.
QString alvoReal(const QString& caminho);
// Splits bytes into lines ending at CR, LF or CR LF; a line end after the
// last line adds no entry. Lines keep their bytes, whatever the encoding.
QList<QByteArray> divideLinhas(const QByteArray& texto);
// Joins lines, each followed by CR LF.
QByteArray juntaLinhasCrLf(const QList<QByteArray>& linhas);
// A line file as read: a UTF-8 byte order mark at its start (an editor may
// add one) is kept apart, so it is written back but is never part of the
// first line.
struct Linhas {
    QByteArray marca;  // the byte order mark, or empty
    QList<QByteArray> linhas;
};
Linhas leLinhas(const QByteArray& texto);
// The text of a line of a file the program reads: UTF-8 when it is valid
// UTF-8, otherwise Windows-1252, which the older Windows program wrote.
QString textoDaLinha(const QByteArray& linha);
// Lines the program writes are UTF-8; read back by the rule above.
QByteArray juntaLinhas(const Linhas& l);  // the mark, then each line and CR LF
// The last part of a file, at most `limite` bytes, starting at a line
// boundary; `omitidos` counts the bytes before it. Never reads the rest.
struct Final {
    bool ok = false;
    QByteArray dados;
    qint64 omitidos = 0;
};
Final leFinal(const QString& caminho, qint64 limite);
}
