#pragma once
// Openings of the table handles at start-up, one per window, each with its
// own failure message. A failed opening leaves its handles closed and
// start-up goes on.
struct Aplicacao;

// Main window, end of FormCreate: dsetGeral (E026).
bool AbreGeral(Aplicacao& app);
// Table viewer: SqlDset1 on CaminhoBD (E053).
bool AbreHorimetro(Aplicacao& app);
// Maintenance window: SQL3DsManut, SQL3dsTempo, dsetManSinal (E052).
bool AbreManutencao(Aplicacao& app);
// Overdue list: dsetRel (E055).
bool AbreRelatorio(Aplicacao& app);
