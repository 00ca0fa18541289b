// The notice: the oldest failure row of tbFalhas, with the looping sound.
#include "falhas_teste.h"

#include <QDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {
const QDateTime Natal(QDate(2015, 12, 25), QTime(14, 3, 0));
const QString E040 = QStringLiteral("Arquivo de som nao existe no diretorio do programa. E040");

TEST(AvisaFalha, NamesTheOldestRowThatIsNotOkWithItsDateAndTime) {
    BancadaFalhas b;
    b.linha(1, "Servo A", "ok", QDateTime(QDate(2015, 12, 24), QTime(8, 0, 0)));
    b.linha(1, "Servo A", "Contador", Natal);
    b.linha(2, "Servo B", "Off/ErroRx", QDateTime(QDate(2015, 12, 26), QTime(9, 0, 0)));
    AvisaFalha(b.app);
    EXPECT_EQ(b.ui.mensagens(), QStringList({"E041 Falha ->  Servo A em:  25/12/2015 14:03:00"}));
}

TEST(AvisaFalha, ExactTextOfTheNotice) {
    BancadaFalhas b;
    b.linha(1, "Prensa", "Horim/Cont", Natal);
    AvisaFalha(b.app);
    ASSERT_EQ(b.ui.dialogos.size(), 1);
    EXPECT_EQ(b.ui.dialogos[0].texto, "E041 Falha ->  Prensa em:  25/12/2015 14:03:00");
    EXPECT_EQ(b.ui.dialogos[0].tipo, Dialogo::Mensagem);
}

TEST(AvisaFalha, OnlyOkRowsGiveNoNoticeAndNoSound) {
    BancadaFalhas b;
    b.ui.marca("ckbSom", true);
    AvisaFalha(b.app);  // empty table
    b.linha(1, "Servo A", "ok");
    b.linha(2, "Servo B", "ok");
    AvisaFalha(b.app);
    EXPECT_TRUE(b.ui.dialogos.isEmpty());
    EXPECT_TRUE(b.som->eventos.isEmpty());
}

TEST(AvisaFalha, SoundPlaysTheProgramsWaveFileUntilTheNoticeIsClosed) {
    BancadaFalhas b;
    b.linha(1, "Prensa", "Contador", Natal);
    b.ui.marca("ckbSom", true);
    AvisaFalha(b.app);
    const QString arquivo = QDir(b.dir.caminho()).filePath("Tada.wav");
    EXPECT_EQ(b.som->eventos, QStringList({"toca " + arquivo, "para"}));
    EXPECT_FALSE(b.som->tocando);

    // Without "Ativar som": the notice alone.
    b.som->eventos.clear();
    b.ui.marca("ckbSom", false);
    AvisaFalha(b.app);
    EXPECT_FALSE(b.som->eventos.join(' ').contains("toca"));
    EXPECT_EQ(b.ui.mensagens().size(), 2);
}

TEST(AvisaFalha, AMissingSoundFileIsSaidAndTheNoticeStillShows) {
    BancadaFalhas b;
    b.linha(1, "Prensa", "Contador", Natal);
    b.ui.marca("ckbSom", true);
    b.som->existe = false;
    AvisaFalha(b.app);
    EXPECT_EQ(b.ui.mensagens(), QStringList({E040, "E041 Falha ->  Prensa em:  25/12/2015 14:03:00"}));
}

TEST(AvisaFalha, ANullStateFailsTheSearchButAnEmptyOneIsAFailure) {
    BancadaFalhas b;
    b.linha(1, "Servo A", "");
    AvisaFalha(b.app);
    ASSERT_EQ(b.ui.mensagens().size(), 1);
    EXPECT_TRUE(b.ui.mensagens()[0].startsWith("E041 Falha ->  Servo A em:"));

    BancadaFalhas c;
    c.linha(1, "Servo A", QVariant());
    c.linha(2, "Servo B", "Contador");
    EXPECT_THROW(AvisaFalha(c.app), ErroGeral);
    EXPECT_TRUE(c.ui.dialogos.isEmpty());
}

TEST(AvisaFalha, TableThatCannotBeOpenedOrADateThatIsNotOne) {
    {
        BancadaFalhas b;
        b.falhas().fecha();
        b.falhas().defineArquivo("dados/naoexiste.sqlite");
        AvisaFalha(b.app);
        EXPECT_EQ(textosDosPassos(b.ui.mensagens()), QStringList({"Nao consigo abrir a tabela Falhas. E038"}));
    }
    {
        BancadaFalhas b;
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(b.dir.dados("KV4620.sqlite").toUtf8().constData(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "INSERT INTO tbFalhas (Endereco, NomeServo, Data_Tx, Hora_Tx, Estado_Servo) "
                               "VALUES (1, 'Prensa', 'amanha', '14:03:00', 'Contador')",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
        b.falhas().recarrega();
        AvisaFalha(b.app);
        EXPECT_EQ(b.ui.mensagens(), QStringList({"Dado com tipo errado na tabela de Falhas. E039"}));
    }
}

// The timer goes on under a notice: a second notice may open over the first.
class OperadorAninhado : public OperadorGravador {
public:
    OperadorAninhado() : OperadorGravador(controles::Form1::todos) {}
    std::function<void()> aoMostrar;
    void mensagem(const QString& texto, const QString& titulo, Icone icone) override {
        OperadorGravador::mensagem(texto, titulo, icone);
        if (auto f = std::exchange(aoMostrar, nullptr))
            f();
        sonsNaMensagem << som->tocando;
    }
    SomGravador* som = nullptr;
    QList<bool> sonsNaMensagem;  // the sound when each notice was closed
};

TEST(AvisaFalha, SoundStopsWhenTheLastOfStackedNoticesIsClosed) {
    BancadaFalhas b;
    OperadorAninhado ui;
    ui.som = b.som;
    b.app.principal = &ui;
    ui.marca("ckbSom", true);
    b.linha(1, "Prensa", "Contador", Natal);
    ui.aoMostrar = [&] { AvisaFalha(b.app); };
    AvisaFalha(b.app);
    EXPECT_EQ(ui.mensagens().size(), 2);
    EXPECT_EQ(ui.sonsNaMensagem, QList<bool>({true, true}));  // inner closed, outer still sounding
    EXPECT_FALSE(b.som->tocando);
}
}  // namespace
