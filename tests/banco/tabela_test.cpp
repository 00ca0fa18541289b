// Table handle over a test copy of the installed database.
#include "banco_teste.h"

#include "core/regional.h"

#include <QFile>
#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

namespace {
// Each test gets a fresh copy of the installed database. geral is marked to write its pending
// changes on closing, and it is opened as the fixture is built, after dir.
struct TabelaTeste : ::testing::Test {
    DirTeste dir;
    std::unique_ptr<Tabela> geral = abreTabela(dir, "Geral", "Endereco", true);

    // The row is only posted: it lives in the handle until aplica, or until closing for a marked
    // handle.
    void adicionaGeral(Tabela& t, int endereco, const QString& nome) {
        t.adiciona();
        t.define("Endereco", endereco);
        t.define("NomeServo", nome);
        t.posta();
    }
    // n rows in tbHorimetro straight into the file: Endereco = id.
    void enche(int n) {
        // On the empty installed table SQLite numbers the rows 1..n, so Endereco equals id. The
        // rows go straight into the file, so fill the table before opening a handle that must see
        // them.
        noArquivo(dir, QStringLiteral("WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s "
                                      "WHERE i < %1) INSERT INTO tbHorimetro (Endereco, DataLin) "
                                      "SELECT i, '01/01/2024' FROM s")
                       .arg(n));
    }
};
}

TEST_F(TabelaTeste, SchemaGivesTheColumnsInTheirOrder) {
    const std::vector<std::pair<QString, QStringList>> tabelas = {
        {"tbHorimetro",
         {"id", "Endereco", "NomeServo", "Contador", "DATATX", "HORATX", "DataLin", "Hon", "Hoff",
          "HLinOn", "HLinOff", "ContHor"}},
        {"Geral", {"Endereco", "NomeServo", "ParcReset"}},
        {"Manutencao", {"Endereco", "NomeServo", "TotOn", "TotOff", "TotLin", "PrevOn", "PrevOff", "PrevLin"}},
        {"ManTempo", {"id", "Endereco", "Manutencao", "Periodo", "TempoIni", "TempoRes"}},
        {"ManSinal", {"ID", "Endereco", "NomeServo", "Manutencao", "Periodo", "TempoRes"}},
        {"tbFalhas", {"id", "Endereco", "NomeServo", "Data_Tx", "Hora_Tx", "Estado_Servo", "Motivo_Falha"}},
    };
    for (const auto& [nome, colunas] : tabelas) {
        // An empty key is enough for reading the schema.
        auto t = abreTabela(dir, nome, "");
        EXPECT_EQ(t->nomesColunas(), colunas) << nome.toStdString();
        // Geral is the only table that ships with rows.
        EXPECT_TRUE(t->vazia() || nome == "Geral") << nome.toStdString();
    }
}

TEST_F(TabelaTeste, InstalledGeralHasOneRowPerMachineListLine) {
    // SkipEmptyParts drops the empty piece after the final CRLF; each line's index is its row's
    // Endereco.
    const QStringList linhas = QString::fromUtf8(dir.le("KV4620makina.txt")).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_FALSE(linhas.isEmpty());
    EXPECT_EQ(coluna(*geral, "NomeServo"), linhas);
    QStringList enderecos;
    for (int i = 0; i < linhas.size(); ++i)
        enderecos << QString::number(i);
    EXPECT_EQ(coluna(*geral, "ENDERECO"), enderecos);  // names in any case
}

TEST_F(TabelaTeste, FieldsReadAndWriteInEveryKind) {
    auto f = abreTabela(dir, "tbFalhas", "id");
    f->adiciona();
    f->define("Endereco", "12");                       // text into a whole number
    f->define("nomeservo", "Prensa 01");
    f->define("Data_Tx", QDate(2024, 5, 22));
    f->define("Hora_Tx", "14:30:45");                  // regional text into a time
    f->define("Estado_Servo", 3);                      // number into a text
    f->posta();
    EXPECT_EQ(f->inteiro("Endereco"), 12);
    // Whole numbers come back from valor() as qint64, whatever kind of value was given to
    // define().
    EXPECT_EQ(f->valor("Endereco"), QVariant(qint64(12)));
    EXPECT_EQ(f->texto("Data_Tx"), "22/05/2024");
    // A date column gives a QDate through valor() and regional text through texto().
    EXPECT_EQ(f->valor("Data_Tx"), QVariant(QDate(2024, 5, 22)));
    EXPECT_EQ(f->dataHora("Hora_Tx").time(), QTime(14, 30, 45));
    EXPECT_EQ(f->texto("Estado_Servo"), "3");
    // A null field reads as empty text and as zero, without throwing.
    EXPECT_TRUE(f->nulo("Motivo_Falha"));
    EXPECT_EQ(f->texto("Motivo_Falha"), "");
    EXPECT_EQ(f->inteiro("Motivo_Falha"), 0);
    EXPECT_TRUE(f->nulo("id"));  // the key comes with the apply
    f->aplica();
    // The key SQLite assigns on apply is read back into the current row: 1 on the empty tbFalhas.
    EXPECT_EQ(f->inteiro("id"), 1);
    // Dates are stored in ISO form, read back in the regional one.
    EXPECT_THAT(noArquivo(dir, "SELECT Data_Tx || ' ' || Hora_Tx FROM tbFalhas"), ElementsAre("2024-05-22 14:30:45"));

    auto m = abreTabela(dir, "Manutencao", "Endereco");
    m->adiciona();
    m->define("Endereco", 2);
    m->define("TotOn", "12,5");                        // regional decimal separator
    m->define("TotOff", 0.125);
    m->posta();
    EXPECT_DOUBLE_EQ(m->real("TotOn"), 12.5);
    // "12,5" is read with the regional comma, and texto() writes it back the same way.
    EXPECT_EQ(m->texto("TotOn"), "12,5");
    EXPECT_DOUBLE_EQ(m->real("TotLin"), 0);            // an empty hour column reads as 0

    ASSERT_TRUE(geral->localiza(1));
    geral->edita();
    // A QDateTime put in ParcReset reads back as dd/MM/yyyy hh:mm:ss.
    geral->define("ParcReset", QDateTime(QDate(2024, 5, 22), QTime(8, 0, 5)));
    geral->posta();
    EXPECT_EQ(geral->texto("ParcReset"), "22/05/2024 08:00:05");
    EXPECT_EQ(geral->dataHora("ParcReset"), QDateTime(QDate(2024, 5, 22), QTime(8, 0, 5)));
}

TEST_F(TabelaTeste, BadUseAndBadValuesThrow) {
    EXPECT_THROW(geral->define("NomeServo", "x"), ErroTabela);  // not editing
    // An unknown column throws even on a read.
    EXPECT_THROW(geral->texto("NaoExiste"), ErroTabela);
    geral->edita();
    try {
        // "doze" cannot become a whole number; the error names the column, and reaching FAIL means
        // nothing was thrown.
        geral->define("Endereco", "doze");
        FAIL();
    } catch (const ErroTabela& e) {
        EXPECT_THAT(e.what(), HasSubstr("Endereco"));
    }
    // The unposted edit is dropped first, so the marked handle has nothing to write on closing.
    geral->cancela();
    geral->fecha();
    // Once closed, counting and moving throw, but fim() answers true without throwing, so loops
    // such as coluna() stop at once.
    EXPECT_THROW(geral->quantidade(), ErroTabela);
    EXPECT_THROW(geral->primeiro(), ErroTabela);
    EXPECT_TRUE(geral->fim());
}

TEST_F(TabelaTeste, ValuesAreBoundNotPastedIntoStatements) {
    // A quote, a double quote, a statement separator and a comment: bound as a parameter, the text
    // is stored as given and Geral survives.
    const QString nome = "O'Neil\"; DROP TABLE Geral; --";
    adicionaGeral(*geral, 9, nome);
    geral->aplica();
    EXPECT_THAT(noArquivo(dir, "SELECT NomeServo FROM Geral WHERE Endereco = 9"), ElementsAre(nome));
    // Locating by column binds the value too and finds the exact text.
    EXPECT_TRUE(geral->localiza("NomeServo", nome));
    EXPECT_EQ(geral->inteiro("Endereco"), 9);
}

TEST_F(TabelaTeste, PostedChangesAreSeenThroughTheHandleAndReachTheFileOnApply) {
    // Key 5 is appended, key 2 edited and key 3 deleted, all only in the handle.
    adicionaGeral(*geral, 5, "Nova");
    ASSERT_TRUE(geral->localiza(2));
    geral->edita();
    geral->define("NomeServo", "Torno 2");
    geral->posta();
    ASSERT_TRUE(geral->localiza(3));
    geral->exclui();
    EXPECT_EQ(geral->texto("NomeServo"), "Fresadora");  // the next row became current

    // Five installed rows, plus one appended, minus one deleted, gives five.
    EXPECT_EQ(geral->quantidade(), 5);
    // Stored rows come in key order with the appended row last.
    EXPECT_THAT(coluna(*geral, "NomeServo"), ElementsAre("Tx_Todas", "Prensa 01", "Torno 2", "Fresadora", "Nova"));
    EXPECT_TRUE(geral->localiza(5));
    EXPECT_FALSE(geral->localiza(3));
    // Nothing in the file yet.
    EXPECT_THAT(noArquivo(dir, "SELECT count(*) FROM Geral"), ElementsAre("5"));
    EXPECT_THAT(noArquivo(dir, "SELECT NomeServo FROM Geral WHERE Endereco = 2"), ElementsAre("Torno CNC"));

    // The current row is set before the apply to show that it survives it.
    ASSERT_TRUE(geral->localiza(2));
    geral->aplica();
    EXPECT_FALSE(geral->pendentes());
    EXPECT_EQ(geral->inteiro("Endereco"), 2);  // the current row stays
    // After the apply the file matches what the handle showed.
    EXPECT_THAT(noArquivo(dir, "SELECT NomeServo FROM Geral ORDER BY Endereco"),
                ElementsAre("Tx_Todas", "Prensa 01", "Torno 2", "Fresadora", "Nova"));
}

TEST_F(TabelaTeste, LocateFindsChangedKeysAndSkipsDeletedRows) {
    ASSERT_TRUE(geral->localiza("NomeServo", "Torno CNC"));
    geral->edita();
    geral->define("NomeServo", "Torno");
    geral->posta();
    // A search looks at the posted value, not at the one still in the file.
    EXPECT_FALSE(geral->localiza("NomeServo", "Torno CNC"));
    EXPECT_TRUE(geral->localiza("NomeServo", "Torno"));
    EXPECT_EQ(geral->inteiro("Endereco"), 2);
    ASSERT_TRUE(geral->localiza("4"));  // key given as text
    geral->exclui();
    EXPECT_FALSE(geral->localiza(4));
    EXPECT_EQ(geral->inteiro("Endereco"), 3);  // a failed locate leaves the current row
    EXPECT_FALSE(geral->localiza("x"));        // a value the key cannot hold
}

TEST_F(TabelaTeste, NewKeysAreAssignedOnInsertionAscending) {
    auto h = abreTabela(dir, "tbHorimetro", "id");
    for (int i = 0; i < 3; ++i) {
        h->adiciona();
        h->define("Endereco", QString::number(i + 1));
        h->posta();
    }
    h->aplica();
    EXPECT_EQ(h->inteiro("id"), 3);  // the last appended row, now stored
    EXPECT_THAT(coluna(*h, "id"), ElementsAre("1", "2", "3"));
    ASSERT_TRUE(h->localiza(3));
    // Deletes are written before inserts in the same apply: with id 3 gone, the largest id left is
    // 2, so the new row gets 3 again. Had the insert gone first it would have got 4.
    h->exclui();
    h->adiciona();
    h->define("Endereco", "9");
    h->posta();
    h->aplica();
    EXPECT_THAT(noArquivo(dir, "SELECT id || ':' || Endereco FROM tbHorimetro ORDER BY id"),
                ElementsAre("1:1", "2:2", "3:9"));
}

TEST_F(TabelaTeste, FailingApplyLeavesTheFileAsItWas) {
    adicionaGeral(*geral, 7, "Sete");
    ASSERT_TRUE(geral->localiza(1));
    geral->exclui();
    adicionaGeral(*geral, 2, "Duplicada");  // key already taken: the insert fails
    // The apply is all or nothing: the insert of 7 and the delete of 1, though earlier than the
    // failing row, are not in the file either.
    EXPECT_THROW(geral->aplica(), ErroTabela);
    EXPECT_THAT(noArquivo(dir, "SELECT Endereco FROM Geral ORDER BY Endereco"), ElementsAre("0", "1", "2", "3", "4"));
    // The changes are still pending and can be mended and applied.
    EXPECT_TRUE(geral->pendentes());
    // The pending row has no stored key, so it is found by its name and given the free key 8.
    ASSERT_TRUE(geral->localiza("NomeServo", "Duplicada"));
    geral->edita();
    geral->define("Endereco", 8);
    geral->posta();
    geral->aplica();
    EXPECT_THAT(noArquivo(dir, "SELECT Endereco FROM Geral ORDER BY Endereco"), ElementsAre("0", "2", "3", "4", "7", "8"));
}

TEST_F(TabelaTeste, ClosingWritesPendingChangesOnlyForHandlesMarkedSo) {
    adicionaGeral(*geral, 7, "Sete");
    geral->fecha();  // Geral is marked
    // The five installed rows plus "Sete" give six.
    EXPECT_THAT(noArquivo(dir, "SELECT count(*) FROM Geral"), ElementsAre("6"));
    // A write that fails at closing keeps the handle open with its changes.
    geral->abre();
    EXPECT_EQ(geral->quantidade(), 6);
    // Key 1 is taken, so the write on closing must fail.
    adicionaGeral(*geral, 1, "Duplicada");
    EXPECT_THROW(geral->fecha(), ErroTabela);
    EXPECT_TRUE(geral->ativa());
    EXPECT_TRUE(geral->localiza("NomeServo", "Duplicada"));
    // The pending row is dropped, so this close has nothing to write and succeeds.
    geral->descartaPendentes();
    geral->fecha();
    EXPECT_FALSE(geral->ativa());

    // An unmarked handle drops its posted row on closing: the file keeps no rows.
    auto falhas = abreTabela(dir, "tbFalhas", "id", false);
    falhas->adiciona();
    falhas->define("Estado_Servo", "ok");
    falhas->posta();
    falhas->fecha();
    EXPECT_THAT(noArquivo(dir, "SELECT count(*) FROM tbFalhas"), ElementsAre("0"));

    {
        // The destructor of a marked handle writes its pending rows just as fecha() does.
        auto marcado = abreTabela(dir, "ManSinal", "ID", true);
        marcado->adiciona();
        marcado->define("Manutencao", "Oleo");
        marcado->posta();
    }  // destroyed open, as at the end of the run
    EXPECT_THAT(noArquivo(dir, "SELECT Manutencao FROM ManSinal"), ElementsAre("Oleo"));
}

TEST_F(TabelaTeste, CancelAndDropDiscardChanges) {
    geral->adiciona();
    geral->define("Endereco", 9);
    // Cancel drops an unposted insert, and on an edit it restores the row, so nothing is pending.
    geral->cancela();
    geral->edita();
    geral->define("NomeServo", "x");
    geral->cancela();
    EXPECT_FALSE(geral->pendentes());
    EXPECT_EQ(geral->quantidade(), 5);
    adicionaGeral(*geral, 9, "x");
    // Posted but unapplied rows are dropped as well; key 9 is gone.
    geral->descartaPendentes();
    EXPECT_EQ(geral->quantidade(), 5);
    EXPECT_FALSE(geral->localiza(9));
}

TEST_F(TabelaTeste, NavigationEdgesAndPosition) {
    geral->ultimo();
    EXPECT_FALSE(geral->fim());
    // Positions start at 0: the last of five rows is 4.
    EXPECT_EQ(geral->posicao(), 4);
    // Moving past the last row sets fim() but keeps the last row current.
    geral->proximo();
    EXPECT_TRUE(geral->fim());
    EXPECT_EQ(geral->texto("NomeServo"), "Fresadora");  // stays on the last row
    geral->primeiro();
    // Moving before the first row sets inicio() and stays at position 0.
    geral->anterior();
    EXPECT_TRUE(geral->inicio());
    EXPECT_EQ(geral->posicao(), 0);
    ASSERT_TRUE(geral->localiza(3));
    EXPECT_EQ(geral->posicao(), 3);
    // Deleting the last row makes the new last current, past the end.
    geral->ultimo();
    // The last row, key 4, is deleted; key 3 becomes current and fim() stays true.
    geral->exclui();
    EXPECT_TRUE(geral->fim());
    EXPECT_EQ(geral->inteiro("Endereco"), 3);

    auto vazio = abreTabela(dir, "tbFalhas", "id");
    EXPECT_TRUE(vazio->vazia());
    EXPECT_TRUE(vazio->fim());
    // An empty handle has position -1, and nulo() answers true rather than throwing.
    EXPECT_EQ(vazio->posicao(), -1);
    EXPECT_TRUE(vazio->nulo("Estado_Servo"));
    // There is no row to delete.
    EXPECT_THROW(vazio->exclui(), ErroTabela);
    vazio->edita();  // on an empty handle: a new row
    EXPECT_EQ(vazio->estado(), Tabela::Estado::Inserindo);
    vazio->define("Estado_Servo", "ok");
    vazio->proximo();  // moving posts it
    EXPECT_EQ(vazio->quantidade(), 1);
}

TEST_F(TabelaTeste, WalksStreamAcrossBlocksWithPendingChanges) {
    enche(1500);
    auto h = abreTabela(dir, "tbHorimetro", "id");
    EXPECT_EQ(h->quantidade(), 1500);
    // Delete every row from 400 to 1100 and the very first, append two.
    ASSERT_TRUE(h->localiza(400));
    // Each delete makes the next row current, so 701 calls starting at 400 remove 400..1100 and
    // leave 1101 current.
    for (int i = 400; i <= 1100; ++i)
        h->exclui();
    EXPECT_EQ(h->inteiro("id"), 1101);
    h->primeiro();
    // Row 1 goes too.
    h->exclui();
    for (int i = 0; i < 2; ++i) {
        h->adiciona();
        h->define("Endereco", "novo");
        h->posta();
    }
    QStringList esperado;
    // Expected: 2..399 (398 rows), 1101..1500 (400 rows), then the two appended rows, 800 in all.
    for (int i = 2; i <= 1500; ++i)
        if (i < 400 || i > 1100)
            esperado << QString::number(i);
    esperado << "novo" << "novo";
    EXPECT_EQ(h->quantidade(), esperado.size());
    EXPECT_EQ(coluna(*h, "Endereco"), esperado);
    QStringList tras;
    // The backward walk must cross the same blocks, deletions and appended rows in reverse and
    // give the same list.
    for (h->ultimo(); !h->inicio(); h->anterior())
        tras.prepend(h->texto("Endereco"));
    EXPECT_EQ(tras, esperado);
    ASSERT_TRUE(h->localiza(1101));
    // 1101 follows the 398 rows 2..399, so its position is 398.
    EXPECT_EQ(h->posicao(), esperado.indexOf("1101"));
    h->aplica();
    EXPECT_THAT(noArquivo(dir, "SELECT count(*) FROM tbHorimetro"), ElementsAre(QString::number(esperado.size())));
    EXPECT_EQ(h->quantidade(), esperado.size());
    // Rows another connection added are counted once this handle applies.
    noArquivo(dir, "INSERT INTO tbHorimetro (Endereco) VALUES ('alheia')");
    h->adiciona();
    h->define("Endereco", "meu");
    h->posta();
    h->aplica();
    EXPECT_EQ(h->quantidade(), esperado.size() + 2);
    h->ultimo();
    EXPECT_EQ(h->texto("Endereco"), "meu");
}

TEST_F(TabelaTeste, WholeTableEmptiedWithTheExactStatements) {
    enche(3);
    auto h = abreTabela(dir, "tbHorimetro", "id");
    ASSERT_GT(h->quantidade(), 0);
    h->fecha();
    // A non-SELECT text is run once at opening and leaves the handle active with no rows.
    h->defineSql("DELETE  FROM tbHorimetro");
    h->abre();
    EXPECT_TRUE(h->ativa());
    EXPECT_EQ(h->quantidade(), 0);
    h->fecha();
    h->defineSql("SELECT * FROM tbHorimetro");
    // SELECT * gives all twelve columns of tbHorimetro.
    h->abre();
    EXPECT_TRUE(h->vazia());
    EXPECT_EQ(h->colunas(), 12);
    EXPECT_THAT(noArquivo(dir, "SELECT count(*) FROM tbHorimetro"), ElementsAre("0"));
    // The select text stays in force and the handle still writes.
    h->adiciona();
    h->define("Endereco", "1");
    h->posta();
    h->aplica();
    // recarrega() reads the table again from the file, where the one applied row now is.
    h->recarrega();
    EXPECT_EQ(h->quantidade(), 1);
}

TEST_F(TabelaTeste, QueryTextIsRunAtEveryOpeningUntilReplaced) {
    geral->fecha();
    geral->defineSql("Delete from Geral where Endereco =4");
    geral->abre();
    geral->fecha();
    // The delete ran once at opening: five rows minus key 4.
    EXPECT_THAT(noArquivo(dir, "SELECT count(*) FROM Geral"), ElementsAre("4"));
    noArquivo(dir, "INSERT INTO Geral (Endereco, NomeServo) VALUES (4, 'de volta')");
    geral->abre();  // runs the delete again
    EXPECT_THAT(noArquivo(dir, "SELECT count(*) FROM Geral"), ElementsAre("4"));
    geral->fecha();
    // A query with its columns reordered and a filter: only keys 2 and 3 are left.
    geral->defineSql("SELECT NomeServo, Endereco FROM Geral WHERE Endereco > 1");
    geral->abre();
    EXPECT_THAT(coluna(*geral, "NomeServo"), ElementsAre("Torno CNC", "Injetora 03"));
    // Rows of a query are written back by their key.
    ASSERT_TRUE(geral->localiza(3));
    geral->edita();
    geral->define("NomeServo", "Injetora 3");
    geral->posta();
    geral->aplica();
    EXPECT_THAT(noArquivo(dir, "SELECT NomeServo FROM Geral WHERE Endereco = 3"), ElementsAre("Injetora 3"));
    geral->fecha();
    geral->defineSql("DELETE FROM Geral; DELETE FROM tbFalhas");
    // A text with two statements is refused before either runs; the count is still 4.
    EXPECT_THROW(geral->abre(), ErroTabela);  // one statement at a time
    EXPECT_FALSE(geral->ativa());
    EXPECT_THAT(noArquivo(dir, "SELECT count(*) FROM Geral"), ElementsAre("4"));
}

TEST_F(TabelaTeste, SmallTableEmptiedRowByRowFromPastTheEnd) {
    auto m = abreTabela(dir, "ManTempo", "id", true);
    for (int i = 0; i < 4; ++i) {
        m->adiciona();
        m->define("Manutencao", QString("item %1").arg(i));
        m->posta();
    }
    m->aplica();
    // An empty-bodied walk that ends with the handle past the last row.
    for (m->primeiro(); !m->fim(); m->proximo()) {
    }
    ASSERT_TRUE(m->fim());
    // Each delete at the end removes the last row and makes the new last current, so the loop
    // empties the handle.
    while (m->quantidade() > 0)
        m->exclui();
    m->aplica();
    EXPECT_THAT(noArquivo(dir, "SELECT count(*) FROM ManTempo"), ElementsAre("0"));
}

TEST_F(TabelaTeste, DetailFollowsTheMasterRow) {
    noArquivo(dir, "INSERT INTO Manutencao (Endereco, NomeServo) VALUES (1, 'A'), (2, 'B')");
    // Two masters, 1 and 2, and a detail row c1 whose Endereco 3 has no master.
    noArquivo(dir, "INSERT INTO ManTempo (Endereco, Manutencao) VALUES (1, 'a1'), (2, 'b1'), (1, 'a2'), (3, 'c1')");
    Tabela manut("Manutencao", "Endereco", true), tempo("ManTempo", "id", true);
    // The detail is tied to the master's Endereco before either handle opens.
    tempo.defineMestre(&manut, "Endereco");
    for (Tabela* t : {&manut, &tempo}) {
        t->defineArquivo(dir.dados("KV4620.sqlite"));
        t->abre();
    }
    // The master is on its first row, key 1: its items in id order.
    EXPECT_THAT(coluna(tempo, "Manutencao"), ElementsAre("a1", "a2"));
    manut.proximo();
    EXPECT_THAT(coluna(tempo, "Manutencao"), ElementsAre("b1"));
    // A pending item of the detail is dropped when the master moves on.
    tempo.adiciona();
    tempo.define("Endereco", 2);
    tempo.define("Manutencao", "b2");
    tempo.posta();
    manut.primeiro();
    // Moving the master dropped the detail's pending b2 without writing it.
    EXPECT_FALSE(tempo.pendentes());
    EXPECT_THAT(coluna(tempo, "Manutencao"), ElementsAre("a1", "a2"));
    ASSERT_TRUE(manut.localiza(2));
    EXPECT_THAT(coluna(tempo, "Manutencao"), ElementsAre("b1"));
    // With the master empty the detail shows every row.
    while (!manut.vazia())
        manut.exclui();
    // With no master row the detail is not filtered, so c1 shows too, in id order.
    EXPECT_THAT(coluna(tempo, "Manutencao"), ElementsAre("a1", "b1", "a2", "c1"));
}

TEST_F(TabelaTeste, MissingFileOrTableFailsToOpenAndCreatesNothing) {
    Tabela t("tbHorimetro", "id", false);
    t.defineArquivo(dir.dados("naoexiste.sqlite"));
    // The open neither succeeds nor creates the missing file.
    EXPECT_THROW(t.abre(), ErroTabela);
    EXPECT_FALSE(t.ativa());
    EXPECT_FALSE(QFile::exists(dir.dados("naoexiste.sqlite")));
    // An empty file name is refused the same way.
    t.defineArquivo(QString());
    EXPECT_THROW(t.abre(), ErroTabela);
    Tabela sem("NaoExiste", "id", false);
    sem.defineArquivo(dir.dados("KV4620.sqlite"));
    // A table that is not in the file fails at opening.
    EXPECT_THROW(sem.abre(), ErroTabela);
    // A relative name starts from the base directory; "\" separators are accepted.
    Tabela rel("Geral", "Endereco", false);
    rel.defineDiretorioBase(dir.caminho());
    // A relative name with a backslash is read from the base directory.
    rel.defineArquivo("dados\\KV4620.sqlite");
    rel.abre();
    EXPECT_EQ(rel.quantidade(), 5);
}

TEST_F(TabelaTeste, LastRowOfAValueIsFoundThroughAnIndexAndThePendingChanges) {
    // Ids 1..5 hold Endereco 1, 2, 1, 3, 2.
    noArquivo(dir, "INSERT INTO tbHorimetro (Endereco) VALUES ('1'), ('2'), ('1'), ('3'), ('2')");
    auto h = abreTabela(dir, "tbHorimetro", "id");
    // The column name is matched in any case; the second call returns true and adds no second
    // index.
    ASSERT_TRUE(h->criaIndice("endereco"));
    ASSERT_TRUE(h->criaIndice("Endereco"));  // once only
    EXPECT_THAT(noArquivo(dir, "SELECT count(*) FROM pragma_index_list('tbHorimetro')"), ElementsAre("1"));
    // An unknown column makes no index and returns false.
    EXPECT_FALSE(h->criaIndice("NaoExiste"));

    ASSERT_TRUE(h->localizaUltimo("Endereco", "2"));
    // The last row holding 2 is id 5.
    EXPECT_EQ(h->inteiro("id"), 5);
    h->edita();
    h->define("Endereco", "9");
    h->posta();
    ASSERT_TRUE(h->localizaUltimo("Endereco", "2"));  // the changed row no longer counts
    EXPECT_EQ(h->inteiro("id"), 2);
    ASSERT_TRUE(h->localizaUltimo("Endereco", "9"));
    // The edited row is found under its new value.
    EXPECT_EQ(h->inteiro("id"), 5);
    ASSERT_TRUE(h->localizaUltimo("Endereco", "1"));
    // The last 1 is id 3; once it is deleted, the last is id 1.
    EXPECT_EQ(h->inteiro("id"), 3);
    h->exclui();
    ASSERT_TRUE(h->localizaUltimo("Endereco", "1"));  // nor does a deleted one
    EXPECT_EQ(h->inteiro("id"), 1);
    // An appended row has no id yet, so it is compared by its IdLinha.
    h->adiciona();
    h->define("Endereco", "1");
    h->posta();
    const IdLinha nova = h->atual();
    h->primeiro();
    ASSERT_TRUE(h->localizaUltimo("Endereco", "1"));
    EXPECT_EQ(h->atual(), nova);
    EXPECT_FALSE(h->localizaUltimo("Endereco", "7"));
}

TEST_F(TabelaTeste, AppendedRowsAreWrittenWithThePostedChangesAndTheExtraStatementsOrNotAtAll) {
    ASSERT_TRUE(geral->localiza(2));
    geral->edita();
    geral->define("NomeServo", "Torno 2");
    geral->posta();
    // An extra statement written in the same go as the rows, with ?1 bound to "Marcada".
    const std::vector<ComandoSql> marca{{"UPDATE Geral SET NomeServo = ?1 WHERE Endereco = 0", {"Marcada"}}};
    // Each row starts from the one before: a value set once is kept, a value
    // cleared is not written; texts are read as define() reads them.
    auto linhas = [](const QVariant& terceiraChave) {
        // Called for rows i = 0..n-1 with v in Geral's column order: Endereco, NomeServo,
        // ParcReset. Worked case: row 0 is 5, "Anexada", null; row 1 is 6, the kept "Anexada", and
        // a date stored in ISO form; row 2 is the given key, "Anexada" and a cleared date.
        return [terceiraChave](qint64 i, std::vector<QVariant>& v) {
            if (i == 0)
                v[1] = "Anexada";
            v[0] = i == 2 ? terceiraChave : QVariant(int(5 + i));
            v[2] = i == 1 ? QVariant("01/02/2024 08:00:00") : QVariant();
        };
    };

    // A value the column cannot hold: nothing is written, the posted change waits.
    try {
        // "x" fails at row 2 before anything is written; the refusal gives that row's index and
        // the column.
        geral->anexa(3, linhas("x"), marca);
        ADD_FAILURE() << "no refusal";
    } catch (const LinhaRecusada& e) {
        EXPECT_EQ(e.linha, 2);
        EXPECT_THAT(e.what(), HasSubstr("Endereco"));
    }
    // SQLite refuses a row (a key already taken): the same.
    EXPECT_THROW(geral->anexa(3, linhas(1), marca), ErroTabela);
    EXPECT_THAT(noArquivo(dir, "SELECT Endereco || NomeServo FROM Geral ORDER BY Endereco"),
                ElementsAre("0Tx_Todas", "1Prensa 01", "2Torno CNC", "3Injetora 03", "4Fresadora"));
    EXPECT_TRUE(geral->pendentes());

    // With key 7, the pending edit, the three rows and the extra statement are written together.
    geral->anexa(3, linhas(7), marca);
    EXPECT_FALSE(geral->pendentes());
    EXPECT_EQ(geral->inteiro("Endereco"), 7);  // the last appended row is current
    // The five installed rows plus three appended give eight.
    EXPECT_EQ(geral->quantidade(), 8);
    // ifnull shows a null ParcReset as "-".
    EXPECT_THAT(noArquivo(dir, "SELECT Endereco || NomeServo || ifnull(ParcReset, '-') FROM Geral ORDER BY Endereco"),
                ElementsAre("0Marcada-", "1Prensa 01-", "2Torno 2-", "3Injetora 03-", "4Fresadora-", "5Anexada-",
                            "6Anexada2024-02-01 08:00:00", "7Anexada-"));
    EXPECT_THAT(coluna(*geral, "NomeServo"), ElementsAre("Marcada", "Prensa 01", "Torno 2", "Injetora 03", "Fresadora",
                                                         "Anexada", "Anexada", "Anexada"));
}
