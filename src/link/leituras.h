#pragma once
// Reads of a servo's registers that the device commands, the collection and
// the maintenance plan share, and the last readings they leave.
#include <cstdint>

// The 30-byte block of the hour-meter reply (32-bit fields big-endian).
struct DadosHorimetro {
    uint32_t ValorEnergizado = 0;     // offset 0
    uint32_t HorasEnergizado = 0;     // 4
    uint8_t MinutosEnergizado = 0;    // 8
    uint8_t SegundosEnergizado = 0;   // 9
    uint32_t HorasParado = 0;         // 14
    uint8_t MinutosParado = 0;        // 18
    uint8_t SegundosParado = 0;       // 19
    uint32_t ValorHon = 0;            // 20
    uint32_t HorasTrabalho = 0;       // 24
    uint8_t MinutosTrabalho = 0;      // 28
    uint8_t SegundosTrabalho = 0;     // 29
};

struct EstadoComandos {
    int64_t ContadorPecas = 0;  // unsigned 32-bit value
    DadosHorimetro LeituraHorimetro;
    // The last LeHorimetro did not store a reading: TotalizaHorimetro,
    // which always follows it, then leaves the totals alone.
    bool HorimetroFalhou = false;
};

struct Desfecho;
struct ContextoBarramento;

// Reads the current servo's piece counter into ContadorPecas. A failed read
// leaves ContadorPecas as it was. The outcome is shown by the caller
// (LeContador in core/mostra_link shows it as the operator knows it).
Desfecho leContador(const ContextoBarramento& ctx);

// Reads the current servo's hour meter into LeituraHorimetro. Failures are
// reported in FlagsErro/ErroCRC (and the log) and leave the reading as it was;
// HorimetroFalhou tells TotalizaHorimetro.
Desfecho leHorimetro(const ContextoBarramento& ctx);
