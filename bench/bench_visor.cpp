// The table viewer over a large tbHorimetro: creation with the first screen
// drawn, Ctrl+End to the last row, page-by-page scrolling with the colour
// rules, and memory (the grid holds the whole table's count, not its rows).
// Builds a copy of the installed database with N event rows (default
// 1,000,000; first argument overrides), then prints its figures and goals.
#include "collection/gui/fdatabase.h"
#include "database/gui/modelo_tabela.h"
#include "collection/visor_modelo.h"
#include "aplicacao.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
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
    QCoreApplication::processEvents();
    visor.DBGrid1()->viewport()->grab();
    linha("create, open and draw the first screen", rel.nsecsElapsed() / 1e6, "ms", 300);
    std::printf("  rows in the grid: %d of %lld\n", m->rowCount(), static_cast<long long>(n));

    // Ctrl+End: the last row at once, the thumb at the bottom.
    QScrollBar* barra = visor.DBGrid1()->verticalScrollBar();
    visor.DBGrid1()->setFocus();
    rel.start();
    QTest::keyClick(visor.DBGrid1(), Qt::Key_End, Qt::ControlModifier);
    QCoreApplication::processEvents();
    linha("Ctrl+End and draw the last screen", rel.nsecsElapsed() / 1e6, "ms", 100);
    std::printf("  current row %d, thumb %d of %d\n", visor.DBGrid1()->currentIndex().row(), barra->value(),
                barra->maximum());
    const bool noFim = visor.DBGrid1()->currentIndex().row() == n - 1 && barra->value() == barra->maximum();

    // Page by page upwards, as the operator scrolls: each page drawn with its colours.
    const int paginas = 100;
    double pior = 0;
    rel.start();
    for (int p = 0; p < paginas; ++p) {
        QElapsedTimer uma;
        uma.start();
        QTest::keyClick(visor.DBGrid1(), Qt::Key_PageUp);
        QCoreApplication::processEvents();  // draws the page
        pior = std::max(pior, uma.nsecsElapsed() / 1e6);
    }
    const double total = rel.nsecsElapsed() / 1e6;
    linha("page up and draw, mean", total / paginas, "ms", 16);
    linha("page up and draw, worst", pior, "ms", 100);
    std::printf("  current row after %d pages up: %d\n", paginas, visor.DBGrid1()->currentIndex().row());

    // The thumb dragged to the middle.
    rel.start();
    barra->setValue(barra->maximum() / 2);
    QCoreApplication::processEvents();
    linha("thumb to the middle and draw", rel.nsecsElapsed() / 1e6, "ms", 100);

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
    std::printf("\nchecks: coloured cells per page %d, blocks of rows held %d, grid rows %s, end %s\n",
                pintadas / reps, visor.fonte()->blocosGuardados(), m->rowCount() == n ? "ok" : "WRONG",
                noFim ? "ok" : "WRONG");
    return m->rowCount() == n && noFim ? 0 : 2;
}
