// Item model over a handle: the whole table by position, blocks read as drawn,
// edits into the pending changes.
#include "banco_teste.h"

#include "database/gui/modelo_tabela.h"

#include <QCoreApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <gmock/gmock.h>

using ::testing::ElementsAre;

namespace {
struct ModeloTeste : ::testing::Test {
    DirTeste dir;
    std::unique_ptr<Tabela> h;
    void SetUp() override {
        noArquivo(dir, "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < 1000) "
                       "INSERT INTO tbHorimetro (Endereco, Hon) SELECT i, '08:00:00' FROM s");
        h = abreTabela(dir, "tbHorimetro", "id");
    }
    // Ids of every row, by walking the handle.
    QStringList idsPorPasseio() { return coluna(*h, "id"); }
};
}

TEST_F(ModeloTeste, WholeTableCountedAtOnceAndOnlyDrawnBlocksHeld) {
    ModeloTabela m(*h);
    EXPECT_EQ(m.columnCount(), 12);
    EXPECT_EQ(m.headerData(1, Qt::Horizontal).toString(), "Endereco");
    EXPECT_EQ(m.rowCount(), 1000);
    EXPECT_FALSE(m.canFetchMore({}));
    EXPECT_EQ(m.data(m.index(999, 1)).toString(), "1000");
    EXPECT_EQ(m.data(m.index(0, 1)).toString(), "1");
    EXPECT_FALSE(m.data(m.index(0, 8), ModeloTabela::PapelValor).isValid());  // null Hoff
    for (int r = 0; r < 1000; ++r)
        ASSERT_EQ(m.data(m.index(r, 0)).toInt(), r + 1);
    EXPECT_LE(m.blocosGuardados(), 16);
}

// Positions stay right where keys have gaps, pending rows are deleted or
// appended, and jumps come from either end or from a position found before.
TEST_F(ModeloTeste, RowsByPositionFollowGapsAndPendingChanges) {
    noArquivo(dir, "DELETE FROM tbHorimetro WHERE id % 7 = 0 OR id BETWEEN 400 AND 460");
    h->fecha();
    h->abre();
    ASSERT_TRUE(h->localiza(20));
    h->exclui();
    h->adiciona();
    h->define("Endereco", "novo");
    h->posta();
    const QStringList esperado = idsPorPasseio();  // the new row reads as an empty id
    const int n = int(esperado.size());
    ModeloTabela m(*h);
    ASSERT_EQ(m.rowCount(), n);
    ASSERT_GT(n, 790);
    for (int r : {500, 3, 780, n - 1, 499, 501, 0, 260, 255, 256, n - 2})
        EXPECT_EQ(m.data(m.index(r, 0)).toString().toStdString(), esperado[r].toStdString()) << r;
    EXPECT_EQ(m.data(m.index(n - 1, 1)).toString().toStdString(), "novo");
    for (int r : {0, 18, 19, 600, n - 1}) {
        const auto id = h->idNaPosicao(r);
        ASSERT_TRUE(id) << r;
        EXPECT_EQ(h->posicaoDe(*id), r);
    }
    EXPECT_FALSE(h->idNaPosicao(n));
}

TEST_F(ModeloTeste, EditedCellIsPostedIntoTheHandleNotTheFile) {
    ModeloTabela m(*h);
    ASSERT_TRUE(m.setData(m.index(3, 2), "Prensa"));
    EXPECT_EQ(m.data(m.index(3, 2)).toString(), "Prensa");
    EXPECT_TRUE(h->pendentes());
    EXPECT_EQ(h->inteiro("id"), 4);  // the edited row became current
    EXPECT_THAT(noArquivo(dir, "SELECT NomeServo FROM tbHorimetro WHERE id = 4"), ElementsAre("NULL"));

    QSignalSpy recusa(&m, &ModeloTabela::edicaoRecusada);
    EXPECT_FALSE(m.setData(m.index(3, 3), "muitas"));  // Contador is a number
    EXPECT_EQ(recusa.count(), 1);
    EXPECT_EQ(h->estado(), Tabela::Estado::Navegando);

    QSignalSpy reinicio(&m, &QAbstractItemModel::modelReset);
    h->aplica();
    EXPECT_THAT(noArquivo(dir, "SELECT NomeServo FROM tbHorimetro WHERE id = 4"), ElementsAre("Prensa"));
    EXPECT_EQ(reinicio.count(), 1);  // applied: the view starts over
    EXPECT_EQ(m.rowCount(), 1000);
    EXPECT_EQ(m.data(m.index(3, 2)).toString(), "Prensa");
}

TEST_F(ModeloTeste, FollowsRowsPostedAndDeletedThroughTheHandle) {
    ModeloTabela m(*h);
    QSignalSpy inseridas(&m, &QAbstractItemModel::rowsInserted);
    for (int i = 0; i < 3; ++i) {
        h->adiciona();
        h->define("Endereco", QString::number(77 + i));
        h->posta();
    }
    EXPECT_EQ(m.linhaAtual(), 1002);  // announces the rows posted so far
    QCoreApplication::processEvents();
    EXPECT_EQ(m.rowCount(), 1003);
    EXPECT_EQ(inseridas.count(), 1);  // the three rows at once
    EXPECT_EQ(m.data(m.index(1000, 1)).toString(), "77");

    EXPECT_EQ(m.data(m.index(5, 1)).toString(), "6");  // its block is held
    ASSERT_TRUE(h->localiza(10));
    h->exclui();
    EXPECT_EQ(m.rowCount(), 1002);
    EXPECT_EQ(m.data(m.index(9, 1)).toString(), "11");
    ASSERT_TRUE(h->localiza(900));  // a block not held: the model starts over
    h->exclui();
    EXPECT_EQ(m.rowCount(), 1001);
    EXPECT_EQ(m.data(m.index(897, 1)).toString(), "899");
    EXPECT_EQ(m.data(m.index(898, 1)).toString(), "901");
    h->fecha();
    EXPECT_EQ(m.rowCount(), 0);
    EXPECT_EQ(m.columnCount(), 0);
}

TEST_F(ModeloTeste, CurrentRowIsItsPositionInTheTable) {
    ModeloTabela m(*h);
    ASSERT_TRUE(h->localiza(900));
    EXPECT_EQ(m.linhaAtual(), 899);
    EXPECT_EQ(m.linhaDe(h->atual()), 899);
}

TEST_F(ModeloTeste, CtrlEndGoesToTheLastRowAndTheThumbShowsIt) {
    ModeloTabela m(*h);
    QTableView v;
    v.setModel(&m);
    v.resize(400, 300);
    v.show();
    QCoreApplication::processEvents();
    v.setFocus();
    QTest::keyClick(&v, Qt::Key_End, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(v.currentIndex().row(), 999);
    EXPECT_EQ(v.verticalScrollBar()->value(), v.verticalScrollBar()->maximum());
    EXPECT_GT(v.verticalScrollBar()->maximum(), 900);  // one step per row
    EXPECT_EQ(m.index(999, 0).data().toString().toStdString(), "1000");
    EXPECT_LE(m.blocosGuardados(), 3);  // first screen and last screen only
}
