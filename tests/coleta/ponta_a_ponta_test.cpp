// End to end: the simulator served on a pseudo-terminal in its own thread,
// the real QSerialPort and real waits. The simulator's event lists are the oracle.
#include "collection/coleta.h"
#include "coleta_teste.h"
#include "dir_teste.h"
#include "core/controles_form1.h"
#include "gravador.h"
#include "lib/servidor_pty.h"
#include "link/fabrica.h"

#include "filho.h"
#include "ponta_a_ponta.h"
#include "simulador_pty.h"

#include <QFile>
#include <QThread>
#include <cstdio>
#include <gmock/gmock.h>

namespace {
// An application on the real port, talking to the simulator at `porta`,
// with servos `primeiro` and `segundo` selected (the first one current).
struct BancadaReal {
    DirTeste dir;
    OperadorGravador ui{controles::Form1::todos};
    Aplicacao app{dir.caminho()};
    BancadaReal(const QString& porta, int primeiro, int segundo) {
        app.porta = CriaPortaReal();
        app.relogio = CriaRelogioReal();
        app.principal = &ui;
        app.porta->defineNome(porta);
        app.lista.carrega(dir.dados(Aplicacao::ArquivoMaquinas));
        QVector<bool> sel(app.lista.quantidade(), false);
        sel[primeiro] = sel[segundo] = true;
        app.lista.defineSelecao(sel, primeiro);
        VerificaSelecao(app.lista, app.selecao, ui);
    }
};

}  // namespace

TEST(PontaAPonta, CollectionThroughTheRealPortStoresTheSimulatorsEventsAndThenOnlyNewOnes) {
    sim::OpcoesModelo o;
    o.servos = 2;
    o.semente = 11;
    o.inicio = QDateTime(QDate(2024, 5, 22), QTime(14, 30, 45));
    o.diasHistorico = 2;
    o.aceleracao = 0;  // nothing happens on the bus but what the test does
    SimuladorPty sim(o);
    ASSERT_FALSE(sim.caminho().isEmpty()) << sim.erro.toStdString();

    BancadaReal b(sim.caminho(), 1, 2);
    Aplicacao& app = b.app;
    OperadorGravador& ui = b.ui;
    Tabela& t = app.banco.SqlDset1;
    t.abre();

    QList<sim::Evento> ev1, ev2;
    sim.noModelo([&](sim::Barramento& m) {
        ev1 = m.servo(1)->eventos();
        ev2 = m.servo(2)->eventos();
        m.servo(1)->defineContador(31337);
    });
    ASSERT_FALSE(ev1.isEmpty() || ev2.isEmpty());

    ColetaDatalogger(app);
    EXPECT_EQ(Eventos(t, 1), Esperadas(ev1));
    EXPECT_EQ(Eventos(t, 2), Esperadas(ev2));
    EXPECT_TRUE(ui.mensagens().isEmpty()) << ui.mensagens().join('\n').toStdString();
    for (t.primeiro(); !t.fim(); t.proximo())
        if (t.texto("Endereco") == "1") {
            EXPECT_EQ(t.inteiro("Contador"), 31337);
        }

    // New events on servo 1 only; the second collection adds just those.
    QList<sim::Evento> novos;
    int restantes2 = -1;
    sim.noModelo([&](sim::Barramento& m) {
        sim::ServoSimulado& s = *m.servo(1);
        const QDateTime agora = s.relogio();
        s.registraEvento(sim::TipoEvento::HLinOn, agora.addSecs(30));
        s.registraEvento(sim::TipoEvento::Hon, agora.addSecs(90));
        s.registraEvento(sim::TipoEvento::Hoff, agora.addSecs(3600));
        novos = s.eventos();
        restantes2 = int(m.servo(2)->datalogger().size());
    });
    ASSERT_EQ(novos.size(), 3);
    EXPECT_EQ(restantes2, 0);
    // Servo 2 is collected between the two servo-1 collections, so Hoff numbering starts over.
    ColetaDatalogger(app);
    EXPECT_EQ(Eventos(t, 1), Esperadas(ev1) + Esperadas(novos));
    EXPECT_EQ(Eventos(t, 2), Esperadas(ev2));
    EXPECT_EQ(app.link.FlagsErro, 0);
}

// A servo on a long cable answers 100 ms late: its late replies land in the
// line's guard, never in its neighbour's window, at either pacing.
TEST(PontaAPonta, TheNeighbourOfALateServoIsCollectedWholeAtEitherPacing) {
    // 100 ms late: its replies die within the guard; 500 ms: they land in the
    // neighbour's windows, whose reads are then asked again.
    for (const int atraso : {100, 500})
    for (const bool rapida : {false, true}) {
        SCOPED_TRACE(std::string(rapida ? "rapida " : "fixa ") + std::to_string(atraso));
        sim::OpcoesModelo o;
        o.servos = 3;
        o.semente = 5;
        o.inicio = QDateTime(QDate(2024, 5, 22), QTime(14, 30, 45));
        o.diasHistorico = 1;
        o.aceleracao = 0;
        SimuladorPty sim(o);
        ASSERT_FALSE(sim.caminho().isEmpty()) << sim.erro.toStdString();

        BancadaReal b(sim.caminho(), 2, 3);
        Aplicacao& app = b.app;
        app.link.ComunicacaoRapida = rapida;
        Tabela& t = app.banco.SqlDset1;
        t.abre();

        QList<sim::Evento> ev3;
        sim.noModelo([&](sim::Barramento& m) {
            m.servo(2)->falha.atrasoMs = atraso;
            ev3 = m.servo(3)->eventos();
        });
        ASSERT_FALSE(ev3.isEmpty());

        ColetaDatalogger(app);
        EXPECT_EQ(Eventos(t, 3), Esperadas(ev3));
        EXPECT_EQ(b.ui.texto("Edit2"), "2");  // "Servos com falha": the late one
        int restantes3 = -1;
        sim.noModelo([&](sim::Barramento& m) { restantes3 = int(m.servo(3)->datalogger().size()); });
        EXPECT_EQ(restantes3, 0);
    }
}

namespace {
// The real port, except that the program stops for good just before it
// writes a release request: its rows are committed, the servo is not released.
class PortaQueParaAntesDeLiberar : public PortaSerial {
public:
    explicit PortaQueParaAntesDeLiberar(std::unique_ptr<PortaSerial> p) : p_(std::move(p)) {}
    void defineNome(const QString& n) override { p_->defineNome(n); }
    QString nome() const override { return p_->nome(); }
    void defineVelocidade(qint32 b) override { p_->defineVelocidade(b); }
    qint32 velocidade() const override { return p_->velocidade(); }
    void defineParidade(Paridade p, int bits) override { p_->defineParidade(p, bits); }
    Paridade paridade() const override { return p_->paridade(); }
    int bitsParada() const override { return p_->bitsParada(); }
    bool abre() override { return p_->abre(); }
    void fecha() override { p_->fecha(); }
    bool aberta() const override { return p_->aberta(); }
    bool descarta() override { return p_->descarta(); }
    bool escreve(const QByteArray& q) override {
        if (q.size() > 3 && uint8_t(q[1]) == 0x10 && uint8_t(q[3]) == 4) {
            std::fputs("liberando\n", stdout);
            std::fflush(stdout);
            QThread::sleep(60);  // killed here
        }
        return p_->escreve(q);
    }
    qint64 bytesEsperando() override { return p_->bytesEsperando(); }
    QByteArray le(qint64 n) override { return p_->le(n); }

private:
    std::unique_ptr<PortaSerial> p_;
};

const QStringList ArgsSimulador{"--servos", "2", "--semente", "7", "--inicio", "22/05/2024 14:30:45",
                                "--aceleracao", "0", "--dias", "1"};

sim::OpcoesModelo OpcoesSimulador() {
    sim::OpcoesModelo o;
    o.servos = 2;
    o.semente = 7;
    o.inicio = QDateTime(QDate(2024, 5, 22), QTime(14, 30, 45));
    o.aceleracao = 0;
    o.diasHistorico = 1;
    return o;
}
}  // namespace

TEST(PontaAPonta, KilledBetweenStoringAndReleasingTheNextCollectionStoresEachEventOnce) {
    // The test runs itself again as the program that gets killed.
    const QString porta = qEnvironmentVariable("KV_PORTA_FILHO");
    if (!porta.isEmpty()) {
        ProgramaReal p(porta, qEnvironmentVariable("KV_DIR_FILHO"));
        p.app.porta = std::make_unique<PortaQueParaAntesDeLiberar>(std::move(p.app.porta));
        p.seleciona({1, 2});
        p.app.banco.SqlDset1.abre();
        ColetaDatalogger(p.app);
        return;
    }
    SimuladorProcesso simulador(ArgsSimulador);
    ASSERT_FALSE(simulador.caminho.isEmpty());
    DirTeste dir;
    const QByteArray saida = MataFilhoNaMarca(
        {{"KV_PORTA_FILHO", simulador.caminho}, {"KV_DIR_FILHO", dir.caminho()}}, "liberando");
    ASSERT_TRUE(saida.contains("liberando")) << saida.toStdString();

    // The oracle: the same simulated history, built here.
    sim::Barramento modelo(OpcoesSimulador());
    const auto ev1 = modelo.servo(1)->eventos(), ev2 = modelo.servo(2)->eventos();
    ASSERT_FALSE(ev1.isEmpty() || ev2.isEmpty());

    ProgramaReal p(simulador.caminho, dir.caminho());
    Tabela& t = p.app.banco.SqlDset1;
    t.abre();
    ASSERT_EQ(Eventos(t, 1), Esperadas(ev1));  // committed before the kill
    ASSERT_THAT(Eventos(t, 2), testing::IsEmpty());

    p.seleciona({1, 2});
    ColetaDatalogger(p.app);
    EXPECT_EQ(Eventos(t, 1), Esperadas(ev1));
    EXPECT_EQ(Eventos(t, 2), Esperadas(ev2));
    EXPECT_EQ(p.ui.texto("Edit1"), "Recebidos OK ");
    EXPECT_TRUE(p.ui.mensagens().isEmpty()) << p.ui.mensagens().join('\n').toStdString();
    QFile log(p.app.arquivo(Aplicacao::ArquivoLog));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("ja gravados na coleta anterior ignorados"));
    // Servo 1 was released this time.
    p.seleciona({1});
    Button4Click(p.app);
    EXPECT_EQ(p.ui.texto("Edit2"), "0");
}
