#pragma once
// "Deletar Todas Tabelas" (page Admin): returns database and servos to a fresh
// installation. Every table but Geral is emptied, then the hour meters and
// dataloggers of all servos are reset through the broadcast address.
#include <QString>

struct Aplicacao;
class Tabela;

void btDelTabelasClick(Aplicacao& app);

// Empties a table of collected rows with a delete statement and reloads it
// with the select statement; nothing runs when the table has no row (false). When a
// step fails the select statement is put back before the error goes on, so
// no later opening of the handle runs the delete again, and the handle is
// opened again on the table's rows.
bool EsvaziaTabela(Tabela& t, const QString& apaga, const QString& seleciona);
