// The charts as drawn: their series are the walk's figures, on hand-made
// data with power cuts, doubled events and midnight crossings and on a
// table collected from the fake bus; the window opens from page
// ResultData, follows its choices, saves its chart, and fits 800 x 600.
#include "../analise/analise_teste.h"
#include "analysis/controles_frmgraficos.h"
#include "analysis/graficos.h"
#include "analysis/gui/frmgraficos.h"
#include "analysis/gui/graficos_qt.h"
#include "analysis/tempo.h"
#include "barramento_falso.h"
#include "collection/coleta.h"
#include "janelas_teste.h"

#include <QApplication>
#include <QAreaSeries>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QGraphicsTextItem>
#include <QLabel>
#include <QLegend>
#include <QLineSeries>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStackedBarSeries>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QValueAxis>
#include <QToolTip>
#include <gtest/gtest.h>
#include <cmath>
#include <functional>

using namespace Graficos;

namespace {
double dia(const char* texto) { return *Tempo::lerData(texto); }

std::vector<ServoPedido> pedidos(std::initializer_list<int> enderecos) {
    std::vector<ServoPedido> r;
    for (int a : enderecos)
        r.push_back({QString::number(a), QStringLiteral("Servo %1").arg(a)});
    return r;
}

// Collects the chart's series of type S, in the chart's order. qobject_cast skips series of any
// other kind.
template <class S>
std::vector<S*> series(QChart* c) {
    std::vector<S*> r;
    for (QAbstractSeries* s : c->series())
        if (auto* x = qobject_cast<S*>(s))
            r.push_back(x);
    return r;
}

// The bar set's values in index order.
std::vector<double> valores(const QBarSet* set) {
    std::vector<double> r;
    for (int i = 0; i < set->count(); ++i)
        r.push_back(set->at(i));
    return r;
}

// The bars each chart of the days should hold: servo s (or the sum) and day k; gaps between groups are 0.
std::vector<std::pair<int, int>> posicoes(const Dados& d, bool somados) {
    std::vector<std::pair<int, int>> r;
    const int n = int(d.servos.size());
    // For the sum, or for a single servo, there is one group with one bar per day. Its servo index
    // is -1 (the sum) when n > 1 and 0 otherwise. Otherwise each servo's days follow in turn, with
    // a gap {s, -1} between groups but not after the last. For example, 2 servos over 2 days give
    // (0,0), (0,1), (0,-1), (1,0), (1,1).
    if (somados || n == 1) {
        for (int k = 0; k < d.dias(); ++k)
            r.push_back({n > 1 ? -1 : 0, k});
        return r;
    }
    for (int s = 0; s < n; ++s) {
        for (int k = 0; k < d.dias(); ++k)
            r.push_back({s, k});
        if (s + 1 < n)
            r.push_back({s, -1});
    }
    return r;
}

// A timeline band as it is compared: the state name, the lane, and the start and end hours.
struct Banda {
    QString estado;
    // Lanes count from the bottom: servo s is drawn in lane n-1-s, so the first servo is on top.
    int raia;
    double de, ate;  // hours from the start of the period, to the second
    bool operator==(const Banda&) const = default;
};
// Lets gtest print a Banda in failure messages.
void PrintTo(const Banda& b, std::ostream* os) {
    *os << b.estado.toStdString() << " " << b.raia << " " << b.de << "-" << b.ate;
}
// Rounds hours to the nearest second (1/3600 h), so drawn and computed ends compare equal despite
// floating error; for example, 23.49999 h becomes 23.5.
double hora(double h) { return std::round(h * 3600) / 3600; }

// Every chart of `d`, each way it can be drawn, against the walk's figures.
void confereGraficos(const Dados& d) {
    const int n = int(d.servos.size());
    for (bool somados : {false, true}) {
        SCOPED_TRACE(somados ? "sum" : "each servo");
        // The options are {type, summed, period index}.
        std::unique_ptr<QChart> c(MontaGrafico(d, {Tipo::Dias, somados, 0}));
        const auto barras = series<QStackedBarSeries>(c.get());
        ASSERT_EQ(barras.size(), 1u);
        const QList<QBarSet*> sets = barras[0]->barSets();
        ASSERT_EQ(sets.size(), 4);
        EXPECT_EQ(QStringList({sets[0]->label(), sets[1]->label(), sets[2]->label(), sets[3]->label()}),
                  QStringList({"Trabalhado", "Parado", "Desligado", "Sem dados"}));
        EXPECT_EQ(sets[0]->color(), corDoEstado(Trecho::Trabalhando));
        EXPECT_EQ(sets[1]->color(), corDoEstado(Trecho::Parado));
        EXPECT_EQ(sets[3]->brush().style(), Qt::BDiagPattern);  // hatched as the timeline's band
        std::vector<double> esperado[4];
        // Gap positions expect 0 in every set. Other positions expect that servo's figures for the
        // day (or the sum's, for -1), times 24 to turn day shares into hours.
        for (const auto& [s, k] : posicoes(d, somados)) {
            const FigurasServo f = k < 0 ? FigurasServo{} : figurasDe(d, s, k);
            esperado[0].push_back(k < 0 ? 0 : f.trabalhado * 24);
            esperado[1].push_back(k < 0 ? 0 : f.parado * 24);
            esperado[2].push_back(k < 0 ? 0 : f.desligado * 24);
            esperado[3].push_back(k < 0 ? 0 : f.semDados * 24);
            // A day's energized, off and no-data shares add up to one day per servo, so n servos
            // summed add up to n. With one servo, max(n, 1) keeps this at 1.
            if (k >= 0)
                EXPECT_NEAR(f.energizado() + f.desligado + f.semDados, somados ? std::max(n, 1) : 1, 1e-9);
        }
        for (int e = 0; e < 4; ++e)
            EXPECT_EQ(valores(sets[e]), esperado[e]) << e;

        // The pieces chart is a plain bar series: one set for the sum or one per servo, each
        // holding the pieces of every day.
        std::unique_ptr<QChart> p(MontaGrafico(d, {Tipo::Pecas, somados, 0}));
        const auto pecas = series<QBarSeries>(p.get());
        ASSERT_EQ(pecas.size(), 1u);
        const QList<QBarSet*> ps = pecas[0]->barSets();
        ASSERT_EQ(ps.size(), somados ? 1 : n);
        for (int i = 0; i < ps.size(); ++i) {
            std::vector<double> v;
            for (int k = 0; k < d.dias(); ++k)
                v.push_back(double(figurasDe(d, somados && n > 1 ? -1 : i, k).pecas));
            EXPECT_EQ(valores(ps[i]), v) << i;
        }
    }

    // The timeline of every period: one band per stretch, in its lane, with its tooltip.
    for (int periodo = 0; periodo < periodosDaLinhaDoTempo(d).size(); ++periodo) {
        SCOPED_TRACE(periodosDaLinhaDoTempo(d)[periodo].toStdString());
        const auto [de, ate] = periodoDaLinhaDoTempo(d, periodo);
        std::unique_ptr<QChart> c(MontaGrafico(d, {Tipo::LinhaDoTempo, false, periodo}));
        std::vector<Banda> desenhadas, esperadas;
        // The expected bands are each servo's stretches clipped to the period, in hours from the
        // period's start.
        for (int s = 0; s < n; ++s)
            for (const Trecho& t : trechosEntre(d.servos[size_t(s)].figuras.trechos, de, ate))
                esperadas.push_back({nomeDoEstado(t.estado), n - 1 - s, hora((t.inicio - de) * 24),
                                     hora((t.fim - de) * 24)});
        const auto areas = series<QAreaSeries>(c.get());
        // One area series per state, in the order of the Trecho::Estado values.
        ASSERT_EQ(areas.size(), 4u);
        for (size_t i = 0; i < areas.size(); ++i) {
            QAreaSeries* a = areas[i];
            const auto e = Trecho::Estado(i);
            EXPECT_EQ(a->name(), nomeDoEstado(e));
            if (e != Trecho::SemDados) {
                EXPECT_EQ(a->brush().color(), corDoEstado(e));
            }
            const QList<QPointF> p = a->upperSeries()->points();
            // Each band is four consecutive points of the upper series. The x of p[j] is its start
            // and the x of p[j+2] its end; the mean y of p[j] and p[j+1], rounded, is its lane.
            // Points past the period's width are skipped.
            for (qsizetype j = 0; j + 3 < p.size(); j += 4) {
                if (p[j].x() > (ate - de) * 24)
                    continue;  // the lines going round to the next lane, off the plot
                const Banda b{a->name(), int(std::lround((p[j].y() + p[j + 1].y()) / 2)), hora(p[j].x()),
                              hora(p[j + 2].x())};
                desenhadas.push_back(b);
                // The tooltip is checked at the band's middle x, in its lane. It must start with
                // that lane's servo label and the state's name.
                const QPointF meio((p[j].x() + p[j + 2].x()) / 2, b.raia);
                const Servo& servo = d.servos[size_t(n - 1 - b.raia)];
                EXPECT_TRUE(DicaDaLinhaDoTempo(a, meio).startsWith(servo.rotulo() + '\n' + a->name() + "\nde "));
            }
        }
        // Both lists are sorted the same way, by lane and then by start, descending, so the order
        // in which bands were drawn does not matter.
        std::sort(desenhadas.begin(), desenhadas.end(),
                  [](const Banda& a, const Banda& b) { return std::tie(a.raia, a.de) > std::tie(b.raia, b.de); });
        std::sort(esperadas.begin(), esperadas.end(),
                  [](const Banda& a, const Banda& b) { return std::tie(a.raia, a.de) > std::tie(b.raia, b.de); });
        EXPECT_EQ(desenhadas, esperadas);
    }
}
}  // namespace

TEST(GraficosQt, TheSeriesAreTheWalksFiguresOnPowerCutsDoubledEventsAndMidnights) {
    BancadaAnalise b;
    dadosReais(b);
    // All eight servos over four days, then servo 6 alone over two days, which takes the
    // single-servo paths.
    confereGraficos(leDados(b.t(), b.app.analise, pedidos({1, 2, 3, 4, 5, 6, 7, 8}), dia("19/05/2024"),
                            dia("22/05/2024")));
    confereGraficos(leDados(b.t(), b.app.analise, pedidos({6}), dia("20/05/2024"), dia("21/05/2024")));
}

TEST(GraficosQt, TheSeriesAreTheWalksFiguresOnATableCollectedFromTheBus) {
    BancadaFalsa b;
    Tabela& t = b.app.banco.SqlDset1;
    t.abre();
    b.seleciona({1, 2, 3});
    Button3Click(b.app);
    ASSERT_GT(t.quantidade(), 20);
    const Dados d = leDados(t, b.app.analise, pedidos({1, 2, 3}), dia("16/05/2024"), dia("22/05/2024"));
    ASSERT_FALSE(d.vazio());
    // The collection must have produced some worked time, or the checks could pass on figures that
    // are all empty.
    double trabalhado = 0;
    for (const Servo& s : d.servos)
        trabalhado += s.figuras.total.trabalhado;
    EXPECT_GT(trabalhado, 0);
    confereGraficos(d);
}

TEST(GraficosQt, HoveringABarShowsItsDayAndABandItsStateStartAndEnd) {
    BancadaAnalise b;
    dadosReais(b);
    const Dados d = leDados(b.t(), b.app.analise, pedidos({1, 3}), dia("20/05/2024"), dia("21/05/2024"));
    std::unique_ptr<QChart> c(MontaGrafico(d, {Tipo::Dias, false, 0}));
    QBarSet* trabalhado = series<QStackedBarSeries>(c.get())[0]->barSets()[0];
    emit trabalhado->hovered(true, 4);  // servo 3, 21/05 (after servo 1's two days and the gap)
    // Servo index 1 (servo 3), day index 1 (21/05).
    EXPECT_EQ(QToolTip::text(), dicaDoDia(d, 1, 1, Tipo::Dias));
    emit trabalhado->hovered(false, 4);
    // qWaitFor polls until the tooltip is no longer visible.
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));

    std::unique_ptr<QChart> l(MontaGrafico(d, {Tipo::LinhaDoTempo, false, 0}));
    QAreaSeries* trabalhando = series<QAreaSeries>(l.get())[0];
    ASSERT_EQ(trabalhando->name(), "Trabalhando");
    // Servo 1's lane (the top one), 20/05 23:30.
    EXPECT_EQ(DicaDaLinhaDoTempo(trabalhando, QPointF(23.5, 1)),
              "1 Servo 1\nTrabalhando\nde 20/05/2024 23:00:00\nate 21/05/2024 01:00:00");
    // At 21:00 servo 1 has power but has not started working, so the Trabalhando series has no
    // band there and the tip is empty.
    EXPECT_EQ(DicaDaLinhaDoTempo(trabalhando, QPointF(21, 1)), "");
    // Emitting hovered shows that same text as the tooltip.
    emit trabalhando->hovered(QPointF(23.5, 1), true);
    EXPECT_EQ(QToolTip::text(), DicaDaLinhaDoTempo(trabalhando, QPointF(23.5, 1)));
    QToolTip::hideText();
}

namespace {
struct JanelaGraficos : JanelasTeste {
    TfrmGraficos* janela() { return j.frmGraficos; }
    // Looks up a control of the charts window by name through its operator. qobject_cast gives
    // null if the control is not of type T.
    template <class T>
    T* g(const char* nome) { return qobject_cast<T*>(j.frmGraficos->operador().controle(nome)); }
    JanelaGraficos() {
        // Servos 1 and 3 of the list, a power cut across midnight and a doubled stop.
        Tabela& t = app.banco.SqlDset1;
        // Fields are address, date, event type, time and counter, in the order they are defined
        // below. Servo 1 works two hours before the line drops; servo 3 counts pieces from 5 to 9.
        // The last row has no date, so it is skipped and reported in the W067 notice.
        const Ev evs[] = {{"1", "20/05/2024", "HLinOn", "20:00:00", "10"},
                          {"1", "20/05/2024", "Hon", "23:00:00", "12"},
                          {"1", "21/05/2024", "HLinOff", "01:00:00", "40"},
                          {"3", "21/05/2024", "Hon", "08:00:00", "5"},
                          {"3", "21/05/2024", "Hoff", "12:00:00", "9"},
                          {"3", "21/05/2024", "Hoff", "12:00:03", "9"},
                          {"3", nullptr, "Hon", "13:00:00", "9"}};
        // Each event becomes one row: the event type's column gets the time, and DataLin is set
        // only when there is a date. The rows are applied to the table once, after all of them are
        // posted.
        for (const Ev& e : evs) {
            t.adiciona();
            t.define("Endereco", e.endereco);
            t.define("Contador", e.contador);
            if (e.data)
                t.define("DataLin", e.data);
            t.define(e.tipo, e.hora);
            t.posta();
        }
        t.aplica();
    }
    void seleciona(std::initializer_list<int> enderecos) {
        // Marks the given addresses, used as list indexes, in a vector of one flag per list entry;
        // the first address becomes the current one. VerificaSelecao then rebuilds app.selecao as
        // clicks in the list would. Every address must be below the list's size.
        QVector<bool> sel(app.lista.quantidade(), false);
        for (int a : enderecos)
            sel[a] = true;
        app.lista.defineSelecao(sel, *enderecos.begin());
        VerificaSelecao(app.lista, app.selecao, app.ui());
    }
    void faixa(const QDate& de, const QDate& ate) {
        // Sets the page's start and end date editors.
        w<QDateEdit>("DtEditIni")->setDate(de);
        w<QDateEdit>("DtEditFim")->setDate(ate);
    }
};

// Closes every message box while `f` runs; their texts.
QStringList fechandoMensagens(const std::function<void()>& f) {
    // A 5 ms timer polls for an active modal message box, records its text and accepts it, so any
    // modal loop inside f returns. The timer is local, so polling ends when the function returns.
    QStringList vistas;
    QTimer t;
    QObject::connect(&t, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            vistas << box->text();
            box->accept();
        }
    });
    t.start(5);
    f();
    return vistas;
}
}  // namespace

TEST(JanelaGraficos, GraficosOpensTheWindowOverThePagesRangeAndSelectionAndFollowsItsChoices) {
    JanelaGraficos f;
    EXPECT_EQ(f.w<QPushButton>("btGraficos")->text(), "Graficos");
    EXPECT_FALSE(f.w<QPushButton>("btGraficos")->toolTip().isEmpty());
    f.faixa(QDate(2024, 5, 20), QDate(2024, 5, 21));
    // With no servo selected, the page's check refuses and the window stays hidden.
    EXPECT_EQ(fechandoMensagens([&] { f.w<QPushButton>("btGraficos")->click(); }),
              QStringList({"Selecione uma maquina e Entre com as datas. W005"}));
    EXPECT_FALSE(f.janela()->isVisible());

    f.seleciona({1, 3});
    EXPECT_TRUE(fechandoMensagens([&] { f.w<QPushButton>("btGraficos")->click(); }).isEmpty());
    ASSERT_TRUE(f.janela()->isVisible());
    EXPECT_EQ(f.janela()->windowTitle(), "Graficos");
    const QString nome1 = f.app.lista.nome(1).trimmed(), nome3 = f.app.lista.nome(3).trimmed();
    // The label lists each servo with its trimmed name, with the asterisk on servo 3 for its
    // skipped row.
    EXPECT_EQ(f.g<QLabel>("lbFaixa")->text(),
              QString("Servos: 1 %1, 3 %2 *. Datas: 20/05/2024 a 21/05/2024.").arg(nome1, nome3));
    EXPECT_EQ(f.g<QLabel>("lbAviso")->text(), "* Linhas sem data ignoradas no calculo: servo 3 (1 linha). W067");
    QTableWidget* tabela = f.janela()->tabela();
    // Two servos times (two days + a total) gives 6 rows.
    EXPECT_EQ(tabela->rowCount(), 2 * 3);
    EXPECT_EQ(tabela->item(2, 3)->text(), "2,000");  // servo 1's total: worked 23:00 to 01:00
    EXPECT_EQ(tabela->item(5, 9)->text(), "4");      // servo 3's pieces: 5 to 9
    QChart* grafico = f.janela()->vista()->chart();
    EXPECT_TRUE(grafico->title().startsWith("Horas por dia, de 20/05/2024 a 21/05/2024"));
    EXPECT_EQ(series<QStackedBarSeries>(grafico).size(), 1u);

    // The servo choice applies to the day charts and the period choice only to the timeline, so
    // their enabled states swap when the type changes.
    auto* servos = f.g<QComboBox>("cbServos");
    auto* periodo = f.g<QComboBox>("cbPeriodo");
    EXPECT_TRUE(servos->isEnabled());
    EXPECT_FALSE(periodo->isEnabled());
    // Index 1 of cbServos is the sum: three rows, with "Soma" in column 2.
    servos->setCurrentIndex(1);
    EXPECT_EQ(tabela->rowCount(), 3);
    EXPECT_EQ(tabela->item(2, 2)->text(), "Soma");
    // cbTipo index 1 is the timeline. Period index 2 is 21/05, after "Toda a faixa" and 20/05.
    f.g<QComboBox>("cbTipo")->setCurrentIndex(1);
    EXPECT_FALSE(servos->isEnabled());
    EXPECT_TRUE(periodo->isEnabled());
    EXPECT_EQ(periodo->currentText(), "Toda a faixa");
    periodo->setCurrentIndex(2);
    EXPECT_TRUE(f.janela()->vista()->chart()->title().startsWith("Linha do tempo, 21/05/2024"));
    EXPECT_EQ(series<QAreaSeries>(f.janela()->vista()->chart()).size(), 4u);
    f.g<QComboBox>("cbTipo")->setCurrentIndex(2);
    EXPECT_TRUE(f.janela()->vista()->chart()->title().startsWith("Pecas por dia"));

    // Another range: the next press draws it; a range without rows says so.
    f.faixa(QDate(2024, 1, 1), QDate(2024, 1, 31));
    // The window keeps the pieces type for the new range. With no rows, the title appends the
    // notice, the chart has no series and the warning label is hidden.
    f.w<QPushButton>("btGraficos")->click();
    EXPECT_EQ(f.janela()->vista()->chart()->title(),
              "Pecas por dia: Nenhum dado dos servos selecionados de 01/01/2024 a 31/01/2024.");
    EXPECT_TRUE(f.janela()->vista()->chart()->series().isEmpty());
    EXPECT_FALSE(f.g<QLabel>("lbAviso")->isVisible());
}

TEST(JanelaGraficos, SalvarImagemWritesTheChartShownAsPngOrPdf) {
    JanelaGraficos f;
    f.seleciona({1, 3});
    f.faixa(QDate(2024, 5, 20), QDate(2024, 5, 21));
    f.w<QPushButton>("btGraficos")->click();
    ASSERT_TRUE(f.janela()->isVisible());
    f.g<QComboBox>("cbTipo")->setCurrentIndex(1);
    QTemporaryDir pasta;
    // Filter 0 is PNG and 1 is PDF. The timer answers the file dialog by picking the filter,
    // typing a name without an extension and accepting, then records the result message.
    for (int filtro : {0, 1}) {
        QStringList vistas;
        QTimer t;
        QObject::connect(&t, &QTimer::timeout, [&] {
            QWidget* m = QApplication::activeModalWidget();
            if (auto* d = qobject_cast<QFileDialog*>(m)) {
                d->selectNameFilter(d->nameFilters().value(filtro));
                d->selectFile(pasta.filePath("linha"));
                static_cast<QDialog*>(d)->accept();
            } else if (auto* box = qobject_cast<QMessageBox*>(m)) {
                vistas << box->text();
                box->accept();
            }
        });
        t.start(5);
        f.g<QPushButton>("btSalvarImagem")->click();
        // The extension comes from the chosen filter.
        const QString arquivo = pasta.filePath(filtro ? "linha.pdf" : "linha.png");
        EXPECT_EQ(vistas, QStringList({"Imagem gravada em " + arquivo + "."}));
        if (filtro == 0) {
            const QImage imagem(arquivo);
            // The saved PNG is 1200 x 800 whatever the window's size.
            EXPECT_EQ(imagem.size(), QSize(1200, 800));
        } else {
            QProcess p;
            p.start("pdftotext", {arquivo, "-"});
            ASSERT_TRUE(p.waitForFinished(30000));
            const QString texto = QString::fromUtf8(p.readAllStandardOutput());
            EXPECT_TRUE(texto.contains("Linha do tempo, de 20/05/2024 a 21/05/2024")) << texto.toStdString();
            EXPECT_TRUE(texto.contains("Trabalhando"));
            EXPECT_TRUE(texto.contains("Sem dados"));
            EXPECT_TRUE(texto.contains("servo 3 (1 linha). W067"));  // the window shows it beside the chart
        }
    }
}

TEST(JanelaGraficos, At800By600EachChartFitsAndIsSavedAsAnImage) {
    JanelaGraficos f;
    f.seleciona({1, 2, 3, 4});
    f.faixa(QDate(2024, 5, 20), QDate(2024, 5, 21));
    f.w<QPushButton>("btGraficos")->click();
    TfrmGraficos* janela = f.janela();
    // The minimum size hint must fit in 800 x 600, so the resize is not clamped.
    janela->resize(800, 600);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(janela));
    EXPECT_LE(janela->minimumSizeHint().width(), 800);
    EXPECT_LE(janela->minimumSizeHint().height(), 600);
    EXPECT_EQ(janela->size(), QSize(800, 600));
    const QString pasta = KV_BINARY_DIR "/artifacts/janelas";
    QDir().mkpath(pasta);
    for (int tipo = 0; tipo < 3; ++tipo) {
        SCOPED_TRACE(tipo);
        f.g<QComboBox>("cbTipo")->setCurrentIndex(tipo);
        QApplication::processEvents();
        // Every visible named widget, other than Qt's own qt_ ones, must lie inside the window.
        // Buttons, labels and combo boxes must be at least as wide as their minimum hint, so their
        // text is not cut.
        for (QWidget* w : janela->findChildren<QWidget*>()) {
            if (!w->isVisible() || w->objectName().isEmpty() || w->objectName().startsWith("qt_"))
                continue;
            const QRect r(w->mapTo(janela, QPoint(0, 0)), w->size());
            EXPECT_TRUE(janela->rect().contains(r)) << w->objectName().toStdString();
            if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLabel*>(w) || qobject_cast<QComboBox*>(w)) {
                EXPECT_GE(w->width(), w->minimumSizeHint().width()) << w->objectName().toStdString();
            }
        }
        // The chart: its plot, legend and title inside the view, the plot not squeezed.
        QChart* c = janela->vista()->chart();
        const QRectF area = c->rect();
        EXPECT_TRUE(area.contains(c->plotArea()));
        EXPECT_GT(c->plotArea().width(), 400);
        EXPECT_GT(c->plotArea().height(), 120);
        EXPECT_TRUE(c->legend()->isVisible());
        EXPECT_TRUE(area.contains(c->legend()->geometry()));
        // Every text of the chart (title, axis labels, legend) whole and within the view.
        const QRectF vista = janela->vista()->mapToScene(janela->vista()->viewport()->rect()).boundingRect();
        int textos = 0;
        for (QGraphicsItem* item : janela->vista()->scene()->items()) {
            auto* texto = dynamic_cast<QGraphicsTextItem*>(item);
            if (!texto || !texto->isVisible() || texto->toPlainText().isEmpty())
                continue;
            ++textos;
            SCOPED_TRACE(texto->toPlainText().toStdString());
            EXPECT_TRUE(vista.contains(texto->sceneBoundingRect()));
            EXPECT_FALSE(texto->toPlainText().contains("...") || texto->toPlainText().contains(QChar(0x2026)));
        }
        // More than 8 texts proves the loop really saw the title, the axis labels and the legend.
        EXPECT_GT(textos, 8);
        // Saves a grab of each chart type under artifacts/janelas, for a look.
        janela->grab().save(QString("%1/graficos-%2.png").arg(pasta, nomeDoTipo(Tipo(tipo))));
    }
}

namespace {
// Figures made up for a plant: `n` servos over `dias` days from 01/05/2024,
// each day worked for a share of it that varies by servo and day, pieces
// only where `pecas` says.
Dados planta(int n, int dias, const std::function<qint64(int s, int k)>& pecas) {
    // dia1 is 01/05/2024 and dia2 is the last day. The worked share is ((s*7 + k*3) % 25)/24, so
    // from 0 to 24 hours, and every ninth day (k % 9 == 8) is 0. The rest is split evenly between
    // stopped and off, so each day adds up to 1. For example, s = 0 and k = 1 give 3 h worked,
    // 10.5 h stopped and 10.5 h off.
    Dados d;
    d.dia1 = Tempo::dia(QDate(2024, 5, 1));
    d.dia2 = d.dia1 + dias - 1;
    for (int s = 0; s < n; ++s) {
        Servo servo{QString::number(s + 1), QStringLiteral("Prensa hidraulica %1").arg(s + 1), {}};
        for (int k = 0; k < dias; ++k) {
            FigurasServo f;
            f.trabalhado = k % 9 == 8 ? 0 : ((s * 7 + k * 3) % 25) / 24.0;
            f.parado = (1 - f.trabalhado) / 2;
            f.desligado = 1 - f.trabalhado - f.parado;
            f.pecas = pecas(s, k);
            servo.figuras.dias.push_back(f);
            const double d0 = d.dia1 + k;
            // The stretches lie back to back within the day: worked, then stopped, then off until
            // d0 + 1.
            servo.figuras.trechos.push_back({Trecho::Trabalhando, d0, d0 + f.trabalhado});
            servo.figuras.trechos.push_back({Trecho::Parado, d0 + f.trabalhado, d0 + f.trabalhado + f.parado});
            servo.figuras.trechos.push_back({Trecho::Desligado, d0 + f.trabalhado + f.parado, d0 + 1});
            servo.figuras.total.trabalhado += f.trabalhado;
            servo.figuras.total.pecas += f.pecas;
        }
        // Only the worked time and pieces are summed into the total; its readings are set to "1".
        servo.figuras.total.leituraCheia = servo.figuras.total.leitura = QStringLiteral("1");
        d.servos.push_back(servo);
    }
    return d;
}

// The chart in a view of `tamanho`: every text inside, whole and apart from
// every other text; saved for a look.
void confereLegivel(const Dados& d, const OpcoesGrafico& o, const QString& nome, QSize tamanho) {
    QChartView vista(MontaGrafico(d, o));
    vista.resize(tamanho);
    vista.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&vista));
    QApplication::processEvents();
    QChart* c = vista.chart();
    // The plot must keep at least 300 x 120 of room.
    EXPECT_GT(c->plotArea().width(), 300);
    EXPECT_GT(c->plotArea().height(), 120);
    const QRectF area = vista.mapToScene(vista.viewport()->rect()).boundingRect();
    std::vector<std::pair<QString, QRectF>> textos;
    for (QGraphicsItem* item : vista.scene()->items()) {
        auto* texto = dynamic_cast<QGraphicsTextItem*>(item);
        if (!texto || !texto->isVisible() || texto->toPlainText().isEmpty())
            continue;
        const QString t = texto->toPlainText();
        SCOPED_TRACE(t.toStdString());
        EXPECT_TRUE(area.contains(texto->sceneBoundingRect()));
        EXPECT_FALSE(t.contains("...") || t.contains(QChar(0x2026)));
        // The glyphs' box, not the item's margins.
        const QRectF r = texto->sceneBoundingRect().adjusted(2, 2, -2, -2);
        // Each text is checked against every text seen before it, so any two overlapping texts
        // fail.
        for (const auto& [outro, ro] : textos)
            EXPECT_FALSE(r.intersects(ro)) << outro.toStdString();
        textos.push_back({t, r});
    }
    const QString pasta = KV_BINARY_DIR "/artifacts/janelas";
    QDir().mkpath(pasta);
    vista.grab().save(QString("%1/grafico-%2.png").arg(pasta, nome));
}

// The category labels of an axis, or an empty list if it is not a category axis.
QStringList rotulos(QAbstractAxis* eixo) {
    auto* c = qobject_cast<QCategoryAxis*>(eixo);
    return c ? c->categoriesLabels() : QStringList();
}
}  // namespace

// 20 servos over a month, one servo over 90 days, one collection: every
// label readable, the days thinned to what fits with their month, a title
// that names servos and range, whole pieces.
TEST(GraficosQt, ChartsReadAtPlantScale) {
    // Pieces are (s + k) % 7 * 10, that is 0 to 60 in steps of 10.
    const Dados vinte = planta(20, 31, [](int s, int k) { return qint64((s + k) % 7 * 10); });
    {
        SCOPED_TRACE("20 x 31 hours");
        std::unique_ptr<QChart> c(MontaGrafico(vinte, {Tipo::Dias, false, 0}));
        // The title ends with the servos' span, "1-20".
        EXPECT_EQ(c->title(), "Horas por dia, de 01/05/2024 a 31/05/2024 - servos 1-20");
        // A heatmap: a lane per servo named in full, a cell per day in the band of its worked hours.
        const auto areas = series<QAreaSeries>(c.get());
        // With 20 servos the hours chart becomes a heatmap of 7 area series, from "0 h" up to "Sem
        // dados".
        ASSERT_EQ(areas.size(), 7u);
        EXPECT_EQ(areas[0]->name(), "0 h");
        EXPECT_EQ(areas[6]->name(), "Sem dados");
        qsizetype celulas = 0;
        for (QAreaSeries* a : areas)
            for (const QPointF& p : a->upperSeries()->points())
                celulas += p.x() < 31 ? 1 : 0;
        // Each cell is four points with x under 31 (the days): 20 servos times 31 days times 4.
        // Points at x of 31 or more lie off the plot.
        EXPECT_EQ(celulas, 20 * 31 * 4);
        const QStringList raias = rotulos(c->axes(Qt::Vertical).first());
        EXPECT_EQ(raias.size(), 20);
        // Lanes run bottom-up, so the last label, the top lane, is servo 1.
        EXPECT_EQ(raias.last(), "1 Prensa hidraulica 1");
        auto* x = c->axes(Qt::Horizontal).first();
        EXPECT_EQ(rotulos(x).first(), "01/05");
        // The day labels are thinned to at most 20, the first is "01/05", and the month goes in
        // the axis title.
        EXPECT_LE(rotulos(x).size(), 20);
        EXPECT_EQ(x->titleText(), "maio de 2024");
    }
    // Twenty lanes of names need the room of a saved picture (a window enlarged as much).
    const QSize imagem(1200, 800), janela(780, 460);
    confereLegivel(vinte, {Tipo::Dias, false, 0}, "20-servos-horas", imagem);
    confereLegivel(vinte, {Tipo::Pecas, false, 0}, "20-servos-pecas", imagem);
    confereLegivel(vinte, {Tipo::LinhaDoTempo, false, 0}, "20-servos-linha", imagem);
    confereLegivel(vinte, {Tipo::Pecas, false, 0}, "20-servos-pecas-janela", janela);
    {
        std::unique_ptr<QChart> c(MontaGrafico(vinte, {Tipo::Pecas, false, 0}));
        QSet<QRgb> cores;
        for (QBarSet* s : series<QBarSeries>(c.get()).front()->barSets())
            cores.insert(s->color().rgb());
        // The 20 servos' bar sets have 20 distinct colours.
        EXPECT_EQ(cores.size(), 20);
    }

    // 90 days from 01/05 reach 29/07, so the axis title spans May to July.
    const Dados noventa = planta(1, 90, [](int, int k) { return qint64(k % 5 * 3); });
    for (Tipo t : {Tipo::Dias, Tipo::Pecas}) {
        SCOPED_TRACE(nomeDoTipo(t).toStdString());
        std::unique_ptr<QChart> c(MontaGrafico(noventa, {t, false, 0}));
        EXPECT_TRUE(c->title().endsWith(" - 1 Prensa hidraulica 1"));
        auto* x = c->axes(Qt::Horizontal).first();
        const QStringList dias = rotulos(x);
        EXPECT_EQ(dias.first(), "01/05");
        EXPECT_LE(dias.size(), 20);
        // Thinning keeps between 6 and 20 labels.
        EXPECT_GE(dias.size(), 6);
        EXPECT_EQ(x->titleText(), "maio a julho de 2024");
        confereLegivel(noventa, {t, false, 0}, "90-dias-" + nomeDoTipo(t), janela);
    }

    // One collection: a single piece on one day; the axis counts 0 and 1 only.
    const Dados uma = planta(1, 3, [](int, int k) { return qint64(k == 1); });
    std::unique_ptr<QChart> c(MontaGrafico(uma, {Tipo::Pecas, false, 0}));
    auto* y = qobject_cast<QValueAxis*>(c->axes(Qt::Vertical).first());
    ASSERT_NE(y, nullptr);
    // The y axis runs from 0 to 1 with two ticks, so no fractional counts are shown.
    EXPECT_EQ(y->min(), 0);
    EXPECT_EQ(y->max(), 1);
    EXPECT_EQ(y->tickCount(), 2);
    confereLegivel(uma, {Tipo::Pecas, false, 0}, "uma-coleta-pecas", janela);
}
