#pragma once
// The simulator's device model served on a pseudo-terminal in a thread of the
// test itself, so a test can read and change the model while a program talks
// to it through the real serial port.
#include "lib/servidor_pty.h"

#include <QThread>

class SimuladorPty {
public:
    explicit SimuladorPty(const sim::OpcoesModelo& o) : s_(new ServidorPty(o)) {
        if (!s_->cria(&erro))
            return;
        s_->moveToThread(&fio_);
        fio_.start();
        QMetaObject::invokeMethod(s_, [s = s_] { s->inicia(); }, Qt::QueuedConnection);
    }
    ~SimuladorPty() {
        if (fio_.isRunning()) {
            QMetaObject::invokeMethod(s_, [s = s_] { delete s; }, Qt::BlockingQueuedConnection);
            fio_.quit();
            fio_.wait();
        } else {
            delete s_;
        }
    }
    QString caminho() const { return erro.isEmpty() ? s_->caminho() : QString(); }
    // Runs f on the model in the simulator's thread.
    template <class F>
    void noModelo(F f) {
        QMetaObject::invokeMethod(s_, [&] { f(s_->modelo()); }, Qt::BlockingQueuedConnection);
    }
    QString erro;

private:
    ServidorPty* s_;
    QThread fio_;
};

