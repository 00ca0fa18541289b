#include "link/trava_porta.h"

#include "link/porta_rede.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMutex>
#include <QSysInfo>
#include <map>
#include <memory>

#include <cerrno>
#include <signal.h>

namespace {
struct Trava {
    std::unique_ptr<QLockFile> arquivo;
    int usos = 0;
};
QMutex mutex;
std::map<QString, Trava>& travas() {
    static std::map<QString, Trava> t;
    return t;
}

const char* const PastaDoPacote = "/run/kv4620";

// A lock whose process is gone from this host is removed, whoever made it:
// QLockFile would only remove a file it may write, and another user's lock
// file is not ours to write, though the folder lets us remove it.
void removeSeMorta(const QLockFile& trava, const QString& arquivo) {
    qint64 pid = 0;
    QString host, programa;
    if (!trava.getLockInfo(&pid, &host, &programa) || host != QSysInfo::machineHostName() || pid <= 0)
        return;
    if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
        return;  // alive (another user's live process answers EPERM)
    QFile::remove(arquivo);
}

// The default folder when the package did not make one: open to every user
// and without the sticky bit, so a dead holder's file can be removed by all.
QString pastaTemporaria() {
    const QString d = QDir(QDir::tempPath()).filePath(QStringLiteral("kv4620-travas"));
    if (QDir().mkpath(d))
        // Only its owner can: harmless for the others.
        QFile::setPermissions(d, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                     QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                                     QFile::ExeOther);
    return d;
}

// Why a lock cannot be taken in `d` at all; empty when it can.
QString problemaDaPasta(const QString& d) {
    const QFileInfo i(d);
    if (!i.exists())
        return QStringLiteral("nao existe");
    if (!i.isDir())
        return QStringLiteral("nao e uma pasta");
    if (!i.isWritable())
        return QStringLiteral("sem permissao de escrita");
    return {};
}

QString textoPasta(const QString& d, const QString& problema) {
    return QStringLiteral("A pasta das travas de porta %1 %2 (KV4620_TRAVAS ou /run/kv4620). Crie-a com "
                          "escrita para o grupo da porta serial. E085")
        .arg(d, problema);
}
}  // namespace

namespace TravaPorta {
QString pasta() {
    const QString d = qEnvironmentVariable("KV4620_TRAVAS");
    if (!d.isEmpty())
        return d;
    if (QFileInfo(QString::fromLatin1(PastaDoPacote)).isDir())
        return QString::fromLatin1(PastaDoPacote);
    return pastaTemporaria();
}

QString dispositivo(const QString& porta) {
    if (EhEnderecoRede(porta)) {
        // One gateway, one master: both framings to one endpoint share a lock.
        const auto e = LeEnderecoRede(porta);
        return e ? QStringLiteral("rede:%1:%2").arg(e->host.toLower()).arg(e->porta) : porta.trimmed();
    }
    QString p = porta.trimmed();
    if (!p.startsWith(QLatin1Char('/')))
        p = QStringLiteral("/dev/") + p;
    const QString canonico = QFileInfo(p).canonicalFilePath();
    return canonico.isEmpty() ? QDir::cleanPath(p) : canonico;
}

QString arquivo(const QString& porta) {
    // The device's path as one file name: /dev/ttyUSB0 -> kv4620-dev_ttyUSB0.lock.
    QString nome = dispositivo(porta);
    if (nome.startsWith(QLatin1Char('/')))
        nome.remove(0, 1);
    for (QChar& c : nome)
        if (!c.isLetterOrNumber() && c != QLatin1Char('.') && c != QLatin1Char('-'))
            c = QLatin1Char('_');
    return QDir(pasta()).filePath(QStringLiteral("kv4620-%1.lock").arg(nome));
}

QString textoOcupada(const QString& porta, const QString& dono) {
    return QStringLiteral("A porta %1 esta em uso por outro programa (%2). Feche-o ou aguarde o fim do seu "
                          "trabalho. E080")
        .arg(porta, dono);
}

bool adquire(const QString& porta, QString* motivo, bool* pastaFalhou) {
    QMutexLocker l(&mutex);
    if (pastaFalhou)
        *pastaFalhou = false;
    const QString chave = dispositivo(porta);
    Trava& t = travas()[chave];
    if (t.usos > 0) {
        ++t.usos;
        return true;
    }
    const QString d = pasta();
    if (const QString problema = problemaDaPasta(d); !problema.isEmpty()) {
        travas().erase(chave);
        if (motivo)
            *motivo = textoPasta(d, problema);
        if (pastaFalhou)
            *pastaFalhou = true;
        return false;
    }
    t.arquivo = std::make_unique<QLockFile>(arquivo(porta));
    // Never stale by age: a collection may hold the bus for minutes.
    t.arquivo->setStaleLockTime(0);
    removeSeMorta(*t.arquivo, arquivo(porta));
    if (t.arquivo->tryLock(0)) {
        t.usos = 1;
        return true;
    }
    if (motivo) {
        qint64 pid = 0;
        QString host, programa;
        if (t.arquivo->error() == QLockFile::LockFailedError && t.arquivo->getLockInfo(&pid, &host, &programa))
            *motivo = textoOcupada(porta, QStringLiteral("%1, processo %2, em %3")
                                              .arg(programa.isEmpty() ? QStringLiteral("programa desconhecido")
                                                                      : programa)
                                              .arg(pid)
                                              .arg(host));
        else if (t.arquivo->error() == QLockFile::PermissionError)
            *motivo = textoPasta(d, QStringLiteral("sem permissao de escrita"));
        else
            *motivo = textoOcupada(porta, QStringLiteral("trava %1").arg(arquivo(porta)));
        if (pastaFalhou)
            *pastaFalhou = t.arquivo->error() == QLockFile::PermissionError;
    }
    travas().erase(chave);
    return false;
}

void libera(const QString& porta) {
    QMutexLocker l(&mutex);
    auto it = travas().find(dispositivo(porta));
    if (it == travas().end())
        return;
    if (--it->second.usos <= 0) {
        it->second.arquivo->unlock();
        travas().erase(it);
    }
}

}  // namespace TravaPorta
