#pragma once
// The three charts of "Graficos" in Qt Charts, built from Graficos::Dados;
// the window shows them and `kv4620 grafico` writes them to a file.
//
// - Horas por dia: stacked bars of hours worked, stopped and switched off,
//   one bar per day; per servo the days of each servo stand as a group.
// - Linha do tempo: one lane per servo, a band per stretch of a state.
// - Pecas por dia: bars of the pieces made, one set per servo or their sum.
// Hovering a bar or a band shows its tooltip (Graficos::dicaDoDia,
// Graficos::dicaDoTrecho).
#include "analysis/graficos.h"

#include <QPointF>
#include <QSize>
#include <QString>

class QChart;
class QAbstractSeries;

struct OpcoesGrafico {
    Graficos::Tipo tipo = Graficos::Tipo::Dias;
    bool somados = false;  // bars of the sum of the servos
    int periodo = 0;       // timeline: index into Graficos::periodosDaLinhaDoTempo
    bool nota = true;      // the note of skipped rows under the title (the window shows it apart)
};

// A new chart (the caller owns it). With no servo or no data it holds only
// its title, which says so.
QChart* MontaGrafico(const Graficos::Dados& d, const OpcoesGrafico& o);

// The tooltip of a timeline's band series at a point of the chart's values;
// empty off every band.
QString DicaDaLinhaDoTempo(QAbstractSeries* serie, const QPointF& ponto);

// Draws the chart at `tamanho` into a PNG or PDF (by the file's extension),
// written whole or not at all. The operator's message when it fails, empty
// when written.
QString GravaGrafico(const Graficos::Dados& d, const OpcoesGrafico& o, const QString& arquivo,
                     QSize tamanho = QSize(1200, 800));
