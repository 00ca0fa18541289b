// The failure check on the fake bus: register 18 of every selected servo
// becomes one tbFalhas row.
#include "falhas_teste.h"
#include "link/transacao.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {
// Exact text said when the port cannot be opened.
const QString E036 = QStringLiteral(
    "Porta nao reconhecida ou nao existe . Se o conversor USB estiver ligado desligue o USB e religue. E036");

TEST(VerificaFalha, StateOfTheServoComesFromTheLowByteOfItsFailureRegister) {
    struct Caso {
        std::optional<uint16_t> registro;
        sim::TipoFalha falha;
        const char* estado;
    };
    // The low byte names the state: 1, 2 and 3 have names, any other value shows as its decimal (5
    // gives "5"), and 0x0100 reads "ok". Any bus fault gives Off/ErroRx, whatever the register
    // holds.
    const Caso casos[] = {
        {0x0000, sim::TipoFalha::Nenhuma, "ok"},
        {0x0001, sim::TipoFalha::Nenhuma, "Contador"},
        {0x0002, sim::TipoFalha::Nenhuma, "Horimetro"},
        {0x0003, sim::TipoFalha::Nenhuma, "Horim/Cont"},
        {0x0005, sim::TipoFalha::Nenhuma, "5"},
        {0x0100, sim::TipoFalha::Nenhuma, "ok"},  // the high byte is not read
        {0x0003, sim::TipoFalha::SemResposta, "Off/ErroRx"},
        {0x0003, sim::TipoFalha::CrcErrado, "Off/ErroRx"},
        {0x0000, sim::TipoFalha::OutroEndereco, "Off/ErroRx"},
    };
    BancadaFalhas b;
    // One bench for every case: each press appends one row for servo 1, and ultimo() reads the
    // newest one; the final count equals the number of cases.
    for (const Caso& c : casos) {
        b.servo(1).statusForcado = c.registro;
        b.servo(1).falha.tipo = c.falha;
        btVerificaFalhaClick(b.app);
        b.falhas().ultimo();
        EXPECT_EQ(b.falhas().texto("Estado_Servo"), c.estado)
            << "register " << *c.registro << " fault " << int(c.falha);
    }
    EXPECT_EQ(b.falhas().quantidade(), qint64(std::size(casos)));
}

TEST(VerificaFalha, OneStoredRowPerSelectedServoWithNameAndPcTimeAndTheCheckGoesOnPastASilentServo) {
    BancadaFalhas b;
    b.servo(1).statusForcado = 1;
    b.servo(2).falha.tipo = sim::TipoFalha::SemResposta;
    b.servo(3).statusForcado = 0;
    b.seleciona({1, 2, 3});
    // Servo 2 is silent, yet servo 3 is still read and gets its row.
    btVerificaFalhaClick(b.app);

    EXPECT_EQ(b.coluna("Endereco"), QStringList({"1", "2", "3"}));
    EXPECT_EQ(b.coluna("NomeServo"), QStringList({"Prensa 01", "Torno CNC", "Injetora 03"}));
    EXPECT_EQ(b.coluna("Estado_Servo"), QStringList({"Contador", "Off/ErroRx", "ok"}));
    EXPECT_EQ(b.coluna("Data_Tx"), QStringList({"22/05/2024", "22/05/2024", "22/05/2024"}));
    // The clock runs from 14:30:45 on the bench's date, so every stored time is at that moment or
    // later.
    for (const QString& h : b.coluna("Hora_Tx"))
        EXPECT_TRUE(QTime::fromString(h, "HH:mm:ss") >= QTime(14, 30, 45)) << h.toStdString();
    EXPECT_EQ(b.coluna("Motivo_Falha"), QStringList({"", "", ""}));
    EXPECT_EQ(b.ui.texto("Edit1"), "Coleta de falhas completa");
    EXPECT_TRUE(b.ui.dialogos.isEmpty());  // no notice unless asked for

    // Each row was applied: a fresh handle on the file sees them.
    Tabela outra("tbFalhas", "id", false);
    outra.defineDiretorioBase(b.dir.caminho());
    outra.defineArquivo(Banco::ArquivoPadrao);
    outra.abre();
    EXPECT_EQ(outra.quantidade(), 3);
}

TEST(VerificaFalha, NoSelectionOrTheBroadcastEntrySendsNothing) {
    BancadaFalhas b;
    // An empty selection gives W006 and the broadcast entry 0 gives W007; neither puts anything on
    // the bus or in the table.
    b.seleciona({});
    btVerificaFalhaClick(b.app);
    b.seleciona({0});
    btVerificaFalhaClick(b.app);
    EXPECT_EQ(b.ui.mensagens(),
              QStringList({"Selecione uma maquina. W006",
                           "Endereco zero nao se aplica neste caso. Selecione uma ou mais maquinas. W007"}));
    EXPECT_TRUE(b.bus->escritos.isEmpty());
    EXPECT_TRUE(b.falhas().vazia());
}

TEST(VerificaFalha, APortThatCannotOpenIsSaidOnceAndRecordsNothing) {
    BancadaFalhas b;
    // Even with three servos selected and the popup on, a port that cannot open gives one E036, no
    // rows, and leaves the link free.
    b.bus->falhaAbrir = true;
    b.seleciona({1, 2, 3});
    b.ui.marca("ckbSinalPopup", true);
    btVerificaFalhaClick(b.app);
    EXPECT_EQ(b.ui.mensagens(), QStringList({E036}));
    EXPECT_TRUE(b.falhas().vazia());
    EXPECT_FALSE(LinkOcupado(b.app.link));
}

TEST(VerificaFalha, WithTheScreenSignalTheCheckEndsWithTheNotice) {
    BancadaFalhas b;
    b.servo(1).statusForcado = 2;
    b.ui.marca("ckbSinalPopup", true);
    btVerificaFalhaClick(b.app);
    ASSERT_EQ(b.avisos->textos.size(), 1);
    EXPECT_TRUE(b.avisos->textos[0].startsWith("E041 Falha ->  Prensa 01 (Horimetro) em:  22/05/2024 14:30:"))
        << b.avisos->textos[0].toStdString();
}

// Rows a check could not store are said and dropped: the next check stores
// its own rows only, never the earlier ones late.
TEST(VerificaFalha, RowsThatCannotBeStoredAreSaidAndDropped) {
    BancadaFalhas b;
    b.seleciona({1, 2});
    b.servo(1).statusForcado = 1;
    b.ui.marca("ckbSinalPopup", true);
    // Opens its own sqlite connection to the data file; an ASSERT inside returns only from the
    // lambda.
    auto sql = [&](const char* texto) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(b.dir.dados("KV4620.sqlite").toUtf8().constData(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, texto, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    };
    // Closes every notice still open, so the notices of one check do not stay open into the next.
    auto fechaAvisos = [&] {
        while (!b.avisos->abertos.empty())
            b.avisos->fecha();
    };
    QList<qint64> linhas;
    btVerificaFalhaClick(b.app);
    linhas << b.falhas().quantidade();
    fechaAvisos();
    // The trigger aborts every insert: the second check stores no rows, says E067 naming servos 1
    // and 2 in Edit1, the log and a notice, and still shows the E041 notice afterwards.
    sql("CREATE TRIGGER recusa BEFORE INSERT ON tbFalhas BEGIN SELECT RAISE(ABORT, 'recusada'); END;");
    btVerificaFalhaClick(b.app);
    linhas << b.falhas().quantidade();
    const QString edit1 = b.ui.texto("Edit1");
    EXPECT_TRUE(edit1.startsWith("Falhas dos servos 1, 2 nao gravadas na tabela tbFalhas e descartadas: "))
        << edit1.toStdString();
    EXPECT_TRUE(edit1.endsWith(" E067")) << edit1.toStdString();
    EXPECT_TRUE(QString::fromUtf8(b.dir.le(Aplicacao::ArquivoLog)).contains(edit1));
    // Said in a notice, and the failure read is still announced.
    ASSERT_EQ(b.avisos->textos.size(), 3);
    EXPECT_EQ(b.avisos->textos[1], edit1);
    EXPECT_TRUE(b.avisos->textos[2].startsWith("E041 Falha ->  Prensa 01 (Contador)"));
    fechaAvisos();
    sql("DROP TRIGGER recusa");
    btVerificaFalhaClick(b.app);
    linhas << b.falhas().quantidade();
    // Counts 2, 2, 4: the third check, with the trigger gone, adds only its own two rows, and the
    // dropped ones are never written.
    EXPECT_EQ(linhas, QList<qint64>({2, 2, 4}));
    EXPECT_EQ(b.ui.texto("Edit1"), "Coleta de falhas completa");
    EXPECT_TRUE(b.ui.dialogos.isEmpty());
}
}  // namespace
