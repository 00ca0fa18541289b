#pragma once
// Device commands of the main window: clock, piece counter, hour meter and
// its totals, and the bus administration (address, watchdogs, speed, parity,
// summer time). Each handler takes the current servo of the selection and
// leaves its outcome in the status lines.
#include "core/numeros.h"
#include "link/transacao.h"  // Resultado

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

struct Aplicacao;

// ---- Routines shared with the collection and the maintenance plan ----------

// Reads the current servo's piece counter into ContadorPecas. True when a
// good reply was stored; a failed read leaves ContadorPecas as it was (and
// shows the no-reply lines when nothing came back).
bool LeContador(Aplicacao& app);

// Reads the current servo's hour meter into LeituraHorimetro. Failures are
// reported in FlagsErro/ErroCRC (and the log) and leave the reading as it was.
// Returns false when the read failed; HorimetroFalhou tells TotalizaHorimetro.
bool LeHorimetro(Aplicacao& app);

// Adds the progress of the last reading to the totals of the Manutencao row of
// the list's current entry, and shows them on the page "Manut". That row stays
// current. Shows "falha rx" when the LeHorimetro before it failed.
void TotalizaHorimetro(Aplicacao& app);

// Sends the hour-meter reset to the current servo; the outcome of its reply.
Resultado ZeraHorimetro(Aplicacao& app);

// ---- Handlers: clock, counter, hour meter ----------------------------------

void Button1Click(Aplicacao& app);          // "Atualiza Data e Hora"
void Button10Click(Aplicacao& app);         // "ler Relogio"
void btAtualizaPecasClick(Aplicacao& app);  // "Atualizar" (Contador Pecas)
void Button16Click(Aplicacao& app);         // "Alterar Pcs"
void btLeHorimClick(Aplicacao& app);        // "Horimetro"
void CheckBox2Change(Aplicacao& app);       // "1/100 h"
void btRstHorimClick(Aplicacao& app);       // "Resetar Horimetro"

// Broadcasts the configuration byte c and says so on status line 3; false
// when the port failed (its message shown). `seFalhar` runs before a failure
// is shown (also one that ends the command as a general error).
bool DifundeConfiguracao(Aplicacao& app, uint8_t c, const std::function<void()>& seFalhar = {});

// ---- Handlers: bus administration -------------------------------------------

void Button12Click(Aplicacao& app);         // "Mudar Endereco"
void btWdtClick(Aplicacao& app);            // "Enviar" (WDT)
void btWdtLerClick(Aplicacao& app);         // "Ler" (WDT)
void ComComboBaudChange(Aplicacao& app, int item);  // operator's choice in the speed list
void RadioButton1MouseDown(Aplicacao& app); // "Sem Paridade"
void RadioButton2MouseDown(Aplicacao& app); // "Impar"
void RadioButton3MouseDown(Aplicacao& app); // "Par"
void CheckBox1MouseDown(Aplicacao& app);    // "Horario Verao"
