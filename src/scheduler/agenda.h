#pragma once
// The shift and period schedule: four shifts collected once a day at their
// time, and one period collected every "Periodo" from "Inicio" until "Fim".
// Each slot has its own stored group of servos. The routines act on the
// scheduler window's controls through ctx.agenda.ui().
//
// A tick fires every enabled slot whose time fell due after the previous
// tick's second and at or before the present one, so a tick that came late
// (a collection held the thread, the PC slept) makes up for what it missed:
// each slot once, for its latest due moment, logged as a late catch-up. A
// slot never fires again for a moment at or before one it fired for.
#include <QColor>
#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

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
// Label of slot n's last and next collection (lbSituacao1..5).
QString campoSituacao(int n);

// Seconds of the day of a time written h:mm:ss or hh:mm:ss (hours 0..23);
// nullopt when the text is not a time of day.
std::optional<int> lerHorario(const QString& texto);
// The system's form, hh:mm:ss, of a second of the day.
QString textoHorario(int segundos);

// Length in seconds of the period from `inicio` to `fim`; a `fim` before
// `inicio` ends on the next day (a night period). 0: no period (no "Fim").
int duracaoPeriodo(int inicio, std::optional<int> fim);
// Whether second-of-day t lies in the period [inicio, fim).
bool dentroDoPeriodo(int t, int inicio, std::optional<int> fim);
// Next period collection: the first of inicio, inicio + periodo, ... that is
// after `agora` and inside the period (past midnight for a night period);
// with none left, inicio.
int proximaColeta(int inicio, int periodo, std::optional<int> fim, int agora);
}  // namespace Agenda

// The servo addresses of a stored selection text ("3,5,12,"): fields that are
// not an address 1..247 are left out; at most 255.
std::vector<uint8_t> LeEnderecosSelecao(const QString& texto);
// Fills EnderecosTurno of slot n from its SelecaoTurno.
void LeSelecaoTurno(const ContextoAgenda& ctx, int n);
// LeSelecaoTurno, then the slot's addresses into the shared selection.
void CarregaSelecaoTurno(const ContextoAgenda& ctx, int n);
// Collects the slot's servos (an address the servo list lacks is logged and
// left out), and when "Habilita Reset" is ticked resets the piece counter of
// every servo whose counter reading of this run is stored in a row (the
// others are logged with the reason); puts the main window's selection back
// (also when the collection throws; the error goes on).
void ColetarTurno(const ContextoAgenda& ctx, int n);

// One tick of Timer1.
void Timer1Timer(const ContextoAgenda& ctx);
// The period part of a tick over the seconds (desde, agora]; true when it
// collected (agora is then read anew).
bool VerificaPeriodo(const ContextoAgenda& ctx, const QDateTime& desde, QDateTime& agora);
// Recomputes "Proxima Coleta"; W058 / W059 leave it as it was.
void CalculaProximaColeta(const ContextoAgenda& ctx);
// Enables Timer1 when box n is ticked; a box whose time cannot be read is
// cleared with W068.
void LigaTimer(const ContextoAgenda& ctx, int n);
// With no box ticked: the stopped status and Timer1 disabled.
void AtualizaStatusColeta(const ContextoAgenda& ctx);
// The window's line of each slot: last collection and next one due.
void MostraSituacao(const ContextoAgenda& ctx);
