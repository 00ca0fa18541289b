/*
 * Implements the port on QSerialPort. The line settings are kept in fields and reapplied, and
 * opening takes a TravaPorta lock that closing releases. Writes wait until the data has drained,
 * and reads gather bytes until the count is reached, the line goes silent or the time runs out.
 */
#include "link/porta_qt.h"

#include "link/trava_porta.h"

#include <QElapsedTimer>

PortaQt::PortaQt() { aplicaLinha(); }

PortaQt::~PortaQt() { fecha(); }

// The line always uses 8 data bits and no flow control. A stop count of 2 gives two stop bits, and
// any other value gives one.
void PortaQt::aplicaLinha() {
    // On an open port these take effect at once.
    porta_.setBaudRate(baud_);
    porta_.setDataBits(QSerialPort::Data8);
    porta_.setParity(par_ == Paridade::Par     ? QSerialPort::EvenParity
                     : par_ == Paridade::Impar ? QSerialPort::OddParity
                                               : QSerialPort::NoParity);
    porta_.setStopBits(stop_ == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
    porta_.setFlowControl(QSerialPort::NoFlowControl);
}

void PortaQt::defineNome(const QString& nome) {
    // An unchanged name returns early, so an open port is not closed and reopened for nothing.
    if (nome == nome_)
        return;
    nome_ = nome;
    if (porta_.isOpen()) {
        // An open port follows its new name at once.
        porta_.close();
        // The result of reopening is dropped; after a failure the port stays closed.
        abre();
    }
}

void PortaQt::defineVelocidade(qint32 baud) {
    baud_ = baud;
    porta_.setBaudRate(baud_);
}

void PortaQt::defineParidade(Paridade p, int bitsParada) {
    par_ = p;
    stop_ = bitsParada;
    aplicaLinha();
}

bool PortaQt::abre() {
    if (porta_.isOpen())
        return true;
    motivo_.clear();
    // The lock is taken before the device is opened; when it is refused, motivo_ holds the reason
    // for motivoFalha.
    if (!TravaPorta::adquire(nome_, &motivo_))
        return false;
    travada_ = nome_;
    porta_.setPortName(nome_);
    aplicaLinha();
    if (!porta_.open(QIODevice::ReadWrite)) {
        // fecha releases the lock taken above, even though the device never opened.
        fecha();
        return false;
    }
    aplicaLinha();
    // The converter switches the bus direction by itself. Pseudo-terminals
    // refuse the modem lines: that is not a failure.
    porta_.setDataTerminalReady(false);
    porta_.setRequestToSend(false);
    porta_.clearError();
    return true;
}

void PortaQt::fecha() {
    if (porta_.isOpen())
        porta_.close();
    if (!travada_.isEmpty()) {
        TravaPorta::libera(travada_);
        travada_.clear();
    }
}

// Only these errors count as a broken port; a timeout or a read error does not.
bool PortaQt::falhou() const {
    const auto e = porta_.error();
    return e == QSerialPort::ResourceError || e == QSerialPort::DeviceNotFoundError ||
           e == QSerialPort::PermissionError || e == QSerialPort::NotOpenError;
}

bool PortaQt::descarta() {
    if (!porta_.isOpen())
        return false;
    return porta_.clear(QSerialPort::AllDirections) && !falhou();
}

bool PortaQt::escreve(const QByteArray& dados) {
    if (!porta_.isOpen())
        return false;
    if (porta_.write(dados) != dados.size())
        return false;
    // The drain limit is 100 ms per byte plus one second, so an 8-byte request may wait 1800 ms.
    const int limite = 100 * int(dados.size()) + 1000;
    QElapsedTimer t;
    t.start();
    while (porta_.bytesToWrite() > 0 && t.elapsed() < limite)
        if (!porta_.waitForBytesWritten(int(limite - t.elapsed())))
            break;
    return porta_.bytesToWrite() == 0 && !falhou();
}

qint64 PortaQt::bytesEsperando() {
    if (!porta_.isOpen())
        return -1;
    // Take in what the driver holds without waiting.
    while (porta_.waitForReadyRead(0)) {
    }
    if (falhou())
        return -1;
    return porta_.bytesAvailable();
}

QByteArray PortaQt::espia(qint64 n) {
    if (!porta_.isOpen() || n <= 0)
        return {};
    return porta_.peek(n);
}

QByteArray PortaQt::le(qint64 n) {
    QByteArray r;
    if (!porta_.isOpen() || n <= 0)
        return r;
    // Whatever is already buffered comes at once. After that, each wait allows 2 ms of silence and
    // the whole read at most 7 ms, so fewer than n bytes may return.
    r = porta_.read(n);
    QElapsedTimer total;
    total.start();
    while (r.size() < n && total.elapsed() < LeituraTotalMs) {
        if (!porta_.waitForReadyRead(SilencioEntreBytesMs))
            break;  // the line stayed silent
        r += porta_.read(n - r.size());
    }
    return r;
}
