/*
 * Turns what a person types on the command line into values: a day written in several forms or
 * given as hoje/ontem, and servo addresses given as numbers, ranges or names and checked against
 * the machine list. Bad input gives nullopt instead of throwing. servos collects the addresses in
 * a std::set, so it returns them sorted and without repeats.
 */
#include "cli/argumentos.h"

#include "core/lista_servos.h"
#include "core/selecao.h"

#include <QRegularExpression>
#include <set>

namespace Argumentos {
std::optional<QDate> data(const QString& texto, const QDate& hoje) {
    // Trimmed and lowercased first, so " Hoje " is accepted and the patterns never see outer
    // blanks.
    const QString t = texto.trimmed().toLower();
    if (t == QLatin1String("hoje"))
        return hoje;
    if (t == QLatin1String("ontem"))
        return hoje.addDays(-1);
    // Static, so each pattern is compiled once; the dma year takes exactly two or four digits, so
    // a three-digit year matches nothing.
    static const QRegularExpression dma(QStringLiteral("^(\\d{1,2})[/.-](\\d{1,2})[/.-](\\d{2}|\\d{4})$"));
    static const QRegularExpression amd(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
    static const QRegularExpression junto(QStringLiteral("^(\\d{2})(\\d{2})(\\d{4})$"));
    int d = 0, m = 0, a = 0;
    if (const auto r = amd.match(t); r.hasMatch()) {
        a = r.captured(1).toInt();
        m = r.captured(2).toInt();
        d = r.captured(3).toInt();
    } else if (const auto r2 = dma.match(t); r2.hasMatch()) {
        d = r2.captured(1).toInt();
        m = r2.captured(2).toInt();
        a = r2.captured(3).toInt();
        // A two-digit year lands in 2000..2099: "5/1/24" gives 5 January 2024.
        if (r2.captured(3).size() == 2)
            a += 2000;
    } else if (const auto r3 = junto.match(t); r3.hasMatch()) {
        // Eight digits run together are always day, month, year: "05012024" is 5 January 2024.
        d = r3.captured(1).toInt();
        m = r3.captured(2).toInt();
        a = r3.captured(3).toInt();
    } else {
        return std::nullopt;
    }
    // QDate refuses a day the month lacks, so "31/02/2024" gives nullopt; the year bound also
    // rejects "0099-01-01".
    const QDate r(a, m, d);
    if (!r.isValid() || a < 1900 || a > 9999)
        return std::nullopt;
    return r;
}

std::vector<int> todos(const ListaServos& lista) {
    std::vector<int> r;
    // Entry 0 is never returned here; the loop stops at the smaller of the list's size and
    // EnderecoMaximo.
    for (int a = 1; a < lista.quantidade() && a <= EnderecoMaximo; ++a)
        if (!lista.livre(a))
            r.push_back(a);
    return r;
}

std::optional<std::vector<int>> servos(const QString& texto, const ListaServos& lista, bool aceitaTodos,
                                       QString* erro) {
    std::set<int> r;
    const auto falha = [&](const QString& item, const QString& porque) {
        if (erro)
            *erro = QStringLiteral("Servo \"%1\" na lista --servos: %2").arg(item, porque);
        return std::nullopt;
    };
    const auto existe = [&](int a) { return a >= 1 && a < lista.quantidade() && a <= EnderecoMaximo && !lista.livre(a); };
    static const QRegularExpression faixa(QStringLiteral("^(\\d{1,3})\\s*-\\s*(\\d{1,3})$"));
    const QStringList itens = texto.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (itens.isEmpty())
        return falha(texto, QStringLiteral("lista vazia"));
    for (const QString& bruto : itens) {
        const QString item = bruto.trimmed();
        if (item.isEmpty())
            continue;
        bool numero = false;
        // "-3" converts as a number and fails existe, so it is reported instead of being read as a
        // range.
        const int a = item.toInt(&numero);
        if (numero) {
            if (a == 0 && aceitaTodos) {
                r.insert(0);
                continue;
            }
            if (!existe(a))
                return falha(item, QStringLiteral("nao ha servo com esse endereco na lista de maquinas"));
            r.insert(a);
            continue;
        }
        // A range keeps only the addresses the list has: "3-5" with 4 free gives 3 and 5. It fails
        // only on reversed bounds or bounds outside 1..EnderecoMaximo.
        if (const auto m = faixa.match(item); m.hasMatch()) {
            const int de = m.captured(1).toInt(), ate = m.captured(2).toInt();
            if (de < 1 || ate < de || ate > EnderecoMaximo)
                return falha(item, QStringLiteral("faixa de enderecos invalida"));
            for (int k = de; k <= ate; ++k)
                if (existe(k))
                    r.insert(k);
            continue;
        }
        int achado = -1;
        // The name search starts at entry 0, so entry 0's name selects every servo, which is
        // accepted only with aceitaTodos.
        for (int k = 0; k < lista.quantidade() && k <= EnderecoMaximo; ++k)
            if (!lista.livre(k) && lista.nome(k).trimmed().compare(item, Qt::CaseInsensitive) == 0) {
                achado = k;
                break;
            }
        if (achado < 0 || (achado == 0 && !aceitaTodos))
            return falha(item, QStringLiteral("nao ha servo com esse nome na lista de maquinas"));
        r.insert(achado);
    }
    // Checked after every item, so "0,3" and "3,0" are both refused.
    if (r.count(0) && r.size() > 1)
        return falha(texto, QStringLiteral("o endereco 0 (todos os servos) nao vai com outros"));
    if (r.empty())
        return falha(texto, QStringLiteral("nenhum servo da lista de maquinas"));
    return std::vector<int>(r.begin(), r.end());
}
}  // namespace Argumentos
