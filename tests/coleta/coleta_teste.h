#pragma once
// Small helpers of the collection tests.
#include "collection/tabela.h"
#include "core/aplicacao.h"

#include <QByteArray>
#include <QStringList>
#include <algorithm>
#include <ostream>
#include <initializer_list>

inline QByteArray Bytes(std::initializer_list<int> l) {
    QByteArray b;
    for (int v : l)
        b.append(char(v));
    return b;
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

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
