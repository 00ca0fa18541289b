#pragma once
// Runs a request as a command does: on the application's bus, then the edge
// step that shows its outcome on the application's operator.
#include "aplicacao.h"
#include "core/mostra_link.h"

#include <functional>

inline Resultado Executa(Aplicacao& app, Pedido p, const std::function<void()>& aposEscrever = {}) {
    Barramento bus = BarramentoDe(app);
    return Mostra(app.ui(), ExecutaTransacao(bus, p, aposEscrever));
}
// A request of the table for the current servo.
inline int Monta(Aplicacao& app, Pedido p) { return MontaPedido(app.link, p, app.selecao.atual()); }
// The edge step over any link routine's outcome.
inline Resultado Mostrado(Aplicacao& app, const Desfecho& d) { return Mostra(app.ui(), d); }
