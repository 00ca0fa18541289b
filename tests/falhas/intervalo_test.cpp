// The timed check: "Ativar"/"Desativar" and the minute count of Timer2.
#include "falhas_teste.h"
#include "link/transacao.h"

#include <gtest/gtest.h>

namespace {
// These are the exact warning texts btFalhasClick shows for an empty, a non-numeric and an
// out-of-range interval; the tests compare whole strings, so any change of wording in the program
// must be made here too.
const QString W012 = QStringLiteral("Nao entrou com tempo em minutos. Maximo 255 minutos. W012");
const QString W013 = QStringLiteral("So pode conter numero, nao letras. W013");
const QString W014 = QStringLiteral("Valor nao pode ser maior que 255 ou negativo. W014");

// Each TEST builds its own Bancada, so MinutosFalha, the timer and dsetFalhas start fresh every
// time.
struct Bancada : BancadaFalhas {
    // Switches the timed check on with this interval.
    void ativa(const QString& minutos) {
        ui.escreve("teFalhas", minutos);
        btFalhasClick(app);
        // A failed ASSERT here returns only from this helper, not from the calling test, which
        // then goes on with the check still off.
        ASSERT_TRUE(app.falhas.VerificacaoAtiva);
    }
    // Ticks of Timer2 at which a check ran, among the first n.
    QList<int> verificacoes(int n) {
        QList<int> em;
        for (int k = 1; k <= n; ++k) {
            // A check appends one row per selected servo, so a growing row count marks the tick
            // that ran one; with interval 255, ticks 255 and 510 add rows.
            const qint64 antes = falhas().quantidade();
            Timer2Timer(app);
            if (falhas().quantidade() != antes)
                em << k;
        }
        return em;
    }
};

TEST(Intervalo, SwitchingOnAndOffChangesTimerCaptionAndColour) {
    Bancada b;
    b.ativa("5");
    EXPECT_TRUE(b.app.falhas.Timer2.isActive());
    // Timer2 ticks once a minute whatever interval was typed; the interval is counted in ticks
    // through MinutosFalha.
    EXPECT_EQ(b.app.falhas.Timer2.interval(), 60000);
    EXPECT_EQ(b.ui.texto("btFalhas"), "Desativar");
    EXPECT_EQ(b.ui.cores["teFalhas"], QColor(0, 255, 0));

    btFalhasClick(b.app);
    EXPECT_FALSE(b.app.falhas.VerificacaoAtiva);
    EXPECT_FALSE(b.app.falhas.Timer2.isActive());
    EXPECT_EQ(b.ui.texto("btFalhas"), "Ativar");
    EXPECT_EQ(b.ui.cores["teFalhas"], Falhas::CorInativa);
    EXPECT_TRUE(b.ui.dialogos.isEmpty());
}

// Every bad text is tried with the check off and with it on: the warning comes alone, teFalhas is
// emptied, and both the flag and the timer keep their earlier state. "1,5" counts as letters
// (W013), not as a decimal, and a 20-digit number is out of range (W014).
TEST(Intervalo, BadIntervalsAreRefusedAndTheCheckKeepsItsState) {
    struct Caso {
        const char* texto;
        QString aviso;
        const char* depois;  // teFalhas after the warning
    };
    const Caso casos[] = {{"", W012, ""},       {"abc", W013, ""},  {"1,5", W013, ""},
                          {"256", W014, ""},    {"-1", W014, ""},   {"99999999999999999999", W014, ""}};
    for (bool ligada : {false, true}) {
        for (const Caso& c : casos) {
            Bancada b;
            if (ligada)
                b.ativa("3");
            b.ui.escreve("teFalhas", c.texto);
            btFalhasClick(b.app);
            EXPECT_EQ(b.ui.mensagens(), QStringList({c.aviso})) << c.texto;
            EXPECT_EQ(b.ui.texto("teFalhas"), c.depois) << c.texto;
            EXPECT_EQ(b.app.falhas.VerificacaoAtiva, ligada) << c.texto;
            EXPECT_EQ(b.app.falhas.Timer2.isActive(), ligada) << c.texto;
        }
    }
}

TEST(Intervalo, NothingSelectedIsRefused) {
    Bancada b;
    b.seleciona({});
    b.ui.escreve("teFalhas", "5");
    btFalhasClick(b.app);
    EXPECT_EQ(b.ui.mensagens(), QStringList({"Selecione ao menos um servo na lista. W011"}));
    EXPECT_FALSE(b.app.falhas.VerificacaoAtiva);
}

// Turning on the sound also ticks ckbSinalPopup, so a sound always comes with a notice.
TEST(Intervalo, SoundTicksTheScreenSignal) {
    Bancada b;
    b.ui.marca("ckbSom", true);
    b.ativa("5");
    EXPECT_TRUE(b.ui.marcado("ckbSinalPopup"));
}

// "0" is accepted but never checks in 300 ticks, "1" checks at every tick, and "255" checks at
// ticks 255 and 510.
TEST(Intervalo, ChecksRunAtEveryNthTick) {
    {
        Bancada b;
        b.ativa("0");
        EXPECT_EQ(b.verificacoes(300), QList<int>{});
    }
    {
        Bancada b;
        b.ativa("1");
        EXPECT_EQ(b.verificacoes(3), QList<int>({1, 2, 3}));
    }
    {
        Bancada b;
        b.ativa("255");
        EXPECT_EQ(b.verificacoes(600), QList<int>({255, 510}));
    }
}

// Six ticks are counted toward 10; then the interval drops to 3, below the count, so the count
// starts again and checks fall at ticks 4 and 7 of the next eight. At tick time an unreadable
// interval throws ErroGeral instead of warning.
TEST(Intervalo, IntervalIsReadAtEveryTickAndALowerOneStartsTheCountAgain) {
    Bancada b;
    b.ativa("10");
    EXPECT_EQ(b.verificacoes(6), QList<int>{});
    b.ui.escreve("teFalhas", "3");  // below the 6 minutes counted
    EXPECT_EQ(b.verificacoes(8), QList<int>({4, 7}));
    b.ui.escreve("teFalhas", "abc");
    EXPECT_THROW(Timer2Timer(b.app), ErroGeral);
}

// Switching off leaves MinutosFalha at 2, and switching on sets it back to 0, so with "3" the next
// check comes at the third tick, not the first.
TEST(Intervalo, SwitchingOnStartsTheCountAgainButSwitchingOffKeepsIt) {
    Bancada b;
    b.ativa("3");
    b.verificacoes(2);
    btFalhasClick(b.app);  // off
    EXPECT_EQ(b.app.falhas.MinutosFalha, 2);
    b.ativa("3");
    EXPECT_EQ(b.app.falhas.MinutosFalha, 0);
    EXPECT_EQ(b.verificacoes(3), QList<int>({3}));
}

TEST(Intervalo, ATickWhileTheBusIsBusyIsNotCounted) {
    Bancada b;
    b.ativa("1");
    {
        // TransacaoEmCurso keeps the link busy until the end of the braces; a tick during that
        // time neither counts nor checks.
        TransacaoEmCurso ocupado(b.app.link);
        Timer2Timer(b.app);
    }
    EXPECT_EQ(b.app.falhas.MinutosFalha, 0);
    EXPECT_TRUE(b.falhas().vazia());
}
}  // namespace
