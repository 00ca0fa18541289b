#pragma once
// Time worked, stopped, energised and switched off, the last state and the
// piece count of the selected servo over a range of whole days, from the
// rows of tbHorimetro (the table viewer's handle, walked from its first row).
#include <QString>

struct Aplicacao;
class Operador;
class Tabela;

// Worked time into teTrabalhado/teTrabalhoSexa; sets TempoEnergizado.
void CalculaTotalTrabalhado(Aplicacao& app);
// Stopped, energised and switched-off time and the state line in Edit1.
void CalculaTempoParado(Aplicacao& app);
// The counter reading of the servo's last row in the range, into tePecas.
void CalculaTotalPecas(Aplicacao& app);

// Whether the table's current row is of servo `endereco` and dated within
// [primeiroDia, ultimoDia] (days); E064 when its date cannot be read.
bool LinhaNaFaixa(const Tabela& t, Operador& ui, const QString& endereco, double primeiroDia,
                  double ultimoDia);
// Later moment minus earlier one, in days; E065 (and 0) when either does not convert.
double DeltaDataHora(Operador& ui, const QString& dataPosterior, const QString& horaPosterior,
                     const QString& dataAnterior, const QString& horaAnterior);

void btResultFaixaClick(Aplicacao& app);  // "Resultado"
void CheckBox3Change(Aplicacao& app);     // "Ate agora"
void Button19Click(Aplicacao& app);       // "Total Pecas"
