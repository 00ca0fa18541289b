// Item model over a handle: lazy rows, edits into the pending changes.
#include "banco_teste.h"

#include "collection/gui/modelo_tabela.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTableView>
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
};
}

TEST_F(ModeloTeste, ColumnsInTableOrderAndRowsFetchedAsTheViewNeedsThem) {
    ModeloTabela m(*h);
    EXPECT_EQ(m.columnCount(), 12);
    EXPECT_EQ(m.headerData(1, Qt::Horizontal).toString(), "Endereco");
    QTableView v;
    v.setModel(&m);
    v.resize(400, 300);
    v.show();
    QCoreApplication::processEvents();
    EXPECT_GT(m.rowCount(), 0);
    EXPECT_LT(m.rowCount(), 1000);  // not the whole table
    EXPECT_EQ(m.data(m.index(0, 1)).toString(), "1");
    EXPECT_FALSE(m.data(m.index(0, 8), ModeloTabela::PapelValor).isValid());  // null Hoff
    while (m.canFetchMore({}))
        m.fetchMore({});
    EXPECT_EQ(m.rowCount(), 1000);
    EXPECT_EQ(m.data(m.index(999, 1)).toString(), "1000");
}

TEST_F(ModeloTeste, EditedCellIsPostedIntoTheHandleNotTheFile) {
    ModeloTabela m(*h);
    m.fetchMore({});
    ASSERT_TRUE(m.setData(m.index(3, 2), "Prensa"));
    EXPECT_EQ(m.data(m.index(3, 2)).toString(), "Prensa");
    EXPECT_TRUE(h->pendentes());
    EXPECT_EQ(h->inteiro("id"), 4);  // the edited row became current
    EXPECT_THAT(noArquivo(dir, "SELECT NomeServo FROM tbHorimetro WHERE id = 4"), ElementsAre("NULL"));

    QSignalSpy recusa(&m, &ModeloTabela::edicaoRecusada);
    EXPECT_FALSE(m.setData(m.index(3, 3), "muitas"));  // Contador is a number
    EXPECT_EQ(recusa.count(), 1);
    EXPECT_EQ(h->estado(), Tabela::Estado::Navegando);

    h->aplica();
    EXPECT_THAT(noArquivo(dir, "SELECT NomeServo FROM tbHorimetro WHERE id = 4"), ElementsAre("Prensa"));
    EXPECT_EQ(m.rowCount(), 0);  // applied: the view starts over
}

TEST_F(ModeloTeste, FollowsRowsPostedAndDeletedThroughTheHandle) {
    ModeloTabela m(*h);
    while (m.canFetchMore({}))
        m.fetchMore({});
    h->adiciona();
    h->define("Endereco", "77");
    h->posta();
    EXPECT_EQ(m.rowCount(), 1001);
    EXPECT_EQ(m.data(m.index(1000, 1)).toString(), "77");
    EXPECT_EQ(m.linhaAtual(), 1000);
    ASSERT_TRUE(h->localiza(10));
    h->exclui();
    EXPECT_EQ(m.rowCount(), 1000);
    EXPECT_EQ(m.data(m.index(9, 1)).toString(), "11");
    h->fecha();
    EXPECT_EQ(m.rowCount(), 0);
    EXPECT_EQ(m.columnCount(), 0);
}

TEST_F(ModeloTeste, CurrentRowIsFoundByFetchingUpToIt) {
    ModeloTabela m(*h);
    ASSERT_TRUE(h->localiza(900));
    EXPECT_EQ(m.linhaAtual(), 899);
    EXPECT_GE(m.rowCount(), 900);
}
