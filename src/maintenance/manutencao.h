#pragma once
// Maintenance plan: the servos taken into it with their hour totals
// (Manutencao), their items with periods in worked hours (ManTempo, detail of
// Manutencao by Endereco) and the overdue items of the last report run
// (ManSinal). The routines work on the maintenance window's table handles
// and their current rows.
#include <QString>
#include <QVariant>

struct Aplicacao;
class Operador;

// The two windows of the plan, as the routines see them.
class JanelasManutencao {
public:
    virtual ~JanelasManutencao() = default;
    // The maintenance window's controls and its questions.
    virtual Operador& manut() = 0;
    virtual bool manutVisivel() const = 0;
    virtual void mostraManut(bool visivel) = 0;
    // Shows the overdue list window.
    virtual void mostraSinal() = 0;
};

namespace Manut {
// Title of the maintenance window's questions. Its items grid (DBGManute)
// switches editing off and on with its property `somenteLeitura`.
inline const QString TituloPergunta = QStringLiteral("ATENCAO");
}

// Integer part of x * 100 toward zero, divided by 100 (50.249 -> 50.24,
// -3.257 -> -3.25), blind to the last-bit noise of a difference of stored hours.
double trunc2(double x);
// Hours left of an item: trunc2(periodo - (totOn - tempoIni)).
double TempoRestante(double periodo, double totOn, double tempoIni);
// An item is overdue when its hours left are 0 or less (an empty value reads as 0).
bool Vencida(const QVariant& tempoRes);

// Stores the hours left of every item of the current servo in its TempoRes.
void CalculaTempoRestante(Aplicacao& app);
// Adds a ManSinal row for every overdue item of the current servo, and stores them.
void SinalizaVencidas(Aplicacao& app);
// Deletes every row of ManSinal (stored with the table's next store).
void LimpaManSinal(Aplicacao& app);

// ---- Main window, page "Manut" --------------------------------------------------

void btAddManuClick(Aplicacao& app);                              // "Adicionar Servo"
void BtManutClick(Aplicacao& app, JanelasManutencao& j);          // "Adm.Manutencao"
void btAtualizaManClick(Aplicacao& app, JanelasManutencao& j);    // "Relatorio Todos"

// ---- Maintenance window --------------------------------------------------------

void btManuEditClick(Aplicacao& app, JanelasManutencao& j);       // "Editar"
void btAddManutClick(Aplicacao& app, JanelasManutencao& j);       // "Add"
void btSalvaManuClick(Aplicacao& app, JanelasManutencao& j);      // "Salvar"
void btGravarClick(Aplicacao& app, JanelasManutencao& j);         // "Reiniciar"
void btDelManutClick(Aplicacao& app, JanelasManutencao& j);       // "Deletar"
void btDeletarServoClick(Aplicacao& app, JanelasManutencao& j);   // "Deletar Servo"
