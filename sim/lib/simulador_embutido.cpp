#include "simulador_embutido.h"

#include "lib/servidor_pty.h"

#include <QDateTime>
#include <QMetaObject>
#include <QThread>
#include <algorithm>

namespace {
// Owns the bus thread; stops it when the program's owner object goes.
class SimuladorEmbutido : public QObject {
public:
    SimuladorEmbutido(ServidorPty* s, QObject* dono) : QObject(dono), servidor_(s) {
        thread_.setObjectName(QStringLiteral("kv4620-sim"));
        servidor_->moveToThread(&thread_);
        thread_.start();
        QMetaObject::invokeMethod(servidor_, [s = servidor_] { s->inicia(); }, Qt::QueuedConnection);
    }
    ~SimuladorEmbutido() override {
        QMetaObject::invokeMethod(servidor_, [s = servidor_] { delete s; }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }

private:
    ServidorPty* servidor_;
    QThread thread_;
};
}  // namespace

QString IniciaSimuladorEmbutido(int servos, QObject* dono) {
    sim::OpcoesModelo o;
    o.servos = std::clamp(servos, 1, 247);
    o.semente = quint32(QDateTime::currentSecsSinceEpoch() / 86400);  // the same bus all day
    o.linhaAutomatica = true;  // the servos speak as the program's configuration says
    auto* s = new ServidorPty(o);
    QString erro;
    if (!s->cria(&erro)) {
        qWarning("Simulador embutido: %s", qPrintable(erro));
        delete s;
        return {};
    }
    const QString caminho = s->caminho();
    new SimuladorEmbutido(s, dono);
    return caminho;
}
