/*
 * Makes a context's bus from its current port, clock, link and log, with servos named by its list.
 */
#include "link/contexto.h"

#include "core/lista_servos.h"

Barramento BarramentoDe(const ContextoBarramento& ctx) {
    return {*ctx.porta, *ctx.relogio, ctx.link,
            EscritorLog{ctx.arquivoLog, [&lista = ctx.lista](int a) { return lista.nome(a); }}};
}
