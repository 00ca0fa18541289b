#pragma once
// The simulator's bus served on TCP (as behind an Ethernet gateway) in a
// thread of the test itself.
#include "lib/servidor_tcp.h"
#include "simulador_pty.h"

class SimuladorTcp : public SimuladorEmFio<ServidorTcp> {
public:
    using SimuladorEmFio::SimuladorEmFio;
    // The port name the program takes (empty when the server could not listen).
    QString url() const { return erro.isEmpty() ? s_->url() : QString(); }
    int conexoes() {
        return noServidor([](ServidorTcp& s) { return s.conexoes(); });
    }
};
