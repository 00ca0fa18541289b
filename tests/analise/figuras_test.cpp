// The one routine behind "Resultado", "Total Pecas", the exports and the
// charts: its days add up to its range, each day and the range are what the
// page shows for them, on data with power cuts, doubled events and runs
// across midnight.
#include "analise_teste.h"
#include "analysis/figuras.h"
#include "analysis/tempo.h"

#include <gtest/gtest.h>
#include <cmath>

namespace {
class Figuras : public ::testing::TestWithParam<bool> {
protected:
    BancadaAnalise b{GetParam()};

    // What the page shows for one servo and range: the eight figures and the pieces.
    QStringList pagina(const char* servo, const QString& ini, const QString& fim) {
        b.servo(servo);
        b.faixa(ini, fim);
        btResultFaixaClick(b.ctx());
        return b.figuras() << b.tx("tePecas");
    }
};

QStringList comoAPagina(const FigurasServo& f) {
    return {Tempo::horas(f.trabalhado),    Tempo::horasMinutos(f.trabalhado), Tempo::horas(f.parado),
            Tempo::horasMinutos(f.parado), Tempo::horas(f.energizado()),      Tempo::horasMinutos(f.energizado()),
            Tempo::horas(f.desligado),     Tempo::horasMinutos(f.desligado),  f.leituraCheia};
}
}  // namespace

TEST_P(Figuras, DaysAddUpToTheRangeAndEachIsWhatThePageShows) {
    dadosReais(b);
    // 9: counter readings that change from day to day, a row without one last.
    b.linhas({{"9", "20/05/2024", "Hon", "22:00:00", "150"},
              {"9", "21/05/2024", "Hoff", "02:00:00", nullptr},
              {"9", "21/05/2024", "Hon", "03:00:00", "170"},
              {"9", "22/05/2024", "HLinOff", "01:00:00", nullptr}});
    const QDate de(2024, 5, 19), ate(2024, 5, 22);
    const double dia1 = Tempo::dia(de), dia2 = Tempo::dia(ate);
    for (const char* servo : {"1", "2", "3", "4", "5", "6", "7", "8", "9"}) {
        SCOPED_TRACE(servo);
        const FigurasDiarias d = FigurasPorDia(b.t(), b.app.analise, servo, dia1, dia2);
        ASSERT_EQ(d.dias.size(), 4u);
        double soma[3] = {};
        for (size_t k = 0; k < d.dias.size(); ++k) {
            const FigurasServo& f = d.dias[k];
            soma[0] += f.trabalhado;
            soma[1] += f.parado;
            soma[2] += f.desligado;
            const QString dia = de.addDays(qint64(k)).toString("dd/MM/yyyy");
            EXPECT_EQ(comoAPagina(f), pagina(servo, dia, dia)) << dia.toStdString();
        }
        EXPECT_NEAR(soma[0], d.total.trabalhado, 1e-9);
        EXPECT_NEAR(soma[1], d.total.parado, 1e-9);
        EXPECT_NEAR(soma[2], d.total.desligado, 1e-9);
        const FigurasServo faixa = FigurasDoServo(b.t(), b.app.analise, servo, dia1, dia2);
        EXPECT_EQ(d.total.trabalhado, faixa.trabalhado);
        EXPECT_EQ(d.total.parado, faixa.parado);
        EXPECT_EQ(d.total.leitura, faixa.leitura);
        EXPECT_EQ(comoAPagina(d.total), pagina(servo, "19/05/2024", "22/05/2024"));
    }
    // The readings are each day's own; the range shows the last non-empty one.
    const FigurasDiarias p = FigurasPorDia(b.t(), b.app.analise, "9", dia1, dia2);
    EXPECT_EQ(QStringList({p.dias[0].leituraCheia, p.dias[1].leituraCheia, p.dias[2].leituraCheia,
                           p.dias[3].leituraCheia, p.total.leituraCheia, p.total.leitura}),
              QStringList({"", "150", "170", "", "170", ""}));
    EXPECT_EQ(p.dias[3].ultimo, EstadoAnalise::Evento::HLinOff);
    EXPECT_EQ(p.dias[0].ultimo, EstadoAnalise::Evento::Nenhum);
}

namespace {
// A band as hours from the range's first midnight, to the second.
struct Banda {
    Trecho::Estado estado;
    double de, ate;
    bool operator==(const Banda&) const = default;
};
void PrintTo(const Banda& b, std::ostream* os) { *os << int(b.estado) << " " << b.de << "-" << b.ate; }

std::vector<Banda> bandas(const std::vector<Trecho>& ts, double dia1) {
    std::vector<Banda> r;
    const auto h = [&](double m) { return std::round((m - dia1) * 86400) / 3600; };
    for (const Trecho& t : ts)
        r.push_back({t.estado, h(t.inicio), h(t.fim)});
    return r;
}

constexpr auto T = Trecho::Trabalhando, P = Trecho::Parado, D = Trecho::Desligado, S = Trecho::SemDados;
}  // namespace

TEST_P(Figuras, TheBandsAreTheRunsOfTheRowsEndToEndAndAddUpToTheFigures) {
    dadosReais(b);
    // 20: a time that does not convert: no data until the next readable row.
    b.linhas({{"20", "21/05/2024", "Hon", "08:00:00"},
              {"20", "21/05/2024", "Hoff", "xx:00:00"},
              {"20", "21/05/2024", "Hon", "10:00:00"},
              {"20", "21/05/2024", "Hoff", "11:00:00"}});
    const struct {
        const char* servo;
        const char* ini;
        const char* fim;
        std::vector<Banda> esperadas;
    } casos[] = {
        // Off until the first power-on; a power cut across midnight; nothing known after the last stop.
        {"1", "20/05/2024", "21/05/2024",
         {{D, 0, 20}, {P, 20, 23}, {T, 23, 25}, {D, 25, 30}, {P, 30, 31}, {T, 31, 32}, {S, 32, 48}}},
        // A doubled stop is one stop; stopped from midnight to the first start.
        {"3", "21/05/2024", "21/05/2024", {{P, 0, 8}, {T, 8, 12}, {P, 12, 13}, {T, 13, 17}, {S, 17, 24}}},
        // A lost stop: the two starts are one run.
        {"5", "21/05/2024", "21/05/2024", {{P, 0, 8}, {T, 8, 17}, {S, 17, 24}}},
        // The state before the range: working since the day before; off after its power-off.
        {"6", "21/05/2024", "21/05/2024", {{T, 0, 3}, {P, 3, 4}, {D, 4, 24}}},
        // A stop while off stays off; a power-on after a run shows its power-off lost: no data between.
        {"7", "21/05/2024", "21/05/2024",
         {{D, 0, 6}, {P, 6, 7}, {D, 7, 8}, {P, 8, 9}, {S, 9, 11}, {P, 11, 12}, {D, 12, 24}}},
        // Energised over a day without rows; switched off stays so.
        {"8", "20/05/2024", "22/05/2024", {{P, 0, 26}, {D, 26, 72}}},
        {"20", "21/05/2024", "21/05/2024", {{P, 0, 8}, {S, 8, 10}, {T, 10, 11}, {S, 11, 24}}},
        {"9", "21/05/2024", "21/05/2024", {{S, 0, 24}}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.servo) + " " + c.ini + "-" + c.fim);
        const double dia1 = *Tempo::lerData(c.ini), dia2 = *Tempo::lerData(c.fim);
        EXPECT_EQ(bandas(FigurasPorDia(b.t(), b.app.analise, c.servo, dia1, dia2).trechos, dia1), c.esperadas);
    }

    // Every servo: the bands tile the range, and per state they are the figures of the range and of each day.
    const double dia1 = *Tempo::lerData("19/05/2024"), dia2 = *Tempo::lerData("22/05/2024");
    for (const char* servo : {"1", "2", "3", "4", "5", "6", "7", "8", "20", "99"}) {
        SCOPED_TRACE(servo);
        const FigurasDiarias d = FigurasPorDia(b.t(), b.app.analise, servo, dia1, dia2);
        ASSERT_FALSE(d.trechos.empty());
        EXPECT_EQ(d.trechos.front().inicio, dia1);
        EXPECT_EQ(d.trechos.back().fim, dia2 + 1);
        for (size_t i = 1; i < d.trechos.size(); ++i) {
            EXPECT_EQ(d.trechos[i].inicio, d.trechos[i - 1].fim);
            EXPECT_NE(d.trechos[i].estado, d.trechos[i - 1].estado);
        }
        for (size_t k = 0; k <= d.dias.size(); ++k) {
            const bool faixa = k == d.dias.size();
            const FigurasServo& f = faixa ? d.total : d.dias[k];
            const double de = faixa ? dia1 : dia1 + double(k), ate = faixa ? dia2 + 1 : de + 1;
            double soma[4] = {};
            for (const Trecho& t : d.trechos)
                soma[t.estado] += std::max(0.0, std::min(t.fim, ate) - std::max(t.inicio, de));
            EXPECT_NEAR(soma[T], f.trabalhado, 1e-9) << k;
            EXPECT_NEAR(soma[P], f.parado, 1e-9) << k;
            EXPECT_NEAR(soma[D], f.desligado, 1e-9) << k;
            EXPECT_NEAR(soma[S], f.semDados, 1e-9) << k;
        }
    }
}

TEST_P(Figuras, PiecesAreTheRisesOfTheCounterOnTheDayOfTheRowThatShowsThem) {
    b.linhas({{"1", "19/05/2024", "Hon", "08:00:00", "1000"},
              {"1", "20/05/2024", "Hoff", "09:00:00", "1010"},
              {"1", "20/05/2024", "Hon", "10:00:00", nullptr},
              {"1", "20/05/2024", "Hoff", "11:00:00", "1030"},
              {"1", "21/05/2024", "Hon", "06:00:00", "5"},  // set back: counts from zero
              {"1", "21/05/2024", "Hoff", "07:00:00", "5"},  // the same reading again: none
              {"1", "21/05/2024", "HLinOff", "08:00:00", "25"},
              // 2: no reading before the range; its first reading in it is where it starts.
              {"2", "20/05/2024", "Hon", "08:00:00", "700"},
              {"2", "21/05/2024", "Hoff", "09:00:00", "750"}});
    const double dia1 = *Tempo::lerData("20/05/2024"), dia2 = *Tempo::lerData("22/05/2024");
    const struct {
        const char* servo;
        std::vector<qint64> porDia;
        qint64 total;
    } casos[] = {{"1", {30, 25, 0}, 55}, {"2", {0, 50, 0}, 50}};
    for (const auto& c : casos) {
        const FigurasDiarias d = FigurasPorDia(b.t(), b.app.analise, c.servo, dia1, dia2);
        std::vector<qint64> porDia;
        for (const FigurasServo& f : d.dias)
            porDia.push_back(f.pecas);
        EXPECT_EQ(porDia, c.porDia) << c.servo;
        EXPECT_EQ(d.total.pecas, c.total) << c.servo;
    }
}

INSTANTIATE_TEST_SUITE_P(IndiceEPercursoCompleto, Figuras, ::testing::Values(true, false),
                         [](const auto& i) { return i.param ? "Indice" : "PercursoCompleto"; });
