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
#include <algorithm>
#include <cstdio>

using bench::linha;

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    const int n = argc > 1 ? QString(argv[1]).toInt() : 100000;
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("dados");
    const QString origem = QStringLiteral(KV_BINARY_DIR "/share/dados/KV4620Konfg.txt");
    const QString config = dir.filePath("dados/KV4620Konfg.txt");
    if (!QFile::copy(origem, config)) {
        std::fprintf(stderr, "missing %s (build the target kv_dados)\n", qPrintable(origem));
        return 1;
    }
    QFile(config).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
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

    double pior = 0;
    QElapsedTimer total;
    total.start();
    for (int i = 0; i < n; ++i) {
        QElapsedTimer um;
        um.start();
        Timer1Timer(app);
        pior = std::max(pior, um.nsecsElapsed() / 1e3);
    }
    const double media = total.nsecsElapsed() / 1e3 / n;
    std::printf("%d ticks, five slots enabled, nothing due\n", n);
    linha("tick, mean", media, "us", 1000);
    linha("tick, worst", pior, "us", 10000);
    return 0;
}
