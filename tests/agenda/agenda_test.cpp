// The shift and period schedule on the virtual clock: when slots fire,
// late ticks, the period's next time, the counter reset, failures.
#include "agenda_teste.h"
#include "link/transacao.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(Horario, TimesOfDayAreReadWithOrWithoutTheLeadingZero) {
    const struct {
        const char* texto;
        std::optional<int> segundos;
    } casos[] = {
        {"08:00:00", 8 * 3600}, {"8:00:00", 8 * 3600}, {" 23:59:59 ", 86399}, {"00:00:00", 0},
        {"24:00:00", std::nullopt}, {"08:60:00", std::nullopt}, {"8:0:00", std::nullopt},
        {"08:00", std::nullopt}, {"", std::nullopt}, {"Edit1", std::nullopt},
    };
    for (const auto& c : casos)
        EXPECT_EQ(Agenda::lerHorario(c.texto), c.segundos) << c.texto;
    EXPECT_EQ(Agenda::textoHorario(8 * 3600 + 5), "08:00:05");
}

TEST(Horario, NextPeriodTimeIsTheFirstOfTheSeriesAfterNowAndBeforeFim) {
    const int h = 3600;
    const struct {
        int agora;
        std::optional<int> fim;
        int esperado;
    } casos[] = {
        {7 * h, 17 * h, 8 * h},            // before Inicio: Inicio itself
        {10 * h + 1800, 17 * h, 11 * h},   // within the day
        {11 * h, 17 * h, 12 * h},          // a series time that is now is not "after now"
        {16 * h + 1, 17 * h, 8 * h},       // 17:00 is not before Fim: tomorrow's first
        {20 * h, 17 * h, 8 * h},           // after Fim
        {10 * h, std::nullopt, 8 * h},     // no Fim: no time is before it
        {10 * h, 0, 8 * h},                // Fim 00:00:00
        {23 * h, 24 * h, 8 * h},           // the series does not run past midnight
    };
    for (const auto& c : casos)
        EXPECT_EQ(Agenda::proximaColeta(8 * h, h, c.fim, c.agora), c.esperado) << c.agora;
}

TEST(SelecaoTurno, AddressesAreReadInTheirOrderAndOnlyServoAddressesAreTaken) {
    Agendador a;
    const struct {
        const char* texto;
        std::vector<uint8_t> enderecos;
    } casos[] = {
        {"12,5,", {12, 5}},
        {"3,5,12", {3, 5, 12}},
        {"", {}},
        {",,7,,", {7}},
        {"3,x,0,300,248,247,", {3, 247}},
    };
    for (const auto& c : casos) {
        a.app.agenda.SelecaoTurno[2] = c.texto;
        LeSelecaoTurno(a.app, 2);
        EXPECT_EQ(a.app.agenda.EnderecosTurno[2], c.enderecos) << c.texto;
    }
}

class Turnos : public ::testing::Test {
protected:
    Agendador a;
};

TEST_F(Turnos, AShiftCollectsItsServosAtItsTimeOnceAndGivesTheMainSelectionBack) {
    a.turno(1, "2,3,", "08:00:00");
    a.turno(2, "4,", "09:00:00");
    a.janela.marca(Agenda::caixa(2), false);  // disabled: never fires
    a.tique(QTime(7, 59, 59));
    EXPECT_THAT(a.coletados(), IsEmpty());
    a.tique(QTime(8, 0, 0));
    EXPECT_THAT(a.coletados(), ElementsAre(2, 3));
    EXPECT_THAT(a.b.ui.mensagens(), IsEmpty());
    // The rows reached tbHorimetro.
    Tabela& t = a.app.banco.SqlDset1;
    int linhas = 0;
    for (t.primeiro(); !t.fim(); t.proximo())
        linhas += t.texto("Endereco") == "2";
    EXPECT_GT(linhas, 0);
    // The main window's selection (servo 1) is in force again.
    EXPECT_EQ(a.app.selecao.QtdSelecionados, 1);
    EXPECT_EQ(a.app.selecao.atual(), 1);
    EXPECT_EQ(a.app.selecao.TextoSelecao, "1");

    const int feitos = int(a.b.bus->escritos.size());
    a.tique(QTime(8, 30, 0));
    a.tique(QTime(9, 0, 0));
    EXPECT_THAT(a.coletados(feitos), IsEmpty());
    // Labels and blinking went on at every tick.
    EXPECT_EQ(a.janela.texto("Label12"), "Ativada");
}

TEST_F(Turnos, ALateTickFiresWhatFellDueSinceThePreviousTickButNeverTwice) {
    a.turno(1, "2,", "8:00:00");  // typed without the leading zero
    a.tique(QTime(7, 59, 58));
    a.tique(QTime(8, 0, 3));
    EXPECT_THAT(a.coletados(), ElementsAre(2));
    const int feitos = int(a.b.bus->escritos.size());
    a.tique(QTime(8, 0, 4));
    // The PC's clock set back: the same due time that day does not fire again.
    a.tique(QTime(7, 59, 59));
    a.tique(QTime(8, 0, 0));
    EXPECT_THAT(a.coletados(feitos), IsEmpty());
    // The next day it does.
    a.tique(QTime(7, 59, 59), DiaTeste.addDays(1));
    a.tique(QTime(8, 0, 0), DiaTeste.addDays(1));
    EXPECT_THAT(a.coletados(feitos), ElementsAre(2));
}

TEST_F(Turnos, ShiftsDueTogetherOrDuringACollectionAllFireInOrder) {
    a.turno(2, "3,", "08:00:00");
    a.turno(1, "2,", "08:00:00");
    a.turno(4, "1,", "08:00:01");  // falls due while the others collect
    a.tique(QTime(7, 59, 59));
    a.tique(QTime(8, 0, 0));
    EXPECT_THAT(a.coletados(), ElementsAre(2, 3, 1));
    EXPECT_GT(a.b.relogio->agora(), QDateTime(DiaTeste, QTime(8, 0, 1)));
}

TEST_F(Turnos, AShiftAtMidnightFiresLikeAnyOtherTime) {
    a.turno(3, "2,", "00:00:00");
    for (const auto& [antes, depois] : {std::pair{QTime(23, 59, 59), QTime(0, 0, 0)},
                                        std::pair{QTime(23, 59, 57), QTime(0, 0, 2)}}) {
        const int feitos = int(a.b.bus->escritos.size());
        a.app.agenda.ultimoTique = {};  // no tick a whole day late
        const QDate dia = a.b.relogio->agora().date().addDays(1);
        a.tique(antes, dia);
        a.tique(depois, dia.addDays(1));
        EXPECT_THAT(a.coletados(feitos), ElementsAre(2)) << depois.toString().toStdString();
    }
}

TEST_F(Turnos, ATickWhileTheBusIsBusyIsSkippedAndItsShiftFiresAtTheNextTick) {
    a.turno(1, "2,", "08:00:00");
    a.tique(QTime(7, 59, 59));
    {
        TransacaoEmCurso ocupado(a.app.link);
        a.tique(QTime(8, 0, 0));
        EXPECT_THAT(a.coletados(), IsEmpty());
    }
    a.tique(QTime(8, 0, 1));
    EXPECT_THAT(a.coletados(), ElementsAre(2));
}

TEST_F(Turnos, ACollectionThatThrowsIsLoggedTheSelectionComesBackAndTheScheduleGoesOn) {
    a.turno(1, "2,", "08:00:00");
    a.turno(2, "3,", "08:00:00");
    a.turno(3, "4,", "08:00:05");
    a.b.bus->falhaEscrever = true;
    a.tique(QTime(7, 59, 59));
    a.tique(QTime(8, 0, 0));
    const QStringList log = QString::fromUtf8(a.b.dir.le(Aplicacao::ArquivoLog)).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[0].startsWith("Coleta automatica T1 ")) << log[0].toStdString();
    EXPECT_TRUE(log[1].startsWith("Coleta automatica T2 ")) << log[1].toStdString();
    EXPECT_EQ(a.app.selecao.atual(), 1);
    EXPECT_EQ(a.app.selecao.QtdSelecionados, 1);
    EXPECT_FALSE(LinkOcupado(a.app.link));
    a.b.bus->falhaEscrever = false;
    a.tique(QTime(8, 0, 5));
    EXPECT_THAT(a.coletados(), ElementsAre(4));
}

TEST_F(Turnos, AnEmptySlotCollectsNothingAndWithNoMainSelectionGivesW048) {
    a.turno(1, "", "08:00:00");
    a.tique(QTime(7, 59, 59));
    a.tique(QTime(8, 0, 0));
    EXPECT_THAT(a.coletados(), IsEmpty());
    EXPECT_THAT(a.b.ui.mensagens(), IsEmpty());
    a.b.seleciona({});
    ColetarTurno(a.app, 1);
    EXPECT_THAT(a.b.ui.mensagens(), ElementsAre("Selecione uma maquina. W048"));
}

TEST_F(Turnos, HabilitaResetZeroesTheCounterOfEveryServoCollectedAndOnlyThose) {
    a.janela.marca("ckbHabilitaReset", true);
    a.app.agenda.SelecaoTurno[4] = "1,2,3,";
    a.b.servo(2).falha.tipo = sim::TipoFalha::SemResposta;
    for (int s : {1, 2, 3})
        a.b.servo(s).defineContador(500);
    ColetarTurno(a.app, 4);
    QList<int> zerados;
    for (const QByteArray& q : a.b.bus->escritos)
        if (q[1] == 16 && q[3] == 8)
            zerados << uint8_t(q[0]);
    EXPECT_THAT(zerados, ElementsAre(1, 3));
    EXPECT_EQ(a.b.servo(1).contador(), 0u);
    EXPECT_EQ(a.b.servo(2).contador(), 500u);
    EXPECT_EQ(a.b.servo(3).contador(), 0u);
    EXPECT_EQ(a.app.selecao.atual(), 1);
}

class Periodo : public ::testing::Test {
protected:
    Agendador a;
    void SetUp() override {
        a.turno(5, "2,", "08:00:00");
        a.janela.escreve("Edit6", "00:30:00");
        a.janela.escreve("Edit8", "10:00:00");
    }
};

TEST_F(Periodo, CollectsAtProximaColetaMovesItOnAndAfterFimWaitsForTomorrowsInicio) {
    a.em(QTime(6, 0, 0));
    CalculaProximaColeta(a.app);
    EXPECT_EQ(a.janela.texto("Edit7"), "08:00:00");
    a.tique(QTime(7, 59, 59));
    a.tique(QTime(8, 0, 0));
    EXPECT_THAT(a.coletados(), ElementsAre(2));
    EXPECT_EQ(a.janela.texto("Edit7"), "08:30:00");
    // A late tick still takes 08:30.
    a.tique(QTime(8, 29, 58));
    a.tique(QTime(8, 30, 4));
    EXPECT_THAT(a.coletados(), ElementsAre(2, 2));
    EXPECT_EQ(a.janela.texto("Edit7"), "09:00:00");
    a.tique(QTime(8, 59, 59));
    a.tique(QTime(9, 0, 0));
    a.tique(QTime(9, 29, 59));
    a.tique(QTime(9, 30, 0));
    EXPECT_EQ(a.coletados().size(), 4);
    // 10:00:00 is Fim: nothing then; the next is tomorrow's Inicio.
    EXPECT_EQ(a.janela.texto("Edit7"), "08:00:00");
    a.tique(QTime(9, 59, 59));
    a.tique(QTime(10, 0, 0));
    EXPECT_EQ(a.coletados().size(), 4);
    a.tique(QTime(7, 59, 59), DiaTeste.addDays(1));
    a.tique(QTime(8, 0, 0), DiaTeste.addDays(1));
    EXPECT_EQ(a.coletados().size(), 5);
}

TEST_F(Periodo, NeverCollectsWhenFimIsEmptyOrMidnightOrProximaColetaIsNotBeforeFim) {
    for (const auto& [fim, proxima] : {std::pair{"", "08:00:00"}, std::pair{"00:00:00", "08:00:00"},
                                       std::pair{"08:00:00", "08:00:00"}}) {
        a.janela.escreve("Edit8", fim);
        a.janela.escreve("Edit7", proxima);
        a.tique(QTime(7, 59, 59));
        a.tique(QTime(8, 0, 0));
        EXPECT_THAT(a.coletados(), IsEmpty()) << fim;
        a.app.agenda.ultimoTique = {};
    }
}

TEST_F(Periodo, AZeroOrUnreadablePeriodLeavesProximaColetaAsItWas) {
    a.janela.escreve("Edit7", "09:00:00");
    const struct {
        const char* inicio;
        const char* periodo;
        const char* mensagem;
    } casos[] = {
        {"08:00:00", "00:00:00", "Periodo nao pode ser zero. W058"},
        {"08:00:00", "0:00:00", "Periodo nao pode ser zero. W058"},
        {"08:00:00", "25:00:00", "Horario fora da faixa de 0 a 23 h. W059"},
        {"oito", "01:00:00", "Horario fora da faixa de 0 a 23 h. W059"},
    };
    for (const auto& c : casos) {
        a.janela.dialogos.clear();
        a.janela.escreve("Edit5", c.inicio);
        a.janela.escreve("Edit6", c.periodo);
        CalculaProximaColeta(a.app);
        EXPECT_THAT(a.janela.mensagens(), ElementsAre(c.mensagem));
        EXPECT_EQ(a.janela.texto("Edit7"), "09:00:00");
    }
}

TEST(StatusColeta, TheTimerRunsWhileAnyBoxIsTickedAndTheShapeBlinksAtEachTick) {
    Agendador a;
    AtualizaStatusColeta(a.app);
    EXPECT_EQ(a.janela.texto("Label12"), "Desativada");
    EXPECT_EQ(a.janela.cores.value("Shape1"), Agenda::VerdeEscuro);
    EXPECT_FALSE(a.app.agenda.Timer1Ativo);

    a.janela.marca(Agenda::caixa(3), true);
    LigaTimer(a.app, 3);
    AtualizaStatusColeta(a.app);
    EXPECT_TRUE(a.app.agenda.Timer1Ativo);
    a.tique(QTime(12, 0, 0));
    EXPECT_EQ(a.janela.texto("Label12"), "Ativada");
    EXPECT_EQ(a.janela.cores.value("Shape1"), Agenda::Lima);
    a.tique(QTime(12, 0, 1));
    EXPECT_EQ(a.janela.cores.value("Shape1"), Agenda::VerdeEscuro);

    a.janela.marca(Agenda::caixa(3), false);
    AtualizaStatusColeta(a.app);
    EXPECT_FALSE(a.app.agenda.Timer1Ativo);
    EXPECT_EQ(a.janela.texto("Label12"), "Desativada");
}
