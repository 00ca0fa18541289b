// Figures on the data a real bus produces: power lost while working, lost
// and doubled events, rows without a date, several servos, a reversed
// range. Every case is one servo of one table, computed through the
// handlers one after the other, so a figure left from the case before
// shows as a wrong figure; the hours are worked out by hand.
#include "analise_teste.h"

#include <gtest/gtest.h>

namespace {

struct Caso {
    const char* nome;
    const char* servo;
    const char* ini;
    const char* fim;
    double trabalhado, parado, energizado, desligado;  // hours
};

const Caso casos[] = {
    // 23:00-01:00 and 07:00-08:00 worked; 20:00-23:00 and 06:00-07:00
    // stopped; off 00:00-20:00 (the first power-on) and 01:00-06:00; nothing
    // is known after the last stop at 08:00.
    {"power cut across midnight, both days", "1", "20/05/2024", "21/05/2024", 3, 3 + 1, 7, 20 + 5},
    {"power cut across midnight, first day", "1", "20/05/2024", "20/05/2024", 1, 3, 4, 20},
    {"power cut across midnight, second day", "1", "21/05/2024", "21/05/2024", 1 + 1, 1, 3, 5},
    // 07:00-09:00 cut, 11:00-12:00; stopped 06-07, 10-11; no data after 12:00.
    {"power cut within a day", "2", "21/05/2024", "21/05/2024", 3, 1 + 1, 5, 6 + 1},
    // Stopped from midnight to the first start and 12:00-13:00 once; no data after 17:00.
    {"doubled stop", "3", "21/05/2024", "21/05/2024", 4 + 4, 8 + 1, 17, 0},
    {"doubled stop after a run across midnight", "4", "21/05/2024", "21/05/2024", 2 + 1, 3, 6, 0},
    {"doubled stop, both days", "4", "20/05/2024", "21/05/2024", 6 + 1, 20 + 3, 30, 0},
    // One run 08:00-17:00.
    {"lost stop", "5", "21/05/2024", "21/05/2024", 9, 8, 17, 0},
    // One run 20:00-03:00.
    {"doubled start across midnight, both days", "6", "20/05/2024", "21/05/2024", 7, 2 + 1, 10, 38},
    {"doubled start across midnight, second day", "6", "21/05/2024", "21/05/2024", 3, 1, 4, 20},
    // Energised 06-07; the stop at 07:30 while off adds nothing; stopped
    // 08-09; the power-on of 11:00 shows the run's power-off was lost, so
    // nothing is known from its start to 11:00; stopped 11-12.
    {"stop while off, power-on while working", "7", "21/05/2024", "21/05/2024", 0, 1 + 1 + 1, 3, 6 + 1 + 12},
    {"energised over a day without events", "8", "20/05/2024", "20/05/2024", 0, 24, 24, 0},
    {"energised over a day without events, then its power-off", "8", "20/05/2024", "21/05/2024", 0, 24 + 2, 26,
     22},
};

class DadosReais : public ::testing::TestWithParam<bool> {
protected:
    BancadaAnalise b{GetParam()};
};
}  // namespace

TEST_P(DadosReais, EachCaseShowsTheHandComputedFiguresWithoutMessages) {
    dadosReais(b);
    for (const Caso& c : casos) {
        b.ui.dialogos.clear();
        b.servo(c.servo);
        b.faixa(c.ini, c.fim);
        btResultFaixaClick(b.ctx());
        const QStringList f = b.figuras();
        EXPECT_EQ(QStringList({f[0], f[2], f[4], f[6]}),
                  QStringList({h(c.trabalhado), h(c.parado), h(c.energizado), h(c.desligado)}))
            << c.nome;
        EXPECT_TRUE(b.ui.mensagens().isEmpty()) << c.nome << ": " << b.ui.mensagens().join('\n').toStdString();
    }
}

TEST_P(DadosReais, DaysAddUpToTheirRange) {
    dadosReais(b);
    for (const char* servo : {"1", "4", "6", "8"}) {
        b.servo(servo);
        double soma[4] = {}, faixa[4] = {};
        const auto le = [&](double* v) {
            btResultFaixaClick(b.ctx());
            QStringList f = b.figuras();
            for (int i = 0; i < 4; ++i)
                v[i] += f[2 * i].replace(',', '.').toDouble();
        };
        for (const char* dia : {"19/05/2024", "20/05/2024", "21/05/2024", "22/05/2024"}) {
            b.faixa(dia, dia);
            le(soma);
        }
        b.faixa("19/05/2024", "22/05/2024");
        le(faixa);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(soma[i], faixa[i], 0.002) << "servo " << servo << " figure " << i;
    }
}

TEST_P(DadosReais, UpToNowRunsOnlyTheLastOpenRunToThePresent) {
    // A run cut by a power-off, a closed run, then the open one across midnight.
    b.linhas({{"1", "21/05/2024", "Hon", "08:00:00"},
              {"1", "21/05/2024", "HLinOff", "09:00:00"},
              {"1", "21/05/2024", "HLinOn", "10:00:00"},
              {"1", "21/05/2024", "Hon", "11:00:00"},
              {"1", "21/05/2024", "Hoff", "12:00:00"},
              {"2", "21/05/2024", "Hon", "08:00:00"},
              {"2", "21/05/2024", "HLinOff", "09:00:00"},
              {"2", "21/05/2024", "HLinOn", "10:00:00"},
              {"2", "21/05/2024", "Hon", "22:00:00"}});
    struct Caso {
        const char* servo;
        const char* ini;
        const char* fim;
        double semCaixa, comCaixa;  // worked hours
    };
    const Caso casos[] = {
        {"1", "21/05/2024", "21/05/2024", 1 + 1, 1 + 1},  // nothing open: weeks later changes nothing
        {"2", "21/05/2024", "21/05/2024", 1, 1 + 2},  // the open run: only up to now goes past its start
        {"2", "21/05/2024", "22/05/2024", 1, 1 + 2 + 24},
        {"2", "22/05/2024", "22/05/2024", 0, 24},  // working all day, no row of its own
    };
    b.relogio->define(QDateTime(QDate(2024, 6, 14), QTime(9, 15, 0)));
    for (const Caso& c : casos) {
        b.servo(c.servo);
        b.faixa(c.ini, c.fim);
        btResultFaixaClick(b.ctx());
        EXPECT_EQ(b.tx("teTrabalhado"), h(c.semCaixa)) << c.servo << " " << c.ini << "-" << c.fim;
        b.ui.marca("CheckBox3", true);
        CheckBox3Change(b.ctx());
        EXPECT_EQ(b.tx("teTrabalhado"), h(c.comCaixa)) << c.servo << " " << c.ini << "-" << c.fim;
    }
    // The present within the range: 22:00 to 02:30.
    b.faixa("21/05/2024", "22/05/2024");
    b.relogio->define(QDateTime(QDate(2024, 5, 22), QTime(2, 30, 0)));
    CheckBox3Change(b.ctx());
    EXPECT_EQ(b.tx("teTrabalhado"), h(1 + 4.5));
    EXPECT_TRUE(b.ui.mensagens().isEmpty()) << b.ui.mensagens().join('\n').toStdString();
}

TEST_P(DadosReais, SeveralServosAreEachComputedOnTheirOwnRowsAndSummed) {
    // Servo 1: the worked example, with servo 2 working in between; servo 12
    // must never be taken for "1" and "2" run together.
    b.linhas({{"2", "21/05/2024", "HLinOn", "07:00:00"},
              {"1", "21/05/2024", "HLinOn", "07:00:00"},
              {"2", "21/05/2024", "Hon", "07:30:00"},
              {"1", "21/05/2024", "Hon", "08:00:00"},
              {"12", "21/05/2024", "Hon", "08:00:00", "999"},
              {"2", "21/05/2024", "Hoff", "09:00:00", "70"},
              {"1", "21/05/2024", "Hoff", "12:00:00", "150"},
              {"1", "21/05/2024", "Hon", "13:00:00"},
              {"2", "21/05/2024", "HLinOff", "15:00:00", "80"},
              {"1", "21/05/2024", "Hoff", "17:00:00"},
              {"1", "21/05/2024", "HLinOff", "18:00:00", "230"},
              {"12", "21/05/2024", "Hoff", "20:00:00", "1000"}});
    b.faixa("21/05/2024", "21/05/2024");
    Selecao& s = b.app.selecao;
    s.QtdSelecionados = 2;
    s.EnderecosSelecionados[1] = 1;
    s.EnderecosSelecionados[2] = 2;
    s.IndiceSelecao = 1;
    s.TextoSelecao = "12";
    b.ui.escreve("tePecas", "antes");
    btResultFaixaClick(b.ctx());
    // Servo 1: 8 worked, 3 stopped; servo 2: 1.5 worked, 6.5 stopped; 48 h of two servos.
    EXPECT_EQ(b.figuras(), QStringList({h(8 + 1.5), "9:30", h(3 + 6.5), "9:30", h(19), "19:00", h(48 - 19), "29:00"}));
    EXPECT_EQ(b.tx("Label1"), "Servos somados:");
    EXPECT_EQ(b.tx("Edit1"), "2 servos: 1, 2");
    EXPECT_EQ(b.tx("tePecas"), "310");  // 230 + 80
    EXPECT_EQ(b.tx("Edit2"), "310");
    b.ui.escreve("tePecas", "antes");
    Button19Click(b.ctx());
    EXPECT_EQ(b.tx("tePecas"), "310");
    EXPECT_TRUE(b.ui.mensagens().isEmpty()) << b.ui.mensagens().join('\n').toStdString();

    // A selected servo without rows adds nothing, not even switched-off
    // time (nothing shows it off), and leaves the notes.
    s.QtdSelecionados = 3;
    s.EnderecosSelecionados[3] = 5;
    s.TextoSelecao = "125";
    btResultFaixaClick(b.ctx());
    EXPECT_EQ(b.tx("teTDesligado"), h(48 - 19));
    EXPECT_EQ(b.tx("tePecas"), "310");
    EXPECT_EQ(b.tx("Edit1"), "Nao existe essa maquina ou a faixa de datas");
    EXPECT_EQ(b.tx("Edit2"), "Maquina nao operou nesta Data Final");
}

TEST_P(DadosReais, AReversedRangeGetsE066AndNoFigure) {
    dadosReais(b);
    b.servo("1");
    b.faixa("20/05/2024", "21/05/2024");
    btResultFaixaClick(b.ctx());
    ASSERT_EQ(b.tx("teTDesligado"), h(25));
    b.faixa("21/05/2024", "19/05/2024");
    btResultFaixaClick(b.ctx());
    Button19Click(b.ctx());
    b.ui.marca("CheckBox3", true);
    CheckBox3Change(b.ctx());
    EXPECT_EQ(b.ui.mensagens(), QStringList({textoE066, textoE066, textoE066}));
    EXPECT_EQ(b.figuras(), QStringList({"", "", "", "", "", "", "", ""}));
    EXPECT_EQ(b.tx("tePecas"), "");
}

INSTANTIATE_TEST_SUITE_P(IndiceEPercursoCompleto, DadosReais, ::testing::Values(true, false),
                         [](const auto& i) { return i.param ? "Indice" : "PercursoCompleto"; });
