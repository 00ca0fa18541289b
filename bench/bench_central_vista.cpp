// The central hours per day at plant scale: one month of 20 servos x 5 buses
// (100 servos) through the function that takes the range, beside the old way
// (the whole history's view, filtered). Rows are made in the server itself.
//
//   bench_central_vista [ROWS] [--particionada] [--duravel]
//
// ROWS (default 5,000,000) spread over one year per 5 M; --particionada keeps
// tbhorimetro in monthly partitions by momento (the plan for 100 buses over
// 5 years; run it with 50000000); --duravel runs the server with fsync on.
#include "central/central.h"
#include "comum.h"

#include "../tests/support/postgres_teste.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

namespace {
// Monthly partitions of tbhorimetro by momento, from `de` for `meses`, and a
// default one for rows whose time does not convert. The key must hold the
// partition key: (origem, id_local, momento), its NULLs not distinct.
QString Particionada(const QDate& de, int meses) {
    QString sql = QStringLiteral(
        "DROP VIEW horas_por_dia; DROP FUNCTION horas_por_dia(date, date, text[]); DROP TABLE tbhorimetro; "
        "CREATE TABLE tbhorimetro (origem text NOT NULL, id_local bigint NOT NULL, endereco integer, nomeservo text, "
        "contador bigint, datatx date, horatx time, datalin date, hon time, hoff time, hlinon time, hlinoff time, "
        "conthor integer, momento timestamp, UNIQUE NULLS NOT DISTINCT (origem, id_local, momento)) "
        "PARTITION BY RANGE (momento); "
        "CREATE TABLE tbhorimetro_sem_momento PARTITION OF tbhorimetro DEFAULT; ");
    for (int m = 0; m < meses; ++m) {
        const QDate a = de.addMonths(m), b = de.addMonths(m + 1);
        sql += QStringLiteral("CREATE TABLE tbhorimetro_%1 PARTITION OF tbhorimetro FOR VALUES FROM ('%2') TO ('%3'); ")
                   .arg(a.toString(QStringLiteral("yyyyMM")), a.toString(Qt::ISODate), b.toString(Qt::ISODate));
    }
    return sql;  // the index comes with the schema made again over it
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication qapp(argc, argv);
    const QStringList args = qapp.arguments();
    const qint64 n = args.size() > 1 && args[1].toLongLong() > 0 ? args[1].toLongLong() : 5000000;
    const bool particionada = args.contains(QStringLiteral("--particionada"));
    const bool duravel = args.contains(QStringLiteral("--duravel"));
    // 5 buses up to 5 M rows, else the plan's 100; 20 servos each, 14 events
    // a servo a day (50 M rows for 2,000 servos over 5 years).
    const int barramentos = n > 5000000 ? 100 : 5;
    const qint64 porServo = n / (barramentos * 20);
    const int dias = int(std::max<qint64>(60, qint64(porServo / 13.7)));
    PostgresTemporario pg(duravel);
    if (!pg.ok() || !pg.executa(QStringLiteral("SET client_min_messages = warning;") + Central::EsquemaCentral())) {
        std::fprintf(stderr, "PostgreSQL: %s\n", qPrintable(pg.erro));
        return 1;
    }
    const QDate inicio(2020, 1, 1);
    if (particionada) {
        // The function is made again over the partitioned table.
        if (!pg.executa(Particionada(inicio, dias / 28 + 2)) ||
            !pg.executa(QStringLiteral("SET client_min_messages = warning;") + Central::EsquemaCentral())) {
            std::fprintf(stderr, "partitions failed\n");
            return 1;
        }
    }
    const double passo = dias * 86400.0 / double(porServo);
    std::printf("Building %lld central rows (%d buses x 20 servos, %s, %s) over %d days...\n",
                static_cast<long long>(n), barramentos, particionada ? "monthly partitions" : "one table",
                duravel ? "fsync on" : "fsync off", dias);
    QElapsedTimer t;
    t.start();
    // Events in a cycle power-on, start, stop, power-off; a bus's servos
    // interleaved, as collections store them.
    for (int b = 1; b <= barramentos; ++b) {
        const bool ok = pg.executa(QStringLiteral(
            "INSERT INTO tbhorimetro (origem, id_local, endereco, nomeservo, hlinon, hon, hoff, hlinoff, datalin, momento) "
            "SELECT 'salao%1', (k - 1) * 20 + s, s, 'Servo ' || s, "
            "CASE WHEN k % 4 = 0 THEN m::time END, CASE WHEN k % 4 = 1 THEN m::time END, "
            "CASE WHEN k % 4 = 2 THEN m::time END, CASE WHEN k % 4 = 3 THEN m::time END, m::date, m "
            "FROM generate_series(1, %2) k, generate_series(1, 20) s, "
            "LATERAL (SELECT date_trunc('second', timestamp '%3' + (k * %4 + s * 7) * interval '1 second') AS m) x")
                                       .arg(b)
                                       .arg(porServo)
                                       .arg(inicio.toString(Qt::ISODate))
                                       .arg(passo, 0, 'f', 3));
        if (!ok) {
            std::fprintf(stderr, "insert failed\n");
            return 1;
        }
    }
    pg.executa(QStringLiteral("INSERT INTO geral SELECT 'salao' || b, s, 'Servo ' || s FROM generate_series(1, %1) b, "
                              "generate_series(1, 20) s")
                   .arg(barramentos));
    pg.executa(QStringLiteral("VACUUM ANALYZE"));
    bench::linha("build the central rows", t.nsecsElapsed() / 1e6, "ms");

    // A month in the middle of the history, of the first 5 buses (100 servos).
    const QDate mes = inicio.addDays(dias / 2);
    const QString de = QDate(mes.year(), mes.month(), 1).toString(Qt::ISODate);
    const QString ate = QDate(mes.year(), mes.month(), 1).addMonths(1).addDays(-1).toString(Qt::ISODate);
    const QString cinco = QStringLiteral("ARRAY['salao1', 'salao2', 'salao3', 'salao4', 'salao5']");
    std::printf("month %s..%s: %s rows of 100 servos\n", qPrintable(de), qPrintable(ate),
                qPrintable(pg.consulta(QStringLiteral("SELECT count(*) FROM tbhorimetro WHERE momento >= '%1' AND "
                                                      "momento < date '%2' + 1 AND origem = ANY (%3)")
                                           .arg(de, ate, cinco))));
    bool ok = true;
    const auto mede = [&](const char* oque, const QString& sql, double meta) {
        QString r;
        for (int k = 0; k < 2; ++k) {  // warm: the second run counts
            t.restart();
            r = pg.consulta(sql);
        }
        const double ms = t.nsecsElapsed() / 1e6;
        std::printf("  (%s)\n", qPrintable(r));
        bench::linha(oque, ms, "ms", meta);
        if (meta > 0)
            ok = ok && ms < meta && !r.isEmpty();
        return r;
    };
    const QString resumo = QStringLiteral("count(*) || ' servo-days, ' || sum(horas_trabalhadas) || ' h worked'");
    const QString funcao = mede("one month of 20 servos x 5 buses: horas_por_dia(de, ate, origens)",
                                QStringLiteral("SELECT %1 FROM horas_por_dia('%2', '%3', %4)").arg(resumo, de, ate, cinco),
                                1000);
    mede("one servo's month: horas_por_dia(de, ate, origens) WHERE endereco",
         QStringLiteral("SELECT %1 FROM horas_por_dia('%2', '%3', ARRAY['salao3']) WHERE endereco = 7")
             .arg(resumo, de, ate),
         1000);
    if (barramentos == 5) {
        // The old way reads the whole history: shown for comparison, same figures.
        const QString vista = mede("the same month from the whole history's view",
                                   QStringLiteral("SELECT %1 FROM horas_por_dia WHERE dia BETWEEN '%2' AND '%3'")
                                       .arg(resumo, de, ate),
                                   0);
        if (funcao != vista) {
            std::fprintf(stderr, "the function and the view differ\n");
            ok = false;
        }
    }
    return ok ? 0 : 1;
}
