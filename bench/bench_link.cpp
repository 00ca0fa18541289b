// A transaction's wall time against the wire time of its bytes, at 9600 and
// 19200 baud, through QSerialPort over the simulator's pseudo-terminal.
// Prints one line per request: the fixed waits of its row dominate.
#include "comum.h"
#include "aplicacao.h"
#include "lib/simulador_embutido.h"
#include "core/mostra_link.h"
#include "link/fabrica.h"
#include "link/transacao.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

namespace {
// One row of the printed table: tx and rx are fixed byte counts given per row, not measured, and
// roda runs one transaction on the application and returns its outcome.
struct Medida {
    const char* nome;
    int tx, rx;        // request and reply bytes
    int esperas;       // fixed waits of the row, ms
    std::function<Resultado(Aplicacao&)> roda;
};

using bench::SemTela;

// Adds up the fixed waits of a request's table row; the settle time counts only when that row
// reads a reply.
int esperas(Pedido p) {
    const LinhaPedido& l = LinhaDe(p);
    return l.esperaAntesDescarte + l.esperaAntes + l.esperaDepois + (l.leResposta ? l.assenta : 0);
}

// Builds the request for the currently selected address, then runs the whole transaction on the
// application's bus and keeps only its result.
Resultado tabela(Aplicacao& app, Pedido p) {
    MontaPedido(app.link, p, app.selecao.atual());
    return ExecutaTransacao(BarramentoDe(app), p).resultado;
}
}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication qapp(argc, argv);
    // A non-numeric or zero argument gives 0 from atoi and is raised to 1, so the mean below never
    // divides by zero.
    const int repeticoes = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QTemporaryDir dir;
    SemTela tela;

    // The first three rows go through the request table; the last two chain the steps by hand, so
    // their waits are written as literal sums.
    const Medida medidas[] = {
        {"le relogio", 8, 13, esperas(Pedido::LeRelogio), [](Aplicacao& a) { return tabela(a, Pedido::LeRelogio); }},
        {"le contador", 8, 13, esperas(Pedido::LeContador), [](Aplicacao& a) { return tabela(a, Pedido::LeContador); }},
        {"le horimetro", 8, 35, esperas(Pedido::LeHorimetro), [](Aplicacao& a) { return tabela(a, Pedido::LeHorimetro); }},
        {"status falha", 8, 7, 10 + 10 + 50 + 50,
         [](Aplicacao& a) {
             const Barramento bus = BarramentoDe(a);
             EnviaLeitura(bus, a.selecao.atual(), 18, 1);
             return RecebeResposta(bus).resultado;
         }},
        {"bloco 125 registros", 8, 255, 10 + 600,
         [](Aplicacao& a) {
             // The 10 and 600 ms waits here are the 10 + 600 of this row's fixed waits.
             const Barramento bus = BarramentoDe(a);
             MontaLeitura(a.link, a.selecao.atual(), 50, 125);
             TransacaoEmCurso t(a.link);
             Desfecho d;
             PreparaPorta(bus, Abertura::Sempre, nullptr, d);
             a.porta->descarta();
             a.relogio->espera(10);
             EscrevePedido(bus);
             a.relogio->espera(600);
             LeEsperando(bus);
             return JulgaResposta(a.link);
         }},
    };

    std::printf("%-6s %-20s %7s %8s %8s %8s %9s %10s  %s\n", "baud", "pedido", "tx/rx", "fio ms", "esperas",
                "real ms", "real/fio", "real-esp.", "resultado");
    for (int baud : {9600, 19200}) {
        // The simulator is started with dono as its owner, so it lives only for this baud's pass.
        QObject dono;
        const QString porta = IniciaSimuladorEmbutido(2, &dono);
        if (porta.isEmpty()) {
            std::fprintf(stderr, "sem pseudo-terminal\n");
            return 1;
        }
        Aplicacao app(dir.path());
        app.principal = &tela;
        app.porta = CriaPortaReal();
        app.relogio = CriaRelogioReal();
        app.porta->defineNome(porta);
        app.porta->defineVelocidade(baud);
        // Selects one servo, address 1, at position 1 of the selection.
        app.selecao.EnderecosSelecionados[1] = 1;
        app.selecao.QtdSelecionados = 1;
        app.selecao.IndiceSelecao = 1;
        for (const Medida& m : medidas) {
            double total = 0;
            Resultado r = Resultado::Bom;
            m.roda(app);  // first run opens the port
            for (int i = 0; i < repeticoes; ++i) {
                QElapsedTimer t;
                t.start();
                r = m.roda(app);
                total += t.nsecsElapsed() / 1e6;
            }
            const double real = total / repeticoes;
            // Eleven bits per byte, in ms: le horimetro at 9600 baud is (8 + 35) × 11000 / 9600 ≈
            // 49.3 ms; at 19200, about 24.6 ms.
            const double fio = (m.tx + m.rx) * 11000.0 / baud;
            std::printf("%-6d %-20s %3d/%-3d %8.1f %8d %8.1f %9.1f %10.1f  %s\n", baud, m.nome, m.tx, m.rx, fio,
                        m.esperas, real, real / fio, real - m.esperas, NomeResultado(r));
        }
    }
    return 0;
}
