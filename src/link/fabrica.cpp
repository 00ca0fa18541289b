#include "link/fabrica.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace {
// Placeholder until the QSerialPort port lands.
class PortaNula : public PortaSerial {
public:
    void defineNome(const QString& n) override { nome_ = n; }
    QString nome() const override { return nome_; }
    void defineVelocidade(qint32 b) override { baud_ = b; }
    qint32 velocidade() const override { return baud_; }
    void defineParidade(Paridade p, int s) override { par_ = p; stop_ = s; }
    Paridade paridade() const override { return par_; }
    int bitsParada() const override { return stop_; }
    bool abre() override { return false; }
    void fecha() override {}
    bool aberta() const override { return false; }
    bool descarta() override { return false; }
    bool escreve(const QByteArray&) override { return false; }
    qint64 bytesEsperando() override { return -1; }
    QByteArray le(qint64) override { return {}; }

private:
    QString nome_ = "COM1";
    qint32 baud_ = 9600;
    Paridade par_ = Paridade::Nenhuma;
    int stop_ = 2;
};

class RelogioReal : public Relogio {
public:
    void espera(int ms) override {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            QThread::msleep(1);
        }
    }
    QDateTime agora() const override { return QDateTime::currentDateTime(); }
};
}

std::unique_ptr<PortaSerial> CriaPortaReal() { return std::make_unique<PortaNula>(); }
std::unique_ptr<Relogio> CriaRelogioReal() { return std::make_unique<RelogioReal>(); }
QStringList PortasDoSistema() { return {}; }
