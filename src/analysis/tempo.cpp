/*
 * Turns the analysis's date and time texts into days since 30/12/1899, with the time of day as a
 * fraction of a day, converts QDate and QDateTime to and from the same count, and formats
 * durations given in days as hours text. lerMomento splits a text and passes its halves to lerData
 * and lerHora, and informacao builds on horas.
 */
#include "analysis/tempo.h"

#include "core/regional.h"

#include <QDate>
#include <QStringList>
#include <cmath>

namespace Tempo {
namespace {
// Subtracting this Julian day makes 31/12/1899 day 1 and 1/1/1900 day 2.
const qint64 Origem = QDate(1899, 12, 30).toJulianDay();

// Accepts 1 to maxDigitos ASCII digits only: the unicode test refuses digits of other scripts that
// isDigit accepts, so toInt always sees a plain number.
bool numero(const QString& s, int maxDigitos, int* v) {
    if (s.isEmpty() || s.size() > maxDigitos)
        return false;
    for (QChar c : s)
        if (!c.isDigit() || c.unicode() > '9')
            return false;
    *v = s.toInt();
    return true;
}
}  // namespace

std::optional<double> lerData(const QString& texto) {
    const QStringList p = texto.trimmed().split('/');
    int d = 0, m = 0, a = 0;
    if (p.size() != 3 || !numero(p[0], 2, &d) || !numero(p[1], 2, &m) || !numero(p[2], 4, &a) ||
        p[2].size() == 3)
        return std::nullopt;
    // One- or two-digit years are taken as 20yy, so "5/3/24" is 2024; three-digit years were
    // refused just above.
    if (p[2].size() <= 2)
        a += 2000;
    const QDate data(a, m, d);
    if (!data.isValid())
        return std::nullopt;
    return double(data.toJulianDay() - Origem);
}

std::optional<double> lerHora(const QString& texto) {
    const QStringList p = texto.trimmed().split(':');
    int h = 0, m = 0, s = 0;
    if (p.size() < 2 || p.size() > 3 || !numero(p[0], 2, &h) || !numero(p[1], 2, &m) ||
        (p.size() == 3 && !numero(p[2], 2, &s)) || h > 23 || m > 59 || s > 59)
        return std::nullopt;
    // Example: "14:30" gives 52200 / 86400 = 0.604166…
    return (h * 3600 + m * 60 + s) / 86400.0;
}

std::optional<double> lerMomento(const QString& texto) {
    const int doisPontos = texto.indexOf(':');
    if (doisPontos < 0)
        return lerData(texto);
    // For "05/03/2024 14:30" the first ':' is at 13 and the space before it at 10, giving date
    // "05/03/2024" and time "14:30"; "14:30" alone has no such space and is read as a time.
    const int espaco = texto.lastIndexOf(' ', doisPontos);
    if (espaco < 0)
        return lerHora(texto);
    const auto d = lerData(texto.left(espaco));
    const auto h = lerHora(texto.mid(espaco + 1));
    if (!d || !h)
        return std::nullopt;
    return *d + *h;
}

double dia(const QDate& d) { return double(d.toJulianDay() - Origem); }
// floor keeps the fraction of a moment inside its own day, including moments before the origin.
QDate data(double dia) { return QDate::fromJulianDay(qint64(std::floor(dia)) + Origem); }
// Integer division drops the milliseconds, so 10:00:00.900 counts as 10:00:00.
double momento(const QDateTime& t) { return dia(t.date()) + t.time().msecsSinceStartOfDay() / 1000 / 86400.0; }

QString horas(double dias) { return Regional::numero(dias * 24, 3); }

QString horasMinutos(double dias) {
    // Whole milliseconds first: sums of second-sized fractions would
    // otherwise show 8 h as 7:59.
    const qint64 ms = std::llround(dias * 86400000.0);
    // Example: 1/3 day gives 28,800,000 ms, so h = 8 and min = 0, shown as "8:00".
    const qint64 h = ms / 3600000;
    const qint64 min = (ms - h * 3600000) / 60000;
    return QString::number(h) + ':' + QString::asprintf("%.2lld", static_cast<long long>(min));
}

QString informacao(double dias) { return horas(dias) + QStringLiteral("horas"); }
}  // namespace Tempo
