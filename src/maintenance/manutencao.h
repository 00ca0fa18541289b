#pragma once
// Maintenance plan: the servos taken into it with their hour totals
// (Manutencao), their items with periods in worked hours (ManTempo, detail of
// Manutencao by Endereco) and the overdue items of the last report run
// (ManSinal). The routines work on the maintenance window's table handles
// and their current rows.
#include <QString>
#include <QVariant>

#include "link/contexto.h"

struct Banco;
class Tabela;

// What the maintenance plan works with: the bus (hour-meter reads), the table
// handles of the plan and the report's template file.
struct ContextoManutencao : ContextoBarramento {
    ContextoManutencao(Aplicacao& app);  // NOLINT: built at the composition root
    ContextoManutencao(const ContextoBarramento& bus, Banco& banco, QString arquivoModelo)
        : ContextoBarramento(bus), banco(banco), arquivoModelo(std::move(arquivoModelo)) {}
    Banco& banco;
    QString arquivoModelo;  // the printed report's template
};

// Adds the progress of the last hour-meter reading to the totals of the
// servo's row of the plan (`manut`, the Manutencao handle), and shows them on
// the page "Manut". That row stays current. Shows "falha rx" when the
// LeHorimetro before it failed.
void TotalizaHorimetro(const ContextoBarramento& ctx, Tabela& manut);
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
void CalculaTempoRestante(const ContextoManutencao& ctx);
// Adds a ManSinal row for every overdue item of the current servo, and stores them.
void SinalizaVencidas(const ContextoManutencao& ctx);
// Deletes every row of ManSinal (stored with the table's next store).
void LimpaManSinal(const ContextoManutencao& ctx);

// ---- Main window, page "Manut" --------------------------------------------------

void btAddManuClick(const ContextoManutencao& ctx);                              // "Adicionar Servo"
void BtManutClick(const ContextoManutencao& ctx, JanelasManutencao& j);          // "Adm.Manutencao"
void btAtualizaManClick(const ContextoManutencao& ctx, JanelasManutencao& j);    // "Relatorio Todos"

// ---- Maintenance window --------------------------------------------------------

void btManuEditClick(const ContextoManutencao& ctx, JanelasManutencao& j);       // "Editar"
void btAddManutClick(const ContextoManutencao& ctx, JanelasManutencao& j);       // "Add"
void btSalvaManuClick(const ContextoManutencao& ctx, JanelasManutencao& j);      // "Salvar"
void btGravarClick(const ContextoManutencao& ctx, JanelasManutencao& j);         // "Reiniciar"
void btDelManutClick(const ContextoManutencao& ctx, JanelasManutencao& j);       // "Deletar"
void btDeletarServoClick(const ContextoManutencao& ctx, JanelasManutencao& j);   // "Deletar Servo"
