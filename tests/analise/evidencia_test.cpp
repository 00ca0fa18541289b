// Figures where the rows are missing or out of order: a lost power-off over a
// weekend, a device clock set back, rows stored out of time order, servos
// with no rows. Hours are counted only where the rows show them; the hours
// are worked out by hand. Each case also runs through the per-day walk of
// the exports and the charts.
#include "analise_teste.h"
#include "analysis/figuras.h"
#include "analysis/tempo.h"

#include <gtest/gtest.h>

namespace {

struct Caso {
    const char* nome;
    const char* servo;
    const char* ini;
    const char* fim;
    double trabalhado, parado, desligado, semDados;  // hours
};

const Caso casos[] = {
    // Nothing shows the servo working, stopped or off on Saturday.
    {"lost power-off after a run, Saturday", "1", "15/06/2024", "15/06/2024", 0, 0, 0, 24},
    // Friday off to 06:00, stopped to 16:00, no data to Monday 06:00;
    // Monday stopped 06-07, worked 07-09, stopped 09-18, off after.
    {"lost power-off after a run, Friday to Monday", "1", "14/06/2024", "17/06/2024", 2, 10 + 1 + 9, 6 + 6, 62},
    {"lost power-off after a stop, Saturday", "2", "15/06/2024", "15/06/2024", 0, 0, 0, 24},
    // Off to 06:00, stopped 06-08, worked 08-16, no data to Monday 06:00, stopped 06-07, off after.
    {"lost power-off after a stop, Friday to Monday", "2", "14/06/2024", "17/06/2024", 8, 2 + 1, 6 + 17, 62},
    // Stopped from midnight to the first start; the run still open on
    // Monday ends at its start: nothing is known after it.
    {"lost power-off, then a run still open", "3", "14/06/2024", "17/06/2024", 0, 16 + 1, 0, 96 - 17},
    // The rows of 01/01 go before June: the run of 03/06 is its last state.
    {"clock set back, the day", "4", "03/06/2024", "03/06/2024", 0, 1, 0, 23},
    {"clock set back, June", "4", "01/06/2024", "30/06/2024", 0, 1, 0, 30 * 24 - 1},
    // Off to 00:05, stopped to 00:10, worked to 02:00; a power-on follows the stop (on 03/06).
    {"clock set back, the rows of its own day", "4", "01/01/2024", "01/01/2024", 1 + 50.0 / 60, 5.0 / 60,
     5.0 / 60, 22},
    // 07:00 on, 08:00 start, 12:00 stop, 18:00 off, whatever the stored order.
    {"rows out of order within a day", "5", "05/06/2024", "05/06/2024", 4, 1 + 6, 7 + 6, 0},
};

class Evidencia : public ::testing::TestWithParam<bool> {
protected:
    BancadaAnalise b{GetParam()};
};
}  // namespace

TEST_P(Evidencia, HoursAreCountedOnlyWhereTheRowsShowThemOnThePageAndPerDay) {
    dadosFaltando(b);
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        b.ui.dialogos.clear();
        b.servo(c.servo);
        b.faixa(c.ini, c.fim);
        btResultFaixaClick(b.ctx());
        const QStringList f = b.figuras();
        EXPECT_EQ(QStringList({f[0], f[2], f[4], f[6]}),
                  QStringList({h(c.trabalhado), h(c.parado), h(c.trabalhado + c.parado), h(c.desligado)}));

        // The walk of the exports and the charts: the same, day by day.
        const double dia1 = *Tempo::lerData(c.ini), dia2 = *Tempo::lerData(c.fim);
        const FigurasDiarias d = FigurasPorDia(b.t(), b.app.analise, c.servo, dia1, dia2);
        double soma[4] = {};
        for (const FigurasServo& x : d.dias) {
            soma[0] += x.trabalhado;
            soma[1] += x.parado;
            soma[2] += x.desligado;
            soma[3] += x.semDados;
            EXPECT_NEAR(x.energizado() + x.desligado + x.semDados, 1.0, 1e-9);
        }
        const double esperado[4] = {c.trabalhado, c.parado, c.desligado, c.semDados};
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(soma[i] * 24, esperado[i], 1e-6) << i;
        EXPECT_NEAR(d.total.semDados * 24, c.semDados, 1e-6);
    }
}

TEST_P(Evidencia, AClockSetBackIsNamedOncePerResultadoWithItsServo) {
    dadosFaltando(b);
    b.servo("4");
    b.faixa("01/06/2024", "30/06/2024");
    btResultFaixaClick(b.ctx());
    EXPECT_EQ(b.ui.mensagens(), QStringList{"Provavel relogio reiniciado: servo 4 (linha de 01/01/2024 gravada "
                                            "depois de uma de 03/06/2024). As linhas foram calculadas na ordem "
                                            "de data e hora. W097"});
    // Rows within one day out of order, and a jump far from the range, are not named.
    for (const auto& [servo, ini] : {std::pair{"5", "05/06/2024"}, std::pair{"4", "01/07/2024"}}) {
        b.ui.dialogos.clear();
        b.servo(servo);
        b.faixa(ini, ini);
        btResultFaixaClick(b.ctx());
        EXPECT_TRUE(b.ui.mensagens().isEmpty()) << servo << b.ui.mensagens().join('\n').toStdString();
    }
}

TEST_P(Evidencia, UpToNowCarriesOnlyTheLastOpenRunToThePresent) {
    dadosFaltando(b);
    b.relogio->define(QDateTime(QDate(2024, 6, 17), QTime(10, 0, 0)));
    b.servo("3");
    b.faixa("14/06/2024", "17/06/2024");
    btResultFaixaClick(b.ctx());
    EXPECT_EQ(b.tx("teTrabalhado"), h(0));
    b.ui.marca("CheckBox3", true);
    CheckBox3Change(b.ctx());
    // Monday 07:00 to 10:00; the run of Friday whose power-off was lost stays at nothing.
    EXPECT_EQ(b.tx("teTrabalhado"), h(3));
    EXPECT_EQ(b.tx("teParado"), h(17));
}

TEST_P(Evidencia, SeveralServosSumOnlyWhatTheirRowsShowAndNoReadingIsShownAsNone) {
    dadosFaltando(b);
    Selecao& s = b.app.selecao;
    s.QtdSelecionados = 3;
    s.EnderecosSelecionados[1] = 1;
    s.EnderecosSelecionados[2] = 2;
    s.EnderecosSelecionados[3] = 9;  // no rows at all
    s.IndiceSelecao = 1;
    s.TextoSelecao = "129";
    b.faixa("14/06/2024", "17/06/2024");
    btResultFaixaClick(b.ctx());
    EXPECT_EQ(b.figuras(), QStringList({h(2 + 8), "10:00", h(20 + 3), "23:00", h(33), "33:00", h(12 + 23), "35:00"}));
    EXPECT_EQ(b.tx("tePecas"), "45");  // servo 1's 45; servo 2 has no reading

    // No reading of any of them in the range: nothing, as for one servo.
    s.QtdSelecionados = 2;
    s.TextoSelecao = "12";
    b.faixa("15/06/2024", "16/06/2024");
    for (auto* acao : {&btResultFaixaClick, &Button19Click}) {
        b.ui.escreve("tePecas", "antes");
        acao(b.ctx());
        EXPECT_EQ(b.tx("tePecas"), "");
        EXPECT_EQ(b.tx("Edit1"), "Nao existe essa maquina ou a faixa de datas");
        EXPECT_EQ(b.tx("Edit2"), "Maquina nao operou nesta Data Final");
    }
}

TEST_P(Evidencia, NoServoSelectedClearsEveryFigureOfTheServoBefore) {
    dadosFaltando(b);
    b.servo("1");
    b.faixa("17/06/2024", "17/06/2024");
    btResultFaixaClick(b.ctx());
    ASSERT_EQ(b.tx("teTrabalhado"), h(2));
    ASSERT_EQ(b.tx("tePecas"), "45");
    b.servo("");
    b.ui.dialogos.clear();
    btResultFaixaClick(b.ctx());
    EXPECT_EQ(b.ui.mensagens(), QStringList{"Selecione uma maquina e Entre com as datas. W005"});
    EXPECT_EQ(b.figuras() << b.tx("tePecas"), QStringList(9, QString()));

    b.servo("1");
    btResultFaixaClick(b.ctx());
    b.servo("");
    b.ui.dialogos.clear();
    Button19Click(b.ctx());
    EXPECT_EQ(b.ui.mensagens(), QStringList{"Selecione uma maquina e Entre com as datas. W047"});
    EXPECT_EQ(b.tx("tePecas"), "");
}

TEST(EvidenciaIndice, ManyServosReadForTheFirstTimeShowProgressAndCanBeCancelled) {
    BancadaAnalise b;
    dadosFaltando(b);
    Selecao& s = b.app.selecao;
    s.QtdSelecionados = 3;
    s.EnderecosSelecionados[1] = 1;
    s.EnderecosSelecionados[2] = 2;
    s.EnderecosSelecionados[3] = 5;
    s.IndiceSelecao = 1;
    s.TextoSelecao = "125";
    b.faixa("14/06/2024", "17/06/2024");
    b.ui.escreve("teTrabalhado", "antes");
    b.ui.cancelaNaAtualizacao = 1;
    btResultFaixaClick(b.ctx());
    EXPECT_EQ(b.ui.mensagens(), QStringList{textoW098});
    EXPECT_EQ(b.figuras() << b.tx("tePecas"), QStringList(9, QString()));
    EXPECT_TRUE(b.ui.historico.contains("btCancelaCalculo.enabled=true"));
    EXPECT_FALSE(b.ui.valor("btCancelaCalculo", "enabled").toBool());

    // Not stopped: the figures of the three servos (the one read of the table kept).
    b.ui.dialogos.clear();
    b.ui.cancelaNaAtualizacao = 0;
    btResultFaixaClick(b.ctx());
    EXPECT_TRUE(b.ui.mensagens().isEmpty()) << b.ui.mensagens().join('\n').toStdString();
    EXPECT_EQ(b.tx("teTrabalhado"), h(2 + 8 + 0));
    const qint64 leituras = b.app.analise.indice.construcoes;
    btResultFaixaClick(b.ctx());
    EXPECT_EQ(b.app.analise.indice.construcoes, leituras);
}

INSTANTIATE_TEST_SUITE_P(IndiceEPercursoCompleto, Evidencia, ::testing::Values(true, false),
                         [](const auto& i) { return i.param ? "Indice" : "PercursoCompleto"; });
