// End to end: the device commands through the real QSerialPort and real waits,
// against kv4620-sim on a pseudo-terminal.
#include "aplicacao.h"
#include "commands/comandos.h"
#include "core/configuracao.h"
#include "core/mostra_link.h"
#include "link/fabrica.h"
#include "ponta_a_ponta.h"

#include <gtest/gtest.h>

namespace {
struct Programa : ProgramaReal {
    explicit Programa(const QString& porta) : ProgramaReal(porta) { app.cfg.IndiceBaud = 7; }
};
}  // namespace

TEST(ComandosPontaAPonta, EveryCommandWorksOnTheSimulatedBusThroughTheRealPort) {
    SimuladorProcesso s({"--servos", "1", "--semente", "5", "--inicio", "22/05/2024 14:30:45", "--aceleracao", "0"});
    ASSERT_TRUE(s.caminho.startsWith("/dev/")) << s.caminho.toStdString();
    Programa p(s.caminho);
    Aplicacao& app = p.app;
    OperadorGravador& ui = p.ui;

    // Clock: set from the PC, read back.
    Button1Click(app);
    EXPECT_EQ(ui.mensagens().last(), "Tx-Rx -> Ok");
    Button10Click(app);
    EXPECT_EQ(ui.texto("Edit1"), "Teste Relogio OK");
    EXPECT_TRUE(ui.texto("Edit2").contains(QDate::currentDate().toString("dd/MM/yyyy"))) << ui.texto("Edit2").toStdString();

    // Counter: change it, read it.
    ui.entradas.push_back(QString("4294967295"));
    Button16Click(app);
    EXPECT_EQ(ui.texto("Edit2"), "Alteracao pecas OK");
    btAtualizaPecasClick(app);
    EXPECT_EQ(ui.texto("Edit5"), "4294967295");

    // Hour meter: read it, reset it.
    btLeHorimClick(app);
    EXPECT_EQ(ui.texto("Label10"), "H:M:S Trabalho");
    EXPECT_EQ(ui.texto("Edit2"), "Horimetro");
    ui.respostas = {Resposta::Sim};
    btRstHorimClick(app);
    EXPECT_EQ(ui.texto("Edit2"), "Horimetros Reinicializados");
    btLeHorimClick(app);
    EXPECT_EQ(ui.texto("Edit6"), "0:00:00");

    // Watchdogs: send, then read back.
    ui.escreve("teWdtHorim", "300");
    ui.escreve("teWdtCount", "0");
    btWdtClick(app);
    EXPECT_EQ(ui.texto("Edit1"), "Resposta do servo ok");
    ui.escreve("teWdtHorim", "");
    btWdtLerClick(app);
    EXPECT_EQ(ui.texto("Edit1"), "Leitura ok");
    EXPECT_EQ(ui.texto("teWdtHorim"), "300");
    EXPECT_EQ(ui.texto("teWdtCount"), "0");

    // Speed, parity, summer time: the servo follows the broadcast, so does the port.
    ui.respostas = {Resposta::Sim};
    ComComboBaudChange(app, 9);
    EXPECT_EQ(app.porta->velocidade(), 19200);
    ui.respostas = {Resposta::Sim};
    RadioButton2MouseDown(app);
    ui.respostas = {Resposta::Sim};
    CheckBox1MouseDown(app);
    EXPECT_EQ(app.cfg.Config, 0x35);
    ArquivoConfig cfg;
    ASSERT_TRUE(cfg.carrega(p.dir.dados(Aplicacao::ArquivoConfiguracao)));
    EXPECT_EQ(cfg.valor("Config"), "53");
    EXPECT_TRUE(LeContador(app));
    EXPECT_EQ(app.comandos.ContadorPecas, 4294967295LL);

    // Address: the only servo on the bus becomes servo 3.
    ui.entradas.push_back(QString("3"));
    ui.respostas = {Resposta::Sim};
    Button12Click(app);
    EXPECT_EQ(ui.texto("Edit2"), "0003");
    // Nothing paces the broadcast: let it leave before the next request's discard.
    app.relogio->espera(50);
    EXPECT_FALSE(LeContador(app));  // nobody at address 1 now
    p.seleciona(3);
    EXPECT_TRUE(LeContador(app));

    // Back to the defaults the servo started with.
    RadioButton1MouseDown(app);
    ui.respostas = {Resposta::Sim};
    ComComboBaudChange(app, 7);
    EXPECT_TRUE(LeContador(app));
    EXPECT_EQ(app.cfg.Config, 0x04);
}
