#pragma once
// SIGTERM and SIGINT turned into a Qt signal: the handler only writes a byte
// to a pipe; the event loop (also the local loops of the bus waits) reads it.
#include <QObject>

class QSocketNotifier;

class SinaisParada : public QObject {
    Q_OBJECT
public:
    explicit SinaisParada(QObject* pai = nullptr);
    ~SinaisParada() override;
    bool pedido() const { return pedido_; }

signals:
    void parar(int sinal);

private:
    QSocketNotifier* notificador_ = nullptr;
    bool pedido_ = false;
};
