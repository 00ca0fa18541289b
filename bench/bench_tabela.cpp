// Table handle over a large tbHorimetro: opening, a full walk, memory.
// Builds a copy of the installed database with N event rows (default
// 1,000,000; first argument overrides), then prints its figures and the goals.
#include "database/tabela.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include "comum.h"

#include <sqlite3.h>
#include <string>

using bench::kbStatus;
using bench::linha;
using bench::zeraPico;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const qint64 n = argc > 1 ? QString(argv[1]).toLongLong() : 1000000;
    // Second argument: a file kept between runs (made on the first), for profiling.
    QTemporaryDir dir;
    const QString origem = QStringLiteral(KV_BINARY_DIR "/share/dados/KV4620.sqlite");
    const QString arquivo = argc > 2 ? QString(argv[2]) : dir.filePath("KV4620.sqlite");
    if (argc <= 2 || !QFile::exists(arquivo)) {
        if (!QFile::copy(origem, arquivo)) {
            std::fprintf(stderr, "missing %s (build the target kv_dados)\n", qPrintable(origem));
            return 1;
        }
        QFile(arquivo).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        std::printf("Building tbHorimetro with %lld rows...\n", static_cast<long long>(n));
        if (!bench::preencheHorimetro(arquivo, n)) {
            std::fprintf(stderr, "could not fill the table\n");
            return 1;
        }
    }
    std::printf("file size %.1f MB\n\n", QFile(arquivo).size() / 1048576.0);

    Tabela t(QStringLiteral("tbHorimetro"), QStringLiteral("id"), false);
    t.defineArquivo(arquivo);
    const long rssAntes = kbStatus("VmRSS");
    zeraPico();
    QElapsedTimer rel;

    rel.start();
    t.abre();
    linha("open", rel.nsecsElapsed() / 1e6, "ms", 100);

    // The machine may be busy: the walk runs three times, the best counts.
    qint64 linhas = 0, soma = 0;
    double walk = 1e30;
    for (int vez = 0; vez < 3; ++vez) {
        rel.start();
        const std::clock_t cpu0 = std::clock();
        linhas = 0;
        for (t.primeiro(); !t.fim(); t.proximo()) {
            soma += t.texto(QStringLiteral("Endereco")).size();
            soma += t.texto(QStringLiteral("DataLin")).size();
            ++linhas;
        }
        const double ms = rel.nsecsElapsed() / 1e6;
        const double cpu = double(std::clock() - cpu0) * 1000.0 / CLOCKS_PER_SEC;
        std::printf("  walk %d: %.1f ms (cpu %.1f ms)\n", vez + 1, ms, cpu);
        walk = std::min(walk, ms);
    }
    // The walk's goal is set for a million rows.
    linha("walk first-to-last reading Endereco, DataLin", walk, "ms", n == 1000000 ? 1000 : 0);
    std::printf("  rows walked %lld (%.0f ns/row, %lld chars read)\n", static_cast<long long>(linhas),
                walk * 1e6 / double(linhas), static_cast<long long>(soma));

    rel.start();
    const qint64 q = t.quantidade();
    linha("row count", rel.nsecsElapsed() / 1e6, "ms", 0);

    rel.start();
    t.ultimo();
    linha("last row", rel.nsecsElapsed() / 1e6, "ms", 0);

    rel.start();
    const bool achou = t.localiza(n / 2);
    linha("locate by key (middle row)", rel.nsecsElapsed() / 1e6, "ms", 0);

    // The counter refresh: a servo's newest row, through the index on
    // Endereco (made here once, as the collection's opening does).
    rel.start();
    const bool indexada = t.criaIndice(QStringLiteral("Endereco"));
    linha("index on Endereco (once per file)", rel.nsecsElapsed() / 1e6, "ms", 0);
    double pior = 0;
    bool ultimasOk = indexada;
    for (int servo = 1; servo <= 21; ++servo) {  // servo 21 has no row
        // Best of three per servo: a busy machine may preempt one lookup.
        double melhor = 1e9;
        for (int vez = 0; vez < 3; ++vez) {
            rel.start();
            const bool temLinha = t.localizaUltimo(QStringLiteral("Endereco"), QString::number(servo));
            melhor = std::min(melhor, rel.nsecsElapsed() / 1e6);
            ultimasOk = ultimasOk && temLinha == (servo <= 20);
            if (temLinha)
                ultimasOk = ultimasOk && t.inteiro(QStringLiteral("id")) == n - 20 + servo;
        }
        pior = std::max(pior, melhor);
    }
    linha("newest row of a servo, worst of 21 (one without rows)", pior, "ms", 5);

    // One large collection: 5000 event rows appended, posted and applied,
    // against the plain loop storing the same rows, in turns (not on a kept
    // file, which must keep its row count).
    const int extra = argc > 2 ? 0 : 5000;
    const int rodadas = extra ? 5 : 0;
    std::vector<double> tempos, cpus, base, baseCpu;
    for (int r = 0; r < rodadas; ++r) {
        const qint64 antes = t.quantidade();
        rel.start();
        const double c0 = bench::cpuMs();
        for (int i = 0; i < extra; ++i) {
            t.adiciona();
            t.define(QStringLiteral("Endereco"), QStringLiteral("7"));
            t.define(QStringLiteral("NomeServo"), QStringLiteral("Servo 7"));
            t.define(QStringLiteral("Contador"), 12345 + i);
            t.define(QStringLiteral("DATATX"), QStringLiteral("22/05/2024"));
            t.define(QStringLiteral("HORATX"), QStringLiteral("14:30:45"));
            t.define(QStringLiteral("DataLin"), QStringLiteral("21/05/2024"));
            t.define(QStringLiteral("Hon"), QStringLiteral("08:30:00"));
            t.posta();
        }
        t.aplica();
        cpus.push_back(bench::cpuMs() - c0);
        tempos.push_back(rel.nsecsElapsed() / 1e6);
        // The plain loop stores the same rows again, then they go.
        const bench::LinhasGravadas linhas = bench::leGravadas(arquivo, "tbHorimetro", antes);
        const bench::Tempo simples = bench::lacoSimples(arquivo, "tbHorimetro", linhas);
        base.push_back(simples.ms);
        baseCpu.push_back(simples.cpu);
        bench::executaSql(arquivo, qPrintable(QStringLiteral("DELETE FROM tbHorimetro WHERE rowid > %1")
                                                  .arg(antes + extra)));
    }
    if (extra) {
        std::printf("append 5000 rows and apply (one transaction), median of %d; plain loop: the same "
                    "rows through one prepared insert\n", rodadas);
        bench::razao("  wall time", bench::mediana(tempos), bench::mediana(base), 3);
        bench::razao("  CPU time", bench::mediana(cpus), bench::mediana(baseCpu), 3);
    }

    const long pico = kbStatus("VmHWM");
    linha("peak memory growth", (pico - rssAntes) / 1024.0, "MB", 50);
    std::printf("\nchecks: rows %lld, count %lld, locate %s, after apply %lld\n",
                static_cast<long long>(linhas), static_cast<long long>(q), achou ? "found" : "MISSING",
                static_cast<long long>(t.quantidade()));
    std::printf("newest rows %s\n", ultimasOk ? "ok" : "WRONG");
    return (linhas == n && q == n && achou && ultimasOk && t.quantidade() == n + qint64(extra) * rodadas) ? 0 : 2;
}
