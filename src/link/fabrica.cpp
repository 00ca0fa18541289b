#include "link/fabrica.h"

#include "link/porta_qt.h"

#include <QEventLoop>
#include <QSerialPortInfo>
#include <QTimer>

namespace {
// Real waits: the window repaints and our timers may tick (their handlers test
// LinkOcupado), but no user input is taken until the wait ends.
class RelogioReal : public Relogio {
public:
    void espera(int ms) override {
        if (ms <= 0)
            return;
        QEventLoop laco;
        QTimer::singleShot(ms, Qt::PreciseTimer, &laco, &QEventLoop::quit);
        laco.exec(QEventLoop::ExcludeUserInputEvents);
    }
    QDateTime agora() const override { return QDateTime::currentDateTime(); }
};
}  // namespace

std::unique_ptr<PortaSerial> CriaPortaReal() { return std::make_unique<PortaQt>(); }
std::unique_ptr<Relogio> CriaRelogioReal() { return std::make_unique<RelogioReal>(); }

QStringList PortasDoSistema() {
    QStringList nomes;
    for (const QSerialPortInfo& p : QSerialPortInfo::availablePorts())
        nomes << p.portName();
    return nomes;
}
