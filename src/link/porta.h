#pragma once
// The serial port as the link layer sees it. Production: termios (QSerialPort
// elsewhere) or a bus behind a network gateway; tests: an in-process fake bus
// on virtual time.
#include <QByteArray>
#include <QString>

enum class Paridade { Nenhuma, Par, Impar };

class PortaSerial {
public:
    virtual ~PortaSerial() = default;

    // Settings; on an open port they take effect at once.
    virtual void defineNome(const QString& nome) = 0;
    virtual QString nome() const = 0;
    virtual void defineVelocidade(qint32 baud) = 0;
    virtual qint32 velocidade() const = 0;
    virtual void defineParidade(Paridade p, int bitsParada) = 0;
    virtual Paridade paridade() const = 0;
    virtual int bitsParada() const = 0;

    virtual bool abre() = 0;  // opening an open port does nothing
    // Why the last opening failed, when the port can say more than the
    // request's own message (another program holds the bus); else empty.
    virtual QString motivoFalha() const { return {}; }
    virtual void fecha() = 0;
    virtual bool aberta() const = 0;
    virtual bool descarta() = 0;                        // both queues
    virtual bool escreve(const QByteArray& dados) = 0;  // whole frame or false
    virtual qint64 bytesEsperando() = 0;                // -1 on failure
    virtual QByteArray le(qint64 n) = 0;                // returns early on a silent line
    // Up to n of the bytes waiting, left waiting; empty where the port cannot tell.
    virtual QByteArray espia(qint64 n) { return (void)n, QByteArray(); }
    // The transport delimits frames itself (Modbus TCP): no RTU silences to
    // keep, and a reply's arrival says nothing of the wire behind it.
    virtual bool quadrosDelimitados() const { return false; }
    // How much longer than on a local wire a reply may take (a gateway's
    // turnaround over the network), ms.
    virtual int retornoMs() const { return 0; }
    // Bytes arrive as they leave the wire (a local port): a reply sooner than
    // its wire time can only be an earlier request's. Not so through a
    // gateway, which buffers and forwards as it likes.
    virtual bool chegadaPeloFio() const { return true; }

    // Read time-outs of the real ports: silence between bytes and total, in ms.
    static constexpr int SilencioEntreBytesMs = 2;
    static constexpr int LeituraTotalMs = 7;
};
