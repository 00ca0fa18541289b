// Forwarding to the central PostgreSQL (a throwaway server of the
// distribution's package): 1,000,000 rows of tbHorimetro in one go, then one
// full datalogger's worth (21,845 rows) on top of them, as after a collection.
#include "central/central.h"
#include "comum.h"

#include "../tests/support/postgres_teste.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication qapp(argc, argv);
    const qint64 n = argc > 1 && QString(argv[1]).toLongLong() > 0 ? QString(argv[1]).toLongLong() : 1000000;
    // --duravel: fsync on, as a production server (the durable figure beside the fast one).
    const bool duravel = QCoreApplication::arguments().contains(QStringLiteral("--duravel"));
    PostgresTemporario pg(duravel);
    std::printf("PostgreSQL with fsync %s\n", duravel ? "on" : "off");
    if (!pg.ok()) {
        std::fprintf(stderr, "PostgreSQL: %s\n", qPrintable(pg.erro));
        return 1;
    }
    QTemporaryDir dir;
    const QString arquivo = bench::copiaBancoInstalado(dir.path());
    if (arquivo.isEmpty())
        return 1;
    std::printf("Building tbHorimetro with %lld rows...\n", static_cast<long long>(n));
    QString erro;
    if (!bench::preencheHorimetro(arquivo, n) || !Central::PreparaLocal(arquivo, &erro)) {
        std::fprintf(stderr, "%s\n", qPrintable(erro));
        return 1;
    }
    const Central::Config cfg{pg.conexao() + QStringLiteral(" password=") + PostgresTemporario::Senha,
                              QStringLiteral("bench")};
    bool ok = true;
    const auto passo = [&](const char* oque, qint64 esperadas, double meta) {
        Central::Encaminhador e(cfg, arquivo);
        QElapsedTimer t;
        t.start();
        const Central::Passo p = e.encaminha();
        const double ms = t.nsecsElapsed() / 1e6;
        if (!p.ok || p.contagens.value(0).enviadas != esperadas) {
            std::fprintf(stderr, "%s: %s (%lld rows)\n", oque, qPrintable(p.erro),
                         static_cast<long long>(p.contagens.value(0).enviadas));
            ok = false;
        }
        bench::linha(oque, ms, "ms", meta);
        ok = ok && ms < meta;
    };
    passo("forward 1,000,000 rows", n, 10000);
    bench::preencheHorimetro(arquivo, 21845);
    passo("forward one datalogger (21,845 rows)", 21845, 300);
    std::printf("central rows: %s\n", qPrintable(pg.consulta(QStringLiteral("SELECT count(*) FROM tbhorimetro"))));
    return ok ? 0 : 1;
}
