#pragma once
// One statement run on a database file with its values bound as parameters,
// through a connection and a statement of its own: no table handle is left
// holding it as its query text.
#include <QString>
#include <QVariantList>

// Throws ErroTabela when the file cannot be opened or the statement fails.
void ExecutaComando(const QString& arquivo, const QString& sql, const QVariantList& parametros);

class Tabela;

// Empties a table of collected rows with a delete statement and reloads it
// with the select statement; nothing runs when the table has no row (false). When a
// step fails the select statement is put back before the error goes on, so
// no later opening of the handle runs the delete again, and the handle is
// opened again on the table's rows.
bool EsvaziaTabela(Tabela& t, const QString& apaga, const QString& seleciona);
