#pragma once
// The production serial port on Linux and other Unix systems, straight on
// termios: 8 data bits, no flow control, DTR and RTS held off, reads that
// return early when the line falls silent, writes that return once the
// frame has left the driver (tcdrain).
//
// QSerialPort keeps its own lock file (LCK..name) in the system's sticky
// lock folder, where one user cannot remove another's: a window that
// crashed would block the service until a reboot. Here the device is held
// with flock (as other serial tools do), which ends with the descriptor, and
// the one master per bus is our own lock (link/trava_porta), which any member
// of the serial group can take over from a dead holder.
#include "link/porta.h"

class PortaTermios : public PortaSerial {
public:
    PortaTermios() = default;
    ~PortaTermios() override;

    void defineNome(const QString& nome) override;
    QString nome() const override { return nome_; }
    void defineVelocidade(qint32 baud) override;
    qint32 velocidade() const override { return baud_; }
    void defineParidade(Paridade p, int bitsParada) override;
    Paridade paridade() const override { return par_; }
    int bitsParada() const override { return stop_; }

    bool abre() override;
    void fecha() override;
    bool aberta() const override { return fd_ >= 0; }
    QString motivoFalha() const override { return motivo_; }
    bool descarta() override;
    bool escreve(const QByteArray& dados) override;
    qint64 bytesEsperando() override;
    QByteArray le(qint64 n) override;
    QByteArray espia(qint64 n) override;

    // Read time-outs: silence between bytes and total, in ms.
    static constexpr int SilencioEntreBytesMs = 2;
    static constexpr int LeituraTotalMs = 7;

private:
    bool aplicaLinha();
    // Moves what the driver holds into the buffer without waiting; false
    // when the device is gone.
    bool recolhe();
    // Waits up to `ms` for bytes; false on silence or failure.
    bool esperaBytes(int ms);

    int fd_ = -1;
    bool falhou_ = false;  // the device failed while open (unplugged)
    QByteArray buffer_;    // read from the driver, not yet taken
    QString nome_ = QStringLiteral("COM1");
    QString travada_;  // the port whose lock this port holds
    QString motivo_;
    qint32 baud_ = 9600;
    Paridade par_ = Paridade::Nenhuma;
    int stop_ = 2;
};
