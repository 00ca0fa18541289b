#include "analysis/figuras.h"

#include "analysis/tempo.h"
#include "core/regional.h"
#include "database/tabela.h"

#include <QTime>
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
const QString Contador = QStringLiteral("Contador");

// Row texts are taken up to 20 characters.
QString campo(const Tabela& t, const QString& coluna) { return t.texto(coluna).left(20); }

// The rows of one servo with their figures' data, walking every row: the
// reference the index must agree with.
IndiceHorimetro::Servo linhasDoServo(Tabela& t, const QString& servo) {
    IndiceHorimetro::Servo s;
    for (t.primeiro(); !t.fim(); t.proximo()) {
        if (t.vazia() || campo(t, Endereco) != servo)
            continue;
        s.ids.push_back(t.atual());
        s.dias.push_back(t.nulo(DataLin) ? IndiceHorimetro::SemData : IndiceHorimetro::diaDe(t.texto(DataLin)));
        s.eventos.push_back(IndiceHorimetro::eventoDe(t.texto(HLinOn), t.texto(Hon), t.texto(Hoff), t.texto(HLinOff)));
        s.contadores.push_back(IndiceHorimetro::contadorDe(t.texto(Contador)));
    }
    s.ordena();
    return s;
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
    case Evento::HLinOn: return Estado::Parado;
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

QString dataDoDia(qint32 dia) { return Regional::data(Tempo::data(dia)); }

// The walk over [dia1, dia2]; with `porDia` (one entry per day of the range)
// every stretch and row is also put on its own day, and with `trechos` every
// stretch is listed.
FigurasServo percorre(Tabela& t, EstadoAnalise& estadoAnalise, const QString& servo, double dia1, double dia2,
                      bool ateAgora, double agora, std::vector<FigurasServo>* porDia,
                      std::vector<Trecho>* trechos) {
    using I = IndiceHorimetro;
    FigurasServo f;
    I::Servo proprio;
    if (!estadoAnalise.usaIndice)
        proprio = linhasDoServo(t, servo);
    const I::Servo& linhas = estadoAnalise.usaIndice ? estadoAnalise.indice.servo(t, servo) : proprio;
    const auto& ids = linhas.ids;
    const auto& dias = linhas.dias;
    const auto& eventos = linhas.eventos;
    const auto& ordem = linhas.ordem;
    const int n = int(ids.size());
    constexpr qint32 SemData = I::SemData;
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

    // Rows without a date whose dated neighbours do not both lie on one side
    // of the range; rows dated more than a day before the row stored before
    // them, where the jump touches the range.
    {
        std::vector<qint32> seguinte(size_t(n) + 1, SemData);
        for (int i = n - 1; i >= 0; --i)
            seguinte[size_t(i)] = dias[size_t(i)] != SemData ? dias[size_t(i)] : seguinte[size_t(i) + 1];
        qint32 anterior = SemData;
        for (int i = 0; i < n; ++i) {
            const qint32 dia = dias[size_t(i)];
            if (dia != SemData) {
                if (anterior != SemData && anterior - dia > 1 && dia <= dia2 && anterior >= dia1 &&
                    f.reinicios++ == 0) {
                    f.dataReinicio = dataDoDia(dia);
                    f.dataAntesReinicio = dataDoDia(anterior);
                }
                anterior = dia;
                continue;
            }
            const qint32 depois = seguinte[size_t(i) + 1];
            if ((anterior == SemData || anterior <= dia2) && (depois == SemData || depois >= dia1))
                ++f.semData;
        }
    }

    const auto tipo = [&](qint32 j) { return Evento(I::tipo(eventos[size_t(j)])); };
    const auto momento = [&](qint32 j) { return dias[size_t(j)] + I::segundos(eventos[size_t(j)]) / 86400.0; };
    const auto legivel = [&](qint32 j) { return I::segundos(eventos[size_t(j)]) >= 0; };
    // The event rows in time order: before the range [0, k0), in it [k0, k1), after it [k1, end).
    const auto diaDe = [&](qint32 j) { return dias[size_t(j)]; };
    const auto ate = [&](auto antes) {
        return size_t(std::partition_point(ordem.begin(), ordem.end(), antes) - ordem.begin());
    };
    const size_t k0 = ate([&](qint32 j) { return diaDe(j) < dia1; });
    const size_t k1 = ate([&](qint32 j) { return diaDe(j) <= dia2; });

    // The state at the range's first midnight: after the servo's last event
    // before it (a stop keeps a servo switched off so).
    Estado estado = Estado::Desconhecido;
    double desde = -std::numeric_limits<double>::infinity();
    if (k0 > 0) {
        const qint32 j = ordem[k0 - 1];
        if (!legivel(j)) {
            estado = Estado::Perdido;
        } else {
            desde = momento(j);
            estado = Estado::Parado;
            if (tipo(j) != Evento::Hoff) {
                estado = estadoApos(tipo(j), Estado::Desconhecido);
            } else {
                for (size_t k = k0 - 1; k-- > 0;) {
                    if (tipo(ordem[k]) == Evento::Hoff)
                        continue;
                    if (tipo(ordem[k]) == Evento::HLinOff && legivel(ordem[k]))
                        estado = Estado::Desligado;
                    break;
                }
            }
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
        double FigurasServo::*figura = nullptr;
        switch (e) {
        case Estado::Trabalhando: figura = &FigurasServo::trabalhado; break;
        case Estado::Parado: figura = &FigurasServo::parado; break;
        case Estado::Desligado: figura = &FigurasServo::desligado; break;
        default: return;
        }
        f.*figura += a - de;
        if (porDia)
            for (double d = std::floor(de); d < a; d += 1.0)
                doDia(d).*figura += std::min(a, d + 1.0) - std::max(de, d);
    };

    qint32 ultimo = -1;  // the last event in the range
    std::vector<qint32> ultimoDoDia(porDia ? porDia->size() : 0, -1);
    for (size_t k = k0; k < k1; ++k) {
        const qint32 j = ordem[k];
        const Evento e = tipo(j);
        ultimo = j;
        if (porDia)
            ultimoDoDia[size_t(diaDe(j) - dia1)] = j;
        if (!legivel(j)) {
            ++f.horasRuins;
            estado = Estado::Perdido;
            continue;
        }
        const double m = std::max(momento(j), desde);
        switch (estado) {
        case Estado::Desconhecido:
            // The first row known: a stop means work since midnight, a start
            // a stop since midnight, a power-on the servo off since midnight.
            if (e == Evento::Hoff)
                soma(Estado::Trabalhando, diaDe(j), m);
            else if (e == Evento::Hon)
                soma(Estado::Parado, diaDe(j), m);
            else if (e == Evento::HLinOn)
                soma(Estado::Desligado, diaDe(j), m);
            break;
        case Estado::Perdido: break;
        case Estado::Trabalhando:
        case Estado::Parado:
            // A power-on proves the servo was off before it: the power-off
            // was lost, and when the run or stretch ended is not known.
            if (e != Evento::HLinOn)
                soma(estado, desde, m);
            break;
        case Estado::Desligado: soma(estado, desde, m); break;
        }
        estado = estadoApos(e, estado);
        desde = m;
    }

    // The last state: up to the servo's next event, when there is one.
    const bool energizado = estado == Estado::Trabalhando || estado == Estado::Parado;
    if (k1 < ordem.size()) {
        if (estado == Estado::Desligado || (energizado && tipo(ordem[k1]) != Evento::HLinOn))
            soma(estado, desde, fim);
    } else if (estado == Estado::Desligado) {
        soma(estado, desde, fim);
    } else if (estado == Estado::Trabalhando && ateAgora) {
        soma(estado, desde, agora);
    }
    if (trechos)
        anotaTrecho(*trechos, inicio, Trecho::SemDados, inicio, fim);  // no data up to the end

    // The last event, with its DataLin and time texts.
    const auto anotaUltimo = [&](FigurasServo& x, qint32 j) {
        if (j < 0 || !t.vaiPara(ids[size_t(j)]))
            return;
        x.ultimo = tipo(j);
        x.dataUltimo = campo(t, DataLin);
        const QString* colunas[] = {&HLinOn, &Hon, &Hoff, &HLinOff};
        x.horaUltimo = campo(t, *colunas[int(x.ultimo) - 1]);
    };
    anotaUltimo(f, ultimo);
    // A day's own last event with its moment as dd/MM/yyyy and HH:mm:ss, read
    // from no row (a month of days would read as many rows of the table).
    for (size_t d = 0; d < ultimoDoDia.size(); ++d) {
        const qint32 j = ultimoDoDia[d];
        if (j < 0)
            continue;
        FigurasServo& x = (*porDia)[d];
        x.ultimo = tipo(j);
        x.dataUltimo = dataDoDia(diaDe(j));
        if (legivel(j))
            x.horaUltimo = Regional::hora(QTime(0, 0).addSecs(I::segundos(eventos[size_t(j)])));
    }

    // Counter readings, in table order: the rows of a collection carry the
    // reading of that collection.
    const auto leitura = [&](int i) -> QString {
        const qint64 c = linhas.contadores[size_t(i)];
        if (c == I::SemLeitura)
            return {};
        if (c >= 0)
            return QString::number(c);
        return t.vaiPara(ids[size_t(i)]) ? t.texto(Contador).left(255) : QString();
    };
    const auto numero = [&](int i) -> std::optional<quint64> {
        const qint64 c = linhas.contadores[size_t(i)];
        if (c == I::SemLeitura)
            return std::nullopt;
        if (c >= 0)
            return quint64(c);
        return numeroDaLeitura(leitura(i));
    };
    // The reading the pieces of the range count from.
    std::optional<quint64> leituraAnterior;
    for (int j = i0 - 1; i0 >= 0 && j >= 0 && !leituraAnterior; --j)
        if (dias[size_t(j)] != SemData && dias[size_t(j)] < dia1)
            leituraAnterior = numero(j);
    int ultimaLeitura = -1, ultimaCheia = -1;
    std::vector<int> ultimaDoDia(porDia ? porDia->size() : 0, -1), cheiaDoDia(ultimaDoDia);
    for (int i = std::max(i0, 0); i0 >= 0 && i <= i1; ++i) {
        if (!naFaixa(i))
            continue;
        const size_t d = size_t(dias[size_t(i)] - dia1);
        const bool cheia = linhas.contadores[size_t(i)] != I::SemLeitura;
        ultimaLeitura = i;
        if (cheia)
            ultimaCheia = i;
        if (porDia) {
            ultimaDoDia[d] = i;
            if (cheia)
                cheiaDoDia[d] = i;
        }
        if (const auto v = numero(i)) {
            const qint64 pecas = leituraAnterior ? qint64(*v >= *leituraAnterior ? *v - *leituraAnterior : *v) : 0;
            leituraAnterior = v;
            f.pecas += pecas;
            if (porDia)
                (*porDia)[d].pecas += pecas;
        }
    }
    const auto anotaLeitura = [&](FigurasServo& x, int ultimaLinha, int cheia) {
        if (ultimaLinha >= 0)
            x.leitura = leitura(ultimaLinha);
        if (cheia >= 0)
            x.leituraCheia = leitura(cheia);
    };
    anotaLeitura(f, ultimaLeitura, ultimaCheia);
    for (size_t d = 0; d < ultimaDoDia.size(); ++d)
        anotaLeitura((*porDia)[d], ultimaDoDia[d], cheiaDoDia[d]);

    const auto fecha = [](FigurasServo& x, double dias) {
        x.semDados = std::max(0.0, dias - x.energizado() - x.desligado);
    };
    fecha(f, dia2 - dia1 + 1.0);
    if (porDia)
        for (FigurasServo& fd : *porDia)
            fecha(fd, 1.0);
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
