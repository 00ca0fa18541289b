#pragma once
// Failure monitoring: the check of every selected servo's failure status
// register (register 18), its rows in tbFalhas (handle dsetFalhas), the timed
// check of the page "Falhas", the notice with its looping sound, and the
// handlers of the failures window.
#include <QColor>
#include <QString>
#include <QDateTime>
#include <cstdint>
#include <functional>
#include <vector>

#include "link/contexto.h"

struct Banco;
struct EstadoFalhas;

// What the failure watch works with: the bus, its own state, the table
// handles (tbFalhas) and the working folder (the notice's sound).
struct ContextoFalhas : ContextoBarramento {
    ContextoFalhas(Aplicacao& app);  // NOLINT: built at the composition root
    ContextoFalhas(const ContextoBarramento& bus, EstadoFalhas& falhas, Banco& banco, QString dirTrabalho)
        : ContextoBarramento(bus), falhas(falhas), banco(banco), dirTrabalho(std::move(dirTrabalho)) {}
    EstadoFalhas& falhas;
    Banco& banco;
    QString dirTrabalho;
};
class Operador;

namespace Falhas {
inline const QString Ok = QStringLiteral("ok");
inline const QString OffErroRx = QStringLiteral("Off/ErroRx");
inline const QString ArquivoSom = QStringLiteral("Tada.wav");

// Captions of btFalhas and of the main window's btAbrirFrmFalha: what the next press does.
inline const QString LegendaAtivar = QStringLiteral("Ativar");
inline const QString LegendaDesativar = QStringLiteral("Desativar");
inline const QString LegendaAbrir = QStringLiteral("Abrir Falhas");
inline const QString LegendaFechar = QStringLiteral("Fechar Falhas");

// Background of teFalhas: lime while the timed check is on, else the light
// grey the main window gives it.
inline const QColor CorAtiva{0, 255, 0};
inline const QColor CorInativa{0xD3, 0xD3, 0xD3};

// Columns picked by position in the grid (id first): Estado_Servo, NomeServo.
constexpr int ColunaEstado = 5;
constexpr int ColunaNome = 2;
constexpr int TamanhoMotivo = 255;
}  // namespace Falhas

// State text of a servo whose register 18 has this low byte.
QString EstadoDoServo(uint8_t baixo);

// A servo found failing by a check: what its notice names.
struct FalhaLida {
    int endereco = 0;
    QString nome;
    QString estado;
    QDateTime quando;
};

// "Verificar Falhas" (and every due tick of Timer2): reads register 18 of
// every selected servo and appends one tbFalhas row per servo; rows that
// cannot be stored are dropped and said (E067); then the notice of this
// check's failures when "Sinalizar falha na tela" is ticked.
void btVerificaFalhaClick(const ContextoFalhas& ctx);
// Appends and stores the current servo's row from the last reply (FlagsErro
// not 0: "Off/ErroRx"); returns what it read. A row that cannot be stored is
// dropped from the handle (it would be stored by the next check) and
// `motivo` says why.
FalhaLida GravaFalha(const ContextoFalhas& ctx, QString* motivo = nullptr);
// "Ativar"/"Desativar": validates teFalhas and switches the timed check.
void btFalhasClick(const ContextoFalhas& ctx);
// Timer2: counts minutes; runs the check when the count reaches teFalhas.
void Timer2Timer(const ContextoFalhas& ctx);
// Names this check's failures (servo, state, time) in one notice that does
// not wait for the operator, with the looping sound when "Ativar som" is
// ticked; a failure named by a notice still open is not named again, and
// with nothing new no notice is shown and the sound is left as it is.
void AvisaFalha(const ContextoFalhas& ctx, const std::vector<FalhaLida>& falhas);
// Shows a notice through the notice board (a message box without one).
void MostraAviso(const ContextoFalhas& ctx, const QString& texto, std::function<void()> aoFechar = {});

// Opens dsetFalhas when it is not open yet (it is opened at first use).
void AbreFalhas(const ContextoFalhas& ctx);

// Handlers of the failures window TfrmFalhas; `ui` is that window (its grid
// dbgFalhas, property "colunaSelecionada", and its dialogs). The handle's
// current row is the row the operator picked in the grid.
namespace FrmFalhas {
inline const QString Titulo = QStringLiteral("Relatorio de Falhas");

void btAnotarFalhaClick(const ContextoFalhas& ctx, Operador& ui);  // "Anotar Motivo Falha"
void btBuscaManClick(const ContextoFalhas& ctx, Operador& ui);     // "Busca Falha"
void btDeletarRegClick(const ContextoFalhas& ctx, Operador& ui);   // "Deletar Registro"
void btApagarTabClick(const ContextoFalhas& ctx, Operador& ui);    // "Apagar Tabela"
}  // namespace FrmFalhas
