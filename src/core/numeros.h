#pragma once
// Numbers as the operator reads and types them: hour-meter values with three
// decimals, totals in the regional separator, whole numbers typed in a field.
#include <QString>
#include <cstdint>
#include <optional>

// Integer part of x * 1000 (toward zero) / 1000, blind to the last-bit noise of
// a stored double (100.123 stays 100.123).
double trunc3(double x);
// Hours of a meter field with three decimals, truncated.
double horasDe(uint32_t horas, uint8_t minutos, uint8_t segundos);
// "1234:05:09", or "1234,08" in hundredths of an hour.
QString textoHorimetro(uint32_t horas, uint8_t minutos, uint8_t segundos, bool centesimos);
// Shortest decimal text (up to 15 significant digits) with the regional separator.
QString textoTotal(double v);

// A whole number typed by the operator: optional sign and digits, blanks
// around allowed. Values beyond 64 bits saturate (they are out of every range).
std::optional<qint64> lerInteiro(const QString& texto);
