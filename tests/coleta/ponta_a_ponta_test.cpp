// End to end: the simulator served on a pseudo-terminal in its own thread,
// the real QSerialPort and real waits. The simulator's event lists are the oracle.
#include "collection/coleta.h"
#include "coleta_teste.h"
#include "dir_teste.h"
#include "core/controles_form1.h"
#include "gravador.h"
#include "lib/servidor_pty.h"
#include "link/fabrica.h"

#include <QThread>
#include <gtest/gtest.h>

namespace {
class SimuladorPty {
public:
    explicit SimuladorPty(const sim::OpcoesModelo& o) : s_(new ServidorPty(o)) {
        if (!s_->cria(&erro))
            return;
        s_->moveToThread(&fio_);
        fio_.start();
        QMetaObject::invokeMethod(s_, [s = s_] { s->inicia(); }, Qt::QueuedConnection);
    }
    ~SimuladorPty() {
        if (fio_.isRunning()) {
            QMetaObject::invokeMethod(s_, [s = s_] { delete s; }, Qt::BlockingQueuedConnection);
            fio_.quit();
            fio_.wait();
        } else {
            delete s_;
        }
    }
    QString caminho() const { return erro.isEmpty() ? s_->caminho() : QString(); }
    // Runs f on the model in the simulator's thread.
    template <class F>
    void noModelo(F f) {
        QMetaObject::invokeMethod(s_, [&] { f(s_->modelo()); }, Qt::BlockingQueuedConnection);
    }
    QString erro;

private:
    ServidorPty* s_;
    QThread fio_;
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

    DirTeste dir;
    OperadorGravador ui{controles::Form1::todos};
    Aplicacao app(dir.caminho());
    app.porta = CriaPortaReal();
    app.relogio = CriaRelogioReal();
    app.principal = &ui;
    app.porta->defineNome(sim.caminho());
    app.lista.carrega(dir.dados(Aplicacao::ArquivoMaquinas));
    QVector<bool> sel(app.lista.quantidade(), false);
    sel[1] = sel[2] = true;
    app.lista.defineSelecao(sel, 1);
    VerificaSelecao(app.lista, app.selecao, ui);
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
