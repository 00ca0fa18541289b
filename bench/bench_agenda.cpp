// The scheduler's tick on its real window: all five slots enabled and
// nothing due, so the figure is the cost every second of the whole run
// (reading the slots' fields and boxes, the due tests, the blinking).
#include "aplicacao.h"
#include "comum.h"
#include "link/fabrica.h"
#include "scheduler/agenda.h"
#include "scheduler/gui/fcolaut.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using bench::linha;

namespace {
// This thread's CPU time: other programs on a busy machine do not count.
double cpuUs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}
}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    const int n = argc > 1 ? QString(argv[1]).toInt() : 100000;
    QTemporaryDir dir;
    const QString config = bench::copiaDados(dir.path(), QStringLiteral("KV4620Konfg.txt"));
    if (config.isEmpty())
        return 1;
    // Every slot enabled, every time an hour away.
    ArquivoConfig cfg;
    cfg.carrega(config);
    const QString hora = QTime::currentTime().addSecs(3600).toString("HH:mm:ss");
    for (int s = 1; s <= 5; ++s) {
        cfg.define(QStringLiteral("Turno%1on").arg(s), "1");
        cfg.define(QStringLiteral("Horario%1").arg(s), hora);
    }
    cfg.define("HoraFim5", "23:59:59");
    if (!cfg.salva(config))
        return 1;

    bench::SemTela ui;
    Aplicacao app(dir.path());
    app.principal = &ui;
    app.relogio = CriaRelogioReal();
    TFColAut janela(app);
    janela.Timer1()->stop();  // ticks are driven below
    if (!app.agenda.Timer1Ativo) {
        std::fprintf(stderr, "the schedule did not load\n");
        return 1;
    }

    std::vector<double> us(size_t(std::max(n, 1)));
    QElapsedTimer total;
    total.start();
    for (int i = 0; i < n; ++i) {
        const double antes = cpuUs();
        Timer1Timer(app);
        us[size_t(i)] = cpuUs() - antes;
        // The window repaints between ticks, as the event loop lets it.
        if (i % 100 == 0)
            QCoreApplication::processEvents();
    }
    const double media = total.nsecsElapsed() / 1e3 / n;
    std::sort(us.begin(), us.end());
    std::printf("%d ticks, five slots enabled, nothing due (timer interval 1 000 000 us)\n", n);
    linha("tick, mean (wall clock)", media, "us", 1000);
    linha("tick, median (CPU time)", us[size_t(n / 2)], "us", 1000);
    linha("tick, 99th percentile (CPU time)", us[size_t(n * 0.99)], "us", 1000);
    linha("tick, worst (CPU time)", us.back(), "us");
    return 0;
}
