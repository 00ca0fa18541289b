/*
 * Starts the simulator executable and takes the pty path from its first output line. It also sets
 * up the application on the real port and clock, with the machine list loaded.
 */
#include "ponta_a_ponta.h"

#include "core/selecao.h"
#include "link/fabrica.h"

SimuladorProcesso::SimuladorProcesso(const QStringList& args) {
    // Start and first output each get 5 s; if either fails, caminho stays empty.
    p.start(QStringLiteral(KV_BINARY_DIR "/kv4620-sim"), args);
    if (p.waitForStarted(5000) && p.waitForReadyRead(5000))
        caminho = QString::fromLocal8Bit(p.readLine()).trimmed();
}

SimuladorProcesso::~SimuladorProcesso() {
    p.terminate();
    if (!p.waitForFinished(3000))
        p.kill();
}

ProgramaReal::ProgramaReal(const QString& porta) : ProgramaReal(porta, QString()) {}

ProgramaReal::ProgramaReal(const QString& porta, const QString& dirTrabalho)
    : app(dirTrabalho.isEmpty() ? dir.caminho() : dirTrabalho) {
    app.porta = CriaPortaReal();
    app.relogio = CriaRelogioReal();
    app.principal = &ui;
    app.porta->defineNome(porta);
    app.lista.carrega(app.arquivo(Aplicacao::ArquivoMaquinas));
    seleciona(1);
}

void ProgramaReal::seleciona(int a) { seleciona({a}); }

void ProgramaReal::seleciona(std::initializer_list<int> enderecos) {
    QVector<bool> sel(app.lista.quantidade(), false);
    // Each address indexes sel directly, so it must be below the list's quantity; the first one
    // listed becomes current.
    for (int a : enderecos)
        sel[a] = true;
    app.lista.defineSelecao(sel, *enderecos.begin());
    VerificaSelecao(app.lista, app.selecao, ui);
}
