#pragma once
// State of the time and piece analysis, living for the whole run.
#include "analysis/indice.h"

#include <QMap>
#include <QString>

struct EstadoAnalise {
    enum class Evento { Nenhum, HLinOn, Hon, Hoff, HLinOff };

    // Days. The worked computation sets them; the stopped one adds to them.
    double TempoEnergizado = 0;
    double TempoDesligado = 0;
    Evento UltimoEvento = Evento::Nenhum;

    // Rows without a date skipped by the computations of one action, by
    // servo: the handler reports them once, after the figures.
    QMap<QString, int> semData;
    // Rows out of time order by more than a day (a device clock set back),
    // by servo: their count, the first one's date and the date before it.
    struct Reinicio {
        int linhas = 0;
        QString data, dataAntes;
    };
    QMap<QString, Reinicio> reinicios;

    // The computations read a servo's rows through the index; false walks
    // the whole table for them (same results, slower on a large table).
    bool usaIndice = true;
    IndiceHorimetro indice;
};
