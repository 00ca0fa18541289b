#pragma once
// Failure monitoring: the check of every selected servo's failure status
// register (register 18), its rows in tbFalhas (handle dsetFalhas), the timed
// check of the page "Falhas", the notice with its looping sound, and the
// handlers of the failures window.
#include <QColor>
#include <QString>
#include <cstdint>

struct Aplicacao;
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

// "Verificar Falhas" (and every due tick of Timer2): reads register 18 of
// every selected servo and appends one tbFalhas row per servo; then the
// notice when "Sinalizar falha na tela" is ticked.
void btVerificaFalhaClick(Aplicacao& app);
// Appends the current servo's row from the last reply (FlagsErro not 0: "Off/ErroRx").
void GravaFalha(Aplicacao& app);
// "Ativar"/"Desativar": validates teFalhas and switches the timed check.
void btFalhasClick(Aplicacao& app);
// Timer2: counts minutes; runs the check when the count reaches teFalhas.
void Timer2Timer(Aplicacao& app);
// Names the oldest failure row of tbFalhas in a notice, with the looping sound
// when "Ativar som" is ticked.
void AvisaFalha(Aplicacao& app);

// Opens dsetFalhas when it is not open yet (it is opened at first use).
void AbreFalhas(Aplicacao& app);

// Handlers of the failures window TfrmFalhas; `ui` is that window (its grid
// dbgFalhas, property "colunaSelecionada", and its dialogs). The handle's
// current row is the row the operator picked in the grid.
namespace FrmFalhas {
inline const QString Titulo = QStringLiteral("Relatorio de Falhas");

void btAnotarFalhaClick(Aplicacao& app, Operador& ui);  // "Anotar Motivo Falha"
void btBuscaManClick(Aplicacao& app, Operador& ui);     // "Busca Falha"
void btDeletarRegClick(Aplicacao& app, Operador& ui);   // "Deletar Registro"
void btApagarTabClick(Aplicacao& app, Operador& ui);    // "Apagar Tabela"
}  // namespace FrmFalhas
