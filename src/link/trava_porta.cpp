#include "link/trava_porta.h"

#include <QCoreApplication>
#include <QDir>
#include <map>
#include <QLockFile>
#include <QMutex>
#include <memory>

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

QString pasta() {
    const QString d = qEnvironmentVariable("KV4620_TRAVAS");
    return d.isEmpty() ? QDir::tempPath() : d;
}
}  // namespace

namespace TravaPorta {
QString arquivo(const QString& porta) {
    // The port's path as one file name: /dev/ttyUSB0 -> kv4620-dev_ttyUSB0.lock.
    QString nome = porta;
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

bool adquire(const QString& porta, QString* dono) {
    QMutexLocker l(&mutex);
    Trava& t = travas()[porta];
    if (t.usos > 0) {
        ++t.usos;
        return true;
    }
    t.arquivo = std::make_unique<QLockFile>(arquivo(porta));
    // Never stale by age: a collection may hold the bus for minutes. A lock
    // whose process is gone is removed by QLockFile itself.
    t.arquivo->setStaleLockTime(0);
    if (t.arquivo->tryLock(0)) {
        t.usos = 1;
        return true;
    }
    if (dono) {
        qint64 pid = 0;
        QString host, programa;
        if (t.arquivo->getLockInfo(&pid, &host, &programa))
            *dono = QStringLiteral("%1, processo %2, em %3")
                        .arg(programa.isEmpty() ? QStringLiteral("programa desconhecido") : programa)
                        .arg(pid)
                        .arg(host);
        else
            *dono = QStringLiteral("trava %1").arg(arquivo(porta));
    }
    travas().erase(porta);
    return false;
}

void libera(const QString& porta) {
    QMutexLocker l(&mutex);
    auto it = travas().find(porta);
    if (it == travas().end())
        return;
    if (--it->second.usos <= 0) {
        it->second.arquivo->unlock();
        travas().erase(it);
    }
}
}  // namespace TravaPorta
