// End to end: kv4620-sim on a pseudo-terminal, the real QSerialPort, real waits.
#include "aplicacao.h"
#include "ponta_a_ponta.h"
#include "lib/simulador_embutido.h"
#include "link/fabrica.h"
#include "executa.h"
#include "link/transacao.h"

#include <gtest/gtest.h>

namespace {
// Inherits the constructors of ProgramaReal; pede first builds the request's frame in app with
// Monta and then runs it with Executa, so each call sends what was just built.
struct Programa : ProgramaReal {
    using ProgramaReal::ProgramaReal;
    Resultado pede(Pedido p) {
        Monta(app, p);
        return Executa(app, p);
    }
};
}  // namespace

TEST(PontaAPonta, SimulatorProgramAnswersThroughTheRealPort) {
    // The simulator runs as a separate process with two servos, seed 3, a fixed start time, zero
    // acceleration and servo 2 set not to answer; caminho is the terminal the program opens.
    SimuladorProcesso s({"--servos", "2", "--semente", "3", "--inicio", "22/05/2024 14:30:45", "--aceleracao", "0",
                 "--falha", "2:sem-resposta"});
    ASSERT_TRUE(s.caminho.startsWith("/dev/")) << s.caminho.toStdString();
    Programa prog(s.caminho);
    Aplicacao& app = prog.app;

    // The clock reply is 13 bytes, and bytes 6 to 9 hold day, month, weekday and two-digit year of
    // the start time 22/05/2024, a Wednesday.
    ASSERT_EQ(prog.pede(Pedido::LeRelogio), Resultado::Bom);
    const auto& b = app.link.BufferModbus;
    EXPECT_EQ(app.link.QtdBytesRx, 13);
    EXPECT_EQ(b[6], 22);  // day
    EXPECT_EQ(b[7], 5);   // month
    EXPECT_EQ(b[8], 4);   // Wednesday
    EXPECT_EQ(b[9], 24);  // year

    ASSERT_EQ(prog.pede(Pedido::LeHorimetro), Resultado::Bom);
    EXPECT_EQ(app.link.QtdBytesRx, 35);
    EXPECT_EQ(b[2], 30);

    prog.seleciona(2);
    EXPECT_EQ(prog.pede(Pedido::LeContador), Resultado::SemResposta);
    EXPECT_EQ(prog.ui.texto("Edit2"), "Contador Nao Responde");

    // The bus moves to 19200 on the broadcast; the port follows.
    prog.seleciona(1);
    // Once the configuration is sent, the port is found closed. The next request still goes out at
    // 9600 while the bus answers at 19200, so it gets no answer.
    ASSERT_NE(Mostrado(app, EnviaConfiguracao(BarramentoDe(app), 0x01)), Resultado::FalhaPorta);
    EXPECT_FALSE(app.porta->aberta());
    EXPECT_EQ(prog.pede(Pedido::LeContador), Resultado::SemResposta);  // still at 9600: noise
    app.porta->defineVelocidade(19200);
    // A two-step read of one register, 18, from the selected servo. The 7-byte reply is address,
    // function, byte count, two data bytes and a two-byte CRC.
    ASSERT_NE(Mostrado(app, EnviaLeitura(BarramentoDe(app), app.selecao.atual(), 18, 1)), Resultado::FalhaPorta);
    EXPECT_EQ(Mostrado(app, RecebeResposta(BarramentoDe(app))), Resultado::Bom);
    EXPECT_EQ(app.link.QtdBytesRx, 7);
    EXPECT_EQ(app.link.FlagsErro, 0);
    // A new speed on the open port takes effect at once.
    ASSERT_TRUE(app.porta->aberta());
    app.porta->defineVelocidade(9600);
    EXPECT_EQ(prog.pede(Pedido::LeContador), Resultado::SemResposta);
    app.porta->defineVelocidade(19200);
    EXPECT_EQ(prog.pede(Pedido::LeContador), Resultado::Bom);
    // A port that does not exist gives the row's message.
    app.porta->defineNome(QStringLiteral("/dev/nao-existe-kv4620"));
    EXPECT_FALSE(app.porta->aberta());
    EXPECT_EQ(prog.pede(Pedido::LeContador), Resultado::FalhaPorta);
    EXPECT_EQ(prog.ui.mensagens().last(),
              "Porta nao reconhecida ou nao exite . Verifique se o conversor esta ligado ou religue-o. E027");
}

TEST(PontaAPonta, BuiltInBusServesTheProgramsOwnPort) {
    QString caminho;
    {
        QObject dono;
        // The built-in simulator lives in this process and is owned by dono. prog is declared
        // later in the same block, so it is destroyed before dono.
        caminho = IniciaSimuladorEmbutido(3, &dono);
        ASSERT_FALSE(caminho.isEmpty());
        Programa prog(caminho);
        prog.app.porta->defineVelocidade(19200);  // the built-in bus takes the program's settings
        prog.app.porta->defineParidade(Paridade::Par, 1);
        prog.seleciona(3);
        // pede only sends the datalogger count. Reading the waiting reply and judging it are
        // separate steps, and the clock read then follows on the same port.
        EXPECT_EQ(prog.pede(Pedido::QtdDatalogger), Resultado::Enviado);
        ASSERT_TRUE(LeEsperando(BarramentoDe(prog.app)));
        EXPECT_EQ(JulgaResposta(prog.app.link), Resultado::Bom);
        EXPECT_EQ(prog.app.link.QtdBytesRx, 7);
        EXPECT_EQ(prog.pede(Pedido::LeRelogio), Resultado::Bom) << prog.ui.mensagens().join('\n').toStdString();
    }
}
