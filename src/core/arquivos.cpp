/*
 * Saves text files so that a reader sees either the old content or the complete new one, and reads
 * such files back as lines. gravaAtomico saves a whole buffer, and GravacaoAtomica saves bytes
 * given in pieces between abre() and conclui(). Both write to a temporary file in the target's
 * folder, sync it, give it the old file's permissions (and on Unix try to keep its owner and
 * group), then rename it over the target. On Unix the temporary file stays unnamed where O_TMPFILE
 * works and is linked to a hidden name only at the end. The line helpers split on CR, LF or CR LF,
 * keep a byte order mark apart, decode UTF-8 with a Windows-1252 fallback and write CR LF.
 */
#include "core/arquivos.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryFile>
#include <algorithm>
#include <cstring>
#include <filesystem>
#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace Arquivos {
namespace {
#ifdef Q_OS_UNIX
bool escreveTudo(int fd, const QByteArray& dados) {
    // Every byte is checked: a short write (full disk, size limit) is a failure.
    qint64 feito = 0;
    // The loop is needed because write may store fewer bytes than asked; EINTR means a signal came
    // before anything was written, so the call is retried, while zero or another error ends the
    // save.
    while (feito < dados.size()) {
        const ssize_t n = ::write(fd, dados.constData() + feito, size_t(dados.size() - feito));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        feito += n;
    }
    return true;
}

// The new file takes the old one's owner and group. Only root may give a
// file away; any member of the old file's group can at least keep the group,
// so the next member of a shared working folder can still write it.
void mantemDono(int fd, uid_t uid, gid_t gid) {
    // The new file was created with our effective ids, so when the old file has those same ids
    // there is nothing to change.
    if (uid == ::geteuid() && gid == ::getegid())
        return;
    // Owner and group are tried together first; if that is refused, uid_t(-1) leaves the owner as
    // it is and sets only the group, and a failure there leaves the file as created.
    if (::fchown(fd, uid, gid) != 0)
        (void)!::fchown(fd, uid_t(-1), gid);
}

void sincronizaDiretorio(const QByteArray& dir) {
    // Syncing the folder makes the rename itself reach the disk; a folder that cannot be opened is
    // skipped, since the file's own data is already synced.
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool gravaUnix(const QString& alvo, const QByteArray& dados) {
    const QByteArray destino = QFile::encodeName(alvo);
    const QFileInfo info(alvo);
    const QByteArray dir = QFile::encodeName(info.absolutePath());
    struct stat st {};
    // If the target exists, its mode, owner and group carry over; otherwise the file is new.
    const bool existe = ::stat(destino.constData(), &st) == 0;
    mode_t modo;
    if (existe) {
        // Root may write anything: a file without write bits still counts
        // as read-only, as the operator meant it.
        if (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0 || ::access(destino.constData(), W_OK) != 0)
            return false;
        // This keeps the permission, set-id and sticky bits and drops the file type, e.g. 0100644
        // gives 0644.
        modo = st.st_mode & 07777;
    } else {
        // umask can only be read by setting it, so it is set to 0 and put straight back; with
        // umask 022 a new file gets 0666 & ~022 = 0644, as a plain open would give.
        const mode_t m = ::umask(0);
        ::umask(m);
        modo = 0666 & ~m;
    }
    // An unnamed file vanishes by itself if the save is cut short; it gets a
    // name only when complete, just before it replaces the old file.
    bool anonimo = true;
    QByteArray temp;
#ifdef O_TMPFILE
    // The 0600 mode holds only until fchmod below; where the flag is missing or the file system
    // refuses it, fd stays negative and the named fallback runs.
    int fd = ::open(dir.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
#else
    int fd = -1;
#endif
    if (fd < 0) {
        anonimo = false;
        // The hidden name sits in the target's own folder so the final rename stays within one
        // file system; mkstemp replaces the six X's in place, which is why temp.data() is passed.
        temp = dir + "/." + QFile::encodeName(info.fileName()) + ".XXXXXX";
        fd = ::mkstemp(temp.data());
        if (fd < 0)
            return false;
    }
    // The chain stops at the first failure, so a failed write skips fchmod, and mantemDono
    // receives ids only from an existing file.
    bool ok = escreveTudo(fd, dados) && ::fchmod(fd, modo) == 0;
    if (ok && existe)
        mantemDono(fd, st.st_uid, st.st_gid);
    // fsync comes before the rename; otherwise a crash could leave the name pointing at an empty
    // or partial file.
    ok = ok && ::fsync(fd) == 0;
    if (ok && anonimo) {
        // A random 64-bit number in base 36 forms the hidden name, and linkat through
        // /proc/self/fd with AT_SYMLINK_FOLLOW gives the unnamed file that name.
        temp = dir + "/." + QFile::encodeName(info.fileName()) + '.' +
               QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        const QByteArray proprio = "/proc/self/fd/" + QByteArray::number(fd);
        ok = ::linkat(AT_FDCWD, proprio.constData(), AT_FDCWD, temp.constData(), AT_SYMLINK_FOLLOW) == 0;
        // With no name there is nothing to unlink; closing fd removes the unnamed file.
        if (!ok)
            temp.clear();
    }
    // close is called first in the expression so the descriptor is closed even after an earlier
    // failure, and a failing close also fails the save.
    ok = ::close(fd) == 0 && ok;
    // A rename within one folder replaces the target in one step: readers see the old file or the
    // new one, never a mix.
    ok = ok && ::rename(temp.constData(), destino.constData()) == 0;
    if (!ok) {
        // temp is empty only when no name was ever given, so nothing is left on disk.
        if (!temp.isEmpty())
            ::unlink(temp.constData());
        return false;
    }
    sincronizaDiretorio(dir);
    return true;
}
#else
bool gravaOutros(const QString& alvo, const QByteArray& dados) {
    const QFileInfo info(alvo);
    // This is the same refusal as on Unix: an existing target that is not a regular file or is not
    // writable is left untouched.
    if (info.exists() && (!info.isFile() || !info.isWritable()))
        return false;
    QTemporaryFile f(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                     QStringLiteral(".XXXXXX"));
    if (!f.open())
        return false;
    qint64 feito = 0;
    while (feito < dados.size()) {
        const qint64 n = f.write(dados.constData() + feito, dados.size() - feito);
        if (n <= 0)
            return false;  // the temporary file removes itself
        feito += n;
    }
    if (!f.flush())
        return false;
    // Only an existing file passes on its permissions; a new one keeps what QTemporaryFile gave
    // it.
    if (info.exists())
        f.setPermissions(info.permissions());
    f.close();
    std::error_code ec;
    // std::filesystem::rename replaces an existing target; the error-code form reports failure
    // without throwing.
    std::filesystem::rename(f.fileName().toStdU16String(), alvo.toStdU16String(), ec);
    if (ec)
        return false;
    // Auto-removal is turned off after the rename so the destructor does not try to delete the
    // temporary name.
    f.setAutoRemove(false);
    return true;
}
#endif
}  // namespace

QString alvoReal(const QString& caminho) {
    QString alvo = QFileInfo(caminho).absoluteFilePath();
    for (int i = 0; i < 40; ++i) {  // the system's own limit on a chain of links
        const QFileInfo fi(alvo);
        if (!fi.isSymbolicLink())
            return alvo;
        // symLinkTarget yields an absolute path, so a relative link resolves against its own
        // folder; a dangling link ends the loop at a missing name, which the write then creates.
        alvo = fi.symLinkTarget();
    }
    // More than 40 hops counts as a loop, and callers read the empty result as failure.
    return {};
}

bool gravaAtomico(const QString& caminho, const QByteArray& dados) {
    const QString alvo = alvoReal(caminho);
    if (alvo.isEmpty())
        return false;
#ifdef Q_OS_UNIX
    return gravaUnix(alvo, dados);
#else
    return gravaOutros(alvo, dados);
#endif
}

// Common errno values map to short Portuguese messages; any other value falls back to strerror,
// decoded in the local encoding.
QString motivoDoSistema(int e) {
    switch (e) {
#ifdef Q_OS_UNIX
    case ENOSPC: return QStringLiteral("disco cheio");
#ifdef EDQUOT
    case EDQUOT: return QStringLiteral("cota de disco esgotada");
#endif
    case EFBIG: return QStringLiteral("arquivo maior que o permitido");
    case EACCES:
    case EPERM: return QStringLiteral("sem permissao de escrita");
    case EROFS: return QStringLiteral("disco somente leitura");
    case ENOENT:
    case ENOTDIR: return QStringLiteral("pasta nao encontrada");
    case EISDIR: return QStringLiteral("o nome e de uma pasta");
    case EIO: return QStringLiteral("erro de leitura ou escrita no disco");
#endif
    default: return QString::fromLocal8Bit(std::strerror(e));
    }
}

#ifdef Q_OS_UNIX
// This holds the save's state between abre and conclui: the descriptor, whether the file is still
// unnamed, its hidden name once it has one, the target and folder as bytes, and the mode and ids
// copied from an existing target.
struct GravacaoAtomica::Impl {
    int fd = -1;
    bool anonimo = false;
    QByteArray temp;  // named temporary file (none while unnamed)
    QByteArray destino, dir;
    mode_t modo = 0644;
    bool existe = false;
    uid_t uid = 0;
    gid_t gid = 0;

    // This undoes a save in progress: it closes the descriptor and removes a named temporary file,
    // while an unnamed one disappears with the close.
    void descarta() {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        if (!temp.isEmpty())
            ::unlink(temp.constData());
        temp.clear();
    }
};

GravacaoAtomica::GravacaoAtomica(const QString& caminho) : caminho_(caminho) {}
GravacaoAtomica::~GravacaoAtomica() {
    if (d)
        d->descarta();
}

bool GravacaoAtomica::abre() {
    const QString alvo = alvoReal(caminho_);
    if (alvo.isEmpty()) {
        // alvoReal returns empty only for a chain of more than 40 links, so this is reported as a
        // link loop.
        erro_ = motivoDoSistema(ELOOP);
        return false;
    }
    // Impl is created before any check so the destructor can clean up after whichever step fails
    // later.
    d = std::make_unique<Impl>();
    const QFileInfo info(alvo);
    d->destino = QFile::encodeName(alvo);
    d->dir = QFile::encodeName(info.absolutePath());
    struct stat st {};
    if (::stat(d->dir.constData(), &st) != 0) {
        erro_ = motivoDoSistema(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        erro_ = motivoDoSistema(ENOTDIR);
        return false;
    }
    // A folder with no write bit at all is refused even when root could write in it; if some bit
    // is set, the open below decides.
    if ((st.st_mode & 0222) == 0) {
        erro_ = QStringLiteral("pasta somente leitura");
        return false;
    }
    d->existe = ::stat(d->destino.constData(), &st) == 0;
    if (d->existe) {
        if (S_ISDIR(st.st_mode)) {
            erro_ = motivoDoSistema(EISDIR);
            return false;
        }
        if (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0 || ::access(d->destino.constData(), W_OK) != 0) {
            erro_ = QStringLiteral("arquivo somente leitura");
            return false;
        }
        d->modo = st.st_mode & 07777;
        d->uid = st.st_uid;
        d->gid = st.st_gid;
    } else {
        const mode_t m = ::umask(0);
        ::umask(m);
        d->modo = 0666 & ~m;
    }
#ifdef O_TMPFILE
    d->fd = ::open(d->dir.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // anonimo records whether the unnamed file was made; without O_TMPFILE it stays false.
    d->anonimo = d->fd >= 0;
#endif
    if (d->fd < 0) {
        d->temp = d->dir + "/." + QFile::encodeName(info.fileName()) + ".XXXXXX";
        d->fd = ::mkstemp(d->temp.data());
        if (d->fd < 0) {
            erro_ = motivoDoSistema(errno);
            // Clearing temp stops descarta from unlinking the pattern, which names no file.
            d->temp.clear();
            return false;
        }
    }
    return true;
}

bool GravacaoAtomica::escreve(const char* dados, qint64 n) {
    // Once any step has failed, erro_ is set and every later call is refused, so one failed piece
    // spoils the whole save.
    if (!d || d->fd < 0 || !erro_.isEmpty())
        return false;
    qint64 feito = 0;
    while (feito < n) {
        const ssize_t k = ::write(d->fd, dados + feito, size_t(n - feito));
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0) {
            // A write that stores zero bytes sets no errno and is reported as a full disk.
            erro_ = motivoDoSistema(k < 0 ? errno : ENOSPC);
            return false;
        }
        feito += k;
    }
    return true;
}

QString GravacaoAtomica::caminhoTemporario() const {
    if (!d || d->fd < 0)
        return {};
    // An unnamed file has no path of its own; the /proc/self/fd entry reaches the same file while
    // fd stays open.
    if (d->anonimo)
        return QStringLiteral("/proc/self/fd/%1").arg(d->fd);
    return QFile::decodeName(d->temp);
}

bool GravacaoAtomica::conclui() {
    if (!d || d->fd < 0 || !erro_.isEmpty())
        return false;
    // Each failure records the reason and discards the temporary file, which leaves the target as
    // it was.
    const auto falha = [&](int e) {
        erro_ = motivoDoSistema(e);
        d->descarta();
        return false;
    };
    if (::fchmod(d->fd, d->modo) != 0)
        return falha(errno);
    if (d->existe)
        mantemDono(d->fd, d->uid, d->gid);
    if (::fsync(d->fd) != 0)
        return falha(errno);
    if (d->anonimo) {
        const QFileInfo info(QFile::decodeName(d->destino));
        QByteArray nome = d->dir + "/." + QFile::encodeName(info.fileName()) + '.' +
                          QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        const QByteArray proprio = "/proc/self/fd/" + QByteArray::number(d->fd);
        if (::linkat(AT_FDCWD, proprio.constData(), AT_FDCWD, nome.constData(), AT_SYMLINK_FOLLOW) != 0)
            return falha(errno);
        // Recording the new name lets a later failure unlink it.
        d->temp = nome;
    }
    const int fd = d->fd;
    // fd is marked closed before close, so descarta never closes it twice, whatever close returns.
    d->fd = -1;
    if (::close(fd) != 0)
        return falha(errno);
    if (::rename(d->temp.constData(), d->destino.constData()) != 0)
        return falha(errno);
    // temp is cleared after the rename so the destructor does not unlink the name, which is now
    // the target.
    d->temp.clear();
    sincronizaDiretorio(d->dir);
    return true;
}
#else
struct GravacaoAtomica::Impl {
    QString temp;
    QFile arquivo;
    bool existe = false;
    QFileDevice::Permissions permissoes;

    void descarta() {
        arquivo.close();
        if (!temp.isEmpty())
            QFile::remove(temp);
        temp.clear();
    }
};

GravacaoAtomica::GravacaoAtomica(const QString& caminho) : caminho_(caminho) {}
GravacaoAtomica::~GravacaoAtomica() {
    if (d)
        d->descarta();
}

bool GravacaoAtomica::abre() {
    d = std::make_unique<Impl>();
    // Unlike the Unix version, the path is used as given, without following links.
    const QFileInfo info(caminho_);
    const QFileInfo pasta(info.absolutePath());
    if (!pasta.isDir()) {
        erro_ = QStringLiteral("pasta nao encontrada");
        return false;
    }
    d->existe = info.exists();
    if (d->existe && (!info.isFile() || !info.isWritable())) {
        erro_ = QStringLiteral("arquivo somente leitura");
        return false;
    }
    d->permissoes = info.permissions();
    // A name of our own that no other writer holds open.
    QTemporaryFile t(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    // QTemporaryFile only picks the unique name; auto-removal is off so closing t keeps the file,
    // which arquivo then reopens and owns.
    t.setAutoRemove(false);
    if (!t.open()) {
        erro_ = t.errorString();
        return false;
    }
    d->temp = t.fileName();
    t.close();
    d->arquivo.setFileName(d->temp);
    if (!d->arquivo.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        erro_ = d->arquivo.errorString();
        return false;
    }
    return true;
}

bool GravacaoAtomica::escreve(const char* dados, qint64 n) {
    if (!d || !d->arquivo.isOpen() || !erro_.isEmpty())
        return false;
    qint64 feito = 0;
    while (feito < n) {
        const qint64 k = d->arquivo.write(dados + feito, n - feito);
        if (k <= 0) {
            erro_ = d->arquivo.errorString();
            return false;
        }
        feito += k;
    }
    return true;
}

QString GravacaoAtomica::caminhoTemporario() const {
    // A writer that opens the file by name needs it closed here.
    if (d && d->arquivo.isOpen())
        d->arquivo.close();
    return d ? d->temp : QString();
}

bool GravacaoAtomica::conclui() {
    if (!d || d->temp.isEmpty() || !erro_.isEmpty())
        return false;
    // caminhoTemporario may already have closed the file, in which case there is nothing to flush.
    if (d->arquivo.isOpen() && !d->arquivo.flush()) {
        erro_ = d->arquivo.errorString();
        d->descarta();
        return false;
    }
    d->arquivo.close();
    if (d->existe)
        QFile::setPermissions(d->temp, d->permissoes);
    std::error_code ec;
    std::filesystem::rename(d->temp.toStdU16String(), caminho_.toStdU16String(), ec);
    if (ec) {
        erro_ = QString::fromStdString(ec.message());
        d->descarta();
        return false;
    }
    d->temp.clear();
    return true;
}
#endif

// For example, "a\r\nb\n\nc" gives a, b, an empty line and c; the empty line comes from two LFs in
// a row.
QList<QByteArray> divideLinhas(const QByteArray& texto) {
    QList<QByteArray> linhas;
    qsizetype inicio = 0;
    const qsizetype n = texto.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = texto.at(i);
        if (c != '\r' && c != '\n')
            continue;
        linhas << texto.mid(inicio, i - inicio);
        // CR followed by LF is one line end, so the LF is skipped.
        if (c == '\r' && i + 1 < n && texto.at(i + 1) == '\n')
            ++i;
        inicio = i + 1;
    }
    // Text after the last line end becomes the last line.
    if (inicio < n)
        linhas << texto.mid(inicio);
    return linhas;
}

Linhas leLinhas(const QByteArray& texto) {
    static const QByteArray bom("\xEF\xBB\xBF");
    Linhas l;
    // These are the UTF-8 byte order mark bytes; they are cut before splitting so the first line
    // never holds them.
    if (texto.startsWith(bom))
        l.marca = bom;
    l.linhas = divideLinhas(texto.mid(l.marca.size()));
    return l;
}

namespace {
// Windows-1252 bytes 0x80..0x9F; the rest of the code page is Latin-1.
// 0 marks the five bytes the code page leaves undefined.
constexpr char16_t Cp1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Invalid UTF-8 decodes to replacement characters that the bytes do not hold.
bool utf8Valido(const QByteArray& b, const QString& texto) {
    // The bytes count as valid when no replacement character appeared, or when they hold that
    // character's own UTF-8 encoding.
    return !texto.contains(QChar::ReplacementCharacter) || b.contains("\xEF\xBF\xBD");
}
}  // namespace

QString textoDaLinha(const QByteArray& linha) {
    const QString utf8 = QString::fromUtf8(linha);
    if (utf8Valido(linha, utf8))
        return utf8;
    QString s;
    // In this code page each byte gives one UTF-16 unit, so the final size is known in advance.
    s.reserve(linha.size());
    for (const char c : linha) {
        const auto u = uint8_t(c);
        // Bytes 0x80 to 0x9F index the table at u - 0x80; every other byte is its own Latin-1 code
        // point, e.g. 0xE9 becomes U+00E9.
        const char16_t x = u >= 0x80 && u < 0xA0 ? Cp1252[u - 0x80] : char16_t(u);
        // A zero table entry keeps the byte's own value, so undefined bytes are not dropped.
        s += QChar(x ? x : char16_t(u));
    }
    return s;
}

QByteArray juntaLinhas(const Linhas& l) { return l.marca + juntaLinhasCrLf(l.linhas); }

// Every line, including the last, gets CR LF, so n lines give n line ends and an empty list gives
// empty bytes.
QByteArray juntaLinhasCrLf(const QList<QByteArray>& linhas) {
    QByteArray out;
    for (const QByteArray& l : linhas) {
        out += l;
        out += "\r\n";
    }
    return out;
}

Final leFinal(const QString& caminho, qint64 limite) {
    Final r;
    QFile f(caminho);
    // ok stays false when the file cannot be opened, positioned or read in full.
    if (!f.open(QIODevice::ReadOnly))
        return r;
    const qint64 tamanho = f.size();
    // For example, size 10 and limite 4 give inicio 6 and de 5; bytes 5 to 9 are read, and byte 5
    // shows whether byte 6 starts a line.
    qint64 inicio = tamanho > limite ? tamanho - limite : 0;
    // One byte more, to know whether the part starts right after a line end.
    const qint64 de = inicio > 0 ? inicio - 1 : 0;
    if (!f.seek(de))
        return r;
    QByteArray b = f.read(tamanho - de);
    if (b.size() != tamanho - de)
        return r;
    qsizetype corte = 0;
    if (inicio > 0) {
        // The byte before inicio is a line end, so the part starts with a whole line at b[1].
        if (b.at(0) == '\n' || b.at(0) == '\r') {
            corte = 1;
        } else {
            // Skip the cut line: its start lies in the part not read.
            const qsizetype lf = b.indexOf('\n');
            const qsizetype cr = b.indexOf('\r');
            // corte is set to whichever of LF and CR comes first, or -1 when neither occurs.
            corte = (lf < 0) ? cr : (cr < 0 ? lf : std::min(lf, cr));
            corte = corte < 0 ? 1 : corte + 1;  // one endless line: show its end
        }
        // A CR LF split by the cut must not leave a lone LF as an empty first line: with b =
        // "\r\nx", corte goes from 1 to 2.
        if (corte < b.size() && b.at(corte - 1) == '\r' && b.at(corte) == '\n')
            ++corte;
    }
    // omitidos counts every byte before the returned part; in the example, with a line end at byte
    // 5, that is 5 + 1 = 6.
    r.omitidos = de + corte;
    r.dados = b.mid(corte);
    r.ok = true;
    return r;
}

}
