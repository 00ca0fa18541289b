// kv4620-sim: N simulated KV-4620 servos on one bus, served on a pseudo-terminal
// or, as behind an Ethernet gateway, on TCP (raw RTU or Modbus TCP).
// The first line on stdout is the terminal's path, or the bus's URL.
#include "lib/servidor_pty.h"
#include "lib/servidor_tcp.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <memory>

namespace {
// The handler only sets this flag; a 100 ms timer in the event loop reads it and quits, so no Qt
// call runs inside the handler.
volatile std::sig_atomic_t parar = 0;
void aoSinal(int) { parar = 1; }

// Spaced upper-case hex, e.g. "01 03 00 00".
QString hex(const QByteArray& b) { return QString::fromLatin1(b.toHex(' ')).toUpper(); }

// Splits "END:REST" at colons; the address must be 1..247 and at least one field must follow.
// "3:crc:0.5" gives 3 and ["crc","0.5"]; "3" fails with an empty rest.
bool lePar(const QString& texto, int* endereco, QStringList* resto) {
    QStringList partes = texto.split(':');
    bool ok = false;
    *endereco = partes.value(0).toInt(&ok);
    partes.removeFirst();
    *resto = partes;
    return ok && *endereco >= 1 && *endereco <= 247 && !resto->isEmpty();
}

// Prints the reason and returns exit code 2, so each check can end main with return erro(...).
int erro(const QString& texto) {
    std::fprintf(stderr, "kv4620-sim: %s\n", qPrintable(texto));
    return 2;
}
}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kv4620-sim"));

    QCommandLineParser cl;
    cl.setApplicationDescription(QStringLiteral(
        "Simula servos KV-4620 num barramento RS-485 servido num pseudo-terminal ou, como atras de um\n"
        "conversor Ethernet, em TCP (--tcp). A primeira linha da saida e o caminho do terminal ou a URL."));
    cl.addHelpOption();
    // Defaults given here are what cl.value returns when the option is absent.
    const QCommandLineOption oServos({"n", "servos"}, "Quantidade de servos (enderecos 1..N).", "N", "4");
    const QCommandLineOption oVel("velocidade", "9600, 19200 ou auto (a do primeiro pedido).", "baud", "9600");
    const QCommandLineOption oPar("paridade", "nenhuma (2 stop bits), par ou impar (1 stop bit).", "p", "nenhuma");
    const QCommandLineOption oLink("link", "Cria um link simbolico para o terminal.", "caminho");
    const QCommandLineOption oTurn("turnaround", "Tempo entre o pedido e a resposta, ms.", "ms", "5");
    const QCommandLineOption oSem("semente", "Semente do historico (deterministico).", "n", "1");
    const QCommandLineOption oIni("inicio", "Momento simulado inicial, \"dd/MM/yyyy HH:mm:ss\".", "momento");
    const QCommandLineOption oDias("dias", "Dias de historico no datalogger.", "n", "5");
    const QCommandLineOption oAcel("aceleracao", "Segundos simulados por segundo real (0: parado).", "x", "1");
    const QCommandLineOption oFalha("falha",
        "Falha de um servo: END:TIPO[:PROB], TIPO = sem-resposta, crc, curta, outro-endereco, excecao. "
        "Repetivel.", "falha");
    const QCommandLineOption oAtraso("atraso", "Atraso extra das respostas de um servo: END:MS. Repetivel.", "a");
    const QCommandLineOption oVerb({"v", "verbose"}, "Mostra cada pedido e resposta em stderr.");
    const QCommandLineOption oEventos("eventos", "Mostra os eventos de cada datalogger ao iniciar.");
    const QCommandLineOption oTcp("tcp", "Serve o barramento em TCP nesta porta (0: uma livre), quadros RTU.", "porta");
    const QCommandLineOption oMbTcp("mbtcp", "Com --tcp: Modbus TCP (cabecalho MBAP, unit id = endereco).");
    const QCommandLineOption oEscuta("escuta", "Com --tcp: endereco de escuta (padrao 127.0.0.1).", "endereco",
                                     "127.0.0.1");
    const QCommandLineOption oSemRitmo("sem-ritmo", "Com --tcp: respostas de imediato, sem o tempo do fio.");
    const QCommandLineOption oDerruba("derruba", "Com --tcp: o pedido N (contado desde 1) derruba a conexao.", "N");
    const QCommandLineOption oMudo("mudo", "Com --tcp: aceita a conexao mas o lado serial nunca responde.");
    for (const auto& o : {oServos, oVel, oPar, oLink, oTurn, oSem, oIni, oDias, oAcel, oFalha, oAtraso, oVerb, oEventos,
                          oTcp, oMbTcp, oEscuta, oSemRitmo, oDerruba, oMudo})
        cl.addOption(o);
    // process handles --help and rejects unknown options before any value is read.
    cl.process(app);

    sim::OpcoesModelo op;
    bool ok = false;
    // 247 is the highest Modbus slave address.
    op.servos = cl.value(oServos).toInt(&ok);
    if (!ok || op.servos < 1 || op.servos > 247)
        return erro(QStringLiteral("servos: de 1 a 247"));
    const QString vel = cl.value(oVel);
    // auto sets linhaAutomatica and leaves op.linha at its defaults.
    if (vel == QLatin1String("auto"))
        op.linhaAutomatica = true;
    else if (vel == QLatin1String("9600") || vel == QLatin1String("19200"))
        op.linha.baud = vel.toInt();
    else
        return erro(QStringLiteral("velocidade: 9600, 19200 ou auto"));
    const QString par = cl.value(oPar);
    if (par == QLatin1String("nenhuma"))
        op.linha.paridade = Paridade::Nenhuma;
    else if (par == QLatin1String("par"))
        op.linha.paridade = Paridade::Par;
    else if (par == QLatin1String("impar"))
        op.linha.paridade = Paridade::Impar;
    else
        return erro(QStringLiteral("paridade: nenhuma, par ou impar"));
    op.turnaroundMs = cl.value(oTurn).toInt(&ok);
    if (!ok || op.turnaroundMs < 0)
        return erro(QStringLiteral("turnaround: ms >= 0"));
    op.semente = cl.value(oSem).toUInt(&ok);
    if (!ok)
        return erro(QStringLiteral("semente: numero"));
    if (cl.isSet(oIni)) {
        // Only this exact layout parses; anything else is an invalid QDateTime and is refused.
        op.inicio = QDateTime::fromString(cl.value(oIni), QStringLiteral("dd/MM/yyyy HH:mm:ss"));
        if (!op.inicio.isValid())
            return erro(QStringLiteral("inicio: dd/MM/yyyy HH:mm:ss"));
    }
    op.diasHistorico = cl.value(oDias).toInt(&ok);
    if (!ok || op.diasHistorico < 0)
        return erro(QStringLiteral("dias: >= 0"));
    // 0 is allowed and stops simulated time.
    op.aceleracao = cl.value(oAcel).toDouble(&ok);
    if (!ok || op.aceleracao < 0)
        return erro(QStringLiteral("aceleracao: >= 0"));

    std::unique_ptr<ServidorPty> pty;
    std::unique_ptr<ServidorTcp> tcp;
    if (cl.isSet(oTcp)) {
        OpcoesTcp ot;
        const int porta = cl.value(oTcp).toInt(&ok);
        if (!ok || porta < 0 || porta > 65535)
            return erro(QStringLiteral("tcp: porta de 0 a 65535"));
        ot.porta = quint16(porta);
        // setAddress takes an IPv4 or IPv6 literal only; host names are refused.
        if (!ot.endereco.setAddress(cl.value(oEscuta)))
            return erro(QStringLiteral("escuta: endereco IP"));
        ot.modbusTcp = cl.isSet(oMbTcp);
        ot.ritmo = !cl.isSet(oSemRitmo);
        ot.mudo = cl.isSet(oMudo);
        if (cl.isSet(oDerruba)) {
            ot.derrubaNoPedido = cl.value(oDerruba).toInt(&ok);
            if (!ok || ot.derrubaNoPedido < 1)
                return erro(QStringLiteral("derruba: N >= 1"));
        }
        // The server is built before the faults so they are written into the model it will serve.
        tcp = std::make_unique<ServidorTcp>(op, ot);
    } else {
        // Options that only shape the TCP side are refused without --tcp, named by their first
        // name.
        for (const auto& o : {oMbTcp, oSemRitmo, oDerruba, oMudo})
            if (cl.isSet(o))
                return erro(QStringLiteral("%1: so com --tcp").arg(o.names().first()));
        pty = std::make_unique<ServidorPty>(op);
    }
    // Faults and delays go into the chosen server's own model.
    sim::Barramento& bus = tcp ? tcp->modelo() : pty->modelo();
    for (const QString& f : cl.values(oFalha)) {
        int a = 0;
        QStringList r;
        // servo(a) must be non-null, so the address must be one of the N servos, not only 1..247.
        if (!lePar(f, &a, &r) || !bus.servo(a))
            return erro(QStringLiteral("falha: END:TIPO[:PROB] com um servo existente: %1").arg(f));
        static const QHash<QString, sim::TipoFalha> tipos = {
            {"sem-resposta", sim::TipoFalha::SemResposta}, {"crc", sim::TipoFalha::CrcErrado},
            {"curta", sim::TipoFalha::Curta},              {"outro-endereco", sim::TipoFalha::OutroEndereco},
            {"excecao", sim::TipoFalha::Excecao}};
        // r has at least one element, as lePar checked.
        if (!tipos.contains(r[0]))
            return erro(QStringLiteral("falha: tipo desconhecido %1").arg(r[0]));
        sim::Falha& falha = bus.servo(a)->falha;
        falha.tipo = tipos[r[0]];
        // Without a third field only the type is set; a given probability must lie in (0, 1].
        if (r.size() > 1) {
            falha.probabilidade = r[1].toDouble(&ok);
            if (!ok || falha.probabilidade <= 0 || falha.probabilidade > 1)
                return erro(QStringLiteral("falha: probabilidade entre 0 e 1"));
        }
    }
    for (const QString& f : cl.values(oAtraso)) {
        int a = 0;
        QStringList r;
        if (!lePar(f, &a, &r) || !bus.servo(a))
            return erro(QStringLiteral("atraso: END:MS com um servo existente: %1").arg(f));
        // Only the first field after the address is read; "2:40" adds 40 ms to servo 2's replies.
        bus.servo(a)->falha.atrasoMs = r[0].toInt(&ok);
        if (!ok || bus.servo(a)->falha.atrasoMs < 0)
            return erro(QStringLiteral("atraso: ms >= 0"));
    }

    QString motivo;
    // cria runs only after every option was applied to the model.
    if (tcp ? !tcp->cria(&motivo) : !pty->cria(&motivo))
        return erro(motivo);
    // --link is refused with --tcp; with a pty, criaLink's own reason is reported.
    if (cl.isSet(oLink) && (tcp || !pty->criaLink(cl.value(oLink), &motivo)))
        return erro(tcp ? QStringLiteral("link: so no pseudo-terminal") : motivo);
    const QString caminho = tcp ? tcp->url() : pty->caminho();
    // The path or URL is the first stdout line and is flushed at once, so a parent reading the
    // pipe gets it before serving starts.
    std::printf("%s\n", qPrintable(caminho));
    std::fflush(stdout);
    // The summary goes to stderr, so stdout carries only the path.
    std::fprintf(stderr, "kv4620-sim: %d servos em %s%s, %s, simulado desde %s\n", op.servos, qPrintable(caminho),
                 cl.isSet(oLink) ? qPrintable(QStringLiteral(" (link %1)").arg(cl.value(oLink))) : "",
                 op.linhaAutomatica ? "linha automatica"
                                    : qPrintable(QStringLiteral("%1 baud, paridade %2").arg(op.linha.baud).arg(par)),
                 qPrintable(bus.agora().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"))));
    if (cl.isSet(oEventos)) {
        for (int i = 0; i < bus.quantidade(); ++i) {
            const sim::ServoSimulado& s = bus.porIndice(i);
            std::fprintf(stderr, "servo %d: %lld bytes\n", s.endereco, qlonglong(s.datalogger().size()));
            for (const sim::Evento& e : s.eventos())
                std::fprintf(stderr, "  %s %s %s\n", qPrintable(e.data()), qPrintable(e.hora()), qPrintable(e.coluna()));
        }
    }
    if (cl.isSet(oVerb)) {
        // An empty reply, a servo that stayed silent, prints "(nada)".
        auto mostra = [](const QByteArray& q, const QByteArray& r) {
            std::fprintf(stderr, "-> %s\n<- %s\n", qPrintable(hex(q)), r.isEmpty() ? "(nada)" : qPrintable(hex(r)));
        };
        (tcp ? tcp->aoTratar : pty->aoTratar) = mostra;
    }
    // inicia comes after aoTratar is set, so the first request is already traced.
    if (tcp)
        tcp->inicia();
    else
        pty->inicia();

    std::signal(SIGINT, aoSinal);
    std::signal(SIGTERM, aoSinal);
    QTimer vigia;
    QObject::connect(&vigia, &QTimer::timeout, &app, [] {
        if (parar)
            QCoreApplication::quit();
    });
    vigia.start(100);
    return app.exec();  // the link goes with the server
}
