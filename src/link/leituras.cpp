/*
 * Reads the current servo's hour meter and piece counter with one bus transaction each. The
 * big-endian fields of the reply are decoded into the shared EstadoComandos only when the outcome
 * is Bom.
 */
#include "link/leituras.h"

#include "core/selecao.h"
#include "link/contexto.h"

namespace {
// The bytes are taken big-endian: for example, 00 00 01 2C gives 300.
uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
}  // namespace

Desfecho leHorimetro(const ContextoBarramento& ctx) {
    EstadoComandos& c = ctx.comandos;
    c.HorimetroFalhou = true;  // until a reading is stored
    Barramento bus = BarramentoDe(ctx);
    MontaPedido(ctx.link, Pedido::LeHorimetro, ctx.selecao.atual());
    Desfecho d = ExecutaTransacao(bus, Pedido::LeHorimetro);
    if (d.resultado != Resultado::Bom)
        return d;
    // The data starts past the reply's address, function and byte-count bytes; bytes 10 to 13 of
    // the block are not read.
    const uint8_t* b = ctx.link.BufferModbus.data() + 3;
    DadosHorimetro& h = c.LeituraHorimetro;
    h.ValorEnergizado = be32(b + 0);
    h.HorasEnergizado = be32(b + 4);
    h.MinutosEnergizado = b[8];
    h.SegundosEnergizado = b[9];
    h.HorasParado = be32(b + 14);
    h.MinutosParado = b[18];
    h.SegundosParado = b[19];
    h.ValorHon = be32(b + 20);
    h.HorasTrabalho = be32(b + 24);
    h.MinutosTrabalho = b[28];
    h.SegundosTrabalho = b[29];
    c.HorimetroFalhou = false;
    return d;
}

Desfecho leContador(const ContextoBarramento& ctx) {
    Barramento bus = BarramentoDe(ctx);
    MontaPedido(ctx.link, Pedido::LeContador, ctx.selecao.atual());
    Desfecho d = ExecutaTransacao(bus, Pedido::LeContador);
    if (d.resultado == Resultado::Bom)
        ctx.comandos.ContadorPecas = be32(ctx.link.BufferModbus.data() + 3);
    return d;
}
