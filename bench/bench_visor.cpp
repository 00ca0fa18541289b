// The table viewer over a large tbHorimetro: creation with the first screen
// drawn, page-by-page scrolling with the colour rules, and memory.
// Builds a copy of the installed database with N event rows (default
// 1,000,000; first argument overrides), then prints its figures and goals.
#include "collection/gui/fdatabase.h"
#include "collection/visor_modelo.h"
#include "aplicacao.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <cstdio>
#include <fstream>
#include "comum.h"

#include <sqlite3.h>
#include <string>

using bench::kbStatus;
using bench::linha;
using OperadorMudo = bench::SemTela;

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    const qint64 n = argc > 1 ? QString(argv[1]).toLongLong() : 1000000;
    QTemporaryDir dir;
    const QString arquivo = bench::copiaDados(dir.path(), QStringLiteral("KV4620.sqlite"));
    if (arquivo.isEmpty())
        return 1;
    std::printf("Building tbHorimetro with %lld rows...\n", static_cast<long long>(n));
    if (!bench::preencheHorimetro(arquivo, n))
        return 1;

    OperadorMudo ui;
    Aplicacao app(dir.path());
    app.principal = &ui;
    app.cfg.CaminhoBD = QStringLiteral("dados/KV4620.sqlite");
    const long rssAntes = kbStatus("VmRSS");
    QElapsedTimer rel;

    rel.start();
    TFDataBase visor(app);
    visor.resize(1100, 700);
    visor.show();
    QAbstractItemModel* m = visor.DBGrid1()->model();
    while (m->rowCount() == 0 && rel.elapsed() < 10000)
        QCoreApplication::processEvents();
    visor.DBGrid1()->viewport()->grab();
    linha("create, open and draw the first screen", rel.nsecsElapsed() / 1e6, "ms", 300);
    std::printf("  rows in the model after the first screen: %d of %lld\n", m->rowCount(),
                static_cast<long long>(n));

    // Page by page, as the operator scrolls: each page drawn with its colours.
    QScrollBar* barra = visor.DBGrid1()->verticalScrollBar();
    const int paginas = 400;
    double pior = 0;
    rel.start();
    for (int p = 0; p < paginas; ++p) {
        QElapsedTimer uma;
        uma.start();
        barra->triggerAction(QAbstractSlider::SliderPageStepAdd);
        QCoreApplication::processEvents();
        visor.DBGrid1()->viewport()->grab();
        pior = std::max(pior, uma.nsecsElapsed() / 1e6);
    }
    const double total = rel.nsecsElapsed() / 1e6;
    linha("page down and draw, mean", total / paginas, "ms", 16);
    linha("page down and draw, worst", pior, "ms", 100);
    std::printf("  rows in the model after %d pages: %d\n", paginas, m->rowCount());

    // The colour rules alone, for every cell of a page.
    ModeloCoresVisor* cores = visor.modelo();
    rel.start();
    int pintadas = 0;
    const int reps = 100;
    for (int r = 0; r < reps; ++r)
        for (int linhaGrade = 0; linhaGrade < 40; ++linhaGrade)
            for (int c = 0; c < cores->columnCount(); ++c)
                pintadas += cores->index(linhaGrade, c).data(Qt::BackgroundRole).isValid();
    linha("colour roles of one page of 40 rows", rel.nsecsElapsed() / 1e6 / reps, "ms", 2);

    linha("memory growth", (kbStatus("VmRSS") - rssAntes) / 1024.0, "MB", 50);
    std::printf("\nchecks: coloured cells per page %d\n", pintadas / reps);
    return m->rowCount() < n ? 0 : 2;  // the table was not loaded whole
}
