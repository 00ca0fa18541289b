// The plan's windows: buttons run their handlers, the grids drive their
// table handles, an overdue item's cell is red (wiring only).
#include <QCoreApplication>
#include "core/gui/form1.h"
#include "core/gui/janelas.h"
#include "maintenance/gui/frmmanut.h"
#include "maintenance/gui/frmsinal.h"
#include "collection/gui/grade_vinculada.h"
#include "plano_teste.h"

#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace {
// The rows a grid shows once it has fetched them all.
int linhas(QAbstractItemModel* m) {
    // A lazily filled model only counts the rows it has fetched, so all rows are pulled in before
    // they are counted.
    while (m->canFetchMore({}))
        m->fetchMore({});
    return m->rowCount();
}

// The fixture builds the application in a temporary directory on a virtual clock fixed at one
// instant, with a fake bus running on that clock and a single port listed. It then creates the
// windows and shows the main form.
struct Janela {
    DirTeste dir;
    Aplicacao app{dir.caminho()};
    Janelas j;
    Janela() {
        auto r = std::make_unique<RelogioVirtual>();
        // The reference is taken before the unique_ptr moves into app. The object does not move,
        // so the bus can keep using the reference.
        RelogioVirtual& relogio = *r;
        relogio.define(QDateTime(QDate(2024, 5, 22), QTime(14, 30, 45)));
        app.relogio = std::move(r);
        app.porta = std::make_unique<BarramentoFalso>(relogio);
        app.listaPortas = [] { return QStringList{"COM1"}; };
        j = CriaJanelas(app);
        j.Form1->show();
    }
    ~Janela() { delete j.Form1; }
    void clicaServo(int i) {
        QListWidget* l = j.Form1->listBox();
        // Clicks the centre of item i's rectangle, in viewport coordinates, as an operator would.
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, l->visualItemRect(l->item(i)).center());
    }
    // The point (5, 5) falls inside the button, so the click reaches its handler.
    void clica(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(5, 5)); }
    void clica(const char* nome) { clica(j.Form1->controle<QAbstractButton>(nome)); }
    void clicaLinha(GradeDados* g, int linha) {
        // Pending events are run before the click so the grid's geometry is current, and again
        // after it so the handlers the click triggers have run.
        QCoreApplication::processEvents();
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(g->model()->index(linha, 0)).center());
        QCoreApplication::processEvents();
    }
    // The servo's row is written with a previous total of 0.
    void noPlano(int a, double totOn) { linhaManutencao(app, a, totOn, 0); }
};
}  // namespace

TEST(JanelaManutencao, GridsDriveTheirHandlesAndAnUnsavedItemGoesWhenAnotherServoIsClicked) {
    Janela w;
    w.noPlano(1, 0);
    w.noPlano(2, 0);
    // A period of 0 makes Oleo due at once, while the other two items, with periods of 1e6, are
    // far from due.
    novoItem(w.app, 1, "Oleo", 0, 0);  // due from the start
    novoItem(w.app, 2, "Graxa", 1e6, 0);
    novoItem(w.app, 2, "Filtro", 1e6, 0);

    w.clicaServo(1);
    w.clica("BtManut");
    TFrmManut* f = w.j.FrmManut;
    ASSERT_TRUE(f->isVisible());
    EXPECT_EQ(w.j.Form1->controle<QPushButton>("BtManut")->text(), "Manut(fechar)");
    Tabela& m = w.app.banco.SQL3DsManut;
    Tabela& itens = w.app.banco.SQL3dsTempo;
    QAbstractItemModel* grade = f->DBGManute()->model();
    const int colManut = itens.indiceColuna("Manutencao");
    ASSERT_EQ(linhas(grade), 1);
    // Only the Manutencao cell of the overdue item is painted red; the next column has no
    // background.
    EXPECT_EQ(grade->data(grade->index(0, colManut), Qt::BackgroundRole), QVariant(QColor(255, 0, 0)));
    EXPECT_EQ(grade->data(grade->index(0, colManut + 1), Qt::BackgroundRole), QVariant());

    // Clicking the second servo row moves the plan table to address 2, and the items grid follows
    // with that servo's two items.
    w.clicaLinha(f->DBGMain(), 1);
    EXPECT_EQ(m.inteiro("Endereco"), 2);
    ASSERT_EQ(linhas(grade), 2);
    w.clicaLinha(f->DBGManute(), 1);
    EXPECT_EQ(itens.texto("Manutencao"), "Filtro");

    EXPECT_TRUE(f->DBGManute()->somenteLeitura());
    // Adding an item unlocks the items grid for editing.
    w.clica(f->botao("btAddManut"));
    EXPECT_FALSE(f->DBGManute()->somenteLeitura());
    // The grid announces posted rows once control is back in the event loop.
    QCoreApplication::processEvents();
    EXPECT_EQ(linhas(grade), 3);
    w.clicaLinha(f->DBGMain(), 0);
    EXPECT_EQ(m.inteiro("Endereco"), 1);
    // Going to servo 1 and back drops the unsaved third row. Nothing stays pending, and the file
    // still holds only the three stored items.
    w.clicaLinha(f->DBGMain(), 1);
    EXPECT_EQ(linhas(grade), 2);
    EXPECT_FALSE(itens.pendentes());
    EXPECT_EQ(noArquivo(w.app, "ManTempo", "Endereco").size(), 3);

    // Closing the window with its close box hides it and leaves the caption.
    f->close();
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(w.j.Form1->controle<QPushButton>("BtManut")->text(), "Manut(fechar)");
}

TEST(JanelaSinal, RelatorioTodosShowsTheOverdueListAndFecharHidesIt) {
    Janela w;
    w.noPlano(1, 0);
    // With a period of 0 the item is overdue, so the report lists it.
    novoItem(w.app, 1, "Oleo", 0, 0);
    w.clica("btAtualizaMan");
    TfrmSinal* s = w.j.frmSinal;
    ASSERT_TRUE(s->isVisible());
    EXPECT_EQ(s->windowTitle(), "Sinalizacao");
    QAbstractItemModel* grade = s->DBGrid1()->model();
    ASSERT_EQ(linhas(grade), 1);
    const int col = w.app.banco.dsetManSinal.indiceColuna("Manutencao");
    EXPECT_EQ(grade->data(grade->index(0, col)).toString(), "Oleo");

    QString impresso;
    // The preview hook receives the report document instead of printing it, and its plain text is
    // captured here.
    s->previa = [&](QTextDocument& d) { impresso = d.toPlainText(); };
    w.clica(s->botao("btRelatorio"));
    EXPECT_TRUE(impresso.contains("Oleo")) << impresso.toStdString();
    w.clica(s->botao("btFecharRel"));
    EXPECT_FALSE(s->isVisible());
}

// At 800 x 600 every column of the plan's grids shows its heading and its
// values whole (stretched, they were cut to "ndereco" and "955...").
TEST(JanelaManutencao, GridsShowHeadingsAndHoursWholeAt800By600) {
    Janela w;
    // A long item name and totals with three decimals make the widest values the grids must fit.
    w.noPlano(1, 955.123);
    novoItem(w.app, 1, "Troca de oleo hidraulico", 1250.75, 955.123);
    w.clicaServo(1);
    w.clica("BtManut");
    w.clica("btAtualizaMan");
    for (QWidget* janela : {static_cast<QWidget*>(w.j.FrmManut), static_cast<QWidget*>(w.j.frmSinal)}) {
        // Both windows are resized and their layouts are settled before any column is measured.
        janela->resize(800, 600);
        QCoreApplication::processEvents();
    }
    const std::pair<const char*, GradeDados*> grades[] = {{"DBGMain", w.j.FrmManut->DBGMain()},
                                                        {"DBGManute", w.j.FrmManut->DBGManute()},
                                                        {"DBGrid1", w.j.frmSinal->DBGrid1()}};
    for (const auto& [nome, g] : grades) {
        QAbstractItemModel* m = g->model();
        ASSERT_GT(linhas(m), 0) << nome;
        QCoreApplication::processEvents();
        for (int c = 0; c < m->columnCount(); ++c) {
            // Hidden columns are skipped. Each visible column must be at least as wide as the
            // wider of its heading, measured in the header's font, and its first value, measured
            // in the grid's font.
            if (g->isColumnHidden(c))
                continue;
            const QString titulo = m->headerData(c, Qt::Horizontal).toString();
            const QString valor = m->index(0, c).data().toString();
            const int precisa = std::max(g->horizontalHeader()->fontMetrics().horizontalAdvance(titulo),
                                         g->fontMetrics().horizontalAdvance(valor));
            EXPECT_GE(g->columnWidth(c), precisa) << nome << " " << titulo.toStdString() << " " << valor.toStdString();
        }
    }
}

