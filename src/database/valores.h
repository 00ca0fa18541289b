#pragma once
// Value conversions of the table handle: declared column types, stored
// values to regional texts and typed values, and what a written value is
// stored as. Failures throw ErroTabela with the value's text.
#include "database/tabela.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace tabela_interno {

// Kind of a column from its declared SQL type (SQLite's affinity rules,
// with DATE, TIME and DATETIME told apart).
Tabela::Tipo tipoDeclarado(const char* declarado);
bool ehNulo(const QVariant& v);
// Any of the integer kinds a QVariant can carry (bool and char included).
bool ehInteiro(const QVariant& v);
// Regional text of a stored value (dates and times as dd/MM/yyyy, HH:mm:ss).
QString textoDeValor(Tabela::Tipo t, const QVariant& v);
// A stored value as Qt type: ISO texts of date and time columns become
// QDate, QTime or QDateTime; anything else stays as stored.
QVariant tipado(Tabela::Tipo t, const QVariant& v);
// Whole number, floating-point number and date-time readings (null: 0, 0,
// invalid); a text that is none of these throws.
qint64 inteiroDe(const QVariant& v);
double realDe(const QVariant& v);
QDateTime dataHoraDe(Tabela::Tipo t, const QVariant& v);
// A value written into a column, turned into the form it is stored in.
QVariant armazenavel(Tabela::Tipo t, const QVariant& v);

}  // namespace tabela_interno
