// The notice: this check's failures, shown without waiting for the operator,
// with the looping sound.
#include "falhas_teste.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {
const QDateTime Natal(QDate(2015, 12, 25), QTime(14, 3, 0));
const QString E040 = QStringLiteral("Arquivo de som nao existe no diretorio do programa. E040");

TEST(AvisaFalha, ExactTextOfTheNoticeNamesServoStateAndTime) {
    BancadaFalhas b;
    AvisaFalha(b.app, {BancadaFalhas::lida(1, "Prensa", "Horim/Cont", Natal)});
    EXPECT_EQ(b.avisos->textos, QStringList({"E041 Falha ->  Prensa (Horim/Cont) em:  25/12/2015 14:03:00"}));
    EXPECT_TRUE(b.ui.dialogos.isEmpty());  // no modal box
}

TEST(AvisaFalha, OnlyOkReadingsGiveNoNoticeAndNoSound) {
    BancadaFalhas b;
    b.ui.marca("ckbSom", true);
    AvisaFalha(b.app, {});
    b.servo(1).statusForcado = 0;
    b.ui.marca("ckbSinalPopup", true);
    btVerificaFalhaClick(b.app);
    EXPECT_TRUE(b.avisos->textos.isEmpty());
    EXPECT_TRUE(b.som->eventos.isEmpty());
}

TEST(AvisaFalha, TwoFailuresOfOneCheckAreBothNamedInOneNoticeAndOlderRowsAreNot) {
    BancadaFalhas b;
    b.linha(4, "Fresadora", "Contador", Natal);  // an old failure left in the table
    b.servo(1).statusForcado = 1;
    b.servo(2).statusForcado = 0;
    b.servo(3).falha.tipo = sim::TipoFalha::SemResposta;
    b.seleciona({1, 2, 3});
    b.ui.marca("ckbSinalPopup", true);
    btVerificaFalhaClick(b.app);
    ASSERT_EQ(b.avisos->textos.size(), 1);
    const QStringList linhas = b.avisos->textos[0].split("\r\n");
    ASSERT_EQ(linhas.size(), 2) << b.avisos->textos[0].toStdString();
    EXPECT_TRUE(linhas[0].startsWith("E041 Falha ->  Prensa 01 (Contador) em:  22/05/2024 14:3"));
    EXPECT_TRUE(linhas[1].startsWith("E041 Falha ->  Injetora 03 (Off/ErroRx) em:  22/05/2024 14:3"));
}

TEST(AvisaFalha, SoundPlaysTheProgramsWaveFileUntilTheLastNoticeIsClosed) {
    BancadaFalhas b;
    b.ui.marca("ckbSom", true);
    AvisaFalha(b.app, {BancadaFalhas::lida(1, "Prensa", "Contador", Natal)});
    AvisaFalha(b.app, {BancadaFalhas::lida(2, "Torno", "Horimetro", Natal)});
    const QString arquivo = QDir(b.dir.caminho()).filePath("Tada.wav");
    EXPECT_EQ(b.som->eventos, QStringList({"toca " + arquivo}));  // not restarted by the second
    b.avisos->fecha();
    EXPECT_TRUE(b.som->tocando);
    b.avisos->fecha();
    EXPECT_EQ(b.som->eventos, QStringList({"toca " + arquivo, "para"}));

    // Without "Ativar som": the notice alone.
    b.ui.marca("ckbSom", false);
    AvisaFalha(b.app, {BancadaFalhas::lida(1, "Prensa", "Contador", Natal)});
    EXPECT_EQ(b.som->eventos.size(), 2);
    EXPECT_EQ(b.avisos->textos.size(), 3);
}

TEST(AvisaFalha, AMissingSoundFileIsSaidAndTheNoticeStillShows) {
    BancadaFalhas b;
    b.ui.marca("ckbSom", true);
    b.som->resultado = Som::Resultado::SemArquivo;
    AvisaFalha(b.app, {BancadaFalhas::lida(1, "Prensa", "Contador", Natal)});
    EXPECT_EQ(b.avisos->textos, QStringList({E040, "E041 Falha ->  Prensa (Contador) em:  25/12/2015 14:03:00"}));
}

TEST(AvisaFalha, NoAudioOutputIsSaidOnceInTheStatusLineAndTheLog) {
    BancadaFalhas b;
    b.ui.marca("ckbSom", true);
    b.som->resultado = Som::Resultado::SemSaida;
    const QString w069 = "Nenhuma saida de audio no computador: o som de falha nao pode tocar. W069";
    for (int servo : {1, 2}) {
        AvisaFalha(b.app, {BancadaFalhas::lida(servo, "Prensa", "Contador", Natal)});
        b.avisos->fecha();
    }
    EXPECT_EQ(b.ui.texto("Edit2"), w069);
    EXPECT_EQ(QString::fromUtf8(b.dir.le(Aplicacao::ArquivoLog)).count(w069), 1);
    EXPECT_EQ(b.avisos->textos.size(), 2);  // the notices still show
    EXPECT_TRUE(b.ui.dialogos.isEmpty());
}

// The timed check goes on under an open notice: rows keep coming, the same
// failure is not named again while its notice is open, a new one is.
TEST(AvisaFalha, ANoticeLeftOpenDoesNotStopTheTimedCheck) {
    BancadaFalhas b;
    b.servo(1).statusForcado = 1;
    b.ui.marca("ckbSinalPopup", true);
    b.ui.marca("ckbSom", true);
    b.ui.escreve("teFalhas", "1");
    btFalhasClick(b.app);
    for (int minuto = 0; minuto < 5; ++minuto)
        Timer2Timer(b.app);
    EXPECT_EQ(b.falhas().quantidade(), 5);
    EXPECT_EQ(b.avisos->textos.size(), 1);
    EXPECT_EQ(b.som->eventos.size(), 1);

    b.servo(1).statusForcado = 3;  // a new state is a new failure
    Timer2Timer(b.app);
    ASSERT_EQ(b.avisos->textos.size(), 2);
    EXPECT_TRUE(b.avisos->textos[1].contains("(Horim/Cont)"));

    // Closed, the failure still there is named again at the next check.
    b.avisos->fecha();
    b.avisos->fecha();
    EXPECT_FALSE(b.som->tocando);
    Timer2Timer(b.app);
    EXPECT_EQ(b.avisos->textos.size(), 3);
    EXPECT_EQ(b.falhas().quantidade(), 7);
    EXPECT_TRUE(b.ui.dialogos.isEmpty());
}
}  // namespace
