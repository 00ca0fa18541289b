// The log viewer opened on a 200 MB log (size in MB: first argument): time
// from "Abrir Log" to the first screen drawn, and the memory it took.
// The log is written in a temporary folder at each run.
#include "core/gui/visor_log.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include "core/gui/visor_log.h"
#include <QTemporaryDir>
#include <cstdio>
#include "comum.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    const qint64 mb = argc > 1 ? QString(argv[1]).toLongLong() : 200;
    QTemporaryDir dir;
    const QString caminho = dir.filePath(QStringLiteral("KV_4620Log.txt"));
    {
        std::printf("Writing a %lld MB log...\n", static_cast<long long>(mb));
        QFile f(caminho);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        QByteArray bloco;
        for (int i = 0; bloco.size() < 1024 * 1024; ++i)
            bloco += "Prensa " + QByteArray::number(i % 247 + 1) +
                     " Erro de CRC ou timeout 22/05/2024 14:30:45 Fc3 Reg4\r\n";
        for (qint64 escrito = 0; escrito < mb * 1024 * 1024; escrito += bloco.size())
            if (f.write(bloco) != bloco.size())
                return 1;
    }

    VisorLogJanela visor;
    visor.resize(800, 500);
    const long rssAntes = bench::kbStatus("VmRSS");
    QElapsedTimer rel;
    rel.start();
    visor.abre(caminho);
    QCoreApplication::processEvents();
    visor.grab();
    bench::linha("open the log viewer and draw the first screen", rel.nsecsElapsed() / 1e6, "ms", 200);
    const long rssDepois = bench::kbStatus("VmRSS");
    bench::linha("memory taken by the open viewer", (rssDepois - rssAntes) / 1024.0, "MB", mb / 4.0);
    const QString primeira = visor.linhas().linha(0) + QString(" (%1 lines)").arg(visor.linhas().rowCount());
    std::printf("  first line: %s\n",
                qPrintable(primeira));
    return 0;
}
