#pragma once
// Small file helpers shared by every writer of the program's text files.
#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

namespace Arquivos {
// Replaces the file at `caminho` with `dados` so that a crash, a kill or a
// full disk never leaves half a file nor a temporary file behind:
// - a symbolic link is followed, its final target is replaced and the link
//   stays a link;
// - a file that is read-only (no write permission bit, or not writable by
//   us) is refused and left as it was; so is anything but a regular file;
// - the new file keeps the old one's permissions.
bool gravaAtomico(const QString& caminho, const QByteArray& dados);

// A failure of the system (an errno value) in the operator's words.
QString motivoDoSistema(int erro);

// A file written in pieces that appears under its name only when complete:
// the bytes go to a temporary file in the same folder (unnamed where the
// system allows, so a crash leaves nothing), every write is checked to the
// last byte, and conclui() syncs it and renames it over the name. Destroyed
// before that (a cancel, a failure), the temporary file goes and the name
// keeps what it had. It refuses what gravaAtomico refuses, and a folder
// without any write permission bit, as the operator meant it.
class GravacaoAtomica {
public:
    explicit GravacaoAtomica(const QString& caminho);
    ~GravacaoAtomica();
    GravacaoAtomica(const GravacaoAtomica&) = delete;
    GravacaoAtomica& operator=(const GravacaoAtomica&) = delete;

    bool abre();
    bool escreve(const char* dados, qint64 n);
    bool escreve(const QByteArray& b) { return escreve(b.constData(), b.size()); }
    // Where a writer that opens files by name writes the bytes instead
    // (valid between abre() and conclui()).
    QString caminhoTemporario() const;
    bool conclui();
    // What failed, in the operator's words; empty while nothing has.
    const QString& erro() const { return erro_; }

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    QString caminho_, erro_;
};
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
