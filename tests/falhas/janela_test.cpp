// The failures window: its handlers over dsetFalhas, and the real window's wiring.
#include "collection/gui/grade_vinculada.h"
#include "core/gui/form1.h"
#include "core/gui/janelas.h"
#include "failures/controles_frmfalhas.h"
#include "failures/gui/frmfalhas.h"
#include "falhas_teste.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
// Exact texts of the search question and its title, the end-of-table warning, and the error for a
// null Estado_Servo.
const QString Pergunta = QStringLiteral("Buscar outra falha?.");
const QString Titulo = QStringLiteral("Encontrou Falha ->");
const QString W056 = QStringLiteral("Fim da tabela. W056");
const QString E042 = QStringLiteral("Valor informado na coluna Estado do Servo nao valido (null). E042");

struct Bancada : BancadaFalhas {
    // The recorder takes the answers to dialogs from its respostas and entradas queues, in order,
    // and records every dialog shown.
    OperadorGravador janela{controles::frmFalhas::todos};  // the failures window
    // The constructor writes one row for each given state, with addresses 1, 2, … named "Servo n",
    // so in a fresh table a row's id equals its address.
    Bancada(std::initializer_list<QVariant> estados = {}) {
        int a = 1;
        for (const QVariant& e : estados)
            linha(a, QStringLiteral("Servo %1").arg(a), e), ++a;
    }
    void vaiParaLinha(int id) { ASSERT_TRUE(falhas().localiza(id)); }
    qint64 atual() { return falhas().inteiro("id"); }
    // The rows as stored in the file.
    QStringList gravado(const QString& coluna) {
        // A second handle on the same file shows only what was applied to disk, not what the
        // program's handle holds.
        Tabela t("tbFalhas", "id", false);
        t.defineDiretorioBase(dir.caminho());
        t.defineArquivo(Banco::ArquivoPadrao);
        t.abre();
        QStringList out;
        for (t.primeiro(); !t.fim(); t.proximo())
            out << t.texto(coluna);
        return out;
    }
};

TEST(FrmFalhas, AnnotationGoesToThePickedRowCutTo255Characters) {
    Bancada b({"ok", "Contador", "ok"});
    b.vaiParaLinha(2);
    // 250 'a' plus 50 'b' is 300 characters; cut to 255, only the first five 'b' are kept.
    const QString longo = QString(250, 'a') + QString(50, 'b');
    b.janela.entradas.push_back(longo);
    FrmFalhas::btAnotarFalhaClick(b.app, b.janela);
    EXPECT_EQ(b.gravado("Motivo_Falha"), QStringList({"", longo.left(255), ""}));
    // The grid is set to column 5, and the input box opens titled "Entre com a falha ocorrida"
    // with no default text.
    EXPECT_EQ(b.janela.valor("dbgFalhas", "colunaSelecionada"), 5);
    ASSERT_EQ(b.janela.dialogos.size(), 1);
    EXPECT_EQ(b.janela.dialogos[0].titulo, "Entre com a falha ocorrida");
    EXPECT_EQ(b.janela.dialogos[0].texto, "");
}

TEST(FrmFalhas, CancelledOrEmptyAnnotationChangesNothing) {
    Bancada b({"Contador"});
    // The three presses take a text, a Cancel (nullopt) and an empty string in turn; only the
    // first writes to the row.
    b.janela.entradas = {QString("motor parado"), std::nullopt, QString()};
    for (int k = 0; k < 3; ++k)
        FrmFalhas::btAnotarFalhaClick(b.app, b.janela);
    EXPECT_EQ(b.gravado("Motivo_Falha"), QStringList({"motor parado"}));
    EXPECT_EQ(b.janela.historico.size(), 1);  // one column selection, from the first

    // On an empty table there is no row to write into.
    Bancada vazia;
    vazia.janela.entradas.push_back(QString("x"));
    FrmFalhas::btAnotarFalhaClick(vazia.app, vazia.janela);
    EXPECT_TRUE(vazia.gravado("id").isEmpty());
}

// With no answers queued, the question is answered Cancel: the search stops on row 2, the first
// one that is not "ok", and leaves BuscaIniciada at 1.
TEST(FrmFalhas, SearchStopsAtEachFailureAndRestartsAtTheFoundRowAfterCancel) {
    Bancada b({"ok", "Contador", "ok", "Horimetro"});
    FrmFalhas::btBuscaManClick(b.app, b.janela);  // no answer left: Cancel
    EXPECT_EQ(b.atual(), 2);
    EXPECT_EQ(b.app.falhas.BuscaIniciada, 1);
    ASSERT_EQ(b.janela.dialogos.size(), 1);
    EXPECT_EQ(b.janela.dialogos[0].texto, Pergunta);
    EXPECT_EQ(b.janela.dialogos[0].titulo, Titulo);
    EXPECT_EQ(b.janela.dialogos[0].botoes, Botoes::SimCancelar);
    EXPECT_EQ(b.janela.valor("dbgFalhas", "colunaSelecionada"), 2);

    // The next press asks at the same row first, then at row 4, then ends.
    b.janela.dialogos.clear();
    // Two Sim answers: the search asks again at row 2, then at row 4, then says W056 and sets
    // BuscaIniciada back to 0, so the third press starts from row 1 again.
    b.janela.respostas = {Resposta::Sim, Resposta::Sim};
    FrmFalhas::btBuscaManClick(b.app, b.janela);
    EXPECT_EQ(b.janela.mensagens(), QStringList({Pergunta, Pergunta, W056}));
    EXPECT_EQ(b.app.falhas.BuscaIniciada, 0);

    // A new search starts from the first row.
    b.janela.dialogos.clear();
    FrmFalhas::btBuscaManClick(b.app, b.janela);
    EXPECT_EQ(b.atual(), 2);
}

// Over rows that are all "ok" the search ends at once with W056. After row 1 is edited and the
// handle moved to the last row, the next search still starts from the first row and finds row 1.
TEST(FrmFalhas, SearchOverOkRowsEndsAtOnceAndTheNextStartsFromTheFirstRow) {
    Bancada b({"ok", "ok"});
    FrmFalhas::btBuscaManClick(b.app, b.janela);
    EXPECT_EQ(b.janela.mensagens(), QStringList({W056}));
    Tabela& t = b.falhas();
    t.primeiro();
    t.edita();
    t.define("Estado_Servo", "Horimetro");
    t.posta();
    t.ultimo();
    b.janela.dialogos.clear();
    FrmFalhas::btBuscaManClick(b.app, b.janela);
    EXPECT_EQ(b.janela.mensagens(), QStringList({Pergunta}));
    EXPECT_EQ(b.atual(), 1);
}

// A null state gives E042 and leaves the search on row 2 with BuscaIniciada at 1, so a second
// press stops at the same row with the same error. An empty string, unlike null, is found as a
// failure.
TEST(FrmFalhas, ANullStateStopsTheSearchThereButAnEmptyStateIsFound) {
    Bancada b({"ok", QVariant(), "Contador"});
    FrmFalhas::btBuscaManClick(b.app, b.janela);
    FrmFalhas::btBuscaManClick(b.app, b.janela);
    EXPECT_EQ(b.janela.mensagens(), QStringList({E042, E042}));
    EXPECT_EQ(b.atual(), 2);
    EXPECT_EQ(b.app.falhas.BuscaIniciada, 1);

    Bancada c({"ok", ""});
    FrmFalhas::btBuscaManClick(c.app, c.janela);
    EXPECT_EQ(c.janela.mensagens(), QStringList({Pergunta}));
}

TEST(FrmFalhas, DeleteRemovesThePickedRowOnlyWhenConfirmed) {
    Bancada b({"ok", "Contador", "Horimetro"});
    b.vaiParaLinha(2);
    // Nao and Cancelar both keep the row; only Sim deletes it, and each press uses the next
    // answer.
    b.janela.respostas = {Resposta::Nao, Resposta::Cancelar, Resposta::Sim};
    for (int k = 0; k < 3; ++k)
        FrmFalhas::btDeletarRegClick(b.app, b.janela);
    EXPECT_EQ(b.gravado("Estado_Servo"), QStringList({"ok", "Horimetro"}));
    EXPECT_EQ(b.janela.dialogos[0].texto, "Quer apagar o registro selecionado definitivamente ?");
    EXPECT_EQ(b.janela.dialogos[0].botoes, Botoes::SimNaoCancelar);

    // An empty table: nothing to delete, the handle is still applied and reloaded.
    Bancada vazia;
    vazia.janela.respostas = {Resposta::Sim};
    FrmFalhas::btDeletarRegClick(vazia.app, vazia.janela);
    EXPECT_TRUE(vazia.falhas().ativa());
    EXPECT_TRUE(vazia.falhas().vazia());
}

// Nao keeps both rows and Sim empties the file; the question is asked each time. The handle is
// left on "SELECT * FROM tbFalhas", so rows appended afterwards still reach the file.
TEST(FrmFalhas, EmptyingTheTableAsksFirstAndLeavesTheHandleReadingTheTable) {
    Bancada b({"ok", "Contador"});
    b.janela.respostas = {Resposta::Nao, Resposta::Sim};
    FrmFalhas::btApagarTabClick(b.app, b.janela);
    EXPECT_EQ(b.gravado("id").size(), 2);
    FrmFalhas::btApagarTabClick(b.app, b.janela);
    EXPECT_TRUE(b.gravado("id").isEmpty());
    EXPECT_EQ(b.janela.mensagens(), QStringList({"Apagar toda a Tabela de Falhas ?", "Apagar toda a Tabela de Falhas ?"}));
    EXPECT_EQ(b.falhas().sql(), "SELECT * FROM tbFalhas");
    // The handle still writes to the table.
    b.linha(1, "Servo 1", "ok");
    EXPECT_EQ(b.gravado("id").size(), 1);
}

// ---- The real windows --------------------------------------------------------

struct Janela : Bancada {
    Janelas j;
    // CriaJanelas builds the real windows over the same app; the destructor deletes Form1 only.
    Janela(std::initializer_list<QVariant> estados = {}) : Bancada(estados) { j = CriaJanelas(app); }
    ~Janela() { delete j.Form1; }
    TfrmFalhas& frm() { return *j.frmFalhas; }
    QPushButton* botao(const char* nome) { return frm().findChild<QPushButton*>(nome); }
    QPushButton* abrir() { return j.Form1->controle<QPushButton>("btAbrirFrmFalha"); }
};

// Checks headers, captions, the tooltip and the legend, each with its \r\n breaks. The caption of
// "Abrir Falhas" follows the window's visibility: it changes on a direct show() as well as on the
// toggle or on "Fechar".
TEST(FrmFalhasJanela, ContentsAndCaptions) {
    Janela f({"ok"});
    EXPECT_EQ(f.frm().windowTitle(), "Relatorio de Falhas");
    EXPECT_FALSE(f.frm().isVisible());
    QAbstractItemModel* m = f.frm().dbgFalhas()->model();
    QStringList colunas;
    for (int c = 0; c < m->columnCount(); ++c)
        colunas << m->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(colunas, QStringList({"id", "Endereco", "NomeServo", "Data_Tx", "Hora_Tx", "Estado_Servo",
                                    "Motivo_Falha"}));
    QStringList botoes;
    for (const char* n : {"btAnotarFalha", "btBuscaMan", "btDeletarReg", "btApagarTab", "Button1"})
        botoes << f.botao(n)->text();
    EXPECT_EQ(botoes, QStringList({"Anotar Motivo Falha", "Busca Falha", "Deletar Registro", "Apagar Tabela",
                                   "Fechar"}));
    EXPECT_EQ(f.botao("btAnotarFalha")->toolTip(),
              "Escrever o motivo da falha:\r\nClique no registro (linha) para selecionar.\r\nClique no botao "
              "Motivo da Falha. Entre com a falha. ");
    EXPECT_EQ(f.frm().findChild<QGroupBox*>("GroupBox1")->title(), "Estado do Servo");
    EXPECT_EQ(f.frm().findChild<QLabel*>("Label1")->text(),
              " ok                 -> Horimetro e Contador funcionando\r\n Horimetro   -> Falha no sinal apos "
              "tempo do wdt\r\nContador      -> Falha no sinal apos tempo do wdt\r\nHorim/Cont -> Falha nos "
              "dois sinais apos tempo do wdt\r\nOff/ErroRx    -> Desligado ou erro de transmissao. \r\n      "
              "       Ajuste do tempo do WDT na aba Admin.");

    // "Abrir Falhas" shows it, a second press hides it; "Fechar" closes it.
    EXPECT_EQ(f.abrir()->text(), "Abrir Falhas");
    f.abrir()->click();
    EXPECT_TRUE(f.frm().isVisible());
    EXPECT_EQ(f.abrir()->text(), "Fechar Falhas");
    f.abrir()->click();
    EXPECT_FALSE(f.frm().isVisible());
    EXPECT_EQ(f.abrir()->text(), "Abrir Falhas");
    f.abrir()->click();
    f.botao("Button1")->click();
    EXPECT_FALSE(f.frm().isVisible());
    EXPECT_EQ(f.abrir()->text(), "Abrir Falhas");
    f.frm().show();  // FormShow
    EXPECT_EQ(f.abrir()->text(), "Fechar Falhas");
}

TEST(FrmFalhasJanela, TheClickedRowIsTheHandlesRowAndTheHandlesRowIsShown) {
    Janela f({"ok", "Contador", "ok"});
    f.abrir()->click();
    GradeVinculada* g = f.frm().dbgFalhas();
    // Pending events are processed so the grid has its rows laid out before the click position is
    // taken; row index 2 is id 3.
    QApplication::processEvents();
    const QRect r = g->visualRect(g->model()->index(2, 1));
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(f.atual(), 3);

    // A search moves the handle: the grid follows, on the column it picked.
    // The question box is real: closing it answers Cancel.
    QTimer::singleShot(50, [] {
        if (QWidget* w = QApplication::activeModalWidget())
            w->close();
    });
    FrmFalhas::btBuscaManClick(f.app, f.frm().operador());
    QApplication::processEvents();
    // The search stops on row index 1 (id 2, "Contador"), and the grid follows the handle onto
    // column 2.
    EXPECT_EQ(g->currentIndex().row(), 1);
    EXPECT_EQ(g->currentIndex().column(), 2);
}

TEST(FrmFalhasJanela, Timer2RunsTheTick) {
    Janela f;
    // At 1 ms a tick, 30 ms gives fewer than 100 ticks, so MinutosFalha grows but no check is
    // reached.
    f.j.Form1->operador().escreve("teFalhas", "100");
    f.app.falhas.Timer2.start(1);
    QTest::qWait(30);
    f.app.falhas.Timer2.stop();
    EXPECT_GT(f.app.falhas.MinutosFalha, 0);
}
}  // namespace
