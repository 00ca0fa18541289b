// Export of a large tbHorimetro: 1,000,000 rows of 20 servos (first argument
// overrides the row count; a second, csv or xlsx, runs that format alone) to
// CSV and to XLSX through the table viewer's handle, with the time, the CPU time and the memory each takes, then the
// figures per day of every servo over a month. Checks that each file holds
// the header and every row.
#include "analysis/estado_analise.h"
#include "comum.h"
#include "database/tabela.h"
#include "export/exporta.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

namespace {
struct Medida {
    double ms = 0, cpu = 0, mb = 0;
    ResultadoExportacao r;
};

// Runs one export; memory is the growth of the peak resident size over what
// the process held before it.
template <class F>
Medida mede(F&& exporta) {
    bench::zeraPico();
    const long antes = bench::kbStatus("VmRSS");
    QElapsedTimer rel;
    rel.start();
    const double c0 = bench::cpuMs();
    Medida m;
    m.r = exporta();
    m.cpu = bench::cpuMs() - c0;
    m.ms = rel.nsecsElapsed() / 1e6;
    m.mb = (bench::kbStatus("VmHWM") - antes) / 1024.0;
    return m;
}

// Lines of a CSV file (its records when no field holds a line break).
qint64 linhas(const QString& arquivo) {
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    qint64 n = 0;
    char buf[1 << 16];
    for (qint64 k; (k = f.read(buf, sizeof buf)) > 0;)
        for (qint64 i = 0; i < k; ++i)
            n += buf[i] == '\n';
    return n;
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication qapp(argc, argv);
    const qint64 n = argc > 1 ? QString(argv[1]).toLongLong() : 1000000;
    QTemporaryDir dir;
    const QString arquivo = bench::copiaBancoInstalado(dir.path());
    if (arquivo.isEmpty())
        return 1;
    std::printf("Building tbHorimetro with %lld rows...\n", static_cast<long long>(n));
    if (!bench::preencheHorimetro(arquivo, n))
        return 1;

    Tabela t(QStringLiteral("tbHorimetro"), QStringLiteral("id"), false);
    t.defineArquivo(arquivo);
    t.abre();
    bool ok = true;

    const QString so = argc > 2 ? QString(argv[2]).toUpper() : QString();
    for (const auto& [nome, arq, meta] :
         {std::tuple{"CSV", "tabela.csv", 3000.0}, std::tuple{"XLSX", "tabela.xlsx", 20000.0}}) {
        if (!so.isEmpty() && so != QLatin1String(nome))
            continue;
        OpcoesExportacao o;
        o.saida = dir.filePath(QString::fromLatin1(arq));
        qint64 chamadas = 0;
        const Medida m = mede([&] {
            return ExportaTabela(t, o, [&](qint64, qint64) {
                ++chamadas;
                return true;
            });
        });
        if (!m.r.ok())
            std::fprintf(stderr, "%s\n", qPrintable(m.r.mensagem));
        const QString oque = QStringLiteral("%1 rows to %2").arg(n).arg(QString::fromLatin1(nome));
        bench::linha(qPrintable(oque), m.ms / 1000, "s", meta / 1000);
        bench::linha("  CPU time", m.cpu / 1000, "s");
        bench::linha("  memory growth (peak)", m.mb, "MB", 50);
        bench::linha("  file size", QFileInfo(o.saida).size() / 1048576.0, "MB");
        std::printf("  progress calls: %lld, rows written: %lld\n", static_cast<long long>(chamadas),
                    static_cast<long long>(m.r.linhas));
        ok = ok && m.r.ok() && m.r.linhas == n;
        if (QString::fromLatin1(nome) == QLatin1String("CSV")) {
            ok = ok && linhas(o.saida) == n + 1;
            // The same rows by the sqlite3 shell, in this run: the goal is within 1.5 times it.
            QProcess p;
            p.setStandardOutputFile(dir.filePath(QStringLiteral("sqlite3.csv")));
            QElapsedTimer rel;
            rel.start();
            p.start(QStringLiteral("sqlite3"), {QStringLiteral("-csv"), QStringLiteral("-header"), arquivo,
                                                QStringLiteral("SELECT * FROM tbHorimetro ORDER BY id")});
            if (p.waitForFinished(-1) && p.exitCode() == 0) {
                const double s = rel.nsecsElapsed() / 1e9;
                bench::linha("  sqlite3 -csv of the same rows", s, "s");
                const double vezes = m.ms / 1000 / s;
                std::printf("%-48s %10.2f x   (goal < 1.5 x) %s\n", "  export / sqlite3 -csv", vezes,
                            vezes < 1.5 ? "ok" : "MISSED");
            }
        }
    }

    if (!so.isEmpty()) {
        std::printf("\nchecks: %s\n", ok ? "ok" : "WRONG");
        return ok ? 0 : 2;
    }
    // Figures per day of the 20 servos over the busiest month.
    EstadoAnalise estado;
    OpcoesFiguras f;
    f.saida = dir.filePath(QStringLiteral("figuras.csv"));
    f.de = QDate(2020, 1, 1);
    f.ate = QDate(2020, 1, 31);
    for (int s = 1; s <= 20; ++s)
        f.servos.push_back({QString::number(s), QStringLiteral("Servo %1").arg(s)});
    // First: the index reads every servo's rows in one pass; again: it is ready.
    for (const char* vez : {"first", "again"}) {
        const Medida m = mede([&] { return ExportaFigurasPorDia(t, estado, f); });
        bench::linha(qPrintable(QStringLiteral("figures of 20 servos x 31 days to CSV, %1").arg(vez)), m.ms, "ms",
                     500);
        bench::linha("  memory growth (peak)", m.mb, "MB");
        ok = ok && m.r.ok() && linhas(f.saida) == 1 + 20 * 32;
    }

    std::printf("\nchecks: %s\n", ok ? "ok" : "WRONG");
    return ok ? 0 : 2;
}
