// The charts of "Graficos" over a large tbHorimetro: one month of 20 servos
// on a table of 1,000,000 rows (first argument overrides the row count).
// Times the figures (FigurasPorDia of every servo: at first use, when the
// index reads each servo's rows once for the whole run, and after), building
// each chart and drawing it at 800 x 600, and the window showing them; the
// goal is the figures plus the slowest chart in under 500 ms. Checks that
// the bars hold the figures of "Resultado".
#include "analysis/analise.h"
#include "analysis/graficos.h"
#include "analysis/gui/frmgraficos.h"
#include "analysis/gui/graficos_qt.h"
#include "analysis/tempo.h"
#include "aplicacao.h"
#include "comum.h"

#include <QApplication>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QElapsedTimer>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QStackedBarSeries>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {
double ms(QElapsedTimer& r) { return r.nsecsElapsed() / 1e6; }

// Builds the chart and draws it as "Salvar imagem" and the command do.
double desenha(const Graficos::Dados& d, const OpcoesGrafico& o) {
    QElapsedTimer rel;
    rel.start();
    QGraphicsScene cena;
    QChart* c = MontaGrafico(d, o);
    cena.addItem(c);
    c->resize(800, 600);
    QImage imagem(800, 600, QImage::Format_ARGB32);
    imagem.fill(Qt::white);
    QPainter p(&imagem);
    cena.render(&p, QRectF(0, 0, 800, 600), QRectF(0, 0, 800, 600));
    return ms(rel);
}
}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    const qint64 n = argc > 1 ? QString(argv[1]).toLongLong() : 1000000;
    QTemporaryDir dir;
    const QString arquivo = bench::copiaBancoInstalado(dir.path());
    if (arquivo.isEmpty())
        return 1;
    std::printf("Building tbHorimetro with %lld rows...\n", static_cast<long long>(n));
    if (!bench::preencheHorimetro(arquivo, n))
        return 1;

    bench::SemTela ui;
    Aplicacao app(dir.path());
    app.principal = &ui;
    Tabela& t = app.banco.SqlDset1;
    t.defineArquivo(arquivo);
    t.abre();
    // May 2020: 1000 rows of each of the 20 servos.
    std::vector<Graficos::ServoPedido> servos;
    for (int s = 1; s <= 20; ++s)
        servos.push_back({QString::number(s), QStringLiteral("Servo %1").arg(s)});
    const double dia1 = Tempo::dia(QDate(2020, 5, 1)), dia2 = Tempo::dia(QDate(2020, 5, 31));
    QElapsedTimer rel;

    rel.start();
    Graficos::Dados d = Graficos::leDados(t, app.analise, servos, dia1, dia2);
    bench::linha("figures, 20 servos x 31 days, first use", ms(rel), "ms");
    double figuras = 1e30;
    for (int vez = 0; vez < 3; ++vez) {
        rel.start();
        d = Graficos::leDados(t, app.analise, servos, dia1, dia2);
        figuras = std::min(figuras, ms(rel));
    }
    bench::linha("figures, 20 servos x 31 days (index ready)", figuras, "ms");

    const struct {
        const char* nome;
        OpcoesGrafico o;
    } graficos[] = {
        {"hours per day, a group per servo", {Graficos::Tipo::Dias, false, 0}},
        {"hours per day, summed", {Graficos::Tipo::Dias, true, 0}},
        {"timeline of one day", {Graficos::Tipo::LinhaDoTempo, false, 0}},
        {"pieces per day, a set per servo", {Graficos::Tipo::Pecas, false, 0}},
    };
    double pior = 0;
    for (const auto& g : graficos) {
        double melhor = 1e30;
        for (int vez = 0; vez < 3; ++vez)
            melhor = std::min(melhor, desenha(d, g.o));
        pior = std::max(pior, melhor);
        bench::linha(qPrintable(QStringLiteral("  chart built and drawn: %1").arg(g.nome)), melhor, "ms");
    }
    // The timeline of a whole week: its bands are the most to draw.
    const Graficos::Dados semana =
        Graficos::leDados(t, app.analise, servos, dia1, dia1 + Graficos::MaxDiasLinhaDoTempo - 1);
    double semanaMs = 1e30;
    for (int vez = 0; vez < 3; ++vez)
        semanaMs = std::min(semanaMs, desenha(semana, {Graficos::Tipo::LinhaDoTempo, false, 0}));
    bench::linha("  chart built and drawn: timeline of 7 days", semanaMs, "ms");
    bench::linha("figures and the slowest month chart", figuras + pior, "ms", 500);

    TfrmGraficos janela;
    janela.resize(800, 600);
    janela.show();
    QApplication::processEvents();
    double mostra = 1e30;
    for (int vez = 0; vez < 3; ++vez) {
        rel.start();
        Graficos::Dados copia = Graficos::leDados(t, app.analise, servos, dia1, dia2);
        janela.mostra(std::move(copia));
        QApplication::processEvents();  // the chart's layout
        janela.grab();
        mostra = std::min(mostra, ms(rel));
    }
    bench::linha("window: figures, table and chart shown", mostra, "ms", 500);

    // The bars hold the figures "Resultado" shows for servo 5.
    QStackedBarSeries* barras = nullptr;
    for (QAbstractSeries* s : janela.vista()->chart()->series())
        barras = barras ? barras : qobject_cast<QStackedBarSeries*>(s);
    double soma = 0;
    for (int k = 0; barras && k < 31; ++k)
        soma += barras->barSets()[0]->at(4 * 32 + k);
    app.selecao.TextoSelecao = QStringLiteral("5");
    ui.escreve("DtEditIni", "01/05/2020");
    ui.escreve("DtEditFim", "31/05/2020");
    btResultFaixaClick(app);
    const bool igual = Tempo::horas(soma / 24) == ui.texto("teTrabalhado");
    std::printf("\nchecks: bars of servo 5 sum to \"Resultado\" (%s h) %s\n", qPrintable(ui.texto("teTrabalhado")),
                igual ? "yes" : "NO");
    return igual ? 0 : 2;
}
