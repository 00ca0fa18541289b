#pragma once
// Link state shared by every transaction (one transaction at a time).
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <array>
#include <cstdint>

struct EstadoLink {
    std::array<uint8_t, 256> BufferModbus{};
    uint8_t QtdBytesRx = 0;
    int UltimoRegistro = 0;
    uint8_t FlagsErro = 0;  // bit 0 CRC, bit 1 no reply, bit 2 byte count
    uint8_t ErroCRC = 0;
    QString LinhaLog;

    // Depth of transactions (or whole commands) in progress: a timer tick
    // must not start a second one while this is not 0 (see LinkOcupado).
    int emTransacao = 0;
    // EnviaLeitura has written and RecebeResposta has not judged yet.
    bool aguardandoResposta = false;

    // What the last request expects back; set by every builder so that a
    // reply is only used when it answers that request.
    uint8_t enderecoPedido = 0;
    uint8_t funcaoPedido = 0;
    int tamanhoPedido = 0;   // bytes of the request in BufferModbus
    int minimoResposta = 0;  // shortest reply that holds what the caller reads
    int tamanhoResposta = 0; // a read's exact reply length (0: not checked)
    // A write's register and quantity (bytes 2..5 of the request), which its
    // confirmation must echo.
    std::array<uint8_t, 4> ecoEscrita{};
    // Bytes that came in for the last read, also those beyond the buffer:
    // more than one frame means the reply cannot be trusted.
    int bytesRecebidos = 0;
    // The request as it was last written (a read may be asked again) and
    // when it was handed to the port: no reply can be complete sooner than
    // its wire time, the device's silence and the reply's own wire time after.
    QByteArray pedidoEscrito;
    QDateTime escritoEm;
    // Bytes that arrived in this request's reply window too soon to be its
    // reply (a late answer to an earlier request): read and thrown away, and
    // the request cannot be trusted.
    QByteArray bytesAntigos;
    // Silence the line must keep before the next request is written, ms:
    // set after a request without a valid reply (its late answer may still
    // come) and after a write whose echo is not read. 0: none.
    int guardaMs = 0;

    // Fast pacing (page "Configurar"): an answered request ends when its
    // reply is in, not after the fixed waits.
    bool ComunicacaoRapida = false;
};
