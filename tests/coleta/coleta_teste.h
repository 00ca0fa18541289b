#pragma once
// Small helpers of the collection tests.
#include "aplicacao.h"
#include "barramento_falso.h"
#include "collection/decodifica.h"
#include "database/tabela.h"

#include <QByteArray>
#include <QStringList>
#include <algorithm>
#include <ostream>
#include <initializer_list>

// The rows a servo's events must become, as Eventos() shows them; Hoff rows
// numbered from `contHor` + 1.
inline QStringList Esperadas(const QList<sim::Evento>& eventos, int contHor = 0) {
    QStringList r;
    for (const sim::Evento& e : eventos) {
        QString s = e.coluna() + ' ' + e.hora() + ' ' + e.data();
        if (e.tipo == sim::TipoEvento::Hoff)
            s += QStringLiteral(" #") + QString::number(++contHor);
        r << s;
    }
    return r;
}

inline void PoeNaArea(Aplicacao& app, const QByteArray& bytes) {
    std::copy(bytes.begin(), bytes.end(), app.coleta.AreaDatalogger.begin());
}

// The event rows of tbHorimetro (of one servo, endereco > 0) as
// "kind time date[ #ContHor]"; a row with other than exactly one time column
// shows as "?".
inline QStringList Eventos(Tabela& t, int endereco = 0) {
    QStringList r;
    for (t.primeiro(); !t.fim(); t.proximo()) {
        if (endereco > 0 && t.texto("Endereco") != QString::number(endereco))
            continue;
        QString linha;
        int tempos = 0;
        for (const char* k : {"Hon", "Hoff", "HLinOn", "HLinOff"})
            if (!t.nulo(k)) {
                ++tempos;
                linha = QString::fromLatin1(k) + ' ' + t.texto(k);
            }
        if (tempos != 1)
            linha = QStringLiteral("?");
        linha += ' ' + t.texto("DataLin");
        if (!t.nulo("ContHor"))
            linha += QStringLiteral(" #") + t.texto("ContHor");
        r << linha;
    }
    return r;
}

// Decoded events shown as Eventos(Tabela&) shows their rows.
inline QStringList Eventos(const QList<EventoDatalogger>& eventos) {
    QStringList r;
    for (const EventoDatalogger& e : eventos) {
        QString linha = ColunaDe(e.tipo) + ' ' + e.hora + ' ' + e.data;
        if (e.tipo == TipoEvento::Hoff)
            linha += QStringLiteral(" #") + QString::number(e.contHor);
        r << linha;
    }
    return r;
}

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
