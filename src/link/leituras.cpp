#include "link/leituras.h"

#include "core/mostra_link.h"
#include "core/operador.h"
#include "core/selecao.h"
#include "link/contexto.h"

namespace {
uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
}  // namespace

Resultado leHorimetro(const ContextoBarramento& ctx) {
    EstadoComandos& c = ctx.comandos;
    c.HorimetroFalhou = true;  // until a reading is stored
    Barramento bus = BarramentoDe(ctx);
    MontaPedido(ctx.link, Pedido::LeHorimetro, ctx.selecao.atual());
    const Resultado r = Mostra(ctx.ui(), ExecutaTransacao(bus, Pedido::LeHorimetro));
    if (r != Resultado::Bom)
        return r;
    const uint8_t* d = ctx.link.BufferModbus.data() + 3;
    DadosHorimetro& h = c.LeituraHorimetro;
    h.ValorEnergizado = be32(d + 0);
    h.HorasEnergizado = be32(d + 4);
    h.MinutosEnergizado = d[8];
    h.SegundosEnergizado = d[9];
    h.HorasParado = be32(d + 14);
    h.MinutosParado = d[18];
    h.SegundosParado = d[19];
    h.ValorHon = be32(d + 20);
    h.HorasTrabalho = be32(d + 24);
    h.MinutosTrabalho = d[28];
    h.SegundosTrabalho = d[29];
    c.HorimetroFalhou = false;
    Operador& ui = ctx.ui();
    ui.linha(2, QStringLiteral("Servo disse"), QStringLiteral("Horimetro"));
    ui.linha(1, QStringLiteral("Qtd Bytes Rx ="), QString::number(ctx.link.QtdBytesRx));
    return r;
}

Resultado leContador(const ContextoBarramento& ctx) {
    Barramento bus = BarramentoDe(ctx);
    MontaPedido(ctx.link, Pedido::LeContador, ctx.selecao.atual());
    const Resultado r = Mostra(ctx.ui(), ExecutaTransacao(bus, Pedido::LeContador));
    if (r == Resultado::Bom)
        ctx.comandos.ContadorPecas = be32(ctx.link.BufferModbus.data() + 3);
    return r;
}

bool LeContador(const ContextoBarramento& ctx) { return leContador(ctx) == Resultado::Bom; }

bool LeHorimetro(const ContextoBarramento& ctx) { return leHorimetro(ctx) == Resultado::Bom; }
