#pragma once
// State of the collection run and the datalogger decoder, living for the whole run.
#include "collection/decodifica.h"

#include <QString>
#include <array>
#include <cstdint>
#include <map>
#include <vector>

struct EstadoColeta {
    // Room for the largest byte count a servo can report (65535), rounded up
    // to whole registers: every block the count asks for is stored.
    static constexpr int TamanhoArea = 65536;

    // Receive area: the servo's bytes from register 50 on, high byte first.
    // Only the part a collection writes is renewed.
    std::vector<uint8_t> AreaDatalogger = std::vector<uint8_t>(TamanhoArea, 0);
    int QtdBytesDatalogger = 0;  // 0..65535, from register 4

    int PosicaoRecepcao = 0;     // offset of the next data block in the area
    uint8_t RegistrosBloco = 0;  // registers asked for in the current block
    int UltimoServoLido = 0;     // address of the last byte-count request

    // The decoder's texts of each servo, carried between its collections:
    // a time-only record takes its own servo's date, never another's.
    std::map<int, EstadoDecodificador> decodificadores;
    // Numbering of the Hoff rows; starts over when the byte count goes to
    // another servo than the last one.
    int ContagemHoff = 0;

    // This collection's LeContador read the servo's counter: only then does
    // the counter refresh touch the servo's newest row.
    bool ContadorLido = false;
    // Position of the progress bar (0..100), kept here so the run never
    // reads the bar back.
    int Progresso = 0;
    // Servos of the last run whose rows and counter were stored, in order.
    std::vector<uint8_t> ServosColetados;
    // Servos of the last run whose counter reading of that run went into a
    // row (new event rows, or the newest row refreshed): only these may have
    // their counter zeroed without losing pieces.
    std::vector<uint8_t> ContadoresGravados;
    // Servos of the last run that failed: on the bus (no count, a bad block,
    // no release) or in storing their rows (not released).
    std::vector<uint8_t> ServosComFalha;
    // The port failure that ended the last run, if one did (its servo is
    // the last of ServosComFalha; the servos after it were not tried).
    QString FalhaDaPorta;
    // A stop was asked for (a service told to end): the run ends after the
    // servo on the bus, whose rows are then stored and released whole.
    bool Interromper = false;
};
