// Any bytes as the reply to each kind of request: a reply judged good has a
// valid CRC, the request's address and function, and the length its request
// expects.
#include "comum.h"
#include "link/estado_link.h"
#include "link/transacao.h"

#include <QDateTime>
#include <algorithm>
#include <cstring>

// The first byte picks the request kind and, for datalogger blocks, the start register; the second
// is the address; the rest is taken as the reply.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* d, size_t n) {
    if (n < 2)
        return 0;
    EstadoLink l;
    const auto p = Pedido(d[0] % QtdPedidos);
    const uint8_t a = d[1];
    switch (p) {
    case Pedido::AcertaRelogio: MontaAcertaRelogio(l, a, QDateTime(QDate(2026, 12, 17), QTime(4, 20, 46))); break;
    case Pedido::GravaContador: MontaGravaContador(l, a, 123456); break;
    case Pedido::MudaEndereco: MontaMudaEndereco(l, a); break;
    // Starts are 50, 175, 300 or 425: d[0] / QtdPedidos % 4 = 2 reads 125 registers from 300.
    case Pedido::BlocoDatalogger: MontaLeitura(l, a, 50 + 125 * (d[0] / QtdPedidos % 4), 125); break;
    case Pedido::StatusFalha: MontaLeitura(l, a, 18, 1); break;
    case Pedido::LeTemposWdt: MontaLeitura(l, a, 16, 2); break;
    case Pedido::TemposWdt: MontaFrame(l, {a, 0x10, 0x00, 0x10, 0x00, 0x02, 0x04, 0, 10, 0, 20}, 8); break;
    case Pedido::ZeraContador: MontaFrame(l, {a, 0x10, 0x00, 0x08, 0x00, 0x02, 0x04, 0, 0, 0, 0}, 8); break;
    case Pedido::Configuracao: MontaFrame(l, {0x00, 0x10, 0x00, 0x06, 0x00, 0x01, 0x02, 0x00, 0x10}, 0); break;
    default: MontaPedido(l, p, a);
    }
    // The buffer takes at most 255 bytes while bytesRecebidos keeps the full count, so an overlong
    // reply can never satisfy the check at 632.
    const int total = int(n - 2);
    const int cabe = std::min(total, 255);
    std::memcpy(l.BufferModbus.data(), d + 2, size_t(cabe));
    l.QtdBytesRx = cabe;
    l.bytesRecebidos = total;
    // Both modes of JulgaResposta are tried, and the properties must hold whenever either judges
    // the reply good.
    for (const bool testa : {true, false}) {
        if (JulgaResposta(l, testa) != Resultado::Bom)
            continue;
        const auto& b = l.BufferModbus;
        // The CRC over the whole frame, its own CRC bytes included, must come out zero.
        EXIGE(CalculaCRC(b.data(), l.QtdBytesRx) == 0);
        EXIGE(l.QtdBytesRx >= 4);
        EXIGE(l.bytesRecebidos == l.QtdBytesRx);
        EXIGE(b[0] == l.enderecoPedido);
        EXIGE(b[1] == l.funcaoPedido);
        // A write reply is 8 bytes whose bytes from position 2 repeat ecoEscrita.
        if (l.funcaoPedido == 0x10) {
            EXIGE(l.QtdBytesRx == 8);
            EXIGE(std::equal(l.ecoEscrita.begin(), l.ecoEscrita.end(), b.begin() + 2));
        }
        // Byte 2 of a read reply counts its data: all bytes less address, function, count byte and
        // two CRC bytes, 255 - 5 = 250 for 125 registers.
        if (l.funcaoPedido == 0x03 && l.tamanhoResposta > 0) {
            EXIGE(l.QtdBytesRx == l.tamanhoResposta);
            EXIGE(b[2] == l.QtdBytesRx - 5);
        }
    }
    return 0;
}
