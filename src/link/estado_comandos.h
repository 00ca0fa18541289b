#pragma once
// Last readings of the device commands, shared with collection and maintenance.
#include <cstdint>

struct EstadoComandos {
    int64_t ContadorPecas = 0;  // unsigned 32-bit value
};
