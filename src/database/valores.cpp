/*
 * Converts between the values SQLite hands back and what the table handle shows, returns and
 * writes. Stored values arrive as qint64, double, QByteArray or QString, and date and time columns
 * hold ISO text (yyyy-MM-dd, HH:mm:ss, yyyy-MM-dd HH:mm:ss) that is shown through Regional's
 * formats. textoDeValor and tipado read the stored form, inteiroDe, realDe and dataHoraDe coerce
 * it for arithmetic, and armazenavel turns any written QVariant into the stored form of the
 * column's Tipo. Text that cannot be read throws ErroTabela through erroValor.
 */
#include "database/valores.h"

#include "core/regional.h"

#include <QDate>
#include <QTime>
#include <cmath>
#include <limits>

namespace tabela_interno {

using Tipo = Tabela::Tipo;

// Substring tests in order, so the first match wins: "DATETIME" also contains DATE and TIME, hence
// its test comes first. Some traces: "BIGINT" gives Inteiro, "VARCHAR(20)" gives Texto and "DOUBLE
// PRECISION" gives Real. A null declaration, or one that matches nothing, gives Indefinido.
Tipo tipoDeclarado(const char* declarado) {
    if (!declarado)
        return Tipo::Indefinido;
    const QString d = QString::fromUtf8(declarado).toUpper();
    if (d.contains("DATETIME") || d.contains("TIMESTAMP"))
        return Tipo::DataHora;
    if (d.contains("DATE"))
        return Tipo::Data;
    if (d.contains("TIME"))
        return Tipo::Hora;
    if (d.contains("INT"))
        return Tipo::Inteiro;
    if (d.contains("CHAR") || d.contains("CLOB") || d.contains("TEXT"))
        return Tipo::Texto;
    if (d.contains("REAL") || d.contains("FLOA") || d.contains("DOUB") || d.contains("NUMERIC") ||
        d.contains("DECIMAL"))
        return Tipo::Real;
    if (d.contains("BLOB"))
        return Tipo::Blob;
    return Tipo::Indefinido;
}

// An invalid QVariant and a typed null both count as SQL NULL.
bool ehNulo(const QVariant& v) { return !v.isValid() || v.isNull(); }

bool ehInteiro(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

static bool ehReal(const QVariant& v) {
    return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

// Integers are written as qint64. A ULongLong above qint64's maximum, such as 2^63, cannot be, so
// it goes in as a double and loses its low bits. Bool and char kinds go through toLongLong, so
// true becomes 1.
static QVariant inteiroArmazenavel(const QVariant& v) {
    if (v.typeId() == QMetaType::ULongLong) {
        const quint64 u = v.toULongLong();
        if (u > quint64(std::numeric_limits<qint64>::max()))
            return QVariant(double(u));
        return QVariant(qint64(u));
    }
    return QVariant(qint64(v.toLongLong()));
}

// Up to 15 significant digits, the most a double always keeps as decimal text, so 0.1+0.2 shows as
// 0.3 rather than 0.30000000000000004. The point then becomes the regional separator, giving 0,3
// where that separator is a comma.
static QString textoReal(double v) {
    QString s = QString::number(v, 'g', 15);
    const QChar sep = Regional::separadorDecimal();
    if (sep != '.')
        s.replace('.', sep);
    return s;
}

static QDate isoData(const QString& s) { return QDate::fromString(s.trimmed(), QStringLiteral("yyyy-MM-dd")); }

// Seconds first, then milliseconds, then minutes only, so "08:30" parses on the third try with
// zero seconds. A result read with milliseconds keeps them.
static QTime isoHora(const QString& s) {
    const QString t = s.trimmed();
    QTime h = QTime::fromString(t, QStringLiteral("HH:mm:ss"));
    if (!h.isValid())
        h = QTime::fromString(t, QStringLiteral("HH:mm:ss.zzz"));
    if (!h.isValid())
        h = QTime::fromString(t, QStringLiteral("HH:mm"));
    return h;
}

// Ten characters are a bare date at midnight. Longer text needs a space or 'T' at index 10 and at
// least HH:mm after it, and the rest goes to isoHora, so "yyyy-MM-ddTHH:mm:ss.zzz" is read too.
// Any other shape gives an invalid QDateTime.
static QDateTime isoDataHora(const QString& s) {
    const QString t = s.trimmed();
    if (t.size() == 10) {
        const QDate d = isoData(t);
        return d.isValid() ? QDateTime(d, QTime(0, 0)) : QDateTime();
    }
    if (t.size() < 16 || (t[10] != ' ' && t[10] != 'T'))
        return QDateTime();
    const QDate d = isoData(t.left(10));
    const QTime h = isoHora(t.mid(11));
    return d.isValid() && h.isValid() ? QDateTime(d, h) : QDateTime();
}

// The stored forms, so milliseconds are dropped.
static QString isoTexto(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }
static QString isoTexto(const QTime& t) { return t.toString(QStringLiteral("HH:mm:ss")); }
static QString isoTexto(const QDateTime& dt) { return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

// Day zero of the platform's date-time numbers: a bare time of day sits on it.
static const QDate DiaZero(1899, 12, 30);

// Chooses by the stored value's kind: numbers as digits or regional real text, and bytes as UTF-8.
// Text of a date, time or date-time column is reformatted regionally when it reads as ISO;
// otherwise it is shown untouched.
QString textoDeValor(Tipo t, const QVariant& v) {
    if (ehNulo(v))
        return QString();
    switch (v.typeId()) {
    case QMetaType::LongLong:
        return QString::number(v.toLongLong());
    case QMetaType::Double:
        return textoReal(v.toDouble());
    case QMetaType::QByteArray:
        return QString::fromUtf8(v.toByteArray());
    case QMetaType::QString: {
        const QString s = v.toString();
        switch (t) {
        case Tipo::Data: {
            const QDate d = isoData(s);
            return d.isValid() ? Regional::data(d) : s;
        }
        case Tipo::Hora: {
            const QTime h = isoHora(s);
            return h.isValid() ? Regional::hora(h) : s;
        }
        case Tipo::DataHora: {
            const QDateTime dt = isoDataHora(s);
            return dt.isValid() ? Regional::dataHora(dt) : s;
        }
        default:
            return s;
        }
    }
    default:
        return v.toString();
    }
}

// Only text is converted, and only when it parses. A date column holding text that is not ISO
// gives back the same QString.
QVariant tipado(Tipo t, const QVariant& v) {
    if (ehNulo(v))
        return QVariant();
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString();
        if (t == Tipo::Data) {
            const QDate d = isoData(s);
            if (d.isValid())
                return d;
        } else if (t == Tipo::Hora) {
            const QTime h = isoHora(s);
            if (h.isValid())
                return h;
        } else if (t == Tipo::DataHora) {
            const QDateTime dt = isoDataHora(s);
            if (dt.isValid())
                return dt;
        }
    }
    return v;
}

// Never returns, so callers need no value after it and a switch case that ends in it does not fall
// into the next.
[[noreturn]] static void erroValor(const QString& s, const char* oQue) {
    throw ErroTabela(QStringLiteral("'%1' nao e %2").arg(s, QString::fromLatin1(oQue)));
}

// Doubles round half away from zero, so 2.5 gives 3 and -2.5 gives -3. Text is trimmed and must be
// a plain integer, so "12.5" or "abc" throws rather than being truncated.
qint64 inteiroDe(const QVariant& v) {
    if (ehNulo(v))
        return 0;
    if (v.typeId() == QMetaType::LongLong)
        return v.toLongLong();
    if (v.typeId() == QMetaType::Double)
        return qRound64(v.toDouble());
    const QString s = v.toString().trimmed();
    bool ok = false;
    const qint64 n = s.toLongLong(&ok);
    if (!ok)
        erroValor(s, "um valor inteiro valido");
    return n;
}

// Numbers convert directly. Text is read the regional way first and, when that fails, with Qt's
// C-locale reading. It throws only when both fail.
double realDe(const QVariant& v) {
    if (ehNulo(v))
        return 0;
    if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Double)
        return v.toDouble();
    const QString s = v.toString().trimmed();
    bool ok = false;
    double d = Regional::lerNumero(s, &ok);
    if (!ok)
        d = s.toDouble(&ok);
    if (!ok)
        erroValor(s, "um valor de ponto flutuante valido");
    return d;
}

// Text is tried in an order set by the column. A time column reads a time first, as ISO and then
// regional, and places it on DiaZero. Otherwise it tries ISO date-time, then regional date-time,
// and last a bare time (regional, then ISO) on DiaZero. Only when all of these fail does it throw.
QDateTime dataHoraDe(Tipo t, const QVariant& v) {
    if (ehNulo(v))
        return QDateTime();
    if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Double) {
        // A number is a Julian day, as SQLite's date functions keep it.
        const double jd = v.toDouble();
        // 2440587.5 is the Julian day of the Unix epoch at midnight UTC, so 2440588.0 gives half a
        // day, 43200000 ms, which is noon of that day. The UTC date and time are then rebuilt
        // without the UTC spec, keeping the same wall-clock figures.
        const qint64 ms = qint64(std::llround((jd - 2440587.5) * 86400000.0));
        const QDateTime utc = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
        return QDateTime(utc.date(), utc.time());
    }
    const QString s = v.toString().trimmed();
    if (t == Tipo::Hora) {
        QTime h = isoHora(s);
        if (!h.isValid())
            h = Regional::lerHora(s);
        if (h.isValid())
            return QDateTime(DiaZero, h);
    }
    QDateTime dt = isoDataHora(s);
    if (!dt.isValid())
        dt = Regional::lerDataHora(s);
    if (!dt.isValid()) {
        QTime h = Regional::lerHora(s);
        if (!h.isValid())
            h = isoHora(s);
        if (h.isValid())
            dt = QDateTime(DiaZero, h);
    }
    if (!dt.isValid())
        erroValor(s, "uma data e hora valida");
    return dt;
}

// Turns a written value into the stored form for column type t: qint64 for Inteiro, double for
// Real, regional text for Texto, ISO text for date and time columns, and bytes for Blob. A value
// of a kind the column cannot take throws.
QVariant armazenavel(Tipo t, const QVariant& v) {
    if (ehNulo(v))
        return QVariant();
    const int id = v.typeId();
    const bool texto = id == QMetaType::QString;
    const QString s = texto ? v.toString() : QString();
    // A blank text in a number or date column clears it.
    if (texto && t != Tipo::Texto && t != Tipo::Indefinido && t != Tipo::Blob && s.trimmed().isEmpty())
        return QVariant();
    switch (t) {
    case Tipo::Inteiro:
        if (ehInteiro(v))
            return inteiroArmazenavel(v);
        if (ehReal(v))
            return QVariant(qRound64(v.toDouble()));
        if (texto)
            return QVariant(inteiroDe(v));
        erroValor(v.toString(), "um valor inteiro valido");
    case Tipo::Real:
        if (ehInteiro(v) || ehReal(v))
            return QVariant(v.toDouble());
        if (texto)
            return QVariant(realDe(v));
        erroValor(v.toString(), "um valor de ponto flutuante valido");
    case Tipo::Texto:
        if (texto)
            return v;
        // Non-text values are rendered in their regional form, so a date written into a text
        // column reads back as it is shown.
        if (ehInteiro(v))
            return id == QMetaType::ULongLong ? QString::number(v.toULongLong())
                                              : QString::number(v.toLongLong());
        if (ehReal(v))
            return textoReal(v.toDouble());
        if (id == QMetaType::QDate)
            return Regional::data(v.toDate());
        if (id == QMetaType::QTime)
            return Regional::hora(v.toTime());
        if (id == QMetaType::QDateTime)
            return Regional::dataHora(v.toDateTime());
        if (id == QMetaType::QByteArray)
            return QString::fromUtf8(v.toByteArray());
        return v.toString();
    case Tipo::Data: {
        if (id == QMetaType::QDate)
            return isoTexto(v.toDate());
        if (id == QMetaType::QDateTime)
            return isoTexto(v.toDateTime().date());
        // Tries a regional date first, then ISO, then the date part of a regional date-time, so a
        // pasted date-time still stores its day.
        QDate d = texto ? Regional::lerData(s) : QDate();
        if (!d.isValid() && texto)
            d = isoData(s);
        if (!d.isValid() && texto)
            d = Regional::lerDataHora(s).date();
        if (!d.isValid())
            erroValor(v.toString(), "uma data valida");
        return isoTexto(d);
    }
    case Tipo::Hora: {
        if (id == QMetaType::QTime)
            return isoTexto(v.toTime());
        if (id == QMetaType::QDateTime)
            return isoTexto(v.toDateTime().time());
        // Stored as HH:mm:ss, so any milliseconds are lost.
        QTime h = texto ? Regional::lerHora(s) : QTime();
        if (!h.isValid() && texto)
            h = isoHora(s);
        if (!h.isValid())
            erroValor(v.toString(), "uma hora valida");
        return isoTexto(h);
    }
    case Tipo::DataHora: {
        if (id == QMetaType::QDateTime)
            return isoTexto(v.toDateTime());
        // A bare date becomes that day at midnight.
        if (id == QMetaType::QDate)
            return isoTexto(QDateTime(v.toDate(), QTime(0, 0)));
        QDateTime dt = texto ? Regional::lerDataHora(s) : QDateTime();
        if (!dt.isValid() && texto)
            dt = isoDataHora(s);
        if (!dt.isValid())
            erroValor(v.toString(), "uma data e hora valida");
        return isoTexto(dt);
    }
    case Tipo::Blob:
        // Text is stored as its UTF-8 bytes.
        if (texto)
            return s.toUtf8();
        return v.toByteArray();
    case Tipo::Indefinido:
        break;
    }
    // A column with no known type keeps numbers as numbers, dates as ISO text and bytes as bytes.
    // Anything else is stored as its text.
    if (ehInteiro(v))
        return inteiroArmazenavel(v);
    if (ehReal(v))
        return QVariant(v.toDouble());
    if (id == QMetaType::QDate)
        return isoTexto(v.toDate());
    if (id == QMetaType::QTime)
        return isoTexto(v.toTime());
    if (id == QMetaType::QDateTime)
        return isoTexto(v.toDateTime());
    if (id == QMetaType::QByteArray)
        return v;
    return v.toString();
}

}  // namespace tabela_interno
