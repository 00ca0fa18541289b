// Datalogger bytes into events (the pure decoder: no bus, no database), and
// events into tbHorimetro rows: stamps, the counter refresh, failed applies.
#include "barramento_falso.h"
#include "collection/decodifica.h"
#include "collection/grava_eventos.h"
#include "coleta_teste.h"

#include <gmock/gmock.h>
#include <sqlite3.h>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// Passes `qtd` when it is zero or more and the whole array otherwise, so `qtd` 0 decodes nothing
// even when bytes are given. The same `e` carries the time, the date and the Hoff count from one
// call to the next.
Decodificacao Decodifica(const QByteArray& bytes, EstadoDecodificador& e, int qtd = -1) {
    return DecodificaBytes(reinterpret_cast<const uint8_t*>(bytes.constData()), qtd < 0 ? int(bytes.size()) : qtd, e);
}

// Each test gets a fresh bench. `t` is the data set that DecodificaDatalogger writes to, and it
// has to be open before any decoding.
struct GravacaoEventos : ::testing::Test {
    BancadaFalsa b;
    Aplicacao& app = b.app;
    Tabela& t = b.app.banco.SqlDset1;
    // Read on every decodifica() call, so a test can change it between two collections.
    bool atualizaContador = false;  // the box "Autaliza Contador"
    void SetUp() override {
        t.abre();
        app.comandos.ContadorPecas = 1234;
        // With this false the counter is treated as unread and the refresh is skipped, as
        // CounterRefreshTouchesOnlyTheCollectedServosNewestRow shows.
        app.coleta.ContadorLido = true;
    }
    // Puts the bytes at the start of the receive area and decodes `qtd` of them.
    Armazenamento decodifica(const QByteArray& bytes, int qtd = -1) {
        PoeNaArea(app, bytes);
        // The count is set apart from the copy. A `qtd` below the size leaves the tail in the
        // area, but it is never decoded.
        app.coleta.QtdBytesDatalogger = qtd < 0 ? int(bytes.size()) : qtd;
        return DecodificaDatalogger(app, atualizaContador);
    }
};
}  // namespace

TEST(Decodificador, RecordsBecomeEventsAsTheirLayoutSays) {
    struct Caso {
        const char* nome;
        QList<QByteArray> coletas;  // one decoding each, in order
        QStringList linhas;
        QString hora, data;  // texts after the last decoding
    };
    // Cases with two entries in `coletas` feed both through one state. That is how carrying a
    // date, and the Hoff numbering, across collections is checked.
    const Caso casos[] = {
        {"7 bytes: time, date and a power-off row", {Bytes({0x09, 0x05, 0x07, 0x19, 0x0C, 0x03, 0xAE})},
         {"HLinOff 07:05:09 25/12/2014"}, "07:05:09", "25/12/2014"},
        {"4 bytes: date only, whatever the kind bits", {Bytes({0x19, 0x0C, 0x03, 0x8F}), Bytes({0x01, 0x02, 0x03, 0xEA})},
         {}, "", "01/02/2010"},
        {"3 bytes after a date of an earlier collection", {Bytes({0x19, 0x0C, 0x03, 0x8F}), Bytes({0x00, 0x1E, 0xC8})},
         {"Hon 08:30:00 25/12/2015"}, "08:30:00", "25/12/2015"},
        {"3 bytes with no date since start-up", {Bytes({0x00, 0x1E, 0xC8})}, {"Hon 08:30:00 "}, "08:30:00", ""},
        {"the four kinds; ContHor only on Hoff",
         {Bytes({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0xF8, 0x02, 0x02, 0xC3, 0x03, 0x02, 0x83, 0x04, 0x02, 0xA3})},
         {"HLinOn 03:02:01 04/05/2024", "Hon 03:02:02 04/05/2024", "Hoff 03:02:03 04/05/2024 #1",
          "HLinOff 03:02:04 04/05/2024"},
         "03:02:04", "04/05/2024"},
        {"5-bit fields drop bits 5 and 6, 6-bit fields bit 6",
         {Bytes({0x7B, 0x7B, 0x77, 0x7F, 0x7C, 0x7F, 0xFF})}, {"HLinOn 23:59:59 31/60/2031"}, "23:59:59",
         "31/60/2031"},
        {"1, 2, 5 and 6 bytes: a row with the texts as they stand",
         {Bytes({0x00, 0x1E, 0xC8, 0x85, 0x01, 0xE0, 0x01, 0x02, 0x03, 0x04, 0xC0, 0x01, 0x02, 0x03, 0x04,
                 0x05, 0xA0})},
         {"Hon 08:30:00 ", "Hoff 08:30:00  #1", "HLinOn 08:30:00 ", "Hon 08:30:00 ", "HLinOff 08:30:00 "},
         "08:30:00", ""},
        {"an unfinished record at the end makes no row", {Bytes({0x00, 0x1E, 0xC8, 0x10, 0x11})},
         {"Hon 08:30:00 "}, "08:30:00", ""},
        {"Hoff numbering goes on across collections of one servo",
         {Bytes({0x00, 0x00, 0x81}), Bytes({0x00, 0x00, 0x82, 0x00, 0x00, 0x83})},
         {"Hoff 01:00:00  #1", "Hoff 02:00:00  #2", "Hoff 03:00:00  #3"}, "03:00:00", ""},
    };
    for (const Caso& c : casos) {
        // A new state per case, so no date, time or Hoff count leaks from the case before.
        EstadoDecodificador e;
        QList<EventoDatalogger> eventos;
        for (const QByteArray& bytes : c.coletas) {
            const Decodificacao d = Decodifica(bytes, e);
            eventos += d.eventos;
            // Every record in these cases is complete or cut off at the end, so no run is counted
            // as dropped.
            EXPECT_THAT(d.descartes, IsEmpty()) << c.nome;
        }
        EXPECT_THAT(Eventos(eventos), ElementsAreArray(c.linhas)) << c.nome;
        // The state's texts are checked as well as the rows. For example, the date-only case
        // leaves the time empty but keeps the last date read.
        EXPECT_EQ(e.HoraEvento, c.hora) << c.nome;
        EXPECT_EQ(e.DataEvento, c.data) << c.nome;
    }
}


TEST(Decodificador, OddByteCountDecodesExactlyThatMany) {
    // The register's second byte would be a one-byte Hoff record.
    EstadoDecodificador e;
    // Same state `e` in both calls. A count of 0 yields no event even though the state already
    // holds a time.
    EXPECT_THAT(Eventos(Decodifica(Bytes({0x00, 0x1E, 0xC8, 0x85}), e, 3).eventos), ElementsAre("Hon 08:30:00 "));
    EXPECT_THAT(Decodifica(Bytes({0x00, 0x1E, 0xC8, 0x85}), e, 0).eventos, IsEmpty());
}

// `descartes` holds one length per dropped run: the 10-byte and 8-byte runs, then the 9 trailing
// bytes, which never reach an end mark.
TEST(Decodificador, RunLongerThanSevenBytesIsDroppedUpToTheNextEndMark) {
    const QByteArray longa = Bytes({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0xC1});
    const QByteArray oito = Bytes({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x81});
    const QByteArray bytes = Bytes({0x00, 0x1E, 0xC8}) + longa + Bytes({0x00, 0x00, 0xC9}) + oito +
                             Bytes({0x00, 0x00, 0xCA}) + Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9});
    EstadoDecodificador e;
    const Decodificacao d = Decodifica(bytes, e);
    EXPECT_THAT(Eventos(d.eventos), ElementsAre("Hon 08:30:00 ", "Hon 09:00:00 ", "Hon 10:00:00 "));
    EXPECT_THAT(d.descartes, ElementsAre(10, 8, 9));
    // Each event knows where its record ends in the datalogger.
    EXPECT_EQ(d.eventos[0].fim, 3);
    // The first record is bytes 0–2, so `fim` is 3. The second starts after the 10 dropped bytes
    // and is 3 bytes long: 3 + 10 + 3 = 16.
    EXPECT_EQ(d.eventos[1].fim, 16);
    // A record never continues into the next decoding.
    EXPECT_THAT(Eventos(Decodifica(Bytes({0x00, 0x00, 0xCB}), e).eventos), ElementsAre("Hon 11:00:00 "));
}

// A servo address, its name, the piece counter (here the largest 32-bit unsigned value) and the
// clock's date and time go into every row.
TEST_F(GravacaoEventos, EveryRowIsStampedWithServoCounterAndPcTime) {
    b.seleciona({3});
    app.comandos.ContadorPecas = 4294967295LL;
    b.relogio->define(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
    decodifica(Bytes({0x00, 0x1E, 0xC8}));
    // A second Tabela on the same file sees only what was committed, not rows still buffered in
    // `t`.
    Tabela arquivo{"tbHorimetro", "id", false};
    arquivo.defineArquivo(b.dir.dados("KV4620.sqlite"));
    arquivo.abre();  // what reached the file
    ASSERT_EQ(arquivo.quantidade(), 1);
    EXPECT_EQ(arquivo.texto("Endereco"), "3");
    EXPECT_EQ(arquivo.texto("NomeServo"), "Injetora 03");
    EXPECT_EQ(arquivo.inteiro("Contador"), 4294967295LL);
    EXPECT_EQ(arquivo.texto("DATATX"), "02/01/2024");
    EXPECT_EQ(arquivo.texto("HORATX"), "03:04:05");
    EXPECT_TRUE(arquivo.nulo("Hoff") && arquivo.nulo("HLinOn") && arquivo.nulo("HLinOff") &&
                arquivo.nulo("ContHor"));
    // After a successful store no change is left waiting to be applied.
    EXPECT_FALSE(t.pendentes());
}

TEST_F(GravacaoEventos, DroppedRunsAreLoggedAndTheRestIsStored) {
    const QByteArray longa = Bytes({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0xC1});
    const QByteArray oito = Bytes({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x81});
    decodifica(Bytes({0x00, 0x1E, 0xC8}) + longa + Bytes({0x00, 0x00, 0xC9}) + oito +
               Bytes({0x00, 0x00, 0xCA}) + Bytes({1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // The runs that were dropped still let the good records before, between and after them be
    // stored.
    EXPECT_THAT(Eventos(t), ElementsAre("Hon 08:30:00 ", "Hon 09:00:00 ", "Hon 10:00:00 "));
    const QString log = QString::fromUtf8(b.dir.le(Aplicacao::ArquivoLog));
    EXPECT_THAT(log.toStdString(), HasSubstr("Servo Prensa 01 Datalogger: 10 bytes sem marca de fim descartados"));
    EXPECT_THAT(log.toStdString(), HasSubstr("Datalogger: 8 bytes sem marca de fim descartados"));
    EXPECT_THAT(log.toStdString(), HasSubstr("Datalogger: 9 bytes sem marca de fim descartados"));
}

// `linha` posts one row per call, and `aplica` commits them. `contadores` lists Contador in table
// order, so the rows come out as 10, 11, 20.
TEST_F(GravacaoEventos, CounterRefreshTouchesOnlyTheCollectedServosNewestRow) {
    auto linha = [&](int endereco, int contador) {
        t.adiciona();
        t.define("Endereco", QString::number(endereco));
        t.define("Contador", contador);
        t.define("DATATX", "01/01/2024");
        t.define("Hon", "01:00:00");
        t.posta();
    };
    linha(1, 10);
    linha(1, 11);
    linha(2, 20);
    t.aplica();
    auto contadores = [&] {
        QList<qint64> r;
        for (t.primeiro(); !t.fim(); t.proximo())
            r << t.inteiro("Contador");
        return r;
    };
    app.comandos.ContadorPecas = 99;
    atualizaContador = true;

    // The counter read failed: nothing is refreshed.
    app.coleta.ContadorLido = false;
    // No bytes means no events, so only the counter refresh can change anything.
    decodifica({});
    EXPECT_THAT(contadores(), ElementsAre(10, 11, 20));

    // No event this time: the servo's own newest row, not the table's last.
    app.coleta.ContadorLido = true;
    decodifica({});
    // Only servo 1's newest row (11) takes the counter, not servo 2's row, which is last in the
    // table.
    EXPECT_THAT(contadores(), ElementsAre(10, 99, 20));
    ASSERT_TRUE(t.localiza(2));
    // The refresh also rewrites the row's date and servo name, not just the counter.
    EXPECT_EQ(t.texto("DATATX"), "22/05/2024");
    EXPECT_EQ(t.texto("NomeServo"), "Prensa 01");

    // Box cleared: only event rows carry the counter.
    atualizaContador = false;
    app.comandos.ContadorPecas = 5;
    decodifica({});
    // With the box cleared and no events, the 5 is written nowhere.
    EXPECT_THAT(contadores(), ElementsAre(10, 99, 20));

    // A servo with no row at all: nothing to refresh.
    b.seleciona({4});
    atualizaContador = true;
    decodifica({});
    EXPECT_THAT(contadores(), ElementsAre(10, 99, 20));
    EXPECT_THAT(b.ui.mensagens(), IsEmpty());
}

// Several records share a kind, yet each kind's message appears once. Nothing is stored, and the
// result reports failure with a reason.
TEST_F(GravacaoEventos, ClosedTableShowsEachKindsMessageOnceAndStoresNothing) {
    t.fecha();
    atualizaContador = true;
    app.coleta.ContadorLido = true;
    const QString banco = "Verifique se o banco de dados esta no diretorio correto ou se esta aberto. ";
    const Armazenamento a = decodifica(Bytes({0x00, 0x00, 0xC1, 0x00, 0x00, 0x81, 0x01, 0x01, 0x01, 0x01, 0x01,
                                              0x01, 0xE1, 0x00, 0x00, 0xA1, 0x00, 0x00, 0x81, 0x00, 0x00, 0xC1}));
    EXPECT_FALSE(a.ok);
    EXPECT_FALSE(a.motivo.isEmpty());
    // No counter refresh for a servo whose rows were not stored.
    EXPECT_THAT(b.ui.mensagens(), ElementsAre(banco + "E048", banco + "E049", banco + "E050", banco + "E051 "));
}

TEST_F(GravacaoEventos, FailedApplyLeavesNothingBehindToBeStoredTwice) {
    decodifica(Bytes({0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x81}));  // Hoff #1, date 01/01/2001
    // Another program takes the table away: the apply of the next servo fails.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(b.dir.dados("KV4620.sqlite").toUtf8().constData(), &db), SQLITE_OK);
    // Renaming through a separate connection makes the next apply fail while `t` stays open.
    ASSERT_EQ(sqlite3_exec(db, "ALTER TABLE tbHorimetro RENAME TO outra", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_FALSE(decodifica(Bytes({0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x82})).ok);
    // The failed apply leaves nothing pending, the Hoff count stays at 1, and the decoder state
    // keeps the first record's date and time. Decoding the same bytes again therefore continues
    // from #1.
    EXPECT_FALSE(t.pendentes());
    EXPECT_EQ(app.coleta.ContagemHoff, 1);
    EXPECT_EQ(app.coleta.decodificadores[1].DataEvento, "01/01/2001");
    EXPECT_EQ(app.coleta.decodificadores[1].HoraEvento, "01:01:01");
    // Once the table is back, the same bytes give the same rows, once.
    ASSERT_EQ(sqlite3_exec(db, "ALTER TABLE outra RENAME TO tbHorimetro", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    decodifica(Bytes({0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x82}));
    // Closing and reopening reloads from the file, so the two rows seen are what is really stored.
    // The second collection appears once, numbered #2.
    t.fecha();
    t.abre();
    EXPECT_THAT(Eventos(t), ElementsAre("Hoff 01:01:01 01/01/2001 #1", "Hoff 02:02:02 02/02/2002 #2"));
}

TEST_F(GravacaoEventos, AValueTheTableRefusesShowsItsKindsMessageAndStoresNothing) {
    // A file whose Hoff column holds times: hour 31 cannot be one.
    t.fecha();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(b.dir.dados("KV4620.sqlite").toUtf8().constData(), &db), SQLITE_OK);
    // The table is rebuilt with Hoff declared as TIME, so a value it refuses makes the apply fail.
    ASSERT_EQ(sqlite3_exec(db,
                           "DROP TABLE tbHorimetro; CREATE TABLE tbHorimetro (id INTEGER PRIMARY KEY, "
                           "Endereco TEXT, NomeServo TEXT, Contador INTEGER, DATATX TEXT, HORATX TEXT, "
                           "DataLin TEXT, Hon TEXT, Hoff TIME, HLinOn TEXT, HLinOff TEXT, ContHor INTEGER)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    t.abre();
    const Armazenamento a = decodifica(Bytes({0x00, 0x1E, 0xC8, 0x00, 0x00, 0x9F, 0x00, 0x00, 0x82}));
    EXPECT_FALSE(a.ok);
    EXPECT_THAT(a.motivo.toStdString(), HasSubstr("Hoff"));
    EXPECT_THAT(b.ui.mensagens(),
                ElementsAre("Verifique se o banco de dados esta no diretorio correto ou se esta aberto. E049"));
    EXPECT_FALSE(t.pendentes());
    // The refused row also blocks the Hon row decoded before it. Nothing is stored, and the Hoff
    // count stays at 0.
    EXPECT_EQ(app.coleta.ContagemHoff, 0);
    t.fecha();
    t.abre();
    EXPECT_TRUE(t.vazia());
}
