#pragma once
// The simulator's device model served in a thread of the test itself (on a
// pseudo-terminal, or on TCP as behind an Ethernet gateway), so a test can
// read and change the model while a program talks to it through the real port.
#include "lib/servidor_pty.h"

#include <QThread>

template <class Servidor>
class SimuladorEmFio {
public:
    template <class... Opcoes>
    explicit SimuladorEmFio(const Opcoes&... o) : s_(new Servidor(o...)) {
        if (!s_->cria(&erro))
            return;
        s_->moveToThread(&fio_);
        fio_.start();
        QMetaObject::invokeMethod(s_, [s = s_] { s->inicia(); }, Qt::QueuedConnection);
    }
    ~SimuladorEmFio() {
        if (fio_.isRunning()) {
            QMetaObject::invokeMethod(s_, [s = s_] { delete s; }, Qt::BlockingQueuedConnection);
            fio_.quit();
            fio_.wait();
        } else {
            delete s_;
        }
    }
    SimuladorEmFio(const SimuladorEmFio&) = delete;
    SimuladorEmFio& operator=(const SimuladorEmFio&) = delete;
    // Runs f on the model in the simulator's thread.
    template <class F>
    void noModelo(F f) {
        QMetaObject::invokeMethod(s_, [&] { f(s_->modelo()); }, Qt::BlockingQueuedConnection);
    }
    // Runs f on the server in its thread, returning what f returns.
    template <class F>
    auto noServidor(F f) {
        decltype(f(*s_)) r{};
        QMetaObject::invokeMethod(s_, [&] { r = f(*s_); }, Qt::BlockingQueuedConnection);
        return r;
    }
    QString erro;

protected:
    Servidor* s_;
    QThread fio_;
};

class SimuladorPty : public SimuladorEmFio<ServidorPty> {
public:
    using SimuladorEmFio::SimuladorEmFio;
    QString caminho() const { return erro.isEmpty() ? s_->caminho() : QString(); }
};
