#pragma once
// The figures of one servo over a range of whole days, from the rows of
// tbHorimetro: time worked, stopped, energised and switched off, the last
// event and the counter reading. "Resultado", "Total Pecas", the exports and
// the charts all take them from here, so they agree to the last second.
//
// Days are whole days since 30/12/1899 (Tempo::lerData, Tempo::dia); the
// range [dia1, dia2] is inclusive. Durations are days (1.0 = 24 h).
//
// The servo's rows are walked in time order (by DataLin and time of day;
// the table's order only breaks ties) as a sequence of states: switched off,
// energised and stopped, working. A run ends at its stop or at the next
// power-off; a doubled start or stop is no new event. The state at the
// range's first midnight follows from the servo's rows before it.
//
// Hours are counted only where the rows are evidence of them. A run or a
// stopped, energised stretch followed by a power-on lost its power-off: it
// ends at its last recorded event and the time up to the power-on has no
// data. The same holds for the servo's last run or stretch when no later row
// of the servo exists (with `ateAgora` a last run lasts to `agora`, a
// moment: day plus fraction); a run whose end lies after the range counts
// to the range's end. A servo switched off stays so until its next row. Time
// with no data counts in no figure (`semDados`).
#include "analysis/estado_analise.h"

#include <QString>
#include <vector>

class Tabela;

struct FigurasServo {
    double trabalhado = 0;  // working
    double parado = 0;      // energised, not working
    double desligado = 0;   // switched off
    double semDados = 0;    // the rest of the range: no row tells the state
    double energizado() const { return trabalhado + parado; }

    // The last event in the range, with its DataLin and time texts.
    EstadoAnalise::Evento ultimo = EstadoAnalise::Evento::Nenhum;
    QString dataUltimo, horaUltimo;
    // Contador of the last row in the range as stored, and the last
    // non-empty one ("Total Pecas" shows the latter).
    QString leitura, leituraCheia;

    // Rows skipped: without a date near the range, and event rows whose
    // time does not convert. Counted for the whole range only.
    int semData = 0;
    int horasRuins = 0;
    // Rows dated more than a day before the servo's row stored before them
    // (a device clock set back), where the jump touches the range; the first
    // one's date and the date before it.
    int reinicios = 0;
    QString dataReinicio, dataAntesReinicio;

    // Pieces made: the rises of the numeric Contador readings from row to
    // row, each on the day of the row that shows it, counted from the
    // servo's last reading before the range (or from its first in it). A
    // reading lower than the one before is a counter set back: it counts
    // from zero.
    qint64 pecas = 0;
};

// A stretch of one state of a servo: moments [inicio, fim).
struct Trecho {
    enum Estado { Trabalhando, Parado, Desligado, SemDados };
    Estado estado;
    double inicio, fim;
    bool operator==(const Trecho&) const = default;
};

// The figures of `servo` (an Endereco text, compared whole) over [dia1, dia2].
FigurasServo FigurasDoServo(Tabela& horimetro, EstadoAnalise& estado, const QString& servo, double dia1,
                            double dia2, bool ateAgora = false, double agora = 0);

// The same walk cut at every midnight: dias[k] is the part of it on day
// dia1 + k, with that day's own last event (its date and time written
// dd/MM/yyyy and HH:mm:ss) and readings, and the days' times
// add up to those of `total` (up to rounding). On the data a bus gives this
// is also what the range of that one day gives.
//
// `trechos` are the stretches the same walk counts, in time order, end to
// end over the whole range: working, stopped and switched off add up to the
// figures; no data before the servo's first known state, after a row whose
// time is unreadable, after a run or stretch whose end is missing, and adds
// up to `semDados`.
struct FigurasDiarias {
    std::vector<FigurasServo> dias;
    FigurasServo total;
    std::vector<Trecho> trechos;
};
FigurasDiarias FigurasPorDia(Tabela& horimetro, EstadoAnalise& estado, const QString& servo, double dia1,
                             double dia2, bool ateAgora = false, double agora = 0);
