#pragma once
// The in-process fake bus: the simulator's device model behind the port
// interface, on the virtual clock. Replies arrive byte by byte at the wire
// time of the bus speed, so the waits of a transaction decide what is read.
#include "aplicacao.h"
#include "dir_teste.h"
#include "core/controles_form1.h"
#include "gravador.h"
#include "lib/modelo.h"
#include "link/porta.h"
#include "porta_teste.h"

#include <QList>
#include <deque>
#include <initializer_list>

// Bytes of a frame written as numbers, and the same with its CRC appended.
inline QByteArray Bytes(std::initializer_list<int> l) {
    QByteArray b;
    for (int v : l)
        b.append(char(v));
    return b;
}
inline QByteArray ComCrc(QByteArray q) {
    sim::AnexaCrc(q);
    return q;
}

// Deterministic model options for tests: fixed seed, the virtual clock's
// start as the simulated moment, time running with the virtual clock.
sim::OpcoesModelo OpcoesTeste(int servos = 4, const QDateTime& inicio = QDateTime(QDate(2024, 5, 22), QTime(14, 30, 45)));

class BarramentoFalso : public PortaComAjustes {
public:
    explicit BarramentoFalso(RelogioVirtual& relogio, const sim::OpcoesModelo& opcoes = OpcoesTeste());

    sim::Barramento modelo;

    bool abre() override;
    void fecha() override;
    bool aberta() const override { return aberta_; }
    bool descarta() override;
    bool escreve(const QByteArray& dados) override;
    qint64 bytesEsperando() override;
    QByteArray le(qint64 n) override;
    QByteArray espia(qint64 n) override;

    // Bytes that arrive at the port `emMs` from now (stray bytes, a second talker).
    void injeta(const QByteArray& bytes, int emMs = 0);
    // The simulated world at the virtual clock's now.
    void sincroniza();

    // Injected port failures.
    bool falhaAbrir = false, falhaDescartar = false, falhaEscrever = false, falhaLer = false;
    QList<QByteArray> escritos;  // every frame written, in order
    int aberturas = 0;           // successful opens

private:
    qint64 agoraMs() const;
    struct Chegada {
        qint64 ms;
        char byte;
    };
    RelogioVirtual& relogio_;
    QDateTime t0_;
    std::deque<Chegada> fila_;
    bool aberta_ = false;
};

// An application on the fake bus: a test working dir, the recorder as the main
// window, the installed machine list, and servo 1 selected.
struct BancadaFalsa {
    explicit BancadaFalsa(const sim::OpcoesModelo& opcoes = OpcoesTeste());
    DirTeste dir;
    OperadorGravador ui{controles::Form1::todos};
    Aplicacao app;
    RelogioVirtual* relogio;
    BarramentoFalso* bus;
    // Selects these list entries (the first one current) and rebuilds the selection.
    void seleciona(std::initializer_list<int> enderecos);
    sim::ServoSimulado& servo(int endereco) { return *bus->modelo.servo(endereco); }
};
