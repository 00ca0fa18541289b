#pragma once
// The simulator's device model served on TCP (as behind an Ethernet gateway)
// in a thread of the test itself, so a test can read and change the model
// while a program talks to it through the network port.
#include "lib/servidor_tcp.h"

#include <QThread>

class SimuladorTcp {
public:
    SimuladorTcp(const sim::OpcoesModelo& o, const OpcoesTcp& t) : s_(new ServidorTcp(o, t)) {
        if (!s_->cria(&erro))
            return;
        s_->moveToThread(&fio_);
        fio_.start();
        QMetaObject::invokeMethod(s_, [s = s_] { s->inicia(); }, Qt::QueuedConnection);
    }
    ~SimuladorTcp() {
        if (fio_.isRunning()) {
            QMetaObject::invokeMethod(s_, [s = s_] { delete s; }, Qt::BlockingQueuedConnection);
            fio_.quit();
            fio_.wait();
        } else {
            delete s_;
        }
    }
    // The port name the program takes (empty when the server could not listen).
    QString url() const { return erro.isEmpty() ? s_->url() : QString(); }
    template <class F>
    void noModelo(F f) {
        QMetaObject::invokeMethod(s_, [&] { f(s_->modelo()); }, Qt::BlockingQueuedConnection);
    }
    int conexoes() {
        int n = 0;
        QMetaObject::invokeMethod(s_, [&] { n = s_->conexoes(); }, Qt::BlockingQueuedConnection);
        return n;
    }
    QString erro;

private:
    ServidorTcp* s_;
    QThread fio_;
};
