#include "link/fabrica.h"

#include "core/espera_ocupada.h"
#include "link/porta_qt.h"
#ifdef Q_OS_UNIX
#include "link/porta_termios.h"
#endif

#include <QSerialPortInfo>

namespace {
// Real waits: the window repaints and our timers may tick (their handlers test
// LinkOcupado); user input that arrives meanwhile is dropped.
class RelogioReal : public Relogio {
public:
    void espera(int ms) override { espera_ocupada::espera(ms); }
    bool esperaAte(int ms, const std::function<bool()>& pronto) override {
        return espera_ocupada::esperaAte(ms, pronto);
    }
    QDateTime agora() const override { return QDateTime::currentDateTime(); }
};
}  // namespace

std::unique_ptr<PortaSerial> CriaPortaReal() {
#ifdef Q_OS_UNIX
    return std::make_unique<PortaTermios>();
#else
    return std::make_unique<PortaQt>();
#endif
}
std::unique_ptr<Relogio> CriaRelogioReal() { return std::make_unique<RelogioReal>(); }

QStringList PortasDoSistema() {
    QStringList nomes;
    for (const QSerialPortInfo& p : QSerialPortInfo::availablePorts())
        nomes << p.portName();
    return nomes;
}
