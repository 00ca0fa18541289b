/*
 * A fake serial port that answers from the simulator's device model on the virtual clock. escreve
 * first brings the model to the clock's now, then passes a frame to the model if the line settings
 * match. Each reply byte is queued with the millisecond it finishes crossing the wire. The queue
 * fila_ stays sorted by arrival time. bytesEsperando, espia and le only see entries whose time has
 * come, and descarta drops only those. Times count from t0_, the clock's reading at construction.
 * BancadaFalsa builds an Aplicacao on this port and its own virtual clock.
 */
#include "barramento_falso.h"

#include "core/selecao.h"

#include <algorithm>
#include <iterator>

// Seed 7 makes histories repeat between runs. Acceleration 1 keeps simulated time equal to the
// virtual clock. Turnaround 5 ms is the pause before each reply.
sim::OpcoesModelo OpcoesTeste(int servos, const QDateTime& inicio) {
    sim::OpcoesModelo o;
    o.servos = servos;
    o.semente = 7;
    o.inicio = inicio;
    o.diasHistorico = 5;
    o.aceleracao = 1.0;
    o.turnaroundMs = 5;
    return o;
}

BarramentoFalso::BarramentoFalso(RelogioVirtual& relogio, const sim::OpcoesModelo& opcoes)
    : modelo(opcoes), relogio_(relogio), t0_(relogio.agora()) {}

qint64 BarramentoFalso::agoraMs() const { return t0_.msecsTo(relogio_.agora()); }

// The model's world time follows the milliseconds elapsed on the virtual clock since construction.
void BarramentoFalso::sincroniza() { modelo.defineTempoReal(agoraMs()); }

// Opening an open port succeeds without counting a second opening. falhaAbrir only makes a closed
// port fail to open.
bool BarramentoFalso::abre() {
    if (aberta_)
        return true;
    if (falhaAbrir)
        return false;
    aberta_ = true;
    ++aberturas;
    return true;
}

void BarramentoFalso::fecha() {
    aberta_ = false;
    fila_.clear();  // what reaches a closed port is lost
}

bool BarramentoFalso::descarta() {
    if (!aberta_ || falhaDescartar)
        return false;
    // Only what has arrived is discarded; bytes still on the wire come later.
    const qint64 t = agoraMs();
    while (!fila_.empty() && fila_.front().ms <= t)
        fila_.pop_front();
    return true;
}

bool BarramentoFalso::escreve(const QByteArray& dados) {
    if (!aberta_ || falhaEscrever)
        return false;
    escritos << dados;
    // The model must reach the current moment before handling the frame, so the state it replies
    // from is up to date.
    sincroniza();
    const qint64 t = agoraMs();
    // With mismatched speed or parity the write still succeeds, but no servo answers.
    if (!modelo.linhaConfere(baud_, par_))
        return true;  // the servos hear noise
    const auto r = modelo.trata(dados);
    if (!r)
        return true;
    // The reply starts after the request's own wire time plus the model's delay. Byte k arrives
    // once its full character has crossed, at inicio + tempoBytesMs(k + 1), truncated to whole
    // milliseconds.
    const double fimPedido = double(t) + modelo.tempoBytesMs(int(dados.size()));
    const double inicio = fimPedido + r->atrasoMs;
    // In arrival order with bytes injected to come later.
    std::deque<Chegada> resposta, todos;
    for (int k = 0; k < r->bytes.size(); ++k)
        resposta.push_back({qint64(inicio + modelo.tempoBytesMs(k + 1)), r->bytes[k]});
    // Both ranges are sorted. std::merge puts already queued bytes ahead of reply bytes with an
    // equal time.
    std::merge(fila_.begin(), fila_.end(), resposta.begin(), resposta.end(), std::back_inserter(todos),
               [](const Chegada& a, const Chegada& b) { return a.ms < b.ms; });
    fila_.swap(todos);
    return true;
}

// -1 reports a closed port or an injected read failure. Otherwise the count is the prefix of the
// queue whose time has come.
qint64 BarramentoFalso::bytesEsperando() {
    if (!aberta_ || falhaLer)
        return -1;
    const qint64 t = agoraMs();
    qint64 n = 0;
    for (const Chegada& c : fila_) {
        if (c.ms > t)
            break;
        ++n;
    }
    return n;
}

QByteArray BarramentoFalso::le(qint64 n) {
    QByteArray r = espia(n);
    // espia reads a prefix from the front, so erasing that many entries removes exactly the bytes
    // returned.
    fila_.erase(fila_.begin(), fila_.begin() + r.size());
    return r;
}

QByteArray BarramentoFalso::espia(qint64 n) {
    QByteArray r;
    if (!aberta_ || falhaLer)
        return r;
    const qint64 t = agoraMs();
    // Stops at n bytes, at the end of the queue, or at the first byte still on the wire.
    for (auto it = fila_.begin(); n-- > 0 && it != fila_.end() && it->ms <= t; ++it)
        r.append(it->byte);
    return r;
}

void BarramentoFalso::injeta(const QByteArray& bytes, int emMs) {
    // Every injected byte gets the same arrival time. The merge puts them after bytes already
    // queued for that millisecond.
    const qint64 t = agoraMs() + emMs;
    // Keep the queue in arrival order.
    std::deque<Chegada> novos;
    for (char b : bytes)
        novos.push_back({t, b});
    std::deque<Chegada> todos;
    std::merge(fila_.begin(), fila_.end(), novos.begin(), novos.end(), std::back_inserter(todos),
               [](const Chegada& a, const Chegada& b) { return a.ms < b.ms; });
    fila_.swap(todos);
}

// dir is declared before app, so the working directory exists when app is built on its path.
BancadaFalsa::BancadaFalsa(const sim::OpcoesModelo& opcoes) : app(dir.caminho()) {
    auto r = std::make_unique<RelogioVirtual>();
    relogio = r.get();
    // An invalid inicio leaves the clock at its default time.
    if (opcoes.inicio.isValid())
        relogio->define(opcoes.inicio);
    // app owns the clock and the port. relogio and bus are non-owning pointers kept for the tests.
    app.relogio = std::move(r);
    auto b = std::make_unique<BarramentoFalso>(*relogio, opcoes);
    bus = b.get();
    app.porta = std::move(b);
    app.principal = &ui;
    app.listaPortas = [] { return QStringList{QStringLiteral("COM1")}; };
    app.lista.carrega(dir.dados(Aplicacao::ArquivoMaquinas));
    seleciona({1});
}

void BancadaFalsa::seleciona(std::initializer_list<int> enderecos) {
    // Entries are indexed by address. Addresses outside the list are ignored, and an empty list
    // makes no entry current (-1).
    QVector<bool> sel(app.lista.quantidade(), false);
    for (int a : enderecos)
        if (a >= 0 && a < sel.size())
            sel[a] = true;
    app.lista.defineSelecao(sel, enderecos.size() ? *enderecos.begin() : -1);
    VerificaSelecao(app.lista, app.selecao, ui);
}
