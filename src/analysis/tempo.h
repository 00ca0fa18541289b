#pragma once
// Date, time and moment texts of the analysis, and its display forms.
// Durations are days as doubles (1.0 = 24 h); a moment is whole days since
// 30/12/1899 plus the fraction of the day.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>

namespace Tempo {
// d/M/yyyy (also two-digit years, taken as 20yy); nullopt on any other text.
std::optional<double> lerData(const QString& texto);
// H:MM:SS or H:MM, as a fraction of a day; nullopt on any other text.
std::optional<double> lerHora(const QString& texto);
// A text holding ':' is split at the last space before its first ':' into a
// date and a time (no such space: a time alone); without ':' it is a date.
std::optional<double> lerMomento(const QString& texto);
// The day of a date, and back; a date and time as a moment, to the second.
double dia(const QDate& d);
QDate data(double dia);
double momento(const QDateTime& t);

// Hours with three decimals in the regional separator ("%.3f" of days * 24).
QString horas(double dias);
// Whole hours ":" minutes ("%.2d"), both toward zero: 0.0535 gives 1:17.
QString horasMinutos(double dias);
// Hours text followed by "horas".
QString informacao(double dias);
}
