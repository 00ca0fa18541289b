// The "Exportar" buttons: the table viewer's (fields, save dialog, progress,
// Cancelar) and the page ResultData's (its checks and file), through the
// recorder and through the real windows.
#include "aplicacao.h"
#include "analysis/analise.h"
#include "collection/controles_fdatabase.h"
#include "collection/gui/fdatabase.h"
#include "core/controles_form1.h"
#include "core/selecao.h"
#include "export/exporta.h"
#include "export/exporta_janelas.h"
#include "exporta_teste.h"
#include "gravador.h"
#include "janelas_teste.h"
#include "porta_teste.h"

#include <QApplication>
#include <QDateEdit>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
// 5000 rows of servos 1 to 5, day 20 + i % 3 of May 2024.
void preenche(Tabela& t, qint64 n = 5000) {
    // Columns are filled by position. Row i gets servo i % 5 + 1 on day 20 + i % 3, so row 7 is
    // servo 3 on 21/05. The rows are spread almost evenly over servos and days, and the selection
    // counts further down depend on that.
    t.anexa(n, [](qint64 i, std::vector<QVariant>& v) {
        v[1] = QString::number(i % 5 + 1);
        v[2] = QStringLiteral("Servo %1").arg(i % 5 + 1);
        v[6] = QStringLiteral("%1/05/2024").arg(20 + i % 3);
        v[7] = QStringLiteral("08:00:00");
    });
}

// Keeps the recorder's history entries for one control, in order. The trailing dot stops a control
// whose name only begins with `controle` from being counted.
QStringList historicoDe(const OperadorGravador& ui, const QString& controle) {
    QStringList r;
    for (const QString& h : ui.historico)
        if (h.startsWith(controle + '.'))
            r << h;
    return r;
}
}  // namespace

TEST(JanelaExporta, TheViewersExportTakesItsFieldsAsksForTheFileAndCanBeStopped) {
    BancadaExporta b;
    preenche(b.horimetro());
    Selecao sel;
    // With the box unchecked the export covers every servo, so the Selecao left empty does not
    // matter yet.
    OperadorGravador ui{controles::FDataBase::todos};
    ui.marca("ckbExpSelecionados", false);

    // The dialog cancelled: nothing happens.
    btExportarClick(b.horimetro(), sel, ui);
    // No file is queued in ui.arquivos, so the recorder answers the save dialog as cancelled.
    ASSERT_EQ(ui.dialogos.size(), 1);
    EXPECT_EQ(ui.dialogos[0].tipo, Dialogo::Arquivo);
    EXPECT_EQ(ui.dialogos[0].titulo, "Exportar tabela");
    EXPECT_EQ(ui.dialogos[0].texto, "tbHorimetro.csv");
    EXPECT_EQ(ui.filtrosOferecidos,
              QStringList({"CSV com ponto e virgula (*.csv)", "CSV com virgula (*.csv)", "Excel (*.xlsx)"}));
    EXPECT_TRUE(b.conteudo().isEmpty());

    // A name without extension takes the filter's; the bar runs to its end;
    // the buttons are swapped while it runs.
    ui.dialogos.clear();
    ui.historico.clear();
    // Filter 2 is "Excel (*.xlsx)" in the offered list, so "tabela" is written as tabela.xlsx.
    ui.arquivos.push_back(ArquivoEscolhido{b.arquivo("tabela"), 2});
    btExportarClick(b.horimetro(), sel, ui);
    EXPECT_EQ(ui.avisos(),
              QStringList({QString("Tabela exportada: 5000 linhas em %1.").arg(b.arquivo("tabela.xlsx"))}));
    // The header row plus the 5000 rows.
    EXPECT_EQ(leXlsx(b.le("tabela.xlsx")).value(0).linhas.size(), 5001);
    EXPECT_EQ(historicoDe(ui, "btExportar"), QStringList({"btExportar.enabled=false", "btExportar.enabled=true"}));
    EXPECT_EQ(historicoDe(ui, "btCancelaExportar"),
              QStringList({"btCancelaExportar.enabled=true", "btCancelaExportar.enabled=false"}));
    EXPECT_EQ(ui.valor("pbExportar", "value"), 1000);
    EXPECT_EQ(ui.atualizacoes, 4);  // before the first block and after each of three

    // The range and the selected servos; the ',' filter.
    ui.escreve("DtExpIni", "21/05/2024");
    ui.escreve("DtExpFim", "");
    ui.marca("ckbExpSelecionados", true);
    ui.dialogos.clear();
    btExportarClick(b.horimetro(), sel, ui);
    EXPECT_EQ(ui.mensagens(), QStringList({textoW089}));  // nothing selected: no dialog
    // Selecao holds the chosen addresses from index 1 on; two servos, 2 and 3.
    sel.QtdSelecionados = 2;
    sel.EnderecosSelecionados[1] = 2;
    sel.EnderecosSelecionados[2] = 3;
    sel.TextoSelecao = "23";
    ui.dialogos.clear();
    ui.arquivos.push_back(ArquivoEscolhido{b.arquivo("parte.csv"), 1});
    btExportarClick(b.horimetro(), sel, ui);
    const auto csv = leCsv(b.le("parte.csv"), u',');
    ASSERT_TRUE(csv);
    // Servos 2 and 3 on 21 and 22/05: i % 5 in {1, 2} and i % 3 in {1, 2}.
    EXPECT_EQ(csv->size() - 1, 1334);
    EXPECT_EQ(ui.avisos().last(), QString("Tabela exportada: 1334 linhas em %1.").arg(b.arquivo("parte.csv")));

    // A reversed range, and a date field that is no date.
    ui.escreve("DtExpFim", "20/05/2024");
    ui.dialogos.clear();
    btExportarClick(b.horimetro(), sel, ui);
    ui.escreve("DtExpFim", "32/05/2024");
    btExportarClick(b.horimetro(), sel, ui);
    EXPECT_EQ(ui.mensagens(), QStringList({textoE066, textoE072("32/05/2024")}));

    // Cancelar after the first block: no file, the bar back at 0.
    ui.escreve("DtExpIni", "");
    ui.escreve("DtExpFim", "");
    ui.marca("ckbExpSelecionados", false);
    ui.dialogos.clear();
    ui.atualizacoes = 0;
    // Updates come before the first block and after each block, so the second update falls right
    // after the first block is written.
    ui.cancelaNaAtualizacao = 2;
    // Filter 0 is the semicolon CSV.
    ui.arquivos.push_back(ArquivoEscolhido{b.arquivo("cancelada.csv"), 0});
    btExportarClick(b.horimetro(), sel, ui);
    EXPECT_EQ(ui.avisos(), QStringList({textoW084}));
    EXPECT_FALSE(QFile::exists(b.arquivo("cancelada.csv")));
    EXPECT_EQ(ui.valor("pbExportar", "value"), 0);
    EXPECT_EQ(ui.valor("btExportar", "enabled"), true);
    EXPECT_EQ(ui.valor("btCancelaExportar", "enabled"), false);
}

TEST(JanelaExporta, TheResultDataExportChecksLikeResultado) {
    BancadaExporta b;
    EstadoAnalise estado;
    Selecao sel;
    RelogioVirtual relogio;
    ListaServos lista;
    // The name at position 1, "Prensa", is the one the file shows for servo 1.
    lista.defineNomes({"Todos", "Prensa"});
    const struct {
        const char* servo;
        const char* ini;
        const char* fim;
        QString mensagem;
    } casos[] = {
        {"", "20/05/2024", "21/05/2024", "Selecione uma maquina e Entre com as datas. W005"},
        {"1", "", "21/05/2024", "Entre com a data inicial. W063"},
        {"1", "20/05/2024", "", "Entre com a data final. W064"},
        {"1", "20/05/2024", "21/13/2024", "Data Invalida.(tempo trab)E060"},
        {"1", "21/05/2024", "20/05/2024", textoE066},
    };
    // A fresh recorder for each case keeps messages from piling up; only sel is shared, and its
    // TextoSelecao is set again every time.
    for (const auto& c : casos) {
        OperadorGravador ui{controles::Form1::todos};
        sel.TextoSelecao = c.servo;
        ui.escreve("DtEditIni", c.ini);
        ui.escreve("DtEditFim", c.fim);
        btExportaFigurasClick(ContextoAnalise(b.horimetro(), estado, sel, relogio, ui), lista);
        EXPECT_EQ(ui.mensagens(), QStringList({c.mensagem})) << c.mensagem.toStdString();
    }
    OperadorGravador ui{controles::Form1::todos};
    sel.TextoSelecao = "1";
    ui.escreve("DtEditIni", "20/05/2024");
    ui.escreve("DtEditFim", "21/05/2024");
    // Filter 0 and no extension, so the file is figuras.csv.
    ui.arquivos.push_back(ArquivoEscolhido{b.arquivo("figuras"), 0});
    btExportaFigurasClick(ContextoAnalise(b.horimetro(), estado, sel, relogio, ui), lista);
    EXPECT_EQ(ui.avisos(),
              QStringList({QString("Figuras exportadas (servos: 1, dias: 2) em %1.").arg(b.arquivo("figuras.csv"))}));
    const auto csv = leCsv(b.le("figuras.csv"), u';');
    ASSERT_TRUE(csv);
    // The header, one row for each of the two days and the total, even though the table has no
    // rows here.
    ASSERT_EQ(csv->size(), 4);
    EXPECT_EQ((*csv)[3].mid(0, 3), QStringList({"Total", "1", "Prensa"}));
}

namespace {
// Answers the save dialogs of the windows with `arquivo` and `filtro`, runs
// `durante` once `emCurso` holds (the export is under way), and closes
// message boxes.
struct OperadorDaTela {
    QString arquivo;
    int filtro = 0;
    std::function<bool()> emCurso;
    std::function<void()> durante;
    QStringList vistas;
    int dialogosDeArquivo = 0;
    // A modal dialog runs its own event loop, so this timer keeps firing inside it and finds
    // whatever dialog is active every 5 ms.
    QTimer timer;

    OperadorDaTela() {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            QWidget* m = QApplication::activeModalWidget();
            if (auto* d = qobject_cast<QFileDialog*>(m)) {
                ++dialogosDeArquivo;
                d->selectNameFilter(d->nameFilters().value(filtro));
                d->selectFile(arquivo);
                // The poll is queued before the dialog is accepted, so it starts running within
                // the export's own event processing.
                if (durante)
                    espera();
                static_cast<QDialog*>(d)->accept();
            } else if (auto* box = qobject_cast<QMessageBox*>(m)) {
                // Each box's text is kept so that the tests can compare the notices shown.
                vistas << box->text();
                box->accept();
            }
        });
        timer.start(5);
    }
    void espera() {
        // Re-queues itself with a zero delay until `emCurso` holds, then runs `durante` once. It
        // never recurses on the stack; each retry waits for the next pass of the event loop.
        QTimer::singleShot(0, [this] {
            if (emCurso())
                durante();
            else
                espera();
        });
    }
};
}  // namespace

TEST(JanelaExporta, CancelarStopsTheViewersExportWhileOtherClicksWait) {
    JanelasTeste f;
    preenche(f.app.banco.SqlDset1);
    TFDataBase* visor = f.j.FDataBase;
    visor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(visor));
    JanelaOperador& op = visor->operador();
    auto* exportar = qobject_cast<QPushButton*>(op.controle("btExportar"));
    auto* cancela = qobject_cast<QPushButton*>(op.controle("btCancelaExportar"));
    // The Cancelar button is enabled only while an export runs.
    EXPECT_FALSE(cancela->isEnabled());
    QTemporaryDir pasta;

    OperadorDaTela o;
    o.arquivo = pasta.filePath("tabela.csv");
    bool apagarClicado = false;
    // The buttons are swapped while the export runs, so an enabled Cancelar means the export is
    // under way.
    o.emCurso = [&] { return cancela->isEnabled(); };
    o.durante = [&] {
        const int antes = op.dialogosMostrados();
        QTest::mouseClick(qobject_cast<QWidget*>(op.controle("Button1")), Qt::LeftButton);  // "Apagar Dados": held off
        // No new dialog after the click means "Apagar Dados" was held off during the export.
        apagarClicado = op.dialogosMostrados() == antes;
        QTest::mouseClick(cancela, Qt::LeftButton);
    };
    // click() returns only after the save dialog, the export and its closing box have all run
    // inside it.
    exportar->click();
    EXPECT_EQ(o.dialogosDeArquivo, 1);
    EXPECT_TRUE(apagarClicado);
    EXPECT_EQ(o.vistas, QStringList({textoW084}));
    EXPECT_FALSE(QFile::exists(o.arquivo));
    EXPECT_FALSE(cancela->isEnabled());
    EXPECT_TRUE(exportar->isEnabled());
    // The held-off click deleted nothing.
    EXPECT_EQ(f.app.banco.SqlDset1.quantidade(), 5000);

    // Without `durante` the same file is written in full.
    o.durante = nullptr;
    o.vistas.clear();
    exportar->click();
    EXPECT_EQ(o.vistas, QStringList({QString("Tabela exportada: 5000 linhas em %1.").arg(o.arquivo)}));
    const auto csv = leCsv([&] {
        QFile a(o.arquivo);
        a.open(QIODevice::ReadOnly);
        return a.readAll();
    }(), u';');
    ASSERT_TRUE(csv);
    // The header plus all 5000 rows.
    EXPECT_EQ(csv->size(), 5001);
}

TEST(JanelaExporta, ResultDatasExportarWritesTheSelectedServosFigures) {
    JanelasTeste f;
    Tabela& t = f.app.banco.SqlDset1;
    // Servo 1 on 21/05: powered on at 08:00 and stopped at 10:15.
    BancadaExporta::linhas(
        t, {QVariantMap{{"Endereco", "1"}, {"Contador", 77}, {"DataLin", "21/05/2024"}, {"Hon", "08:00:00"}},
            QVariantMap{{"Endereco", "1"}, {"Contador", 78}, {"DataLin", "21/05/2024"}, {"Hoff", "10:15:00"}}});
    // Makes servo 1 the current entry and lets VerificaSelecao set the selection the button reads.
    f.app.lista.tornaAtual(1);
    VerificaSelecao(f.app.lista, f.app.selecao, f.app.ui());
    f.w<QDateEdit>("DtEditIni")->setDate(QDate(2024, 5, 21));
    f.w<QDateEdit>("DtEditFim")->setDate(QDate(2024, 5, 21));
    QTemporaryDir pasta;
    OperadorDaTela o;
    o.arquivo = pasta.filePath("figuras");
    // Filter 1 is the comma CSV; the name without extension gets .csv.
    o.filtro = 1;
    f.w<QPushButton>("btExportaFiguras")->click();
    const QString arquivo = pasta.filePath("figuras.csv");
    EXPECT_EQ(o.vistas, QStringList({QString("Figuras exportadas (servos: 1, dias: 1) em %1.").arg(arquivo)}));
    QFile a(arquivo);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    const auto csv = leCsv(a.readAll(), u',');
    ASSERT_TRUE(csv);
    // Header, the single day and the total. By hand: worked 08:00 to 10:15 is 2.25 h, stopped
    // 00:00 to 08:00 is 8 h, energized is their sum 10.25 h, and no data is 24 - 10.25 = 13.75 h.
    ASSERT_EQ(csv->size(), 3);
    // Stopped from midnight to the start; nothing is known after the stop.
    EXPECT_EQ((*csv)[1].mid(3), QStringList({"2.250", "8.000", "10.250", "0.000", "13.750", "78"}));
}
