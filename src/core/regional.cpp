/*
 * Formats and parses dates, times and decimal numbers in one fixed scheme: dd/MM/yyyy, HH:mm:ss
 * and a single decimal separator. The separator lives in a function-local static that starts from
 * the system locale and can be replaced. numero and lerNumero read that same static, so a change
 * through defineSeparadorDecimal applies to every later call.
 */
#include "core/regional.h"

#include <QLocale>

namespace Regional {
namespace {
QChar& separador() {
    // Set once, on the first call: the first character of the locale's decimal point, or '.' when
    // the locale gives none.
    static QChar s = QLocale::system().decimalPoint().isEmpty()
                         ? QChar('.')
                         : QLocale::system().decimalPoint().at(0);
    return s;
}
}

QString data(const QDate& d) { return d.toString(formatoData); }
QString hora(const QTime& t) { return t.toString(formatoHora); }

QString dataHora(const QDateTime& dt) {
    // Midnight is written as the date alone, so a value read from "dd/MM/yyyy" writes back as the
    // same text.
    if (dt.time() == QTime(0, 0, 0))
        return data(dt.date());
    return data(dt.date()) + ' ' + hora(dt.time());
}

QDate lerData(const QString& texto) { return QDate::fromString(texto.trimmed(), formatoData); }
QTime lerHora(const QString& texto) { return QTime::fromString(texto.trimmed(), formatoHora); }

QDateTime lerDataHora(const QString& texto) {
    const QString t = texto.trimmed();
    // The first space splits the date from the time. With no space, the text is a date alone at
    // 00:00.
    const int esp = t.indexOf(' ');
    if (esp < 0) {
        QDate d = lerData(t);
        return d.isValid() ? QDateTime(d, QTime(0, 0)) : QDateTime();
    }
    QDate d = lerData(t.left(esp));
    QTime h = lerHora(t.mid(esp + 1));
    // Either half being invalid makes the whole result invalid.
    return d.isValid() && h.isValid() ? QDateTime(d, h) : QDateTime();
}

QChar separadorDecimal() { return separador(); }
void defineSeparadorDecimal(QChar c) { separador() = c; }

QString numero(double v, int casas) {
    QString s = QString::number(v, 'f', casas);
    if (separador() != '.')
        s.replace('.', separador());
    return s;
}

double lerNumero(const QString& texto, bool* ok) {
    QString t = texto.trimmed();
    if (separador() != '.') {
        if (t.contains('.')) {  // a '.' is not a decimal point here
            if (ok) *ok = false;
            return 0;
        }
        t.replace(separador(), '.');
    }
    return t.toDouble(ok);
}
}
