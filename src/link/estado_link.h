#pragma once
// Link state shared by every transaction (one transaction at a time).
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
    bool emTransacao = false;  // a timer tick must not start a second one
};
