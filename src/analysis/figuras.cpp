#include "analysis/figuras.h"

#include "analysis/tempo.h"
#include "database/tabela.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {
using Evento = EstadoAnalise::Evento;

const QString DataLin = QStringLiteral("DataLin");
const QString Endereco = QStringLiteral("Endereco");
const QString Hon = QStringLiteral("Hon");
const QString Hoff = QStringLiteral("Hoff");
const QString HLinOn = QStringLiteral("HLinOn");
const QString HLinOff = QStringLiteral("HLinOff");

// Row texts are taken up to 20 characters.
QString campo(const Tabela& t, const QString& coluna) { return t.texto(coluna).left(20); }

// The rows of one servo in table order: from the index, or from a walk of
// every row (the reference the index must agree with).
IndiceHorimetro::Servo linhasDoServo(Tabela& t, EstadoAnalise& estado, const QString& servo) {
    if (estado.usaIndice)
        return estado.indice.servo(t, servo);
    IndiceHorimetro::Servo s;
    for (t.primeiro(); !t.fim(); t.proximo()) {
        if (t.vazia() || campo(t, Endereco) != servo)
            continue;
        s.ids.push_back(t.atual());
        s.dias.push_back(t.nulo(DataLin) ? IndiceHorimetro::SemData : IndiceHorimetro::diaDe(t.texto(DataLin)));
    }
    return s;
}

// The kind of the current row: the first of its time columns holding a text.
Evento tipoDaLinha(const Tabela& t, QString* hora) {
    for (const auto& [coluna, tipo] : {std::pair{&HLinOn, Evento::HLinOn}, std::pair{&Hon, Evento::Hon},
                                       std::pair{&Hoff, Evento::Hoff}, std::pair{&HLinOff, Evento::HLinOff}}) {
        const QString h = campo(t, *coluna);
        if (!h.isEmpty()) {
            *hora = h;
            return tipo;
        }
    }
    return Evento::Nenhum;
}

enum class Estado {
    Desconhecido,  // before the servo's first row: guessed from its first event
    Perdido,       // after a row whose time is unreadable: the next event starts afresh
    Desligado,
    Parado,  // energised, not working
    Trabalhando,
};

Estado estadoApos(Evento e, Estado antes) {
    switch (e) {
    case Evento::HLinOn: return Estado::Parado;  // also ends a run whose power-off was lost
    case Evento::Hon: return Estado::Trabalhando;  // a second start belongs to the same run
    case Evento::Hoff: return antes == Estado::Desligado ? Estado::Desligado : Estado::Parado;
    case Evento::HLinOff: return Estado::Desligado;  // a power cut ends the run
    case Evento::Nenhum: break;
    }
    return antes;
}

// A Contador text as a number; nullopt when it holds none.
std::optional<quint64> numeroDaLeitura(const QString& leitura) {
    bool ok = false;
    const quint64 v = leitura.trimmed().toULongLong(&ok);
    return ok ? std::optional(v) : std::nullopt;
}

Trecho::Estado estadoDoTrecho(Estado e) {
    switch (e) {
    case Estado::Trabalhando: return Trecho::Trabalhando;
    case Estado::Parado: return Trecho::Parado;
    case Estado::Desligado: return Trecho::Desligado;
    default: return Trecho::SemDados;
    }
}

// Adds [de, a) in its state after the stretches so far; a gap before it has no data.
void anotaTrecho(std::vector<Trecho>& ts, double inicio, Trecho::Estado e, double de, double a) {
    const double ate = ts.empty() ? inicio : ts.back().fim;
    de = std::max(de, ate);
    if (a <= de)
        return;
    if (de > ate)
        anotaTrecho(ts, inicio, Trecho::SemDados, ate, de);
    if (!ts.empty() && ts.back().estado == e)
        ts.back().fim = a;  // a doubled event goes on with the same run
    else
        ts.push_back({e, de, a});
}

// The walk over [dia1, dia2]; with `porDia` (one entry per day of the range)
// every stretch and row is also put on its own day, and with `trechos` every
// stretch is listed.
FigurasServo percorre(Tabela& t, EstadoAnalise& estadoAnalise, const QString& servo, double dia1, double dia2,
                      bool ateAgora, double agora, std::vector<FigurasServo>* porDia,
                      std::vector<Trecho>* trechos) {
    FigurasServo f;
    const IndiceHorimetro::Servo linhas = linhasDoServo(t, estadoAnalise, servo);
    const auto& ids = linhas.ids;
    const auto& dias = linhas.dias;
    const int n = int(ids.size());
    constexpr qint32 SemData = IndiceHorimetro::SemData;
    const auto naFaixa = [&](int i) {
        return dias[size_t(i)] != SemData && dias[size_t(i)] >= dia1 && dias[size_t(i)] <= dia2;
    };
    const auto doDia = [&](double dia) -> FigurasServo& { return (*porDia)[size_t(dia - dia1)]; };

    int i0 = -1, i1 = -1;
    for (int i = 0; i < n; ++i)
        if (naFaixa(i)) {
            if (i0 < 0)
                i0 = i;
            i1 = i;
        }

    // Rows without a date whose dated neighbours do not both lie on one side of the range.
    {
        std::vector<qint32> seguinte(size_t(n) + 1, SemData);
        for (int i = n - 1; i >= 0; --i)
            seguinte[size_t(i)] = dias[size_t(i)] != SemData ? dias[size_t(i)] : seguinte[size_t(i) + 1];
        qint32 anterior = SemData;
        for (int i = 0; i < n; ++i) {
            if (dias[size_t(i)] != SemData) {
                anterior = dias[size_t(i)];
                continue;
            }
            const qint32 depois = seguinte[size_t(i) + 1];
            if ((anterior == SemData || anterior <= dia2) && (depois == SemData || depois >= dia1))
                ++f.semData;
        }
    }

    // The state at the range's first midnight: the servo's last dated row before it.
    Estado estado = Estado::Desconhecido;
    double ultimoDia = 0;
    int ate = -1;  // the last row looked at
    {
        int j = i0 >= 0 ? i0 - 1 : -1;
        if (i0 < 0)
            for (j = n - 1; j >= 0 && !(dias[size_t(j)] != SemData && dias[size_t(j)] < dia1); --j) {
            }
        for (; j >= 0; --j) {
            if (dias[size_t(j)] == SemData || !t.vaiPara(ids[size_t(j)]))
                continue;
            QString h;
            const Evento e = tipoDaLinha(t, &h);
            if (e == Evento::Nenhum)
                continue;
            estado = estadoApos(e, Estado::Desconhecido);
            ultimoDia = dias[size_t(j)];
            ate = std::max(ate, j);
            break;
        }
    }

    const double inicio = dia1, fim = dia2 + 1.0;
    const auto soma = [&](Estado e, double de, double a) {
        de = std::max(de, inicio);
        a = std::min(a, fim);
        if (a <= de)
            return;
        if (trechos)
            anotaTrecho(*trechos, inicio, estadoDoTrecho(e), de, a);
        if (e != Estado::Trabalhando && e != Estado::Parado)
            return;
        double FigurasServo::*figura = e == Estado::Trabalhando ? &FigurasServo::trabalhado : &FigurasServo::parado;
        f.*figura += a - de;
        if (porDia)
            for (double d = std::floor(de); d < a; d += 1.0)
                doDia(d).*figura += std::min(a, d + 1.0) - std::max(de, d);
    };

    // The reading the pieces of the range count from.
    std::optional<quint64> leituraAnterior;
    for (int j = i0 - 1; i0 >= 0 && j >= 0 && !leituraAnterior; --j)
        if (dias[size_t(j)] != SemData && dias[size_t(j)] < dia1 && t.vaiPara(ids[size_t(j)]))
            leituraAnterior = numeroDaLeitura(t.texto(QStringLiteral("Contador")).left(255));

    double desde = -std::numeric_limits<double>::infinity();
    for (int i = std::max(i0, 0); i0 >= 0 && i <= i1; ++i) {
        if (!naFaixa(i) || !t.vaiPara(ids[size_t(i)]))
            continue;
        ate = i;
        f.leitura = t.texto(QStringLiteral("Contador")).left(255);
        if (!f.leitura.isEmpty())
            f.leituraCheia = f.leitura;
        qint64 pecas = 0;
        if (const auto v = numeroDaLeitura(f.leitura)) {
            if (leituraAnterior)
                pecas = qint64(*v >= *leituraAnterior ? *v - *leituraAnterior : *v);
            leituraAnterior = v;
            f.pecas += pecas;
        }
        if (porDia) {
            FigurasServo& fd = doDia(dias[size_t(i)]);
            fd.leitura = f.leitura;
            if (!f.leitura.isEmpty())
                fd.leituraCheia = f.leitura;
            fd.pecas += pecas;
        }
        QString hora;
        const Evento e = tipoDaLinha(t, &hora);
        if (e == Evento::Nenhum)
            continue;
        f.ultimo = e;
        f.dataUltimo = campo(t, DataLin);
        f.horaUltimo = hora;
        if (porDia) {
            FigurasServo& fd = doDia(dias[size_t(i)]);
            fd.ultimo = e;
            fd.dataUltimo = f.dataUltimo;
            fd.horaUltimo = hora;
        }
        ultimoDia = dias[size_t(i)];
        const auto h = Tempo::lerHora(hora);
        if (!h) {
            ++f.horasRuins;
            estado = Estado::Perdido;
            continue;
        }
        // Rows out of time order never count a stretch twice.
        const double m = std::max(dias[size_t(i)] + *h, desde);
        switch (estado) {
        case Estado::Desconhecido:
            // The first row known: a stop means work since midnight, a start
            // a stop since midnight.
            if (e == Evento::Hoff)
                soma(Estado::Trabalhando, dias[size_t(i)], m);
            else if (e == Evento::Hon)
                soma(Estado::Parado, dias[size_t(i)], m);
            break;
        case Estado::Perdido: break;
        default: soma(estado, desde, m);
        }
        estado = estadoApos(e, estado);
        desde = m;
    }

    bool segue = false;  // a dated row of the servo follows the last one looked at
    for (int j = ate + 1; ate >= 0 && j < n && !segue; ++j)
        segue = dias[size_t(j)] != SemData;
    // A servo switched off stays so as a run would (it adds no time).
    if (estado == Estado::Trabalhando || estado == Estado::Parado || estado == Estado::Desligado) {
        if (segue)
            soma(estado, desde, fim);
        else if (estado == Estado::Trabalhando && ateAgora)
            soma(estado, desde, agora);
        else
            soma(estado, desde, ultimoDia + 1.0);
    }
    if (trechos)
        anotaTrecho(*trechos, inicio, Trecho::SemDados, inicio, fim);  // no data up to the end
    f.desligado = (dia2 - dia1 + 1.0) - f.energizado();
    if (porDia)
        for (FigurasServo& fd : *porDia)
            fd.desligado = 1.0 - fd.energizado();
    return f;
}
}  // namespace

FigurasServo FigurasDoServo(Tabela& horimetro, EstadoAnalise& estado, const QString& servo, double dia1,
                            double dia2, bool ateAgora, double agora) {
    return percorre(horimetro, estado, servo, dia1, dia2, ateAgora, agora, nullptr, nullptr);
}

FigurasDiarias FigurasPorDia(Tabela& horimetro, EstadoAnalise& estado, const QString& servo, double dia1,
                             double dia2, bool ateAgora, double agora) {
    FigurasDiarias r;
    if (dia2 >= dia1)
        r.dias.resize(size_t(dia2 - dia1) + 1);
    r.total = percorre(horimetro, estado, servo, dia1, dia2, ateAgora, agora, &r.dias, &r.trechos);
    return r;
}
