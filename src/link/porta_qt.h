#pragma once
// The production serial port over QSerialPort: 8 data bits, no flow control,
// DTR and RTS held off, reads that return early when the line falls silent.
#include "link/porta.h"

#include <QSerialPort>

class PortaQt : public PortaSerial {
public:
    PortaQt();
    ~PortaQt() override;

    void defineNome(const QString& nome) override;
    QString nome() const override { return nome_; }
    void defineVelocidade(qint32 baud) override;
    qint32 velocidade() const override { return baud_; }
    void defineParidade(Paridade p, int bitsParada) override;
    Paridade paridade() const override { return par_; }
    int bitsParada() const override { return stop_; }

    bool abre() override;
    void fecha() override;
    bool aberta() const override { return porta_.isOpen(); }
    QString motivoFalha() const override { return motivo_; }
    bool descarta() override;
    bool escreve(const QByteArray& dados) override;
    qint64 bytesEsperando() override;
    QByteArray le(qint64 n) override;
    QByteArray espia(qint64 n) override;

private:
    void aplicaLinha();
    bool falhou() const;

    QSerialPort porta_;
    QString nome_ = QStringLiteral("COM1");
    QString travada_;  // the port whose lock this port holds
    QString motivo_;
    qint32 baud_ = 9600;
    Paridade par_ = Paridade::Nenhuma;
    int stop_ = 2;
};
