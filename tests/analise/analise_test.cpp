// Time and piece analysis over a range of days. Most cases run twice: over
// the index and over a walk of every row, which must agree in figures and
// messages.
#include "analise_teste.h"
#include "analysis/analise.h"
#include "analysis/tempo.h"
#include "core/regional.h"

#include <gtest/gtest.h>

namespace {
// Each case runs with the parameter true to read through the analysis index and false to walk
// every table row; the two runs must give the same figures and messages.
class Analise : public ::testing::TestWithParam<bool> {
protected:
    BancadaAnalise b{GetParam()};
};

// The one-day range that most cases use as both the start and the end date.
const QString D = QStringLiteral("21/05/2024");

// The worked example: a day of servo 1, with servo 2 working in between.
void diaExemplo(BancadaAnalise& b) {
    // Servo 1 is energised 07:00 to 18:00 and works 08:00 to 12:00 and 13:00 to 17:00, so it works
    // 8 h and is stopped 07-08, 12-13 and 17-18, which is 3 h. It is energised 11 h and off 7 + 6
    // = 13 h. Its last counter reading is 230.
    b.linhas({{"2", "21/05/2024", "HLinOn", "07:00:00"},
              {"1", "21/05/2024", "HLinOn", "07:00:00"},
              {"2", "21/05/2024", "Hon", "07:30:00"},
              {"1", "21/05/2024", "Hon", "08:00:00"},
              {"2", "21/05/2024", "Hoff", "09:00:00"},
              {"1", "21/05/2024", "Hoff", "12:00:00", "150"},
              {"1", "21/05/2024", "Hon", "13:00:00"},
              {"2", "21/05/2024", "HLinOff", "15:00:00"},
              {"1", "21/05/2024", "Hoff", "17:00:00"},
              {"1", "21/05/2024", "HLinOff", "18:00:00", "230"}});
}
}  // namespace

TEST_P(Analise, TheWorkedExampleGivesEightWorkedThreeStoppedElevenEnergisedThirteenOff) {
    diaExemplo(b);
    b.servo("1");
    b.faixa(D, D);
    btResultFaixaClick(b.ctx());
    // The figures come in pairs, decimal hours then h:mm: worked, stopped, energised and off.
    EXPECT_EQ(b.figuras(), QStringList({"8,000", "8:00", "3,000", "3:00", "11,000", "11:00", "13,000", "13:00"}));
    EXPECT_EQ(b.tx("Edit1"), "21/05/2024  18:00:00 Desligado");
    // An off state is shown in grey, next to the yellow, green and red states tested below.
    EXPECT_EQ(b.ui.cores.value("Edit1"), QColor(128, 128, 128));
    EXPECT_EQ(b.tx("Label1"), "Estado do Servo em:");
    EXPECT_EQ(b.tx("Label2"), " Total Pecas");
    EXPECT_EQ(b.tx("Edit2"), "230");
    EXPECT_EQ(b.tx("Label3"), "Endereco do Servo");
    EXPECT_EQ(b.tx("tePecas"), "230");
    EXPECT_EQ(b.tx("Label20"), "Ate agora");
    EXPECT_TRUE(b.ui.mensagens().isEmpty()) << b.ui.mensagens().join('\n').toStdString();
    // The walks leave the shared handle where a walk of every row does.
    EXPECT_TRUE(b.t().fim());
    EXPECT_EQ(b.t().posicao(), 9);
}

// Servo 2 is energised 07:00 to 15:00 (8 h) and works 07:30 to 09:00 (1.5 h). It is stopped 0.5 +
// 6 = 6.5 h and off 7 + 9 = 16 h. If another servo's row ended the run, these figures would come
// out wrong.
TEST_P(Analise, AnOnRowEndsAtTheNextRowOfItsOwnServoNotAtAnotherServosRow) {
    diaExemplo(b);
    b.faixa(D, D);
    // Servo 2 works 07:30 to 09:00 with a row of servo 1 in between.
    b.servo("2");
    btResultFaixaClick(b.ctx());
    EXPECT_EQ(b.figuras(), QStringList({"1,500", "1:30", "6,500", "6:30", "8,000", "8:00", "16,000", "16:00"}));
    EXPECT_EQ(b.tx("Edit1"), "21/05/2024  15:00:00 Desligado");
}

TEST_P(Analise, StateLineShowsTheLastEventWithItsColour) {
    // A case gives the rows of one table, the state line the computations should write and the
    // colour of that line.
    struct Caso {
        std::initializer_list<Ev> linhas;
        const char* estado;
        QColor cor;
    };
    const Caso casos[] = {
        {{{"1", "21/05/2024", "HLinOn", "07:00:00"}}, "21/05/2024  07:00:00 Energizado", QColor(255, 255, 0)},
        {{{"1", "21/05/2024", "Hon", "08:00:00"}}, "21/05/2024  08:00:00 Trabalhando", QColor(0, 255, 0)},
        {{{"1", "21/05/2024", "Hon", "08:00:00"}, {"1", "21/05/2024", "Hoff", "09:30:00"}},
         "21/05/2024  09:30:00 Parado", QColor(255, 0, 0)},
    };
    for (const Caso& c : casos) {
        BancadaAnalise x(GetParam());
        x.linhas(c.linhas);
        x.servo("1");
        x.faixa(D, D);
        // Only the two time computations run here, not the whole result click, so the state line
        // is set by them.
        CalculaTotalTrabalhado(x.ctx());
        CalculaTempoParado(x.ctx());
        EXPECT_EQ(x.tx("Edit1"), c.estado);
        EXPECT_EQ(x.ui.cores.value("Edit1"), c.cor) << c.estado;
    }
}

// Case 1 works 00:00 to 02:00 and 05:00 to 06:00, which is 3 h, and is stopped 02:00 to 05:00,
// also 3 h. In case 2 the run counts 20:00 to 24:00 and the stop counts 00:00 to 20:00. In case 3
// the same rows over two days add 02:00 of the next day, so the run is 6 h. In case 4 the
// power-off at 01:00 cuts the run to 5 h.
TEST_P(Analise, RangeEdgesCountWorkFromMidnightAndUpToTheRangesEnd) {
    struct Caso {
        const char* nome;
        std::initializer_list<Ev> linhas;
        const char* ini;
        const char* fim;
        // These are the two texts expected, in the order teTrabalhado then teParado.
        QStringList trabalhoParado;  // teTrabalhado, teParado
    };
    const Caso casos[] = {
        {"working at midnight: the first stop counts from 00:00",
         {{"1", "20/05/2024", "Hon", "22:00:00"},
          {"1", "21/05/2024", "Hoff", "02:00:00"},
          {"1", "21/05/2024", "Hon", "05:00:00"},
          {"1", "21/05/2024", "Hoff", "06:00:00"}},
         "21/05/2024", "21/05/2024", {"3,000", "3,000"}},
        {"last start without a stop in the range runs to midnight",
         {{"1", "21/05/2024", "Hon", "20:00:00"}, {"1", "22/05/2024", "Hoff", "02:00:00"}},
         "21/05/2024", "21/05/2024", {"4,000", "20,000"}},
        {"a start and its stop on two days of the range; nothing known after the last stop",
         {{"1", "21/05/2024", "Hon", "20:00:00"}, {"1", "22/05/2024", "Hoff", "02:00:00"}},
         "21/05/2024", "22/05/2024", {"6,000", "20,000"}},
        {"a power-off ends the run it cuts",
         {{"1", "21/05/2024", "Hon", "20:00:00"}, {"1", "22/05/2024", "HLinOff", "01:00:00"}},
         "21/05/2024", "22/05/2024", {"5,000", "20,000"}},
    };
    for (const Caso& c : casos) {
        BancadaAnalise x(GetParam());
        x.linhas(c.linhas);
        x.servo("1");
        x.faixa(c.ini, c.fim);
        btResultFaixaClick(x.ctx());
        EXPECT_EQ(QStringList({x.tx("teTrabalhado"), x.tx("teParado")}), c.trabalhoParado) << c.nome;
        EXPECT_TRUE(x.ui.mensagens().isEmpty()) << c.nome;
    }
}

TEST_P(Analise, UpToNowClosesTheLastStartAtThePresentSecond) {
    b.linhas({{"1", "22/05/2024", "Hon", "12:00:00"}});
    b.servo("1");
    b.faixa("22/05/2024", "22/05/2024");
    btResultFaixaClick(b.ctx());
    EXPECT_EQ(b.tx("teTrabalhado"), "0,000");  // box clear: nothing is known after the start

    // The clock stands still at 14:30, so the open 12:00 start adds exactly 2.5 h.
    b.relogio->define(QDateTime(QDate(2024, 5, 22), QTime(14, 30, 0)));
    b.ui.marca("CheckBox3", true);
    // Only the worked figure and Label20 are recomputed. The stop from midnight to 12:00 stays at
    // 12,000.
    CheckBox3Change(b.ctx());
    EXPECT_EQ(b.tx("teTrabalhado"), "2,500");
    EXPECT_EQ(b.tx("teTrabalhoSexa"), "2:30");
    EXPECT_EQ(b.tx("Label20"), "Ate 22/05/2024 14:30:00");
    EXPECT_EQ(b.tx("teParado"), "12,000");  // the other fields stay

    // "Resultado" clears the box first, so its figures never use it.
    btResultFaixaClick(b.ctx());
    // This box is cleared by the click, while in NothingSelectedAsksForAServo it stays ticked. So
    // the servo check comes before the clearing.
    EXPECT_FALSE(b.ui.marcado("CheckBox3"));
    EXPECT_EQ(b.tx("teTrabalhado"), "0,000");
    EXPECT_EQ(b.tx("Label20"), "Ate agora");
}

// Each case shows three messages, from the worked time, the stopped time and the piece total, in
// that order. For "1/5/2024xxx" the piece total reads "1/5/2024xx", which is still invalid, so it
// adds its own E058.
TEST_P(Analise, EmptyOrInvalidRangeDatesStopEachComputationWithItsOwnMessage) {
    diaExemplo(b);
    b.servo("1");
    struct Caso {
        const char* ini;
        const char* fim;
        QStringList mensagens;
    };
    const Caso casos[] = {
        {"", "", {"Entre com a data inicial. W063", "Entre com a data inicial. W065", "Entre com a data inicial. W061"}},
        {" ", "21/05/2024",
         {"Entre com a data inicial. W063", "Entre com a data inicial. W065", "Entre com a data inicial. W061"}},
        {"21/05/2024", "", {"Entre com a data final. W064", "Entre com a data final. W066", "Entre com a data final. W062"}},
        {"31/02/2024", "21/05/2024",
         {"Data Invalida.(tempo trab)E060", "Data Invalida.(tempo trab). E061", "Data invalida. (total pecas) E058"}},
        // The piece total reads only the first 10 characters.
        {"21/05/2024 xx", "21/05/2024", {"Data Invalida.(tempo trab)E060", "Data Invalida.(tempo trab). E061"}},
        {"1/5/2024xxx", "21/05/2024",
         {"Data Invalida.(tempo trab)E060", "Data Invalida.(tempo trab). E061", "Data invalida. (total pecas) E058"}},
    };
    for (const Caso& c : casos) {
        // The message log is cleared so that each case compares only its own messages.
        b.ui.dialogos.clear();
        b.faixa(c.ini, c.fim);
        btResultFaixaClick(b.ctx());
        EXPECT_EQ(b.ui.mensagens(), c.mensagens) << c.ini << " / " << c.fim;
        // An invalid range writes no figure, so the box stays empty.
        EXPECT_EQ(b.tx("teTrabalhado"), "");
    }
}

// Two days without rows count as 48 h off, and the time computations leave the state line and its
// colour as they were. Only the piece total writes its two notes, and it leaves tePecas empty.
TEST_P(Analise, ARangeWithoutRowsIsAllOffAndLeavesTheStateLine) {
    diaExemplo(b);
    b.servo("1");
    b.ui.escreve("Edit1", "antes");
    b.faixa("01/06/2024", "02/06/2024");
    CalculaTotalTrabalhado(b.ctx());
    CalculaTempoParado(b.ctx());
    EXPECT_EQ(b.figuras(), QStringList({"0,000", "0:00", "0,000", "0:00", "0,000", "0:00", "48,000", "48:00"}));
    EXPECT_EQ(b.tx("Edit1"), "antes");
    EXPECT_FALSE(b.ui.cores.contains("Edit1"));
    CalculaTotalPecas(b.ctx());
    EXPECT_EQ(b.tx("tePecas"), "");
    EXPECT_EQ(b.tx("Edit1"), "Nao existe essa maquina ou a faixa de datas");
    EXPECT_EQ(b.tx("Edit2"), "Maquina nao operou nesta Data Final");
}

// Range 20/05 to 22/05. The reading of 90 is earlier and the one of 300 falls outside the range.
// The rows of servos 2 and 12 belong to other addresses, so 120 is the last usable reading of
// servo 1.
TEST_P(Analise, PieceTotalIsTheLastReadingOfTheServoInTheRangeAsStored) {
    b.linhas({{"1", "20/05/2024", "Hon", "08:00:00", "90"},
              {"12", "21/05/2024", "Hon", "08:00:00", "4294967295"},
              {"1", "21/05/2024", "Hon", "08:00:00", "120"},
              {"2", "21/05/2024", "Hon", "09:00:00", "77"},
              {"1", "21/05/2024", "Hoff", "10:00:00", nullptr},
              {"1", "23/05/2024", "Hon", "08:00:00", "300"}});
    b.faixa("20/05/2024", "22/05/2024");
    b.servo("1");
    // Button19Click runs only the piece total.
    Button19Click(b.ctx());
    // The last row has no counter: the earlier 120 is shown, with the two notes.
    EXPECT_EQ(b.tx("tePecas"), "120");
    EXPECT_EQ(b.tx("Edit1"), "Nao existe essa maquina ou a faixa de datas");
    EXPECT_EQ(b.tx("Edit2"), "Maquina nao operou nesta Data Final");
    // Two-digit addresses are compared whole, and the reading is not reformatted.
    b.servo("12");
    Button19Click(b.ctx());
    EXPECT_EQ(b.tx("tePecas"), "4294967295");
    EXPECT_EQ(b.tx("Edit2"), "4294967295");
    EXPECT_EQ(b.tx("Label2"), " Total Pecas");
    b.servo("");
    b.ui.dialogos.clear();
    Button19Click(b.ctx());
    // With no servo selected, the piece total stops with its own code, W047, where the result
    // click uses W005.
    EXPECT_EQ(b.ui.mensagens(), QStringList{"Selecione uma maquina e Entre com as datas. W047"});
}

// Servo 1's two dateless rows use an empty date and a missing one, and both count as dateless.
// When they are skipped, its later 20:00 to 21:00 power-on adds 1 h energised and stopped. That
// gives 12 h energised, 4 h stopped and 12 h off.
TEST_P(Analise, RowsWithoutADateAreSkippedForTheirServoInOneMessageAndIgnoredForOthers) {
    diaExemplo(b);
    // Servo 2's first time-only record, then two of servo 1 among its day.
    b.linhas({{"2", "", "Hon", "10:00:00"}, {"1", "", "Hoff", "19:00:00"}, {"1", nullptr, "Hon", "19:30:00"},
              {"1", "21/05/2024", "HLinOn", "20:00:00"}, {"1", "21/05/2024", "HLinOff", "21:00:00", "240"}});
    b.faixa(D, D);
    b.servo("2");
    btResultFaixaClick(b.ctx());
    EXPECT_EQ(b.figuras(), QStringList({"1,500", "1:30", "6,500", "6:30", "8,000", "8:00", "16,000", "16:00"}));
    EXPECT_EQ(b.ui.mensagens(), QStringList{"Linhas sem data ignoradas no calculo: servo 2 (1 linha). W067"});

    b.ui.dialogos.clear();
    b.servo("1");
    btResultFaixaClick(b.ctx());
    // The worked example, then 20:00 to 21:00 energised again.
    EXPECT_EQ(b.figuras(), QStringList({"8,000", "8:00", "4,000", "4:00", "12,000", "12:00", "12,000", "12:00"}));
    EXPECT_EQ(b.tx("tePecas"), "240");
    EXPECT_EQ(b.ui.mensagens(), QStringList{"Linhas sem data ignoradas no calculo: servo 1 (2 linhas). W067"});
    b.ui.dialogos.clear();
    // The piece total reports the same skipped rows in the same words.
    Button19Click(b.ctx());
    EXPECT_EQ(b.ui.mensagens(), QStringList{"Linhas sem data ignoradas no calculo: servo 1 (2 linhas). W067"});
    // A range far from them does not mention them.
    b.ui.dialogos.clear();
    b.faixa("01/06/2024", "01/06/2024");
    btResultFaixaClick(b.ctx());
    EXPECT_TRUE(b.ui.mensagens().isEmpty()) << b.ui.mensagens().join('\n').toStdString();
}

// The time "8h" cannot be read. The worked figure shows 0,000, the stopped figure stays empty, and
// the piece total still reads the default counter of 100.
TEST_P(Analise, AnUnreadableTimeGivesE065InTheWorkedTimeAndE062InTheStoppedTime) {
    b.linhas({{"1", "21/05/2024", "Hon", "8h"}, {"1", "21/05/2024", "Hoff", "12:00:00"}});
    b.servo("1");
    b.faixa(D, D);
    btResultFaixaClick(b.ctx());
    EXPECT_EQ(b.ui.mensagens(),
              QStringList({"Sequencia incoerente coletada por este servo na tabela tbHorimetro. (Erro: Delta negativo "
                           "na data) E065",
                           "Inconsistencia na tabela de dados deste servo(tempo parado)E062"}));
    EXPECT_EQ(b.tx("teTrabalhado"), "0,000");
    EXPECT_EQ(b.tx("teParado"), "");
    EXPECT_EQ(b.tx("tePecas"), "100");
}

TEST_P(Analise, NothingSelectedAsksForAServo) {
    b.faixa(D, D);
    b.ui.marca("CheckBox3", true);
    btResultFaixaClick(b.ctx());
    EXPECT_EQ(b.ui.mensagens(), QStringList{"Selecione uma maquina e Entre com as datas. W005"});
    // The check for a servo comes before the box is cleared, so the box stays ticked and no figure
    // is written.
    EXPECT_TRUE(b.ui.marcado("CheckBox3"));
    EXPECT_EQ(b.tx("teTrabalhado"), "");
}

// The suffix names each instantiation, Indice or PercursoCompleto, in the test names.
INSTANTIATE_TEST_SUITE_P(IndiceEPercursoCompleto, Analise, ::testing::Values(true, false),
                         [](const auto& i) { return i.param ? "Indice" : "PercursoCompleto"; });

TEST(AnaliseIndice, FollowsAppendedChangedAndDeletedRowsWithoutBuildingAgain) {
    BancadaAnalise b;
    diaExemplo(b);
    b.servo("1");
    b.faixa(D, D);
    btResultFaixaClick(b.ctx());
    // The counter counts how often the index has been built, and it is read again after the edits
    // below.
    ASSERT_EQ(b.app.analise.indice.construcoes, 1);

    // Servo 2's power-off becomes servo 1's on the next day, right after its
    // 13:00 start; servo 1's power-on goes; a collection adds two rows.
    Tabela& t = b.t();
    ASSERT_TRUE(t.localiza(8));
    t.edita();
    t.define("Endereco", "1");
    t.define("DataLin", "22/05/2024");
    t.posta();
    ASSERT_TRUE(t.localiza(2));
    t.exclui();
    t.aplica();
    b.linhas({{"1", "21/05/2024", "Hon", "19:00:00", "400"}});
    b.linhas({{"1", "21/05/2024", "Hoff", "20:00:00", "410"}}, false);  // posted only

    // The same index must take in the edited, deleted, applied and posted-only rows without being
    // built again.
    btResultFaixaClick(b.ctx());
    EXPECT_EQ(b.app.analise.indice.construcoes, 1);
    // 08:00-12:00, 13:00-17:00 past the row dated after the range, 19:00-20:00;
    // stopped from midnight to 08:00, 12:00-13:00, 17:00-18:00, 20:00 to midnight.
    EXPECT_EQ(b.figuras(), QStringList({"9,000", "9:00", "14,000", "14:00", "23,000", "23:00", "1,000", "1:00"}));
    EXPECT_EQ(b.tx("Edit1"), "21/05/2024  20:00:00 Parado");
    EXPECT_EQ(b.tx("tePecas"), "410");
    const QStringList comIndice = b.figuras() << b.tx("Edit1") << b.tx("tePecas");
    // A walk of every row must agree with the index on the figures, the state line and the pieces.
    b.app.analise.usaIndice = false;
    btResultFaixaClick(b.ctx());
    EXPECT_EQ(comIndice, b.figuras() << b.tx("Edit1") << b.tx("tePecas"));

    // Opening the handle again builds it again.
    b.app.analise.usaIndice = true;
    // Closing and opening the handle again throws away the posted-only row. The next click builds
    // the index a second time.
    t.fecha();
    t.abre();
    btResultFaixaClick(b.ctx());
    EXPECT_EQ(b.app.analise.indice.construcoes, 2);
    EXPECT_EQ(b.tx("tePecas"), "400");  // the posted row went with the closing
}

TEST(AnaliseTempo, DisplayFormsAndConversions) {
    // 0.0535 day is 1.284 h, or 1 h 17.04 min, and the minutes are cut to 17.
    EXPECT_EQ(Tempo::horasMinutos(0.0535), "1:17");
    // A negative span carries its sign on both the hours and the minutes.
    EXPECT_EQ(Tempo::horasMinutos(-1.5 / 24), "-1:-30");
    EXPECT_EQ(Tempo::horasMinutos(5.0 / 1440), "0:05");
    // The sum of the two fractions can fall a little below 8 h. The display must still round it to
    // 8:00.
    EXPECT_EQ(Tempo::horasMinutos(4.0 / 24 + 4.0 / 24), "8:00");  // not 7:59
    EXPECT_EQ(Tempo::horas(0.5), "12,000");
    EXPECT_EQ(Tempo::informacao(0.0535), "1,284horas");
    // The separator is set to a comma and then set back, so that later tests run with the one they
    // began with.
    const QChar antes = Regional::separadorDecimal();
    Regional::defineSeparadorDecimal(',');
    EXPECT_EQ(Tempo::horas(0.5), "12,000");
    Regional::defineSeparadorDecimal(antes);

    // A date reads as a whole day number, and a time as a fraction of a day, so noon is 0.5.
    const double d = *Tempo::lerData("21/05/2024");
    EXPECT_EQ(d, 45433);
    // One-digit days and months and two-digit years are accepted.
    EXPECT_EQ(Tempo::lerData("1/5/24"), *Tempo::lerData("01/05/2024"));
    EXPECT_EQ(Tempo::lerHora("12:00:00"), 0.5);
    EXPECT_EQ(Tempo::lerMomento("21/05/2024 12:00:00"), d + 0.5);
    // A moment with only a time gives just the fraction of the day.
    EXPECT_EQ(Tempo::lerMomento("06:00:00"), 0.25);
    // A date is rejected when parts are missing, the day is out of range, the separator is wrong,
    // characters trail, or the year is short.
    for (const char* ruim : {"", "21/05", "32/05/2024", "21-05-2024", "21/05/2024x", "21/05/202"})
        EXPECT_FALSE(Tempo::lerData(ruim)) << ruim;
    // A time is rejected at 24:00:00 or higher, with 60 minutes, when a part is missing, in the
    // form "8h", or when it has a leading space.
    for (const char* ruim : {"", "24:00:00", "12", "12:60", "8h", " 21/05/2024 08:00:00"})
        EXPECT_FALSE(Tempo::lerHora(ruim)) << ruim;
    EXPECT_FALSE(Tempo::lerMomento(" 08:00:00"));  // the empty date before the space
}
