// A bus behind an Ethernet gateway: the link's requests through the real
// network port against the simulator served on TCP, raw RTU and Modbus TCP.
#include "aplicacao.h"
#include "executa.h"
#include "link/porta_rede.h"
#include "link/trava_porta.h"
#include "ponta_a_ponta.h"
#include "simulador_tcp.h"
#include "travas_teste.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>
#include <gmock/gmock.h>

using ::testing::HasSubstr;

namespace {
sim::OpcoesModelo Bus() {
    sim::OpcoesModelo o;
    o.servos = 4;
    o.semente = 3;
    o.inicio = QDateTime(QDate(2024, 5, 22), QTime(14, 30, 45));
    o.aceleracao = 0;
    return o;
}

// Gateway options that differ only in framing, either raw RTU frames over TCP or Modbus TCP.
OpcoesTcp Gateway(bool modbusTcp) {
    OpcoesTcp t;
    t.modbusTcp = modbusTcp;
    return t;
}

// pede builds the frame with Monta before ExecutaTransacao sends it and returns the whole Desfecho
// with its result, message, code and general error. resultado keeps only the result.
struct Programa : ProgramaReal {
    using ProgramaReal::ProgramaReal;
    Desfecho pede(Pedido p) {
        Monta(app, p);
        return ExecutaTransacao(BarramentoDe(app), p);
    }
    Resultado resultado(Pedido p) { return pede(p).resultado; }
};

const char* Nome(bool modbusTcp) { return modbusTcp ? "mbtcp" : "tcp"; }
}  // namespace

// Four runs, two framings by two pacings, each give servos 2, 3 and 4 one fault: silence, a reply
// from another address, and a bad CRC. Servo 1 stays sound and is read last.
TEST(BarramentoEmRede, EachFramingAnswersTheLinksRequestsAsTheWireDoesAtEitherPacing) {
    Travas travas;
    for (const bool modbusTcp : {false, true})
        for (const bool rapida : {false, true}) {
            SCOPED_TRACE(std::string(Nome(modbusTcp)) + (rapida ? " rapida" : " fixa"));
            SimuladorTcp gw(Bus(), Gateway(modbusTcp));
            ASSERT_TRUE(gw.erro.isEmpty()) << gw.erro.toStdString();
            gw.noModelo([](sim::Barramento& m) {
                m.servo(2)->falha.tipo = sim::TipoFalha::SemResposta;
                m.servo(3)->falha.tipo = sim::TipoFalha::OutroEndereco;
                m.servo(4)->falha.tipo = sim::TipoFalha::CrcErrado;
            });
            Programa prog(gw.url());
            prog.app.link.ComunicacaoRapida = rapida;
            ASSERT_EQ(prog.resultado(Pedido::LeRelogio), Resultado::Bom);
            EXPECT_EQ(prog.app.link.QtdBytesRx, 13);
            EXPECT_EQ(prog.app.link.BufferModbus[6], 22);  // day
            ASSERT_EQ(prog.resultado(Pedido::LeHorimetro), Resultado::Bom);
            EXPECT_EQ(prog.app.link.QtdBytesRx, 35);

            prog.seleciona(2);
            EXPECT_EQ(prog.resultado(Pedido::LeContador), Resultado::SemResposta);
            prog.seleciona(3);
            EXPECT_EQ(prog.resultado(Pedido::LeContador), Resultado::RespostaInvalida);
            // A gateway drops a frame it cannot read and says the servo did not answer.
            prog.seleciona(4);
            EXPECT_EQ(prog.resultado(Pedido::LeContador), modbusTcp ? Resultado::SemResposta : Resultado::ErroCRC);
            // A failed request does not spoil the next one.
            prog.seleciona(1);
            EXPECT_EQ(prog.resultado(Pedido::LeContador), Resultado::Bom);
            EXPECT_EQ(gw.conexoes(), 1);  // one connection for the whole talk
        }
}

// Servo 1 answers 400 ms late, and fast pacing gives up first. Three counter reads from servo 2
// must each be good and carry address 2 in byte 0, so servo 1's stray reply is never accepted.
TEST(BarramentoEmRede, ALateReplyIsNeverTakenForTheNextRequest) {
    Travas travas;
    for (const bool modbusTcp : {false, true}) {
        SCOPED_TRACE(Nome(modbusTcp));
        SimuladorTcp gw(Bus(), Gateway(modbusTcp));
        ASSERT_TRUE(gw.erro.isEmpty());
        // Later than the reply wait and the gateway's margin together.
        gw.noModelo([](sim::Barramento& m) { m.servo(1)->falha.atrasoMs = 400; });
        Programa prog(gw.url());
        prog.app.link.ComunicacaoRapida = true;
        EXPECT_EQ(prog.resultado(Pedido::LeContador), Resultado::SemResposta);
        prog.seleciona(2);
        // The same request to another servo: servo 1's answer arrives in its window.
        for (int i = 0; i < 3; ++i) {
            const Desfecho d = prog.pede(Pedido::LeContador);
            EXPECT_EQ(d.resultado, Resultado::Bom);
            EXPECT_EQ(prog.app.link.BufferModbus[0], 2);
        }
    }
}

TEST(BarramentoEmRede, ADroppedConnectionFailsTheRequestWithItsReasonAndTheNextRequestReconnects) {
    Travas travas;
    for (const bool modbusTcp : {false, true}) {
        SCOPED_TRACE(Nome(modbusTcp));
        OpcoesTcp t = Gateway(modbusTcp);
        // The simulated gateway drops the connection on the second request. The clock read passes,
        // the counter read fails, and the third request opens a second connection.
        t.derrubaNoPedido = 2;
        SimuladorTcp gw(Bus(), t);
        ASSERT_TRUE(gw.erro.isEmpty());
        Programa prog(gw.url());
        ASSERT_EQ(prog.resultado(Pedido::LeRelogio), Resultado::Bom);
        const Desfecho caiu = prog.pede(Pedido::LeContador);
        // Which failure is seen depends on where the drop lands: a port failure that names the
        // closed connection, or no answer.
        if (caiu.resultado == Resultado::FalhaPorta)
            EXPECT_THAT(caiu.erroGeral.toStdString(), HasSubstr("conexao encerrada pelo conversor"));
        else
            EXPECT_EQ(caiu.resultado, Resultado::SemResposta);  // the reset came after the read
        EXPECT_EQ(prog.resultado(Pedido::LeContador), Resultado::Bom);
        EXPECT_EQ(gw.conexoes(), 2);
    }
}

TEST(BarramentoEmRede, AGatewayThatCannotBeReachedOrNamedIsSaidSoAndNothingWaitsLong) {
    Travas travas;
    // A port is bound and freed at once so nothing listens there, and connecting to it is refused.
    quint16 livre = 0;
    {
        QTcpServer s;
        ASSERT_TRUE(s.listen(QHostAddress::LocalHost));
        livre = s.serverPort();
    }
    Programa recusado(QStringLiteral("tcp://127.0.0.1:%1").arg(livre));
    const Desfecho d = recusado.pede(Pedido::LeContador);
    EXPECT_EQ(d.resultado, Resultado::FalhaPorta);
    EXPECT_THAT(d.mensagem.toStdString(), HasSubstr("conexao recusada"));
    EXPECT_EQ(d.codigo, "E090");
    EXPECT_TRUE(QDir(travas.dir.path()).isEmpty()) << "a failed connect keeps no lock";

    struct Caso {
        const char* nome;
        const char* motivo;
    };
    // Each malformed address is rejected with a reason and E091: no port, no host, a path, an
    // unknown option, port 70000 beyond the 16-bit range, and a zero reply wait.
    for (const Caso& c : {Caso{"tcp://127.0.0.1", "falta a porta"}, Caso{"tcp://:502", "falta o host"},
                          Caso{"mbtcp://host:502/caminho", "caminho"}, Caso{"mbtcp://host?atraso=5", "opcao"},
                          Caso{"tcp://host:70000", "nao e um endereco"}, Caso{"tcp://host:5?resposta=0", "ms"}}) {
        SCOPED_TRACE(c.nome);
        QString erro;
        EXPECT_FALSE(LeEnderecoRede(QString::fromLatin1(c.nome), &erro));
        EXPECT_THAT(erro.toStdString(), HasSubstr(c.motivo));
        EXPECT_THAT(erro.toStdString(), HasSubstr("E091"));
    }
    // The scheme is read in any letter case, and a bracketed IPv6 host is accepted. A missing port
    // becomes 502, the options set the connect and reply waits in ms, and endpoint() keeps only
    // scheme, host and port.
    const auto e = LeEnderecoRede(QStringLiteral("MBTCP://[::1]?conexao=250&resposta=40"));
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->modbusTcp);
    EXPECT_EQ(e->porta, 502);
    EXPECT_EQ(e->conexaoMs, 250);
    EXPECT_EQ(e->respostaMs, 40);
    EXPECT_EQ(e->endpoint(), "mbtcp://[::1]:502");

    // A gateway whose serial side is silent: each request ends at its reply wait.
    OpcoesTcp t = Gateway(false);
    t.mudo = true;
    SimuladorTcp mudo(Bus(), t);
    Programa prog(mudo.url());
    // Real elapsed time bounds the whole request, connection included, to under 2 s.
    QElapsedTimer relogio;
    relogio.start();
    EXPECT_EQ(prog.resultado(Pedido::LeContador), Resultado::SemResposta);
    EXPECT_LT(relogio.elapsed(), 2000);
}

TEST(BarramentoEmRede, OneGatewayIsOneLockWhicheverFramingOrSpellingNamesIt) {
    Travas travas;
    // The lock file name ignores framing, host letter case and options but depends on the port:
    // 4001 and 4002 give different files, all under the test's lock directory.
    const QString a = TravaPorta::arquivo(QStringLiteral("tcp://GW-Salao1:4001"));
    EXPECT_EQ(TravaPorta::arquivo(QStringLiteral("mbtcp://gw-salao1:4001?resposta=200")), a);
    EXPECT_NE(TravaPorta::arquivo(QStringLiteral("tcp://gw-salao1:4002")), a);
    EXPECT_TRUE(a.startsWith(travas.dir.path()));

    SimuladorTcp gw(Bus(), Gateway(false));
    // The lock is taken under the Modbus TCP spelling while the program names the gateway as raw
    // TCP. The directory is empty only after the port is closed and this hold is released.
    ASSERT_TRUE(TravaPorta::adquire(QStringLiteral("mbtcp://127.0.0.1:%1").arg(QUrl(gw.url()).port())));
    // Held in this process: counted, so a second program is what is refused.
    Programa prog(gw.url());
    EXPECT_EQ(prog.resultado(Pedido::LeRelogio), Resultado::Bom);
    prog.app.porta->fecha();
    TravaPorta::libera(gw.url());
    EXPECT_TRUE(QDir(travas.dir.path()).isEmpty());
}
