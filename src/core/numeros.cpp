/*
 * Turns meter fields and typed text into the numbers the operator sees. Meter fields become
 * decimal hours cut to three places, or text in h:mm:ss or hundredths of an hour. Totals take the
 * separator from Regional, and typed whole numbers are parsed with saturation. trunc3 is the
 * rounding step under horasDe.
 */
#include "core/numeros.h"

#include "core/regional.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {
QString dois(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }
}  // namespace

double trunc3(double x) {
    const double r = x * 1000.0;
    const double perto = std::round(r);
    // A value stored as 100.123 reads back as 100.12299999...; truncating that
    // would take 0.001 h off the totals at every totalisation.
    const double inteiro = std::fabs(r - perto) < 1e-12 * std::max(1.0, std::fabs(r)) ? perto : std::trunc(r);
    return inteiro / 1000.0;
}

double horasDe(uint32_t horas, uint8_t minutos, uint8_t segundos) {
    // Example: 12 h 07 min 30 s gives 12 + 450/3600 = 12.125, and trunc3 keeps it as 12.125.
    return trunc3(double(horas) + (minutos * 60 + segundos) / 3600.0);
}

QString textoHorimetro(uint32_t horas, uint8_t minutos, uint8_t segundos, bool centesimos) {
    if (centesimos)
        return QString::number(horas) + ',' + dois((minutos * 60 + segundos) / 36);
    return QString::number(horas) + ':' + dois(minutos) + ':' + dois(segundos);
}

QString textoTotal(double v) {
    QString s = QString::number(v, 'g', 15);
    s.replace(QLatin1Char('.'), Regional::separadorDecimal());
    return s;
}

std::optional<qint64> lerInteiro(const QString& texto) {
    static const QRegularExpression re(QStringLiteral("^\\s*([+-]?)0*(\\d+)\\s*$"));
    const auto m = re.match(texto);
    if (!m.hasMatch())
        return std::nullopt;
    const bool negativo = m.captured(1) == QLatin1String("-");
    const QString digitos = m.captured(2);
    // The regex has already stripped leading zeros, so "000123" counts as 3 digits. Any run of 19
    // or more digits saturates, even one that would fit in 64 bits. This keeps toLongLong from
    // overflowing.
    if (digitos.size() > 18)
        return negativo ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    const qint64 v = digitos.toLongLong();
    // At most 18 digits means v is below 10^18, so negating it cannot overflow.
    return negativo ? -v : v;
}
