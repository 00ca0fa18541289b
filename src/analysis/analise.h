#pragma once
// Time worked, stopped, energised and switched off, the last state and the
// piece count of the selected servos over a range of whole days, from the
// rows of tbHorimetro (the table viewer's handle).
//
// Each servo is computed on its own rows by FigurasDoServo (figuras.h).
// Several servos selected: every field is their sum.
#include "analysis/estado_analise.h"

#include <QMap>
#include <QString>
#include <QStringList>

struct Aplicacao;
class Operador;
class Relogio;
class Tabela;
struct Selecao;

// What the analysis works on: the handle of tbHorimetro, its own state, the
// selection, the clock (for "Ate agora") and the main window.
struct ContextoAnalise {
    ContextoAnalise(Aplicacao& app);  // NOLINT: built at the composition root
    ContextoAnalise(Tabela& tabela, EstadoAnalise& estado, const Selecao& selecao, Relogio& relogio, Operador& ui)
        : tabela(tabela), estado(estado), selecao(selecao), relogio(relogio), ui(ui) {}

    Tabela& tabela;
    EstadoAnalise& estado;
    const Selecao& selecao;
    Relogio& relogio;
    Operador& ui;
};

// Worked time into teTrabalhado/teTrabalhoSexa; sets TempoEnergizado.
void CalculaTotalTrabalhado(const ContextoAnalise& c);
// Stopped, energised and switched-off time and the state line in Edit1.
void CalculaTempoParado(const ContextoAnalise& c);
// The counter reading of the servo's last row in the range, into tePecas
// (several servos: the sum of each one's reading).
void CalculaTotalPecas(const ContextoAnalise& c);

// The servos a computation covers: the selected addresses when several are
// selected (the selection text runs them together), else the selection text.
QStringList ServosDaSelecao(const Selecao& s);

// Whether the table's current row is of servo `endereco` and dated within
// [primeiroDia, ultimoDia] (days); E064 when its date cannot be read.
bool LinhaNaFaixa(const Tabela& t, Operador& ui, const QString& endereco, double primeiroDia,
                  double ultimoDia);
// Later moment minus earlier one, in days; E065 (and 0) when either does not convert.
double DeltaDataHora(Operador& ui, const QString& dataPosterior, const QString& horaPosterior,
                     const QString& dataAnterior, const QString& horaAnterior);

void btResultFaixaClick(const ContextoAnalise& c);  // "Resultado"
void CheckBox3Change(const ContextoAnalise& c);     // "Ate agora"
void Button19Click(const ContextoAnalise& c);       // "Total Pecas"

// Messages of our own.
inline const QString textoE066 =
    QStringLiteral("Data Final anterior a Data Inicial. Corrija o intervalo de datas. E066");
// Rows of the selected servos without a date near the range, skipped.
QString textoW067(const QList<std::pair<QString, int>>& semData);
// Reads the selected servos' rows at once when many are not read yet, with
// the main window's bar and "Cancelar" (btCancelaCalculo); false, after W098,
// when the operator stopped it.
bool PreparaServosDaSelecao(const ContextoAnalise& c);
inline const QString textoW098 = QStringLiteral("Calculo cancelado: nenhuma figura foi mostrada. W098");

// Rows dated well before the row stored before them: a device clock set back.
QString textoW097(const QMap<QString, EstadoAnalise::Reinicio>& reinicios);
