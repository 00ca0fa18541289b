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

#include "collection/coleta.h"

// The device commands work with what the collection works with: the bus and
// its last readings, the table handles and the settings.
using ContextoComandos = ContextoColeta;

// ---- Routines shared with the collection and the maintenance plan ----------

// Sends the hour-meter reset to the current servo; the outcome of its reply.
Resultado ZeraHorimetro(const ContextoComandos& ctx);

// ---- Handlers: clock, counter, hour meter ----------------------------------

void Button1Click(const ContextoComandos& ctx);          // "Atualiza Data e Hora"
void Button10Click(const ContextoComandos& ctx);         // "ler Relogio"
void btAtualizaPecasClick(const ContextoComandos& ctx);  // "Atualizar" (Contador Pecas)
void Button16Click(const ContextoComandos& ctx);         // "Alterar Pcs"
void btLeHorimClick(const ContextoComandos& ctx);        // "Horimetro"
void CheckBox2Change(const ContextoComandos& ctx);       // "1/100 h"
void btRstHorimClick(const ContextoComandos& ctx);       // "Resetar Horimetro"

// Broadcasts the configuration byte c and says so on status line 3; false
// when the port failed (its message shown). `seFalhar` runs before a failure
// is shown (also one that ends the command as a general error).
bool DifundeConfiguracao(const ContextoComandos& ctx, uint8_t c, const std::function<void()>& seFalhar = {});

// ---- Handlers: bus administration -------------------------------------------

void Button12Click(const ContextoComandos& ctx);         // "Mudar Endereco"
void btWdtClick(const ContextoComandos& ctx);            // "Enviar" (WDT)
void btWdtLerClick(const ContextoComandos& ctx);         // "Ler" (WDT)
void ComComboBaudChange(const ContextoComandos& ctx, int item);  // operator's choice in the speed list
void RadioButton1MouseDown(const ContextoComandos& ctx); // "Sem Paridade"
void RadioButton2MouseDown(const ContextoComandos& ctx); // "Impar"
void RadioButton3MouseDown(const ContextoComandos& ctx); // "Par"
void CheckBox1MouseDown(const ContextoComandos& ctx);    // "Horario Verao"
