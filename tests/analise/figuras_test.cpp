// The one routine behind "Resultado", "Total Pecas", the exports and the
// charts: its days add up to its range, each day and the range are what the
// page shows for them, on data with power cuts, doubled events and runs
// across midnight.
#include "analise_teste.h"
#include "analysis/figuras.h"
#include "analysis/tempo.h"

#include <gtest/gtest.h>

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

INSTANTIATE_TEST_SUITE_P(IndiceEPercursoCompleto, Figuras, ::testing::Values(true, false),
                         [](const auto& i) { return i.param ? "Indice" : "PercursoCompleto"; });
