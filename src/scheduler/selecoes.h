#pragma once
// The scheduler window's stored selections and settings: the keys of the
// configuration file, read at creation and written by "Salvar Selecao", by
// deactivation and by a press on "Habilita Reset".
#include <QString>

#include "scheduler/agenda.h"

// A selection text of at most 255 characters, cut after its last whole address.
QString CortaSelecao(const QString& texto);

// Copies the main window's selected entries into slot n; W056 when address 0 is selected.
void SalvaSelecaoTurno(const ContextoAgenda& ctx, int n);
// Adds the names of slot n's servos to its list; E043 when one is not in the main list.
void PreencheListaTurno(const ContextoAgenda& ctx, int n);
// "Salvar Selecao" of slot n: the selection (when any entry is selected) and
// the slot's keys. The slot's times must be times of day: they are stored
// as hh:mm:ss, and a text that is not one is refused with W059 before
// anything changes (then false). E044 when the file cannot be written.
bool GravaTurno(const ContextoAgenda& ctx, int n);
// Loads the slots and the period fields; E046 stops it (false).
bool CarregaConfigColeta(const ContextoAgenda& ctx);

// Handlers of the scheduler window.
namespace FColAut {
void FormCreate(const ContextoAgenda& ctx);
void FormDeactivate(const ContextoAgenda& ctx);
void SalvarSelecaoClick(const ContextoAgenda& ctx, int n);  // Button1, 3, 5, 7, 9
void ColetarClick(const ContextoAgenda& ctx, int n);        // Button2, 4, 6, 8, 10
void CheckBoxChange(const ContextoAgenda& ctx, int n);      // CheckBox1..5
void Edit6Exit(const ContextoAgenda& ctx);
void Edit6KeyUp(const ContextoAgenda& ctx);
void ckbHabilitaResetMouseDown(const ContextoAgenda& ctx);
}  // namespace FColAut
