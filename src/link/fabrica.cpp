/*
 * Builds the production clock and port. The port is a wrapper that forwards every call to an inner
 * port: termios on Unix, QSerialPort elsewhere, or PortaRede for a network name. Renaming across
 * those kinds swaps the inner port and carries speed, parity, stop bits and the open state over.
 * PortasDoSistema lists the serial ports that Qt finds.
 */
#include "link/fabrica.h"

#include "core/espera_ocupada.h"
#include "link/porta_qt.h"
#include "link/porta_rede.h"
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
std::unique_ptr<PortaSerial> portaSerialLocal() {
#ifdef Q_OS_UNIX
    return std::make_unique<PortaTermios>();
#else
    return std::make_unique<PortaQt>();
#endif
}

// The port the name asks for: a local serial port, or a bus behind a network
// gateway (tcp://, mbtcp://). A new name of the other kind closes the old
// port and carries the line settings over.
class PortaEscolhida : public PortaSerial {
public:
    PortaEscolhida() : p_(portaSerialLocal()) {}
    void defineNome(const QString& nome) override {
        if (EhEnderecoRede(nome) != rede_) {
            // The settings are read before closing, because the new inner port starts with its own
            // defaults.
            const qint32 baud = p_->velocidade();
            const Paridade par = p_->paridade();
            const int stop = p_->bitsParada();
            const bool estava = p_->aberta();
            p_->fecha();
            rede_ = !rede_;
            p_ = rede_ ? std::make_unique<PortaRede>() : portaSerialLocal();
            p_->defineVelocidade(baud);
            p_->defineParidade(par, stop);
            // Speed and parity go in before the name, and the port reopens only if the old one was
            // open. A failed reopening is not reported here and shows only in aberta().
            p_->defineNome(nome);
            if (estava)
                p_->abre();
            return;
        }
        // A name of the same kind stays with the inner port, which decides what renaming an open
        // port does.
        p_->defineNome(nome);
    }
    QString nome() const override { return p_->nome(); }
    void defineVelocidade(qint32 baud) override { p_->defineVelocidade(baud); }
    qint32 velocidade() const override { return p_->velocidade(); }
    void defineParidade(Paridade p, int bitsParada) override { p_->defineParidade(p, bitsParada); }
    Paridade paridade() const override { return p_->paridade(); }
    int bitsParada() const override { return p_->bitsParada(); }
    bool abre() override { return p_->abre(); }
    QString motivoFalha() const override { return p_->motivoFalha(); }
    void fecha() override { p_->fecha(); }
    bool aberta() const override { return p_->aberta(); }
    bool descarta() override { return p_->descarta(); }
    bool escreve(const QByteArray& dados) override { return p_->escreve(dados); }
    qint64 bytesEsperando() override { return p_->bytesEsperando(); }
    QByteArray le(qint64 n) override { return p_->le(n); }
    QByteArray espia(qint64 n) override { return p_->espia(n); }
    bool quadrosDelimitados() const override { return p_->quadrosDelimitados(); }
    int retornoMs() const override { return p_->retornoMs(); }
    bool chegadaPeloFio() const override { return p_->chegadaPeloFio(); }

private:
    std::unique_ptr<PortaSerial> p_;
    bool rede_ = false;
};
}  // namespace

std::unique_ptr<PortaSerial> CriaPortaReal() { return std::make_unique<PortaEscolhida>(); }
std::unique_ptr<Relogio> CriaRelogioReal() { return std::make_unique<RelogioReal>(); }

QStringList PortasDoSistema() {
    QStringList nomes;
    // portName gives each port's system name without its device path.
    for (const QSerialPortInfo& p : QSerialPortInfo::availablePorts())
        nomes << p.portName();
    return nomes;
}
