// The table viewer: its window wiring, colours over the grid's model,
// "Apagar Dados" and the column mode.
#include "aplicacao.h"
#include "banco_teste.h"
#include "collection/controles_fdatabase.h"
#include "collection/gui/fdatabase.h"
#include "collection/visor.h"
#include "collection/visor_modelo.h"
#include "core/controles_form1.h"
#include "core/gui/form1.h"
#include "core/gui/janelas.h"
#include "database/abertura.h"
#include "database/gui/modelo_tabela.h"
#include "dir_teste.h"
#include "gravador.h"
#include "janelas_teste.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QTest>
#include <gmock/gmock.h>

using ::testing::ElementsAre;

namespace {
// Expected texts of the three dialogs of "Apagar Dados", in the order they appear.
const QString W060 = QStringLiteral(
    "Sincronize apagando os dados do datalogger com o botao \"Limpa DataLogger\" na Tab Admin. "
    "Selecione um servo ou Todos os Servos. W060");
const QString Pergunta1 = QStringLiteral("Tem certeza que quer apagar todos os dados da tabela ?");
const QString Pergunta2 = QStringLiteral(
    "Ultima chance para cancelar o apagamento de toda a tabela. OK apagara a tabela.");

// Rows of every kind: servo 1 on, work, stop, off; servo 3 and 4 likewise.
QString linhasDeCadaTipo() {
    // Three servos with four rows each make the 12 rows the tests count on. Rows 0-3 are servo 1,
    // 4-7 servo 3 and 8-11 servo 4, each as on, work, stop, off.
    QString s;
    for (int a : {1, 3, 4}) {
        s += eventoSql(a, "HLinOn", "07:00:00") + eventoSql(a, "Hon", "07:10:00") +
             eventoSql(a, "Hoff", "11:50:00") + eventoSql(a, "HLinOff", "17:00:00");
    }
    return s;
}

// An application with the recorder as its main window and SqlDset1 on the
// test copy of the database.
struct BancadaVisor {
    // Members are built in declaration order, so `dir` exists before `app` and `arquivo` use its
    // path.
    DirTeste dir;
    OperadorGravador ui{controles::Form1::todos};
    Aplicacao app{dir.caminho()};
    QString arquivo = dir.dados("KV4620.sqlite");
    BancadaVisor() {
        // The recorder stands in as the main window, so the app's dialogs and messages land in
        // `ui` where tests read them.
        app.principal = &ui;
        // This relative path is the text Label2 is expected to show once the viewer opens.
        app.cfg.CaminhoBD = QStringLiteral("dados/KV4620.sqlite");
    }
};

// The real windows, as the program creates them.
struct Janela : JanelasTeste {
    // The caption of Button7 on the main form, which tracks whether the viewer is shown.
    QString legenda() const { return j.Form1->controle<QPushButton>("Button7")->text(); }
    void clicaButton7() { j.Form1->controle<QPushButton>("Button7")->click(); }
};

// Finds the column by its header text and returns that cell's background role. The result is an
// invalid QColor when the model gives no background.
QColor fundo(const QAbstractItemModel& m, int linha, const QString& coluna) {
    for (int c = 0; c < m.columnCount(); ++c)
        if (m.headerData(c, Qt::Horizontal).toString() == coluna)
            return m.index(linha, c).data(Qt::BackgroundRole).value<QColor>();
    // A missing column records a failure but lets the test go on, comparing against an invalid
    // colour.
    ADD_FAILURE() << "sem coluna " << coluna.toStdString();
    return {};
}
}  // namespace

TEST(TableViewer, Button7AndTheCloseBoxShowAndHideItWithTheirCaptions) {
    Janela f;
    TFDataBase* visor = f.j.FDataBase;
    EXPECT_EQ(visor->windowTitle(), "Vexmar K-4620   Tabela Horimetro");
    EXPECT_FALSE(visor->isVisible());
    EXPECT_EQ(f.legenda(), "Bd Tabela (abrir) ");
    f.clicaButton7();
    EXPECT_TRUE(visor->isVisible());
    EXPECT_EQ(f.legenda(), "Bd Tabela (fechar)");
    f.clicaButton7();
    EXPECT_FALSE(visor->isVisible());
    EXPECT_EQ(f.legenda(), "Bd Tabela (abrir)");
    // Opens the viewer again so the close box can be tested from the shown state.
    f.clicaButton7();
    visor->close();
    EXPECT_FALSE(visor->isVisible());
    EXPECT_EQ(f.legenda(), "BD Tabela (abrir)");
    // One click opens it again.
    f.clicaButton7();
    EXPECT_TRUE(visor->isVisible());
    EXPECT_EQ(f.legenda(), "Bd Tabela (fechar)");
    // Esc in the viewer is Button7: it hides the viewer.
    visor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(visor));
    QTest::keyClick(visor->DBGrid1(), Qt::Key_Escape);
    EXPECT_FALSE(visor->isVisible());
    EXPECT_EQ(f.legenda(), "Bd Tabela (abrir)");
    // The window was only hidden: its handle is still open.
    EXPECT_TRUE(f.app.banco.SqlDset1.ativa());
}

TEST(TableViewer, CreationOpensTheTableAndShowsThePath) {
    BancadaVisor v;
    TFDataBase janela(v.app);
    EXPECT_TRUE(v.app.banco.SqlDset1.ativa());
    EXPECT_EQ(janela.findChild<QLabel*>("Label1")->text(), "Tabela em : ");
    EXPECT_EQ(janela.findChild<QLabel*>("Label2")->text(), "dados/KV4620.sqlite");
    EXPECT_EQ(janela.findChild<QPushButton*>("Button1")->text(), "Apagar Dados");
    auto* ck = janela.findChild<QCheckBox*>("ckbExpandir");
    EXPECT_EQ(ck->text(), "Expandir Colunas");
    EXPECT_FALSE(ck->isChecked());
    EXPECT_TRUE(janela.DBGrid1()->preencheColunas());
    // The test database's tbHorimetro has 12 columns, as the model shows them.
    EXPECT_EQ(janela.DBGrid1()->model()->columnCount(), 12);
    EXPECT_TRUE(v.ui.dialogos.isEmpty());

    // A path to a file that is absent in the test directory makes opening fail.
    BancadaVisor semBanco;
    semBanco.app.cfg.CaminhoBD = QStringLiteral("dados/outro.sqlite");
    TFDataBase vazia(semBanco.app);
    // The failure surfaces as the single E053 message, while Label2 keeps its default text and the
    // grid stays empty.
    EXPECT_THAT(textosDosPassos(semBanco.ui.mensagens()),
                ElementsAre("Verifique se o banco de dados esta no diretorio correto ou se esta "
                            "aberto. E053"));
    EXPECT_EQ(vazia.findChild<QLabel*>("Label2")->text(), "Label2");
    EXPECT_EQ(vazia.DBGrid1()->model()->rowCount(), 0);
}

TEST(TableViewer, ColoursAreRolesOfTheGridModel) {
    BancadaVisor v;
    executaSql(v.arquivo, linhasDeCadaTipo());
    ASSERT_TRUE(AbreHorimetro(v.app));
    ModeloTabela fonte(v.app.banco.SqlDset1);
    // The colour proxy reads cell values through the PapelValor role of the source model.
    ModeloCoresVisor m(ModeloTabela::PapelValor);
    m.setSourceModel(&fonte);
    // Rows arrive in batches, so fetching repeats until the source has no more.
    while (m.canFetchMore({}))
        m.fetchMore({});
    ASSERT_EQ(m.rowCount(), 12);
    // FaceBotao cells must match the application palette's button colour, the value the proxy
    // passes to CorDeFundo.
    const QColor face = QGuiApplication::palette().color(QPalette::Button);
    const QColor verde(192, 220, 192), laranja(255, 128, 0), azul(166, 202, 240), amarelo(255, 255, 0);
    struct Caso {
        int linha;
        const char* coluna;
        QColor esperado;
    };
    // Rows 0-3 servo 1, 4-7 servo 3, 8-11 servo 4; on, work, stop, off.
    const Caso casos[] = {
        {0, "NomeServo", verde},  {0, "HLinOn", face},      {0, "HLinOff", verde},
        {0, "Endereco", verde},   {1, "Hon", QColor()},     {2, "Endereco", QColor()},
        {3, "DataLin", laranja},  {3, "HLinOff", face},     {3, "HLinOn", laranja},
        {4, "Endereco", azul},    {4, "Contador", verde},   {5, "Endereco", azul},
        {7, "Endereco", azul},    {8, "Endereco", amarelo}, {11, "Endereco", amarelo},
        {11, "HORATX", laranja},  {9, "NomeServo", QColor()},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(fundo(m, c.linha, c.coluna), c.esperado) << c.linha << " " << c.coluna;
    // This table has no HParStop nor HTotStop: no red text anywhere.
    for (int r = 0; r < m.rowCount(); ++r)
        for (int c = 0; c < m.columnCount(); ++c)
            EXPECT_FALSE(m.index(r, c).data(Qt::ForegroundRole).isValid());
    // Texts are those of the handle.
    EXPECT_EQ(m.index(4, 1).data().toString(), "3");
}

TEST(TableViewer, StopColumnsOfTheFileAreDrawnInRed) {
    BancadaVisor v;
    // Added columns go last, so the stop columns sit at indices 12 and 13 of the 14.
    executaSql(v.arquivo, "ALTER TABLE tbHorimetro ADD COLUMN HParStop TEXT;"
                          "ALTER TABLE tbHorimetro ADD COLUMN HTotStop TEXT;" +
                              linhasDeCadaTipo());
    ASSERT_TRUE(AbreHorimetro(v.app));
    ModeloTabela fonte(v.app.banco.SqlDset1);
    ModeloCoresVisor m(ModeloTabela::PapelValor);
    m.setSourceModel(&fonte);
    m.fetchMore({});
    ASSERT_EQ(m.columnCount(), 14);
    // On the power-on, work and power-off rows alike, only the two stop columns get red text.
    for (int r : {0, 1, 3})
        for (int c = 0; c < 14; ++c) {
            const bool parada = c >= 12;
            EXPECT_EQ(m.index(r, c).data(Qt::ForegroundRole).value<QColor>(),
                      parada ? QColor(255, 0, 0) : QColor())
                << r << " " << c;
        }
    // Red text over the row's own background.
    EXPECT_EQ(fundo(m, 3, "HTotStop"), QColor(255, 128, 0));
}

TEST(TableViewer, ApagarDadosEmptiesTheTableAfterTwoQuestions) {
    BancadaVisor v;
    executaSql(v.arquivo, linhasDeCadaTipo());
    ASSERT_TRUE(AbreHorimetro(v.app));
    // A nonzero count shows that a completed deletion resets it to 0.
    v.app.coleta.ContagemHoff = 6;
    OperadorGravador janela{controles::FDataBase::todos};
    // Two Ok answers take the dialog through both questions.
    janela.respostas = {Resposta::Ok, Resposta::Ok};
    FDataBase::Button1Click(v.app, janela);
    EXPECT_THAT(janela.mensagens(), ElementsAre(Pergunta1, Pergunta2, W060));
    EXPECT_EQ(janela.dialogos[0].icone, Icone::Pergunta);
    EXPECT_EQ(janela.dialogos[1].icone, Icone::Aviso);
    EXPECT_EQ(contaLinhas(v.arquivo, "tbHorimetro"), 0);
    EXPECT_TRUE(v.app.banco.SqlDset1.ativa());
    EXPECT_EQ(v.app.banco.SqlDset1.quantidade(), 0);
    // After deleting, the handle is reopened on the whole table, which is now empty.
    EXPECT_EQ(v.app.banco.SqlDset1.sql(), "SELECT * FROM tbHorimetro");
    EXPECT_EQ(v.app.coleta.ContagemHoff, 0);
}

TEST(TableViewer, ApagarDadosOnAnEmptyTableRunsNoStatementButStillShowsW060) {
    BancadaVisor v;
    ASSERT_TRUE(AbreHorimetro(v.app));
    v.app.coleta.ContagemHoff = 6;
    OperadorGravador janela{controles::FDataBase::todos};
    janela.respostas = {Resposta::Ok, Resposta::Ok};
    FDataBase::Button1Click(v.app, janela);
    EXPECT_THAT(janela.mensagens(), ElementsAre(Pergunta1, Pergunta2, W060));
    // With no rows, the handle runs no statement and the count stays 6, yet W060 is still shown.
    EXPECT_TRUE(v.app.banco.SqlDset1.sql().isEmpty());
    EXPECT_EQ(v.app.coleta.ContagemHoff, 6);
}

TEST(TableViewer, ApagarDadosCancelledAtEitherQuestionKeepsTheRows) {
    // Cancel at the first question, then at the second: each answer used shows one dialog, so 1
    // and 2 messages.
    for (const auto& respostas : {std::deque<Resposta>{Resposta::Cancelar},
                                  std::deque<Resposta>{Resposta::Ok, Resposta::Cancelar}}) {
        BancadaVisor v;
        executaSql(v.arquivo, linhasDeCadaTipo());
        ASSERT_TRUE(AbreHorimetro(v.app));
        OperadorGravador janela{controles::FDataBase::todos};
        janela.respostas = respostas;
        FDataBase::Button1Click(v.app, janela);
        EXPECT_EQ(janela.mensagens().size(), int(respostas.size()));
        EXPECT_EQ(contaLinhas(v.arquivo, "tbHorimetro"), 12);
        EXPECT_EQ(v.app.banco.SqlDset1.quantidade(), 12);
    }
}

TEST(TableViewer, ExpandirSwitchesTheColumnModeAndReopensTheTable) {
    BancadaVisor v;
    executaSql(v.arquivo, linhasDeCadaTipo());
    TFDataBase janela(v.app);
    // The window is shown and events are processed so the grid lays out before the clicks.
    janela.resize(900, 400);
    janela.show();
    QCoreApplication::processEvents();
    auto* ck = janela.findChild<QCheckBox*>("ckbExpandir");
    GradeDados* grade = janela.DBGrid1();
    Tabela& t = v.app.banco.SqlDset1;
    // An edit in the grid stays pending in the handle...
    QAbstractItemModel* m = grade->model();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m->rowCount() == 12; }));
    // Row 2, column 2 is the NomeServo cell of a stop row. The file still has no edited row, so
    // the change is only held by the handle.
    ASSERT_TRUE(m->setData(m->index(2, 2), "Editado"));
    EXPECT_TRUE(t.pendentes());
    EXPECT_EQ(contaLinhas(v.arquivo, "tbHorimetro WHERE NomeServo = 'Editado'"), 0);

    // ...and the reopening of a click drops it, back on the first row.
    QTest::mouseClick(ck, Qt::LeftButton);
    EXPECT_TRUE(ck->isChecked());
    EXPECT_EQ(ck->text(), "Encolher Colunas");
    EXPECT_FALSE(grade->preencheColunas());
    EXPECT_EQ(grade->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
    EXPECT_FALSE(t.pendentes());
    // The reopening drops the pending edit and puts the handle back on row 0.
    EXPECT_EQ(t.posicao(), 0);

    QTest::mouseClick(ck, Qt::LeftButton);
    EXPECT_FALSE(ck->isChecked());
    EXPECT_EQ(ck->text(), "Expandir Colunas");
    EXPECT_TRUE(grade->preencheColunas());
    EXPECT_EQ(grade->horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch);

    // The keyboard changes the box and nothing else.
    ck->setFocus();
    // Space toggles the box, but the caption and column mode stay as they were.
    QTest::keyClick(ck, Qt::Key_Space);
    EXPECT_TRUE(ck->isChecked());
    EXPECT_EQ(ck->text(), "Expandir Colunas");
    EXPECT_TRUE(grade->preencheColunas());
}

TEST(TableViewer, ScreenshotWithRowsOfEachKind) {
    BancadaVisor v;
    // Servo 2's on/off rows bring the total to 14, and only the three stop rows, where Hoff is
    // set, get stop times.
    executaSql(v.arquivo, "ALTER TABLE tbHorimetro ADD COLUMN HParStop TEXT;"
                          "ALTER TABLE tbHorimetro ADD COLUMN HTotStop TEXT;" +
                              linhasDeCadaTipo() + eventoSql(2, "HLinOn", "06:00:00") +
                              eventoSql(2, "HLinOff", "06:30:00") +
                              "UPDATE tbHorimetro SET HParStop = '00:10:00', HTotStop = '01:20:00' "
                              "WHERE Hoff IS NOT NULL;");
    TFDataBase janela(v.app);
    janela.resize(1100, 480);
    janela.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return janela.DBGrid1()->model()->rowCount() == 14; }));
    // Screenshots go to the artifacts directory under the build directory.
    QDir().mkpath(KV_BINARY_DIR "/artifacts");
    const QString arquivo = KV_BINARY_DIR "/artifacts/visor.png";
    ASSERT_TRUE(janela.grab().save(arquivo));
    // Expanded: each column its own width.
    QTest::mouseClick(janela.findChild<QCheckBox*>("ckbExpandir"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return janela.DBGrid1()->model()->rowCount() == 14; }));
    // A short wait lets the grid repaint in the expanded mode before the second grab, whose save
    // is not asserted.
    QTest::qWait(20);
    janela.grab().save(KV_BINARY_DIR "/artifacts/visor-encolher.png");
}

TEST(TableViewer, GridFollowsTheHandleWhileAWalkMovesItAndAClickMovesTheHandle) {
    BancadaVisor v;
    // One transaction keeps 700 inserts fast. The addresses cycle 1, 2, 3.
    QString linhas = "BEGIN;";
    for (int i = 0; i < 700; ++i)
        linhas += eventoSql(1 + i % 3, "Hon", "07:10:00");
    executaSql(v.arquivo, linhas + "COMMIT;");
    TFDataBase janela(v.app);
    janela.show();
    Tabela& t = v.app.banco.SqlDset1;
    ASSERT_TRUE(QTest::qWaitFor([&] { return janela.DBGrid1()->model()->rowCount() == 700; }));
    // A walk as the analysis does it, ending on a row far from the drawn ones.
    for (t.primeiro(); t.posicao() < 650; t.proximo()) {
    }
    // The grid's current row follows the handle even to row 650, far from the rows drawn on
    // screen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return janela.DBGrid1()->currentIndex().row() == 650; }));
    t.anterior();
    ASSERT_TRUE(QTest::qWaitFor([&] { return janela.DBGrid1()->currentIndex().row() == 649; }));
    // The operator's pick moves the handle.
    janela.DBGrid1()->setCurrentIndex(janela.DBGrid1()->model()->index(3, 0));
    EXPECT_EQ(t.posicao(), 3);
}
