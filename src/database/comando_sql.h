#pragma once
// One statement run on a database file with its values bound as parameters,
// through a connection and a statement of its own: no table handle is left
// holding it as its query text.
#include <QString>
#include <QVariantList>

// Throws ErroTabela when the file cannot be opened or the statement fails.
void ExecutaComando(const QString& arquivo, const QString& sql, const QVariantList& parametros);
