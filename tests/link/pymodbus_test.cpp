// Neither side judged only by itself: an independent Modbus stack (pymodbus)
// reads the simulator behind either kind of gateway, and answers the program
// as a gateway would.
#include "executa.h"
#include "ponta_a_ponta.h"
#include "simulador_tcp.h"
#include "travas_teste.h"

#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <gtest/gtest.h>

namespace {
// The tests skip unless this interpreter exists. The client and server scripts come from the
// source tree named by KV_SOURCE_DIR.
const QString Python = QStringLiteral("/usr/bin/python3");
const QString Pasta = QStringLiteral(KV_SOURCE_DIR "/tests/link/pymodbus/");

// Returns true only when the interpreter is executable and importing both pymodbus modules ends
// within 30 s with a normal exit and code 0.
bool TemPymodbus() {
    if (!QFileInfo(Python).isExecutable())
        return false;
    QProcess p;
    p.start(Python, {QStringLiteral("-c"), QStringLiteral("import pymodbus.client, pymodbus.server")});
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Binds any free localhost port, reads its number and lets the server close it on return, so the
// Python script can listen there.
quint16 PortaLivre() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost);
    return s.serverPort();
}

sim::OpcoesModelo Bus() {
    sim::OpcoesModelo o;
    o.servos = 2;
    o.semente = 5;
    o.inicio = QDateTime(QDate(2024, 5, 22), QTime(14, 30, 45));
    o.aceleracao = 0;
    return o;
}

}  // namespace

// For raw TCP and then Modbus TCP framing, pymodbus reads four registers through the simulated
// gateway and prints them separated by whitespace. Each value must equal the big-endian pair in
// the program's clock reply at bytes 3+2i and 4+2i; for example, register 3 comes from bytes 9 and
// 10.
TEST(Pymodbus, ReadsTheSimulatorBehindEitherGatewayAsTheProgramDoes) {
    if (!TemPymodbus())
        GTEST_SKIP() << "python3-pymodbus is not installed (scripts/setup installs it)";
    Travas travas;
    for (const bool modbusTcp : {false, true}) {
        SCOPED_TRACE(modbusTcp ? "mbtcp" : "tcp");
        OpcoesTcp t;
        t.modbusTcp = modbusTcp;
        SimuladorTcp gw(Bus(), t);
        ASSERT_TRUE(gw.erro.isEmpty());
        QProcess cliente;
        cliente.start(Python, {Pasta + QStringLiteral("cliente.py"), modbusTcp ? "mbtcp" : "tcp", "127.0.0.1",
                               QString::number(QUrl(gw.url()).port()), "1", "0", "4"});
        ASSERT_TRUE(cliente.waitForFinished(30000));
        ASSERT_EQ(cliente.exitCode(), 0) << cliente.readAllStandardError().toStdString();
        const QStringList registros = QString::fromLatin1(cliente.readAllStandardOutput()).simplified().split(' ');
        ASSERT_EQ(registros.size(), 4);

        // The program, through its own port, reads the same clock.
        ProgramaReal prog(gw.url());
        Monta(prog.app, Pedido::LeRelogio);
        ASSERT_EQ(ExecutaTransacao(BarramentoDe(prog.app), Pedido::LeRelogio).resultado, Resultado::Bom);
        const auto& b = prog.app.link.BufferModbus;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(registros[i].toInt(), b[size_t(3 + 2 * i)] << 8 | b[size_t(4 + 2 * i)]) << i;
    }
}

// The roles swap here: a pymodbus script plays the gateway, and the kv4620 binary reads servo 1's
// clock through it and prints one line.
TEST(Pymodbus, AnswersTheProgramsCommandAsAGatewayWould) {
    if (!TemPymodbus())
        GTEST_SKIP() << "python3-pymodbus is not installed (scripts/setup installs it)";
    Travas travas;
    // The installed configuration: fixed pacing.
    for (const char* framing : {"tcp", "mbtcp"}) {
        SCOPED_TRACE(framing);
        const quint16 porta = PortaLivre();
        QProcess servidor;
        servidor.start(Python, {Pasta + QStringLiteral("servidor.py"), framing, QString::number(porta)});
        ASSERT_TRUE(servidor.waitForStarted(10000));
        bool pronto = false;
        // Polls until the script accepts a connection: up to 200 tries, each a 100 ms connect wait
        // plus a 50 ms sleep, about 30 s at most.
        for (int i = 0; i < 200 && !pronto; ++i) {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, porta);
            pronto = s.waitForConnected(100);
            if (!pronto)
                QThread::msleep(50);
        }
        ASSERT_TRUE(pronto) << servidor.readAllStandardError().toStdString();

        DirTeste dir;
        QProcess kv;
        // The port argument uses the framing name as its scheme, followed by the local host and
        // the free port.
        kv.start(QStringLiteral(KV_BINARY_DIR "/kv4620"),
                 {"relogio", "--ler", "--servos", "1", "--dados", dir.caminho(), "--porta",
                  QStringLiteral("%1://127.0.0.1:%2").arg(QLatin1String(framing)).arg(porta)});
        ASSERT_TRUE(kv.waitForFinished(60000));
        EXPECT_EQ(kv.exitCode(), 0) << kv.readAllStandardError().toStdString();
        EXPECT_EQ(QString::fromUtf8(kv.readAllStandardOutput()).trimmed(),
                  QStringLiteral("servo 1 (Prensa 01): 14:30:45 22/05/2024 quarta"));
        // The server is killed and reaped before the next framing starts another one on a new free
        // port.
        servidor.kill();
        servidor.waitForFinished(5000);
    }
}
