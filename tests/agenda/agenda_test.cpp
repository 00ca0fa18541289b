// The shift and period schedule on the virtual clock: when slots fire,
// late ticks, the period's next time, the counter reset, failures.
#include "agenda_teste.h"
#include "link/transacao.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Hours may have one digit, but minutes and seconds need two. Spaces around the time are ignored.
// Hour 24, minute 60, a missing seconds part, an empty text and the time field's initial text are
// all rejected.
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

// proximaColeta takes Inicio, Periodo, Fim and now, all as seconds of the day. Example: at 10:30
// the series 08:00, 09:00, 10:00, 11:00 gives 11:00, which is before Fim 17:00.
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
        {10 * h, 0, 11 * h},               // Fim 00:00:00: the period runs to midnight
        {23 * h, 0, 8 * h},                // ... and not past it
        {10 * h, 8 * h, 8 * h},            // Fim equal to Inicio: no period
    };
    for (const auto& c : casos)
        EXPECT_EQ(Agenda::proximaColeta(8 * h, h, c.fim, c.agora), c.esperado) << c.agora;
    // A night period, 22:00 to 02:00, runs on past midnight.
    const struct {
        int agora, esperado;
    } noite[] = {{21 * h, 22 * h}, {22 * h, 23 * h}, {23 * h + 1, 0}, {0, h}, {h, 22 * h}, {3 * h, 22 * h}};
    for (const auto& c : noite)
        EXPECT_EQ(Agenda::proximaColeta(22 * h, h, 2 * h, c.agora), c.esperado) << c.agora;
}

// Addresses keep the order of the text, and a trailing comma is optional. Empty fields,
// non-numbers, 0 and anything above 247 are skipped, so "3,x,0,300,248,247," gives {3, 247}.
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
    // The first tick only records the moment; the next tick fires what fell due after it.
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

    // feitos marks how many frames were already sent, so coletados(feitos) counts only later
    // collections.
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
    // 08:00:00 lies between 07:59:58 and 08:00:03, so it fires once, three seconds late.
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

// T2 is set up before T1, yet the order of collection is T1's servo 2, then T2's servo 3: slots
// fire in slot order. T4's 08:00:01 falls due while these collect and fires in the same round.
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
        // Without this reset, the tick from the previous iteration would make the first tick here
        // look like a tick a whole day late.
        a.app.agenda.ultimoTique = {};  // no tick a whole day late
        const QDate dia = a.b.relogio->agora().date().addDays(1);
        a.tique(antes, dia);
        a.tique(depois, dia.addDays(1));
        EXPECT_THAT(a.coletados(feitos), ElementsAre(2)) << depois.toString().toStdString();
    }
}

// TransacaoEmCurso keeps the link busy until the end of its scope, so the 08:00:00 tick is
// skipped; the next free tick catches up.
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

// The port fails on every write. T1 and T2 each log a port failure and then their slot line. T3
// falls due only at 08:00:05. The link is free and the selection restored after the failures.
TEST_F(Turnos, ACollectionThatThrowsIsLoggedTheSelectionComesBackAndTheScheduleGoesOn) {
    a.turno(1, "2,", "08:00:00");
    a.turno(2, "3,", "08:00:00");
    a.turno(3, "4,", "08:00:05");
    a.b.bus->falhaEscrever = true;
    a.tique(QTime(7, 59, 59));
    a.tique(QTime(8, 0, 0));
    // Each slot's servo is named with the port failure, then the slot's line.
    const QStringList log = QString::fromUtf8(a.b.dir.le(Aplicacao::ArquivoLog)).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(log.size(), 4);
    EXPECT_TRUE(log[0].contains("Falha na porta serial")) << log[0].toStdString();
    EXPECT_TRUE(log[1].startsWith("Coleta automatica T1 ")) << log[1].toStdString();
    EXPECT_TRUE(log[2].contains("Falha na porta serial")) << log[2].toStdString();
    EXPECT_TRUE(log[3].startsWith("Coleta automatica T2 ")) << log[3].toStdString();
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
    // Clears the main window's selection before the manual collection of the empty slot.
    a.b.seleciona({});
    ColetarTurno(a.app, 1);
    EXPECT_THAT(a.b.ui.mensagens(), ElementsAre("Selecione uma maquina. W048"));
}

// With servo 2 silent, only servos 1 and 3 get the frames the test counts as counter resets. Those
// frames are picked by their second and fourth bytes, with the servo address in the first.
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
    // Slot 5 collects servo 2 every 30 minutes from 08:00:00, with Fim at 10:00:00.
    void SetUp() override {
        a.turno(5, "2,", "08:00:00");
        a.janela.escreve("Edit6", "00:30:00");
        a.janela.escreve("Edit8", "10:00:00");
    }
};

// Collections fall at 08:00, 08:30, 09:00 and 09:30, four in all; 10:00 is not before Fim. The
// late tick at 08:30:04 still takes the 08:30 time.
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

TEST_F(Periodo, NeverCollectsWhenFimIsEmptyOrProximaColetaIsOutsideThePeriod) {
    // Inicio is 08:00:00; Fim 07:00:00 makes a period to 07:00 of the next day.
    for (const auto& [fim, proxima] : {std::pair{"", "08:00:00"}, std::pair{"08:00:00", "08:00:00"},
                                       std::pair{"07:00:00", "07:30:00"}}) {
        a.janela.escreve("Edit8", fim);
        a.janela.escreve("Edit7", proxima);
        // The tick is placed at the written Proxima Coleta: 08:00:00 for the first two cases,
        // 07:30:00 for the last.
        const QTime t = Agenda::lerHorario(proxima) == 8 * 3600 ? QTime(8, 0, 0) : QTime(7, 30, 0);
        a.tique(t.addSecs(-1));
        a.tique(t);
        EXPECT_THAT(a.coletados(), IsEmpty()) << fim;
        // Each case starts with no previous tick.
        a.app.agenda.ultimoTique = {};
    }
}

// A zero or unreadable Inicio or Periodo gives its message and keeps Edit7 at 09:00:00. "0:00:00"
// counts as zero as well.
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

// With no box ticked, the timer is off and the shape stays dark green. One ticked box with a valid
// time starts the timer, and each tick swaps Lima and dark green.
TEST(StatusColeta, TheTimerRunsWhileAnyBoxIsTickedAndTheShapeBlinksAtEachTick) {
    Agendador a;
    AtualizaStatusColeta(a.app);
    EXPECT_EQ(a.janela.texto("Label12"), "Desativada");
    EXPECT_EQ(a.janela.cores.value("Shape1"), Agenda::VerdeEscuro);
    EXPECT_FALSE(a.app.agenda.Timer1Ativo);

    a.janela.escreve(Agenda::campoHorario(3), "18:00:00");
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

// ---- A schedule that never runs away or loses pieces ---------------------------

namespace {
// The log is read as CRLF-separated lines, with empty ones dropped.
QStringList linhasLog(const Agendador& a) {
    return QString::fromUtf8(a.b.dir.le(Aplicacao::ArquivoLog)).split("\r\n", Qt::SkipEmptyParts);
}
QList<int> zerados(const Agendador& a) {
    QList<int> r;
    for (const QByteArray& q : a.b.bus->escritos)
        if (q[1] == 16 && q[3] == 8)
            r << uint8_t(q[0]);
    return r;
}
}  // namespace

// After a gap of two days, each shift fires once, for its latest missed due time, not once per
// missed day. T1's 18:30 was passed on the gap's last day; T2's 20:00 was last due the day before.
TEST_F(Turnos, AGapOfDaysCollectsEachShiftOnceAsALateCatchUp) {
    a.turno(1, "2,", "18:30:00");
    a.turno(2, "3,", "20:00:00");  // not due in the gap's last day yet: caught up for the day before
    a.tique(QTime(18, 0, 0));
    a.tique(QTime(19, 0, 0), DiaTeste.addDays(2));
    EXPECT_THAT(a.coletados(), ElementsAre(2, 3));
    const QStringList log = linhasLog(a);
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[0].startsWith("Coleta automatica T1 servos 2 - atrasada (recuperacao), prevista para 24/05/2024 "
                                  "18:30:00: coletados 2; nao coletados nenhum"))
        << log[0].toStdString();
    EXPECT_TRUE(log[1].contains("T2 servos 3 - atrasada (recuperacao), prevista para 23/05/2024 20:00:00"))
        << log[1].toStdString();
    // Nothing more that day; the next due times fire on time.
    const int feitos = int(a.b.bus->escritos.size());
    a.tique(QTime(19, 0, 1), DiaTeste.addDays(2));
    a.tique(QTime(19, 59, 59), DiaTeste.addDays(2));
    EXPECT_THAT(a.coletados(feitos), IsEmpty());
    a.tique(QTime(20, 0, 0), DiaTeste.addDays(2));
    EXPECT_THAT(a.coletados(feitos), ElementsAre(3));
    EXPECT_TRUE(linhasLog(a).last().contains("T2 servos 3 - no horario 24/05/2024 20:00:00"));
}

// The two busy ticks are logged as one line with their count and first moment. The catch-up then
// shows on slot 1 as late. Slot 3 shows only its next time, and slot 2, not enabled, shows
// nothing.
TEST_F(Turnos, BusyTicksAreLoggedAndTheWindowShowsTheLastAndNextCollection) {
    a.turno(1, "2,", "08:00:00");
    a.turno(3, "3,", "12:00:00");
    a.tique(QTime(7, 59, 58));
    EXPECT_EQ(a.janela.texto("lbSituacao1"), "Ultima: -  Proxima: 22/05/2024 08:00:00");
    {
        TransacaoEmCurso ocupado(a.app.link);
        a.tique(QTime(7, 59, 59));
        a.tique(QTime(8, 0, 0));
    }
    a.tique(QTime(8, 0, 1));
    const QStringList log = linhasLog(a);
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[0].startsWith("Agenda: 2 tique(s) adiado(s) com o barramento ocupado desde 22/05/2024 07:59:59"))
        << log[0].toStdString();
    EXPECT_TRUE(log[1].contains("T1 servos 2 - atrasada (recuperacao), prevista para 22/05/2024 08:00:00"));
    EXPECT_TRUE(a.janela.texto("lbSituacao1").startsWith("Ultima: 22/05/2024 08:00:01 (atrasada)  Proxima: "
                                                         "23/05/2024 08:00:00"))
        << a.janela.texto("lbSituacao1").toStdString();
    EXPECT_EQ(a.janela.texto("lbSituacao3"), "Ultima: -  Proxima: 22/05/2024 12:00:00");
    EXPECT_EQ(a.janela.texto("lbSituacao2"), "");  // not enabled
}

// Address 12 is past the end of the servo list, so it is logged and never sent. No CRC line shows
// that no frame went to it.
TEST_F(Turnos, AnAddressPastTheEndOfTheListIsLoggedAsNotInTheListAndNotAsked) {
    a.turno(1, "2,12,", "08:00:00");
    a.tique(QTime(7, 59, 59));
    a.tique(QTime(8, 0, 0));
    EXPECT_THAT(a.coletados(), ElementsAre(2));
    const QStringList log = linhasLog(a);
    ASSERT_GE(log.size(), 1);
    EXPECT_TRUE(log[0].startsWith("Coleta automatica T1: servo 12 nao esta na lista de servos, nao coletado"))
        << log[0].toStdString();
    EXPECT_FALSE(log.join('\n').contains("CRC"));
}

// Each unreadable time gives W068, unticks the box and keeps the timer off. "8:00:00" is then
// accepted.
TEST(Habilitar, AShiftWhoseTimeCannotBeReadIsRefused) {
    Agendador a;
    for (const char* horario : {"8h", "Edit1", "25:00:00"}) {
        a.janela.dialogos.clear();
        a.janela.escreve("Edit1", horario);
        a.janela.marca("CheckBox1", true);
        LigaTimer(a.app, 1);
        AtualizaStatusColeta(a.app);
        EXPECT_THAT(a.janela.mensagens(),
                    ElementsAre(QString("Horario \"%1\" de T1 nao e valido: use hh:mm:ss (00:00:00 a 23:59:59). "
                                        "Coleta nao habilitada. W068")
                                    .arg(horario)));
        EXPECT_FALSE(a.janela.marcado("CheckBox1"));
        EXPECT_FALSE(a.app.agenda.Timer1Ativo);
    }
    a.janela.escreve("Edit1", "8:00:00");
    a.janela.marca("CheckBox1", true);
    LigaTimer(a.app, 1);
    EXPECT_TRUE(a.app.agenda.Timer1Ativo);
}

// The first collection stores the events it found. On the second, servos 1 and 2 have no new
// events, so their counter reading lands in no row and they are not zeroed; servo 3 does not
// answer.
TEST_F(Turnos, ResetZeroesOnlyServosWhoseReadingOfThisRunIsStored) {
    a.app.agenda.SelecaoTurno[4] = "1,2,3,";
    ColetarTurno(a.app, 4);  // their events are stored and released
    a.janela.marca("ckbHabilitaReset", true);
    for (int s : {1, 2, 3})
        a.b.servo(s).defineContador(500);
    // Servos 1 and 2 ran the whole shift: no new on/off event. Servo 3 is silent.
    a.b.servo(3).falha.tipo = sim::TipoFalha::SemResposta;
    a.b.bus->escritos.clear();
    ColetarTurno(a.app, 4);
    EXPECT_THAT(zerados(a), IsEmpty());
    EXPECT_EQ(a.b.servo(2).contador(), 500u);  // nothing lost
    const QString log = linhasLog(a).join('\n');
    EXPECT_TRUE(log.contains("Servo Torno CNC (2) contador nao zerado: leitura do contador nao gravada em "
                             "nenhuma linha (sem eventos novos)"))
        << log.toStdString();
    EXPECT_TRUE(log.contains("Servo Injetora 03 (3) contador nao zerado: coleta ou leitura do contador falhou"));

    // "Autaliza Contador" writes each reading into the servo's newest row: then it may go.
    a.b.ui.marca("ckbAtualizaContador", true);
    a.b.bus->escritos.clear();
    ColetarTurno(a.app, 4);
    EXPECT_THAT(zerados(a), ElementsAre(1, 2));
    Tabela& t = a.app.banco.SqlDset1;
    ASSERT_TRUE(t.localizaUltimo("Endereco", "2"));
    EXPECT_EQ(t.texto("Contador"), "500");
    EXPECT_EQ(a.b.servo(2).contador(), 0u);
    EXPECT_EQ(a.b.servo(3).contador(), 500u);
}

TEST_F(Periodo, ANightPeriodCollectsAcrossMidnight) {
    a.janela.escreve("Edit5", "22:00:00");
    a.janela.escreve("Edit6", "01:00:00");
    a.janela.escreve("Edit8", "02:00:00");
    a.em(QTime(21, 0, 0));
    CalculaProximaColeta(a.app);
    EXPECT_EQ(a.janela.texto("Edit7"), "22:00:00");
    QStringList momentos;
    for (int h : {22, 23, 0, 1, 2, 3}) {
        const QDate dia = h >= 22 ? DiaTeste : DiaTeste.addDays(1);
        const qsizetype antes = a.coletados().size();
        // For 00:00, the tick before is 23:59:59 of the first day, since midnight crosses into the
        // next day.
        a.tique(QTime(h, 0, 0).addSecs(-1), h == 0 ? DiaTeste : dia);
        a.tique(QTime(h, 0, 0), dia);
        if (a.coletados().size() > antes)
            momentos << QTime(h, 0).toString("HH:mm");
    }
    // The period collects at 22:00, 23:00, 00:00 and 01:00. 02:00 is Fim, 03:00 is outside, and
    // Edit7 returns to 22:00.
    EXPECT_EQ(momentos, QStringList({"22:00", "23:00", "00:00", "01:00"}));
    EXPECT_EQ(a.janela.texto("Edit7"), "22:00:00");
}
