// End to end: kv4620-sim on a pseudo-terminal, a collection through the real
// port, then "Resultado" per day and over the whole range, compared with the
// times the simulator ran. The same seed and history start build the same
// servos, so a model made here knows the truth of the simulator process: its
// hour meters read at each midnight of a servo's own clock.
#include "analysis/analise.h"
#include "collection/coleta.h"
#include "core/regional.h"
#include "lib/modelo.h"
#include "ponta_a_ponta.h"

#include <gtest/gtest.h>

namespace {
// Worked and stopped ms of servo `a` on each day from `de` to `ate`.
QList<std::pair<qint64, qint64>> tempoPorDia(sim::OpcoesModelo o, const QDate& historia, int a, const QDate& de,
                                             const QDate& ate) {
    o.inicio = QDateTime(historia, QTime(0, 0));
    o.diasHistorico = 0;
    o.aceleracao = 1;
    sim::Barramento m(o);
    sim::ServoSimulado& s = *m.servo(a);
    const qint64 adiantado = m.agora().msecsTo(s.relogio());
    QList<std::pair<qint64, qint64>> r;
    std::pair<qint64, qint64> antes;
    for (QDate d = de; d <= ate.addDays(1); d = d.addDays(1)) {
        m.defineTempoReal(o.inicio.msecsTo(QDateTime(d, QTime(0, 0)).addMSecs(-adiantado)));
        const std::pair<qint64, qint64> agora{s.trabalhoMs(), s.paradoMs()};
        if (d > de)
            r << std::pair{agora.first - antes.first, agora.second - antes.second};
        antes = agora;
    }
    return r;
}

// Worked, stopped, energised and switched-off hours.
struct Horas {
    double h[4];
};
Horas verdade(qint64 trabalho, qint64 parado, qint64 dias) {
    const double hora = 3600000.0;
    return {{trabalho / hora, parado / hora, (trabalho + parado) / hora, dias * 24 - (trabalho + parado) / hora}};
}
// The page shows 1/1000 h: a figure may round either way of a half.
void confere(const Horas& visto, const Horas& certo, const std::string& onde) {
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(visto.h[i], certo.h[i], 0.0011) << onde << " figure " << i;
}
}  // namespace

TEST(PontaAPontaAnalise, ResultadoOnCollectedRowsGivesTheSimulatorsTimes) {
    sim::OpcoesModelo o;
    o.servos = 4;  // two shifts, one shift, round the clock, two shifts
    o.semente = 7;
    o.inicio = QDateTime(QDate(2024, 5, 22), QTime(14, 30, 45));
    o.diasHistorico = 9;
    o.aceleracao = 0;
    SimuladorProcesso sim({"--servos", "4", "--semente", "7", "--inicio", "22/05/2024 14:30:45", "--dias", "9",
                           "--aceleracao", "0"});
    ASSERT_FALSE(sim.caminho.isEmpty());

    ProgramaReal prog(sim.caminho);
    Tabela& t = prog.app.banco.SqlDset1;
    t.defineArquivo(Banco::ArquivoPadrao);
    t.abre();
    QVector<bool> sel(prog.app.lista.quantidade(), false);
    for (int a = 1; a <= 4; ++a)
        sel[a] = true;
    prog.app.lista.defineSelecao(sel, 1);
    VerificaSelecao(prog.app.lista, prog.app.selecao, prog.ui);
    ColetaDatalogger(prog.app);
    ASSERT_TRUE(prog.ui.mensagens().isEmpty()) << prog.ui.mensagens().join('\n').toStdString();

    // Whole days of the servos' clocks: not the first (the history starts
    // at midnight of the simulator's clock, up to 90 s off) nor today.
    const QDate primeiro = o.inicio.date().addDays(-8), ultimo = o.inicio.date().addDays(-1);
    auto resultado = [&](int a, const QDate& de, const QDate& ate) {
        prog.seleciona(a);
        prog.ui.escreve("DtEditIni", de.toString("dd/MM/yyyy"));
        prog.ui.escreve("DtEditFim", ate.toString("dd/MM/yyyy"));
        btResultFaixaClick(prog.app);
        Horas r;
        int i = 0;
        for (const char* c : {"teTrabalhado", "teParado", "teEnergizado", "teTDesligado"})
            r.h[i++] = Regional::lerNumero(prog.ui.texto(c), nullptr);
        return r;
    };
    sim::Barramento hoje(o);  // the simulator's servos as collected
    const QDate historia = o.inicio.date().addDays(-o.diasHistorico);
    for (int a = 1; a <= 4; ++a) {
        const auto dias = tempoPorDia(o, historia, a, primeiro, ultimo);
        qint64 trabalhoFaixa = 0, paradoFaixa = 0;
        int trabalhados = 0;
        QDate d = primeiro;
        for (const auto& [trabalho, parado] : dias) {
            confere(resultado(a, d, d), verdade(trabalho, parado, 1),
                    "servo " + std::to_string(a) + " " + d.toString("dd/MM/yyyy").toStdString());
            trabalhoFaixa += trabalho;
            paradoFaixa += parado;
            trabalhados += trabalho > 0;
            d = d.addDays(1);
        }
        EXPECT_GT(trabalhados, 3) << "servo " << a;
        confere(resultado(a, primeiro, ultimo), verdade(trabalhoFaixa, paradoFaixa, primeiro.daysTo(ultimo) + 1),
                "servo " + std::to_string(a) + " over the range");
        EXPECT_EQ(prog.ui.texto("tePecas"),
                  QString::number(hoje.servo(a)->contador()))
            << "servo " << a;
    }
    EXPECT_TRUE(prog.ui.mensagens().isEmpty()) << prog.ui.mensagens().join('\n').toStdString();
}
