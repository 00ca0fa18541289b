#pragma once
// The shift and period schedule: four shifts collected once a day at their
// time, and one period collected every "Periodo" from "Inicio" until "Fim".
// Each slot has its own stored group of servos. The routines act on the
// scheduler window's controls through ctx.agenda.ui().
//
// A tick fires every enabled slot whose time fell due after the previous
// tick's second and at or before the present one, so a tick that came late
// (a collection held the thread) makes up for the seconds it missed; a slot
// never fires twice for the same due moment.
#include <QColor>
#include <QDateTime>
#include <QString>
#include <optional>

#include "collection/coleta.h"

struct EstadoAgenda;

// What the scheduler works with: all the collection does, and its own state.
struct ContextoAgenda : ContextoColeta {
    ContextoAgenda(Aplicacao& app);  // NOLINT: built at the composition root
    ContextoAgenda(const ContextoColeta& coleta, EstadoAgenda& agenda) : ContextoColeta(coleta), agenda(agenda) {}
    EstadoAgenda& agenda;
};

namespace Agenda {
inline const QColor VerdeEscuro(44, 91, 36);
inline const QColor Lima(0, 255, 0);

// Controls of slot n (1..5): its time field, its box, its list of names.
QString campoHorario(int n);
QString caixa(int n);
QString listaNomes(int n);

// Seconds of the day of a time written h:mm:ss or hh:mm:ss (hours 0..23);
// nullopt when the text is not a time of day.
std::optional<int> lerHorario(const QString& texto);
// The system's form, hh:mm:ss, of a second of the day.
QString textoHorario(int segundos);

// Next period collection: the first of inicio, inicio + periodo, ... that is
// after `agora` and before `fim` (same day); with none left, inicio.
int proximaColeta(int inicio, int periodo, std::optional<int> fim, int agora);
}  // namespace Agenda

// Fills EnderecosTurno of slot n from its SelecaoTurno.
void LeSelecaoTurno(const ContextoAgenda& ctx, int n);
// LeSelecaoTurno, then the slot's addresses into the shared selection.
void CarregaSelecaoTurno(const ContextoAgenda& ctx, int n);
// Collects the slot's servos, resets the piece counter of every servo it
// collected when "Habilita Reset" is ticked, and puts the main window's
// selection back (also when the collection throws; the error goes on).
void ColetarTurno(const ContextoAgenda& ctx, int n);

// One tick of Timer1.
void Timer1Timer(const ContextoAgenda& ctx);
// The period part of a tick over the seconds (desde, agora]; true when it
// collected (agora is then read anew).
bool VerificaPeriodo(const ContextoAgenda& ctx, const QDateTime& desde, QDateTime& agora);
// Recomputes "Proxima Coleta"; W058 / W059 leave it as it was.
void CalculaProximaColeta(const ContextoAgenda& ctx);
// Enables Timer1 when box n is ticked.
void LigaTimer(const ContextoAgenda& ctx, int n);
// With no box ticked: the stopped status and Timer1 disabled.
void AtualizaStatusColeta(const ContextoAgenda& ctx);
