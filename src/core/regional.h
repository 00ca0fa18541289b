#pragma once
// Regional settings in one place: dates dd/MM/yyyy, times HH:mm:ss, and the
// decimal separator of the system locale (tests pin it).
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

namespace Regional {
inline const QString formatoData = QStringLiteral("dd/MM/yyyy");
inline const QString formatoHora = QStringLiteral("HH:mm:ss");

QString data(const QDate& d);                 // short date
QString hora(const QTime& t);                 // long time
// Date, a space and the time; the time is left out when it is 00:00:00.
QString dataHora(const QDateTime& dt);
QDate lerData(const QString& texto);          // invalid when not a date
QTime lerHora(const QString& texto);          // invalid when not a time
QDateTime lerDataHora(const QString& texto);  // "dd/MM/yyyy[ HH:mm:ss]"

QChar separadorDecimal();
void defineSeparadorDecimal(QChar c);        // tests
// Number with `casas` decimals and the regional separator.
QString numero(double v, int casas);
// Reads a number written with the regional separator; ok=false when it is not one.
double lerNumero(const QString& texto, bool* ok);
}
