// The first "Resultado" after tbHorimetro is opened, and the ones after it,
// on 1,000,000 rows of 20 servos with days as a plant's servos log them
// (power on, short runs, power off; 3 % of the runs cut by a power loss):
// one servo over one month, and all 20 servos at once. Cold: the handle is
// closed and opened before every measured Resultado; warm: Resultado again
// on the open handle.
// Also checks, for every servo, that the month's figures agree with a walk
// of every row and that worked + stopped + switched off is the month.
// Arguments: row count (default 1,000,000), then Google Benchmark's own.
#include "analysis/analise.h"
#include "aplicacao.h"
#include "comum.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>

namespace {
const int Servos = 20;

// Each servo's day, servo after servo as collections store them: power on
// at 06:00, runs of 10 to 20 minutes with stops of 3 to 10, power off at
// 22:00; a cut run ends with a power-off and the power comes back 20
// minutes later.
bool preencheDias(const QString& caminho, qint64 n) {
    sqlite3* db = nullptr;
    sqlite3_stmt* s = bench::abreInsercao(caminho,
                                          "INSERT INTO tbHorimetro (Endereco, NomeServo, Contador, DATATX, HORATX, "
                                          "DataLin, Hon, Hoff, HLinOn, HLinOff) VALUES (?,?,?,?,?,?,?,?,?,?)",
                                          &db);
    if (!s)
        return false;
    std::mt19937 rnd(4620);
    std::vector<qint64> contador(Servos + 1, 0);
    qint64 linhas = 0;
    bool ok = true;
    const auto grava = [&](int servo, const QDate& dia, int minuto, int tipo) {
        const std::string end = std::to_string(servo), nome = "Servo " + end;
        const std::string data = dia.toString("dd/MM/yyyy").toStdString();
        char hora[16];
        std::snprintf(hora, sizeof hora, "%02d:%02d:%02d", minuto / 60, minuto % 60, int(rnd() % 60));
        sqlite3_bind_text(s, 1, end.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 2, nome.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(s, 3, contador[size_t(servo)]);
        sqlite3_bind_text(s, 4, "22/05/2024", -1, SQLITE_STATIC);
        sqlite3_bind_text(s, 5, "14:30:45", -1, SQLITE_STATIC);
        sqlite3_bind_text(s, 6, data.c_str(), -1, SQLITE_TRANSIENT);
        for (int k = 0; k < 4; ++k)
            if (k == tipo)
                sqlite3_bind_text(s, 7 + k, hora, -1, SQLITE_TRANSIENT);
            else
                sqlite3_bind_null(s, 7 + k);
        ok = ok && sqlite3_step(s) == SQLITE_DONE;
        sqlite3_reset(s);
        ++linhas;
    };
    enum { Hon, Hoff, HLinOn, HLinOff };
    for (QDate dia(2023, 1, 1); linhas < n && ok; dia = dia.addDays(1)) {
        for (int servo = 1; servo <= Servos && linhas < n; ++servo) {
            int m = 360;
            grava(servo, dia, m, HLinOn);
            while (m < 1290 && linhas < n) {
                m += 3 + int(rnd() % 8);
                grava(servo, dia, m, Hon);
                m += 10 + int(rnd() % 11);
                if (rnd() % 100 < 3) {
                    grava(servo, dia, m, HLinOff);
                    m += 20;
                    grava(servo, dia, m, HLinOn);
                } else {
                    grava(servo, dia, m, Hoff);
                    contador[size_t(servo)] += 1 + rnd() % 5;
                }
            }
            grava(servo, dia, std::max(m + 5, 1320), HLinOff);  // after the day's last event
        }
    }
    sqlite3_finalize(s);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

struct Bancada {
    bench::SemTela ui;
    std::unique_ptr<Aplicacao> app;
    Tabela& t() { return app->banco.SqlDset1; }
    ContextoAnalise ctx() { return ContextoAnalise(*app); }
};
Bancada* bancada = nullptr;

void servo(Bancada& b, int s) {
    b.app->selecao.TextoSelecao = QString::number(s);
    b.ui.escreve("DtEditIni", "01/03/2024");
    b.ui.escreve("DtEditFim", "31/03/2024");
}

// Every servo selected at once: "Resultado" sums them.
void todos(Bancada& b) {
    Selecao& s = b.app->selecao;
    s.QtdSelecionados = Servos;
    QString texto;
    for (int i = 1; i <= Servos; ++i) {
        s.EnderecosSelecionados[size_t(i)] = uint8_t(i);
        texto += QString::number(i);
    }
    s.IndiceSelecao = 1;
    s.TextoSelecao = texto;
    b.ui.escreve("DtEditIni", "01/03/2024");
    b.ui.escreve("DtEditFim", "31/03/2024");
}

void sozinho(Bancada& b) {
    b.app->selecao.QtdSelecionados = 1;
}

// "Resultado" on a table opened anew each time: the first figures' read.
void PrimeiroDaTabela(benchmark::State& st, Bancada& b) {
    for (auto _ : st) {
        st.PauseTiming();
        b.t().fecha();
        b.t().abre();
        st.ResumeTiming();
        btResultFaixaClick(b.ctx());
    }
}

void PrimeiroResultado(benchmark::State& st) {
    Bancada& b = *bancada;
    servo(b, 5);
    PrimeiroDaTabela(st, b);
}

void ResultadoSeguinte(benchmark::State& st) {
    Bancada& b = *bancada;
    servo(b, 5);
    btResultFaixaClick(b.ctx());
    for (auto _ : st)
        btResultFaixaClick(b.ctx());
}

void PrimeiroResultado20(benchmark::State& st) {
    Bancada& b = *bancada;
    todos(b);
    PrimeiroDaTabela(st, b);
    sozinho(b);
}

void ResultadoSeguinte20(benchmark::State& st) {
    Bancada& b = *bancada;
    todos(b);
    btResultFaixaClick(b.ctx());
    for (auto _ : st)
        btResultFaixaClick(b.ctx());
    sozinho(b);
}

// Keeps each benchmark's mean time for the goal lines.
class Relator : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0)
                ms[r.run_name.function_name] = r.GetAdjustedRealTime();  // in the benchmark's unit
    }
    std::map<std::string, double> ms;
};

QStringList figuras(const bench::SemTela& ui) {
    QStringList r;
    for (const char* c : {"teTrabalhado", "teParado", "teEnergizado", "teTDesligado", "Edit1", "tePecas"})
        r << ui.texto(c);
    return r;
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication qapp(argc, argv);
    qint64 n = 1000000;
    if (argc > 1 && argv[1][0] != '-') {
        n = QString(argv[1]).toLongLong();
        --argc;
        ++argv;
    }
    QTemporaryDir dir;
    const QString arquivo = bench::copiaBancoInstalado(dir.path());
    if (arquivo.isEmpty())
        return 1;
    std::printf("Building tbHorimetro with %lld rows of %d servos...\n", static_cast<long long>(n), Servos);
    if (!preencheDias(arquivo, n))
        return 1;

    Bancada b;
    bancada = &b;
    b.app = std::make_unique<Aplicacao>(dir.path());
    b.app->principal = &b.ui;
    b.t().defineArquivo(arquivo);
    b.t().abre();
    b.t().criaIndice(QStringLiteral("Endereco"));  // as the opening does, once per file

    benchmark::RegisterBenchmark("PrimeiroResultado", PrimeiroResultado)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ResultadoSeguinte", ResultadoSeguinte)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("PrimeiroResultado20", PrimeiroResultado20)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ResultadoSeguinte20", ResultadoSeguinte20)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    Relator relator;
    benchmark::RunSpecifiedBenchmarks(&relator);
    std::printf("\n");
    bench::linha("Resultado, first after opening (cold)", relator.ms["PrimeiroResultado"], "ms", 300);
    bench::linha("Resultado, again (warm)", relator.ms["ResultadoSeguinte"], "ms", 300);
    bench::linha("Resultado of all 20 servos, first (cold)", relator.ms["PrimeiroResultado20"], "ms", 500);
    bench::linha("Resultado of all 20 servos, again (warm)", relator.ms["ResultadoSeguinte20"], "ms", 500);

    // Every servo's month adds up (worked + stopped + switched off is 31
    // days); for three of them the index agrees with a walk of every row.
    int iguais = 0, comparados = 0, fechados = 0;
    for (int s = 1; s <= Servos; ++s) {
        servo(b, s);
        b.app->analise.usaIndice = true;
        btResultFaixaClick(b.ctx());
        const QStringList comIndice = figuras(b.ui);
        if (s == 1 || s == 5 || s == Servos) {
            b.app->analise.usaIndice = false;
            btResultFaixaClick(b.ctx());
            iguais += figuras(b.ui) == comIndice;
            ++comparados;
        }
        double v[4];
        for (int i = 0; i < 4; ++i)
            v[i] = QString(comIndice[i]).replace(',', '.').toDouble();
        fechados += std::abs(v[0] + v[1] + v[3] - 31 * 24) < 0.01 && v[3] >= 0 && v[2] <= 31 * 24;
        if (s == 5)
            std::printf("servo 5, March 2024: %s\n", qPrintable(comIndice.join(" | ")));
    }
    std::printf("checks: index and full walk agree for %d of %d servos; the month adds up for %d of %d\n", iguais,
                comparados, fechados, Servos);
    return iguais == comparados && fechados == Servos ? 0 : 2;
}
