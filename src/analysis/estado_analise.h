#pragma once
// State of the time and piece analysis, living for the whole run.
#include "analysis/indice.h"

struct EstadoAnalise {
    enum class Evento { Nenhum, HLinOn, Hon, Hoff, HLinOff };

    // Days. The worked computation sets them; the stopped one adds to them.
    double TempoEnergizado = 0;
    double TempoDesligado = 0;
    Evento UltimoEvento = Evento::Nenhum;

    // The walks visit only the rows the index names; false walks the whole
    // table (same results and messages, slower on a large table).
    bool usaIndice = true;
    IndiceHorimetro indice;
};
