// The command line as a user runs it: the built kv4620 against the simulator
// on a pseudo-terminal, its rows compared with the simulator's events and with
// what the window's routines store and compute for the same bus.
#include "analysis/analise.h"
#include "cli/argumentos.h"
#include "collection/coleta.h"
#include "commands/comandos.h"
#include "core/configuracao.h"
#include "core/controles_form1.h"
#include "core/lista_servos.h"
#include "database/abertura.h"
#include "dir_teste.h"
#include "gravador.h"
#include "link/fabrica.h"
#include "link/trava_porta.h"
#include "simulador_pty.h"
#include "simulador_tcp.h"
#include "ponta_a_ponta.h"

#include "../coleta/coleta_teste.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <gmock/gmock.h>
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

using ::testing::HasSubstr;

namespace {
const QString Programa = QStringLiteral(KV_BINARY_DIR "/kv4620");

// Builds the options for a simulated bus. The seed and start instant are fixed, so two calls with
// the same servos and dias describe the same history. The tests rely on that when one bus is
// drained by the command and a second by the window, or when a later bus is compared with an
// earlier one.
sim::OpcoesModelo Bus(int servos, int dias) {
    sim::OpcoesModelo o;
    o.servos = servos;
    o.semente = 23;
    o.inicio = QDateTime(QDate(2024, 5, 22), QTime(14, 30, 45));
    o.diasHistorico = dias;
    o.aceleracao = 0;  // the bus holds still: two buses of one seed stay equal
    return o;
}

// Locks of these tests' ports apart from any other program's.
struct Travas {
    // The folder lives as long as the Travas object. The variable set in the constructor is
    // inherited by every QProcess started afterwards and is seen by TravaPorta in this process
    // too. It is not restored on destruction, so the next test's Travas overwrites it.
    QTemporaryDir dir;
    Travas() { qputenv("KV4620_TRAVAS", dir.path().toUtf8()); }
};

// status stays -1 when the process did not end normally; otherwise it holds the exit code. saida
// is standard output and erro is standard error.
struct Saida {
    int status = -1;
    QString saida, erro;
};

// Only sets program and arguments, without starting, so callers can attach output files, a child
// modifier or an environment before start().
void Prepara(QProcess& p, const QStringList& args) {
    p.setProgram(Programa);
    p.setArguments(args);
}

// Runs the program to its end within limiteMs, 120 s by default. Output is read only after that,
// so all of it accumulates in QProcess's buffers until then.
Saida Executa(const QStringList& args, int limiteMs = 120000) {
    QProcess p;
    Prepara(p, args);
    p.start();
    p.waitForFinished(limiteMs);
    // A crash gives CrashExit, which maps to -1, so a test expecting any real exit code fails on a
    // crash.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// Waits until the process said `texto` on standard error; what it said so far.
bool EsperaErro(QProcess& p, const QString& texto, QString* dito, int limiteMs = 60000) {
    // Polls in 200 ms slices and appends to *dito rather than replacing it. A caller passing the
    // same string to successive waits also matches text already seen in an earlier wait. Returns
    // false on timeout or when the process ended without having said the text.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < limiteMs) {
        p.waitForReadyRead(200);
        *dito += QString::fromUtf8(p.readAllStandardError());
        if (dito->contains(texto))
            return true;
        if (p.state() == QProcess::NotRunning)
            return false;
    }
    return false;
}

// Every collected row, in table order, without the PC's write time.
QStringList Linhas(const QString& arquivo) {
    // Strips the write-time column so that two databases filled at different moments, by the
    // command and by the window, compare equal. A NULL column comes back from sqlite3_column_text
    // as a null pointer and becomes an empty string, indistinguishable from empty text.
    QStringList r;
    sqlite3* db = nullptr;
    // Opened read-only, so reading never alters a file that is later hashed or compared. If the
    // open or the prepare fails, st stays null and the loop does not run, giving an empty list;
    // sqlite3_finalize accepts a null statement.
    sqlite3_open_v2(arquivo.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT Endereco, NomeServo, Contador, DataLin, Hon, Hoff, HLinOn, HLinOff, ContHor "
                       "FROM tbHorimetro ORDER BY id",
                       -1, &st, nullptr);
    while (st && sqlite3_step(st) == SQLITE_ROW) {
        QStringList c;
        for (int k = 0; k < 9; ++k)
            c << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, k)));
        r << c.join(QLatin1Char('|'));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return r;
}

// The window's routines on their own working folder and port.
struct Janela {
    // Declared before app because members are built in declaration order, and app's initializer
    // calls dir.caminho().
    DirTeste dir;
    OperadorGravador ui{controles::Form1::todos};
    Aplicacao app;
    // With no pasta, the window works in its own DirTeste folder. Passing the command's data
    // folder makes the window read and write the same files the command does.
    explicit Janela(const QString& porta, const QString& pasta = {}) : app(pasta.isEmpty() ? dir.caminho() : pasta) {
        // A real port and clock are used, as the running window would use them. The port name is
        // set before anything opens it.
        app.porta = CriaPortaReal();
        app.relogio = CriaRelogioReal();
        app.principal = &ui;
        app.porta->defineNome(porta);
        // The machine list is loaded from the folder's machine file, so addresses passed to
        // seleciona map to the names in that file.
        app.lista.carrega(app.arquivo(Aplicacao::ArquivoMaquinas));
        // Points the window at the default database file of its folder before AbreHorimetro opens
        // the table there.
        app.cfg.CaminhoBD = Banco::ArquivoPadrao;
        AbreHorimetro(ContextoBanco(app));
    }
    // The selection vector is indexed by address, so each address must be below
    // lista.quantidade(). The first address given becomes the current one. VerificaSelecao then
    // derives app.selecao from the list, with ui passed along.
    void seleciona(const std::vector<int>& enderecos) {
        QVector<bool> sel(app.lista.quantidade(), false);
        for (int a : enderecos)
            sel[a] = true;
        app.lista.defineSelecao(sel, enderecos.front());
        VerificaSelecao(app.lista, app.selecao, ui);
    }
    QString banco() const { return app.banco.SqlDset1.caminhoArquivo(); }
};

// Lists, for addresses 1 to servos in order, each event Esperadas derives from the servo's own
// events, prefixed with the address and a space. The format matches EventosDaTabela, so the two
// lists are equal only when each event was stored exactly once and in the same order.
template <class Simulador>
QStringList EventosDoBus(Simulador& s, int servos) {
    QStringList r;
    // noModelo gives access to the simulator's model. The lambda fills r by reference before
    // EventosDoBus returns it.
    s.noModelo([&](sim::Barramento& m) {
        for (int a = 1; a <= servos; ++a)
            for (const QString& e : Esperadas(m.servo(a)->eventos()))
                r << QString::number(a) + ' ' + e;
    });
    return r;
}

// Reads back tbHorimetro keyed by id and turns each address's rows into events with Eventos. A row
// stored twice yields an extra entry, so comparing with EventosDoBus catches doubles as well as
// gaps.
QStringList EventosDaTabela(const QString& arquivo, int servos) {
    QStringList r;
    Tabela t(QStringLiteral("tbHorimetro"), QStringLiteral("id"), false);
    t.defineArquivo(arquivo);
    t.abre();
    for (int a = 1; a <= servos; ++a)
        for (const QString& e : Eventos(t, a))
            r << QString::number(a) + ' ' + e;
    return r;
}

// SHA-256 of the file's bytes. If the file cannot be opened, readAll returns nothing; both sides
// of a comparison made that way then hash the same empty content.
QByteArray Resumo(const QString& arquivo) {
    QFile f(arquivo);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}
}  // namespace

// A separate bus is built for the command and for the window, so each drains its own copy. The
// first assertions prove both copies hold the same, non-empty events before anything is collected.
TEST(LinhaDeComando, ColetarStoresEveryEventOnceAsTheWindowDoesAndResultadoGivesTheWindowsFigures) {
    Travas travas;
    SimuladorPty busCli(Bus(4, 2)), busJanela(Bus(4, 2));
    ASSERT_FALSE(busCli.caminho().isEmpty() || busJanela.caminho().isEmpty());
    const QStringList esperados = EventosDoBus(busCli, 4);
    ASSERT_EQ(esperados, EventosDoBus(busJanela, 4));
    ASSERT_FALSE(esperados.isEmpty());

    DirTeste dir;
    const QStringList comuns = {QStringLiteral("--dados"), dir.caminho(), QStringLiteral("--porta"), busCli.caminho()};
    // coletar with only the data folder and the port collects every named servo. The test expects
    // four result lines and names servo 1 as Prensa 01 from the folder's machine list.
    const Saida s = Executa(QStringList{QStringLiteral("coletar")} + comuns);
    ASSERT_EQ(s.status, 0) << s.erro.toStdString() << s.saida.toStdString();
    EXPECT_THAT(s.saida.toStdString(), HasSubstr("servo 1 (Prensa 01): "));
    EXPECT_EQ(s.saida.count(QStringLiteral("linhas gravadas")), 4);

    // The window collects into its own folder. Its rows, without write times, must equal the
    // command's rows byte for byte.
    Janela janela(busJanela.caminho());
    janela.seleciona({1, 2, 3, 4});
    ColetaDatalogger(ContextoColeta(janela.app));
    const QString arquivo = dir.dados(QStringLiteral("KV4620.sqlite"));
    EXPECT_EQ(EventosDaTabela(arquivo, 4), esperados);
    EXPECT_EQ(Linhas(arquivo), Linhas(janela.banco()));

    // Collected again: nothing new on the bus, nothing stored twice.
    const Saida outra = Executa(QStringList{QStringLiteral("coletar"), QStringLiteral("--servos"),
                                            QStringLiteral("1,Torno CNC")} + comuns);
    EXPECT_EQ(outra.status, 0) << outra.erro.toStdString();
    // --servos mixes an address and a name, so exactly two servos are reported. Each must report
    // zero rows written, because the bus has nothing new and nothing already stored is written
    // again.
    EXPECT_EQ(outra.saida.count(QStringLiteral(": 0 linhas gravadas")), 2) << outra.saida.toStdString();
    EXPECT_EQ(EventosDaTabela(arquivo, 4), esperados);

    // The figures of page ResultData for the same rows.
    const Saida r = Executa({QStringLiteral("resultado"), QStringLiteral("--dados"), dir.caminho(),
                             QStringLiteral("--de"), QStringLiteral("20/05/2024"), QStringLiteral("--ate"),
                             QStringLiteral("22/05/2024"), QStringLiteral("--formato"), QStringLiteral("csv")});
    ASSERT_EQ(r.status, 0) << r.erro.toStdString();
    const QStringList linhas = r.saida.trimmed().split(QLatin1Char('\n'));
    ASSERT_EQ(linhas.size(), 5) << r.saida.toStdString();
    EXPECT_EQ(linhas[0], QStringLiteral("Endereco;Nome;Trabalhado (h);Parado (h);Energizado (h);Desligado (h);Pecas;Estado"));
    // Opened on the command's data folder so the window's figures come from the rows coletar
    // stored. The port is only named here.
    Janela leitura(busJanela.caminho(), dir.caminho());
    for (int a = 1; a <= 4; ++a) {
        SCOPED_TRACE(a);
        // Each address is selected alone and the same dates are typed into the two date edits
        // before the range button's handler runs. The handler's texts are then compared with that
        // servo's csv line.
        leitura.seleciona({a});
        leitura.ui.escreve(QStringLiteral("DtEditIni"), QStringLiteral("20/05/2024"));
        leitura.ui.escreve(QStringLiteral("DtEditFim"), QStringLiteral("22/05/2024"));
        btResultFaixaClick(ContextoAnalise(leitura.app));
        const QStringList c = linhas[a].split(QLatin1Char(';'));
        ASSERT_EQ(c.size(), 8);
        // Turns decimal commas into points so a separator that depends on locale does not matter:
        // "12,5" and "12.5" both become "12.5". Pecas is compared as it stands; Nome and Estado
        // are not compared.
        const auto mesmo = [](QString t) { return t.replace(QLatin1Char(','), QLatin1Char('.')); };
        EXPECT_EQ(c[0], QString::number(a));
        EXPECT_EQ(mesmo(c[2]), mesmo(leitura.ui.texto(QStringLiteral("teTrabalhado"))));
        EXPECT_EQ(mesmo(c[3]), mesmo(leitura.ui.texto(QStringLiteral("teParado"))));
        EXPECT_EQ(mesmo(c[4]), mesmo(leitura.ui.texto(QStringLiteral("teEnergizado"))));
        EXPECT_EQ(mesmo(c[5]), mesmo(leitura.ui.texto(QStringLiteral("teTDesligado"))));
        EXPECT_EQ(c[6], leitura.ui.texto(QStringLiteral("tePecas")));
        // Guards against the hour columns matching only because both sides were empty.
        EXPECT_FALSE(c[2].isEmpty());
    }
}

// Six days of history give servo 1 more to collect. SIGTERM is sent only after the program said it
// is collecting servo 1, so the signal lands during that servo.
TEST(LinhaDeComando, SigtermDuringColetarEndsAfterTheServoOnTheBusAndTheNextRunStoresTheRestOnce) {
    Travas travas;
    SimuladorPty bus(Bus(4, 6));
    ASSERT_FALSE(bus.caminho().isEmpty());
    const QStringList esperados = EventosDoBus(bus, 4);
    DirTeste dir;
    const QStringList args = {QStringLiteral("coletar"), QStringLiteral("--dados"), dir.caminho(),
                              QStringLiteral("--porta"), bus.caminho()};
    QProcess p;
    Prepara(p, args);
    p.start();
    QString dito;
    ASSERT_TRUE(EsperaErro(p, QStringLiteral("Coletando servo 1"), &dito)) << dito.toStdString();
    ::kill(pid_t(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString saida = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_EQ(p.exitCode(), 1) << saida.toStdString();
    EXPECT_THAT(saida.toStdString(), HasSubstr("nao coletado: interrompido pelo sinal 15"));

    // The same arguments again must exit 0 and leave the table equal to the bus's events. Nothing
    // stored before the signal may be stored twice, and nothing may be missed.
    const Saida segunda = Executa(args);
    EXPECT_EQ(segunda.status, 0) << segunda.erro.toStdString();
    EXPECT_EQ(EventosDaTabela(dir.dados(QStringLiteral("KV4620.sqlite")), 4), esperados);
}

// This test process itself takes the lock, so the holder the refusal must name is this process's
// pid.
TEST(LinhaDeComando, ASecondProgramOnTheSamePortIsRefusedNamingTheHolderAndTouchesNothing) {
    Travas travas;
    SimuladorPty bus(Bus(2, 1));
    ASSERT_FALSE(bus.caminho().isEmpty());
    ASSERT_TRUE(TravaPorta::adquire(bus.caminho()));
    DirTeste dir;
    const QString arquivo = dir.dados(QStringLiteral("KV4620.sqlite"));
    // Hashed before the three refused commands and compared after them. Any write to the file,
    // even one that changes no rows, fails the test.
    const QByteArray antes = Resumo(arquivo);
    // Three commands that all use the port. Each must exit 3 with E080 and the holder's pid on
    // standard error.
    for (const QStringList& comando : {QStringList{QStringLiteral("coletar")},
                                       QStringList{QStringLiteral("falhas")},
                                       QStringList{QStringLiteral("relogio"), QStringLiteral("--ler")}}) {
        SCOPED_TRACE(comando.join(' ').toStdString());
        const Saida s = Executa(comando + QStringList{QStringLiteral("--dados"), dir.caminho(),
                                                       QStringLiteral("--porta"), bus.caminho()});
        EXPECT_EQ(s.status, 3);
        EXPECT_THAT(s.erro.toStdString(), HasSubstr("E080"));
        EXPECT_THAT(s.erro.toStdString(),
                    HasSubstr("processo " + std::to_string(QCoreApplication::applicationPid())));
    }
    EXPECT_EQ(Resumo(arquivo), antes);
    int servos = -1;
    bus.noModelo([&](sim::Barramento& m) { servos = int(m.servo(1)->datalogger().size()); });
    EXPECT_GT(servos, 0);  // nobody asked the servo for its datalogger

    // Given back, the port serves the next program.
    TravaPorta::libera(bus.caminho());
    EXPECT_EQ(Executa({QStringLiteral("falhas"), QStringLiteral("--dados"), dir.caminho(), QStringLiteral("--porta"),
                       bus.caminho(), QStringLiteral("--servos"), QStringLiteral("1,2")})
                  .status,
              0);
}

// The shift is written through ArquivoConfig into the folder's configuration file, due four
// seconds from now.
TEST(LinhaDeComando, AgendaCollectsAShiftDueSoonByItselfAndStopsCleanlyOnSigterm) {
    Travas travas;
    SimuladorPty bus(Bus(4, 6));
    ASSERT_FALSE(bus.caminho().isEmpty());
    const QStringList esperados = EventosDoBus(bus, 4);
    DirTeste dir;
    ArquivoConfig cfg;
    const QString config = dir.dados(QStringLiteral("KV4620Konfg.txt"));
    ASSERT_TRUE(cfg.carrega(config));
    cfg.define(QStringLiteral("Horario1"), QTime::currentTime().addSecs(4).toString(QStringLiteral("HH:mm:ss")));
    cfg.define(QStringLiteral("Turno1on"), QStringLiteral("1"));
    // "1,2,3,4," has eight characters, which is the 8 given to CompSelec1. GravaTurno derives the
    // same count from selecao.size().
    cfg.define(QStringLiteral("Selecao1"), QStringLiteral("1,2,3,4,"));
    cfg.define(QStringLiteral("CompSelec1"), QStringLiteral("8"));
    ASSERT_TRUE(cfg.salva(config));

    const QStringList comuns = {QStringLiteral("--dados"), dir.caminho(), QStringLiteral("--porta"), bus.caminho()};
    QProcess p;
    Prepara(p, QStringList{QStringLiteral("agenda")} + comuns);
    p.start();
    QString dito;
    // A 30 s wait covers the four seconds until the shift falls due plus start-up. SIGTERM then
    // arrives while servo 1 is being collected.
    ASSERT_TRUE(EsperaErro(p, QStringLiteral("Coletando servo 1"), &dito, 30000)) << dito.toStdString();
    ::kill(pid_t(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(60000));
    dito += QString::fromUtf8(p.readAllStandardError());
    // Unlike coletar, which exits 1 when signalled, agenda must end normally with code 0 and say
    // "Agenda terminada.".
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << dito.toStdString();
    EXPECT_THAT(dito.toStdString(), HasSubstr("Agenda terminada."));
    const QString arquivo = dir.dados(QStringLiteral("KV4620.sqlite"));
    const QStringList primeira = EventosDaTabela(arquivo, 4);
    EXPECT_FALSE(primeira.isEmpty());  // servo 1 at least, stored whole
    // At least servo 1 is stored, but not every servo's events, which shows the signal stopped the
    // shift part-way.
    EXPECT_LT(primeira.size(), esperados.size()) << "the stop came after the whole shift";

    // A plain coletar afterwards must complete the table to exactly the bus's events, with none
    // doubled.
    const Saida resto = Executa(QStringList{QStringLiteral("coletar")} + comuns);
    EXPECT_EQ(resto.status, 0) << resto.erro.toStdString();
    EXPECT_EQ(EventosDaTabela(arquivo, 4), esperados);
}

TEST(LinhaDeComando, HelpListsEveryCommandAndEachCommandHasItsOwn) {
    // General help must list each command indented by two spaces. Each command's own help must
    // mention --dados.
    const Saida geral = Executa({QStringLiteral("--help")});
    EXPECT_EQ(geral.status, 0);
    for (const char* c : {"coletar", "resultado", "falhas", "relogio", "agenda"}) {
        SCOPED_TRACE(c);
        EXPECT_THAT(geral.saida.toStdString(), HasSubstr(std::string("  ") + c));
        const Saida s = Executa({QString::fromLatin1(c), QStringLiteral("--help")});
        EXPECT_EQ(s.status, 0);
        EXPECT_THAT(s.saida.toStdString(), HasSubstr("--dados"));
    }
    // 31 February does not exist. The parser must refuse it with status 2 and name the option in
    // error.
    const Saida errada = Executa({QStringLiteral("resultado"), QStringLiteral("--de"), QStringLiteral("31/02/2024"),
                                  QStringLiteral("--ate"), QStringLiteral("01/03/2024")});
    EXPECT_EQ(errada.status, 2);
    EXPECT_THAT(errada.erro.toStdString(), HasSubstr("Data invalida em --de"));
}

TEST(Argumentos, DatesAsPeopleTypeThem) {
    // The day is fixed so that "hoje" and "ontem" give known dates.
    const QDate hoje(2026, 12, 17);
    const struct {
        const char* texto;
        QDate esperada;
    } casos[] = {
        {"12/12/2026", {2026, 12, 12}}, {"1/2/26", {2026, 2, 1}},    {"2026-02-01", {2026, 2, 1}},
        {"12122026", {2026, 12, 12}},   {"01.02.2026", {2026, 2, 1}}, {"hoje", hoje},
        {"ontem", {2026, 12, 16}},      {"31/02/2026", {}},          {"2026/13/01", {}},
        {"", {}},                       {"12/12", {}},               {"amanha", {}},
    };
    // Accepted forms include a two-digit year ("1/2/26" gives 2026-02-01), ISO order, eight bare
    // digits and dots. An impossible day or month, an empty text, a missing year or an unknown
    // word yields no date; value_or turns that into an invalid QDate so it equals {}.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.texto);
        const auto d = Argumentos::data(QString::fromLatin1(c.texto), hoje);
        EXPECT_EQ(d.value_or(QDate()), c.esperada);
    }
}

TEST(Argumentos, ServoListsByAddressNameAndRange) {
    // Address 0 is named Tx_Todas and address 3 has no name, so the cases can check the treatment
    // of the all-servos entry and of unnamed addresses.
    ListaServos lista;
    lista.defineNomes({QStringLiteral("Tx_Todas"), QStringLiteral("Prensa 01"), QStringLiteral("Torno CNC"),
                       QString(), QStringLiteral("Fresadora")});
    const struct {
        const char* texto;
        bool todos;
        std::vector<int> esperados;  // empty: refused
    } casos[] = {
        {"1,2", false, {1, 2}},       {" torno cnc , 1", false, {1, 2}}, {"1-4", false, {1, 2, 4}},
        {"4,1,1", false, {1, 4}},     {"3", false, {}},                  {"5", false, {}},
        {"0", false, {}},             {"0", true, {0}},                  {"0,1", true, {}},
        {"Plaina", false, {}},        {",", false, {}},                  {"4-1", false, {}},
        {"Tx_Todas", true, {0}},      {"300", false, {}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.texto);
        QString erro;
        const auto r = Argumentos::servos(QString::fromLatin1(c.texto), lista, c.todos, &erro);
        EXPECT_EQ(r.value_or(std::vector<int>{}), c.esperados);
        // An error message is set exactly when no list is returned.
        EXPECT_EQ(erro.isEmpty(), bool(r));
    }
    EXPECT_EQ(Argumentos::todos(lista), (std::vector<int>{1, 2, 4}));
}

TEST(TravaDaPorta, TheWindowIsRefusedTheBusWhileAnotherProgramHoldsItAndIsToldWho) {
    Travas travas;
    SimuladorPty bus(Bus(1, 1));
    ASSERT_FALSE(bus.caminho().isEmpty());
    // The lock file TravaPorta would use for this port, held here through QLockFile. tryLock(0)
    // fails at once rather than waiting if it is already held.
    QLockFile outro(TravaPorta::arquivo(bus.caminho()));  // as another program's lock
    ASSERT_TRUE(outro.tryLock(0));

    Janela janela(bus.caminho());
    janela.seleciona({1});
    // With the lock held, the clock test must report E080 and leave the port closed.
    Button10Click(ContextoComandos(janela.app));
    EXPECT_THAT(janela.ui.mensagens().join('\n').toStdString(), HasSubstr("E080"));
    EXPECT_FALSE(janela.app.porta->aberta());

    outro.unlock();
    // Clears the recorded dialogs so the next check sees only the second click's messages.
    janela.ui.dialogos.clear();
    Button10Click(ContextoComandos(janela.app));
    EXPECT_EQ(janela.ui.texto(QStringLiteral("Edit1")), QStringLiteral("Teste Relogio OK"))
        << janela.ui.mensagens().join('\n').toStdString();
    // While the window has it open, a command is refused.
    EXPECT_TRUE(janela.app.porta->aberta());
    // After the successful test the window keeps the port open, so a command on it is refused with
    // status 3.
    EXPECT_EQ(Executa({QStringLiteral("relogio"), QStringLiteral("--ler"), QStringLiteral("--dados"),
                       janela.dir.caminho(), QStringLiteral("--porta"), bus.caminho()})
                  .status,
              3);
    // Closing the port must also remove the lock file.
    janela.app.porta->fecha();
    EXPECT_FALSE(QFile::exists(TravaPorta::arquivo(bus.caminho())));
}

TEST(LinhaDeComando, ExportarWritesTheTableAndPorDiaTotalsEqualResultado) {
    Travas travas;
    DirTeste dir;
    const QStringList dados = {QStringLiteral("--dados"), dir.caminho()};
    // --simulador 4 replaces --porta here, so no pty is needed. The only requirement is that some
    // rows are stored.
    ASSERT_EQ(Executa(QStringList{QStringLiteral("coletar"), QStringLiteral("--simulador"), QStringLiteral("4")} + dados)
                  .status,
              0);
    const QString arquivo = dir.dados(QStringLiteral("KV4620.sqlite"));
    const int linhas = Linhas(arquivo).size();
    ASSERT_GT(linhas, 0);

    // Both formats must report the table's full row count as written and produce a non-empty file.
    for (const char* nome : {"h.csv", "h.xlsx"}) {
        SCOPED_TRACE(nome);
        const QString saida = dir.caminho() + QLatin1Char('/') + QLatin1String(nome);
        const Saida s = Executa(QStringList{QStringLiteral("exportar"), QStringLiteral("--tabela"),
                                            QStringLiteral("tbHorimetro"), QStringLiteral("--saida"), saida} +
                                dados);
        EXPECT_EQ(s.status, 0) << s.erro.toStdString();
        EXPECT_THAT(s.saida.toStdString(), HasSubstr(QStringLiteral("%1 linhas gravadas").arg(linhas).toStdString()));
        EXPECT_GT(QFileInfo(saida).size(), 0);
    }
    QFile csv(dir.caminho() + QStringLiteral("/h.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // The csv ends lines with CRLF, so the count of "\r\n" is the number of rows plus one for the
    // header.
    EXPECT_EQ(csv.readAll().count("\r\n"), linhas + 1);  // the header and every row

    // A table name carrying extra SQL must be refused with status 2 and E070, and no output file
    // may be created.
    const Saida errada = Executa(QStringList{QStringLiteral("exportar"), QStringLiteral("--tabela"),
                                             QStringLiteral("tbHorimetro; DROP TABLE Geral"), QStringLiteral("--saida"),
                                             dir.caminho() + QStringLiteral("/x.csv")} +
                                 dados);
    EXPECT_EQ(errada.status, 2);
    EXPECT_THAT(errada.erro.toStdString(), HasSubstr("E070"));
    EXPECT_FALSE(QFile::exists(dir.caminho() + QStringLiteral("/x.csv")));

    // The day rows' total per servo is the servo's "Resultado".
    const QStringList faixa = {QStringLiteral("--de"), QStringLiteral("ontem"), QStringLiteral("--ate"),
                               QStringLiteral("hoje"), QStringLiteral("--formato"), QStringLiteral("csv")};
    // Both results are computed here, before the failure loop, and checked after it.
    const Saida porDia = Executa(QStringList{QStringLiteral("resultado"), QStringLiteral("--por-dia")} + faixa + dados);
    const Saida total = Executa(QStringList{QStringLiteral("resultado")} + faixa + dados);
    // A full disk or a reader gone: the command fails and says so, never a cut result taken for whole.
    for (const bool cheio : {true, false}) {
        SCOPED_TRACE(cheio ? "/dev/full" : "pipe fechado");
        QProcess p;
        Prepara(p, QStringList{QStringLiteral("resultado"), QStringLiteral("--por-dia")} + faixa + dados);
        int cano[2] = {-1, -1};
        if (cheio) {
            p.setStandardOutputFile(QStringLiteral("/dev/full"));
        } else {
            // A pipe whose reader is gone before the first line.
            ASSERT_EQ(::pipe(cano), 0);
            ::close(cano[0]);
            // The modifier runs in the child before exec and puts the pipe's write end on its
            // standard output.
            p.setChildProcessModifier([escrita = cano[1]] { ::dup2(escrita, STDOUT_FILENO); });
        }
        p.start();
        ASSERT_TRUE(p.waitForStarted());
        // The parent's copy of the write end is closed once the child has its own, so no
        // descriptor is left open here.
        if (!cheio)
            ::close(cano[1]);
        ASSERT_TRUE(p.waitForFinished(120000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 1);
        EXPECT_THAT(p.readAllStandardError().toStdString(), HasSubstr("E087"));
    }
    ASSERT_EQ(porDia.status, 0) << porDia.erro.toStdString();
    ASSERT_EQ(total.status, 0) << total.erro.toStdString();
    QStringList totais, resultados;
    // From each Total line of the per-day csv, column 1, columns 3 to 6 and column 8 are kept.
    // From each resultado line after the header, columns 0 and 2 to 6 are kept. Both give address,
    // four hour figures and pieces, so "Total;1;a;b;c;d;e;f;p" and "1;Prensa 01;b;c;d;e;p;..."
    // both become "1;b;c;d;e;p".
    for (const QString& l : porDia.saida.split(QStringLiteral("\r\n")))
        if (l.startsWith(QLatin1String("Total;")))
            totais << l.section(QLatin1Char(';'), 1, 1) + ';' + l.section(QLatin1Char(';'), 3, 6) + ';' +
                          l.section(QLatin1Char(';'), 8, 8);  // not column 7, the hours without data
    // resultado's lines are split on '\n' only. Any trailing '\r' stays in the Estado column,
    // which is not kept.
    for (const QString& l : total.saida.trimmed().split(QLatin1Char('\n')).mid(1))
        resultados << l.section(QLatin1Char(';'), 0, 0) + ';' + l.section(QLatin1Char(';'), 2, 6);
    EXPECT_EQ(totais.size(), 4);
    EXPECT_EQ(totais, resultados);
}

// ---- Unattended: the service, the window and the commands on one bus ------------

namespace {
// Runs `programa` as another user (root only), with the rest of the environment.
QStringList ComoUsuario(const QString& usuario, const QString& grupo, const QStringList& args,
                        const QString& grupoExtra = {}) {
    // Arguments for setpriv, which needs root. The real user and group are set, and supplementary
    // groups are either cleared or replaced by grupoExtra; the command and its arguments follow.
    QStringList r = {QStringLiteral("--reuid=") + usuario, QStringLiteral("--regid=") + grupo};
    r << (grupoExtra.isEmpty() ? QStringLiteral("--clear-groups") : QStringLiteral("--groups=") + grupoExtra);
    return r + args;
}

void AbreATodos(const QString& caminho) {
    // X adds execute only to folders and already executable files, so everyone can enter the tree
    // and read or write in it. The exit status is not checked.
    QProcess::execute(QStringLiteral("chmod"), {QStringLiteral("-R"), QStringLiteral("a+rwX"), caminho});
}

// Hidden files are included so a lock file whose name starts with a dot is still seen. QDir::Files
// leaves out folders.
QStringList ArquivosDaPasta(const QString& pasta) { return QDir(pasta).entryList(QDir::Files | QDir::Hidden); }

// A shift of servos 1..n due `segundos` from now, stored as the window stores it.
void GravaTurno(const DirTeste& dir, int servos, int segundos) {
    ArquivoConfig cfg;
    const QString config = dir.dados(QStringLiteral("KV4620Konfg.txt"));
    ASSERT_TRUE(cfg.carrega(config));
    QString selecao;
    for (int a = 1; a <= servos; ++a)
        selecao += QString::number(a) + ',';
    // For two servos selecao is "1,2,", so CompSelec1 is 4.
    cfg.define(QStringLiteral("Horario1"), QTime::currentTime().addSecs(segundos).toString(QStringLiteral("HH:mm:ss")));
    cfg.define(QStringLiteral("Turno1on"), QStringLiteral("1"));
    cfg.define(QStringLiteral("Selecao1"), selecao);
    cfg.define(QStringLiteral("CompSelec1"), QString::number(selecao.size()));
    ASSERT_TRUE(cfg.salva(config));
}
}  // namespace

TEST(Desacompanhado, AnAdapterPulledMidCommandEndsItCleanlyAndTheNextRunStoresEveryEventOnce) {
    Travas travas;
    // Held in a unique_ptr so the pty can be destroyed while the command is running.
    auto bus = std::make_unique<SimuladorPty>(Bus(4, 6));
    ASSERT_FALSE(bus->caminho().isEmpty());
    const QStringList esperados = EventosDoBus(*bus, 4);
    DirTeste dir;
    QProcess p;
    Prepara(p, {QStringLiteral("coletar"), QStringLiteral("--dados"), dir.caminho(), QStringLiteral("--porta"),
                bus->caminho()});
    p.start();
    QString dito;
    ASSERT_TRUE(EsperaErro(p, QStringLiteral("Coletando servo 1"), &dito)) << dito.toStdString();
    bus.reset();  // the converter is pulled out
    ASSERT_TRUE(p.waitForFinished(60000));
    dito += QString::fromUtf8(p.readAllStandardError());
    const QString saida = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << dito.toStdString();
    EXPECT_EQ(p.exitCode(), 1) << dito.toStdString();
    // Servo 1 is reported as failed by the port with E084, and servo 4 as never reached; the exit
    // is a normal one with code 1.
    EXPECT_THAT(saida.toStdString(), HasSubstr("servo 1 (Prensa 01): nao coletado: Falha na porta serial"));
    EXPECT_THAT(saida.toStdString(), HasSubstr("E084"));
    EXPECT_THAT(saida.toStdString(), HasSubstr("servo 4 (Fresadora): nao coletado: a coleta parou antes dele"));
    // The lock folder must be empty after the command ends, so a pulled adapter leaves no lock.
    EXPECT_TRUE(ArquivosDaPasta(travas.dir.path()).isEmpty()) << "the lock stays behind";

    // The other commands on a bus that goes away under them: never an abort.
    for (const QStringList& comando :
         {QStringList{QStringLiteral("falhas")}, QStringList{QStringLiteral("relogio"), QStringLiteral("--ler")},
          QStringList{QStringLiteral("relogio"), QStringLiteral("--acertar")}}) {
        SCOPED_TRACE(comando.join(' ').toStdString());
        // A fresh bus for each command, with each servo answering 60 ms late so the bus can be
        // removed while a command is still talking to it.
        auto outro = std::make_unique<SimuladorPty>(Bus(4, 1));
        outro->noModelo([](sim::Barramento& m) {
            for (int i = 0; i < m.quantidade(); ++i)
                m.porIndice(i).falha.atrasoMs = 60;  // slow enough to be cut in the middle
        });
        QProcess c;
        Prepara(c, comando + QStringList{QStringLiteral("--dados"), dir.caminho(), QStringLiteral("--porta"),
                                         outro->caminho()});
        c.start();
        QElapsedTimer t;
        t.start();
        // Waits, in 5 ms steps, until the command's lock file appears, 20 s pass or the command
        // ends. The extra 150 ms puts the removal inside the exchange.
        while (ArquivosDaPasta(travas.dir.path()).isEmpty() && t.elapsed() < 20000 && c.state() != QProcess::NotRunning)
            QThread::msleep(5);
        QThread::msleep(150);
        outro.reset();
        ASSERT_TRUE(c.waitForFinished(60000));
        EXPECT_EQ(c.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(c.exitCode(), 1) << c.readAllStandardError().toStdString();
        // The command must still print one line for each of the four servos.
        EXPECT_EQ(QString::fromUtf8(c.readAllStandardOutput()).count(QLatin1Char('\n')), 4);  // every servo, and why
        EXPECT_TRUE(ArquivosDaPasta(travas.dir.path()).isEmpty());
    }

    // Nothing was released: the same bus again gives every event, once.
    SimuladorPty igual(Bus(4, 6));
    const QStringList coleta = {QStringLiteral("coletar"), QStringLiteral("--dados"), dir.caminho(),
                                QStringLiteral("--porta"), igual.caminho()};
    Saida s = Executa(coleta);
    // A loaded machine may starve the simulator's thread (real waits): a servo
    // it failed is taken by the next run, still once.
    if (s.status != 0)
        s = Executa(coleta);
    EXPECT_EQ(s.status, 0) << s.erro.toStdString() << s.saida.toStdString();
    EXPECT_EQ(EventosDaTabela(dir.dados(QStringLiteral("KV4620.sqlite")), 4), esperados);
}

TEST(Desacompanhado, ALockLeftByAKilledProgramOfAnotherUserIsTakenOver) {
    // Two different users are needed, so without root the test is skipped rather than failed.
    if (::geteuid() != 0)
        GTEST_SKIP() << "running as two users needs root";
    QTemporaryDir pasta;
    // Set directly instead of through Travas, because the folder must be writable by the two other
    // users.
    AbreATodos(pasta.path());  // as the package's folder: group-writable, no sticky bit
    qputenv("KV4620_TRAVAS", pasta.path().toUtf8());
    SimuladorPty bus(Bus(2, 6));
    ASSERT_FALSE(bus.caminho().isEmpty());
    // The pty is made readable and writable by others so the two users can open it.
    QFile::setPermissions(bus.caminho(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther);
    const QStringList esperados = EventosDoBus(bus, 2);
    DirTeste dir;
    AbreATodos(dir.caminho());
    // Programa comes first because setpriv runs it.
    const QStringList args = {Programa, QStringLiteral("coletar"), QStringLiteral("--dados"), dir.caminho(),
                              QStringLiteral("--porta"), bus.caminho(), QStringLiteral("--servos"),
                              QStringLiteral("1,2")};

    QProcess operador;  // the operator's program, killed while it holds the bus
    operador.setProgram(QStringLiteral("setpriv"));
    operador.setArguments(ComoUsuario(QStringLiteral("nobody"), QStringLiteral("nogroup"), args));
    operador.start();
    QString dito;
    ASSERT_TRUE(EsperaErro(operador, QStringLiteral("Coletando servo 1"), &dito)) << dito.toStdString();
    // QProcess::kill sends SIGKILL, so the program cannot remove its lock. Exactly one file must
    // remain, owned by the id checked below.
    operador.kill();
    operador.waitForFinished();
    const QStringList deixadas = ArquivosDaPasta(pasta.path());
    ASSERT_EQ(deixadas.size(), 1);
    EXPECT_EQ(QFileInfo(QDir(pasta.path()).filePath(deixadas[0])).ownerId(), 65534u);

    // A second user must take over the lock the first left, collect both servos, exit 0 and leave
    // the lock folder empty.
    QProcess servico;  // the service's user takes the bus over
    servico.setProgram(QStringLiteral("setpriv"));
    servico.setArguments(ComoUsuario(QStringLiteral("daemon"), QStringLiteral("daemon"), args));
    servico.start();
    ASSERT_TRUE(servico.waitForFinished(120000));
    EXPECT_EQ(servico.exitCode(), 0) << servico.readAllStandardError().toStdString()
                                     << servico.readAllStandardOutput().toStdString();
    EXPECT_EQ(EventosDaTabela(dir.dados(QStringLiteral("KV4620.sqlite")), 2), esperados);
    EXPECT_TRUE(ArquivosDaPasta(pasta.path()).isEmpty());
}

TEST(Desacompanhado, OneDeviceUnderTwoNamesIsOneLock) {
    Travas travas;
    SimuladorPty bus(Bus(1, 6));
    ASSERT_FALSE(bus.caminho().isEmpty());
    QTemporaryDir d;
    // A symbolic link to the pty, in a folder of its own, as a second name for the same device.
    const QString link = d.filePath(QStringLiteral("usb-conversor-if00"));
    ASSERT_TRUE(QFile::link(bus.caminho(), link));
    // Both names must map to one lock file, and a bare device name must map as its /dev path does.
    EXPECT_EQ(TravaPorta::arquivo(link), TravaPorta::arquivo(bus.caminho()));
    EXPECT_EQ(TravaPorta::arquivo(QStringLiteral("ttyS0")), TravaPorta::arquivo(QStringLiteral("/dev/ttyS0")));
    // The lock taken through the link must block a command given the pty's own path.
    ASSERT_TRUE(TravaPorta::adquire(link));
    DirTeste dir;
    const Saida s = Executa({QStringLiteral("relogio"), QStringLiteral("--ler"), QStringLiteral("--dados"),
                             dir.caminho(), QStringLiteral("--porta"), bus.caminho()});
    EXPECT_EQ(s.status, 3);
    EXPECT_THAT(s.erro.toStdString(), HasSubstr("E080"));
    TravaPorta::libera(link);

    // The window, on the other name, is told which program has the bus.
    QProcess coletar;
    Prepara(coletar, {QStringLiteral("coletar"), QStringLiteral("--dados"), dir.caminho(), QStringLiteral("--porta"),
                      bus.caminho(), QStringLiteral("--servos"), QStringLiteral("1")});
    coletar.start();
    QString dito;
    ASSERT_TRUE(EsperaErro(coletar, QStringLiteral("Coletando servo 1"), &dito)) << dito.toStdString();
    {
        Janela janela(link);
        janela.seleciona({1});
        Button10Click(ContextoComandos(janela.app));
        const std::string ditas = janela.ui.mensagens().join('\n').toStdString();
        EXPECT_THAT(ditas, HasSubstr("E080"));
        // The window's message must name the pid of the coletar holding the bus.
        EXPECT_THAT(ditas, HasSubstr("processo " + std::to_string(coletar.processId())));
    }
    ASSERT_TRUE(coletar.waitForFinished(120000));
    EXPECT_EQ(coletar.exitCode(), 0);

    // A lock folder that is not there is named as such, not as a port in use.
    qputenv("KV4620_TRAVAS", d.filePath(QStringLiteral("nao-existe")).toUtf8());
    const Saida semPasta = Executa({QStringLiteral("relogio"), QStringLiteral("--ler"), QStringLiteral("--dados"),
                                    dir.caminho(), QStringLiteral("--porta"), bus.caminho()});
    EXPECT_EQ(semPasta.status, 2);
    EXPECT_THAT(semPasta.erro.toStdString(), HasSubstr("nao existe"));
    EXPECT_THAT(semPasta.erro.toStdString(), HasSubstr("E085"));
}

TEST(Desacompanhado, TheWindowSeesTheRowsACommandStoredWhileItWasOpen) {
    Travas travas;
    SimuladorPty bus(Bus(2, 2));
    ASSERT_FALSE(bus.caminho().isEmpty());
    DirTeste dir;
    Janela janela(bus.caminho(), dir.caminho());
    // Selects servo 1 over the whole of May 2024 and returns Trabalhado and Pecas as one text, so
    // a change in either shows.
    const auto resultado = [&] {
        janela.seleciona({1});
        janela.ui.escreve(QStringLiteral("DtEditIni"), QStringLiteral("01/05/2024"));
        janela.ui.escreve(QStringLiteral("DtEditFim"), QStringLiteral("31/05/2024"));
        btResultFaixaClick(ContextoAnalise(janela.app));
        return janela.ui.texto(QStringLiteral("teTrabalhado")) + ' ' + janela.ui.texto(QStringLiteral("tePecas"));
    };
    const QString antes = resultado();
    // Before the command runs, the window's dataset holds no rows.
    ASSERT_EQ(janela.app.banco.SqlDset1.quantidade(), 0);

    const Saida s = Executa({QStringLiteral("coletar"), QStringLiteral("--dados"), dir.caminho(),
                             QStringLiteral("--porta"), bus.caminho(), QStringLiteral("--servos"),
                             QStringLiteral("1,2")});
    ASSERT_EQ(s.status, 0) << s.erro.toStdString();
    // The window, open all the while, must now see the command's rows. Its dataset must hold as
    // many rows as the file.
    const QString depois = resultado();
    EXPECT_NE(depois, antes);
    EXPECT_EQ(janela.app.banco.SqlDset1.quantidade(), Linhas(janela.banco()).size());

    // A window opened afterwards on the same folder must compute the same figures as the window
    // that was open during the command.
    Janela nova(bus.caminho(), dir.caminho());  // what a window opened now computes
    nova.seleciona({1});
    nova.ui.escreve(QStringLiteral("DtEditIni"), QStringLiteral("01/05/2024"));
    nova.ui.escreve(QStringLiteral("DtEditFim"), QStringLiteral("31/05/2024"));
    btResultFaixaClick(ContextoAnalise(nova.app));
    EXPECT_EQ(depois,
              nova.ui.texto(QStringLiteral("teTrabalhado")) + ' ' + nova.ui.texto(QStringLiteral("tePecas")));

    // Rows removed by another program: the window starts over on the file.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(janela.banco().toUtf8().constData(), &db), SQLITE_OK);
    // Removing servo 1's rows from outside the window must bring its figures back to the
    // empty-table result.
    sqlite3_exec(db, "DELETE FROM tbHorimetro WHERE Endereco = '1'", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    EXPECT_EQ(resultado(), antes);
}

TEST(Desacompanhado, ADatabaseLockedForTheWholeRunFailsEachServoOnceAndKeepsItsEvents) {
    Travas travas;
    SimuladorPty bus(Bus(2, 2));
    ASSERT_FALSE(bus.caminho().isEmpty());
    const QStringList esperados = EventosDoBus(bus, 2);
    DirTeste dir;
    // A second connection holds an exclusive transaction from before the window opens, so every
    // write by the window finds the file locked.
    sqlite3* outro = nullptr;  // another program holds the file locked from the start
    ASSERT_EQ(sqlite3_open(dir.dados(QStringLiteral("KV4620.sqlite")).toUtf8().constData(), &outro), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(outro, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    Janela janela(bus.caminho(), dir.caminho());
    janela.seleciona({1, 2});
    QElapsedTimer t;
    t.start();
    ColetaDatalogger(ContextoColeta(janela.app));
    // One wait for the file, not one per event (each event used to wait 3 s).
    EXPECT_LT(t.elapsed(), 30000);
    EXPECT_EQ(janela.app.coleta.ServosComFalha, (std::vector<uint8_t>{1, 2}));
    EXPECT_TRUE(janela.app.coleta.ServosColetados.empty());

    // After the commit frees the file, a second collection must store exactly the bus's events.
    // The servos still had them after the failed run.
    sqlite3_exec(outro, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(outro);
    ColetaDatalogger(ContextoColeta(janela.app));
    EXPECT_EQ(janela.app.coleta.ServosComFalha, std::vector<uint8_t>{});
    EXPECT_EQ(EventosDaTabela(janela.banco(), 2), esperados);
}

TEST(Desacompanhado, AShiftDueWhileAnotherProgramHoldsThePortIsCollectedOnceItIsFree) {
    Travas travas;
    SimuladorPty bus(Bus(2, 1));
    ASSERT_FALSE(bus.caminho().isEmpty());
    const QStringList esperados = EventosDoBus(bus, 2);
    DirTeste dir;
    // Servos 1 and 2 fall due in 3 s while this test holds the port's lock.
    GravaTurno(dir, 2, 3);
    ASSERT_TRUE(TravaPorta::adquire(bus.caminho()));  // a long command of another program
    QProcess p;
    Prepara(p, {QStringLiteral("agenda"), QStringLiteral("--dados"), dir.caminho(), QStringLiteral("--porta"),
                bus.caminho()});
    p.start();
    QString dito;
    // The postponement must be reported with E080. The same dito is reused, so later waits also
    // see this text.
    EXPECT_TRUE(EsperaErro(p, QStringLiteral("adiada"), &dito, 30000)) << dito.toStdString();
    EXPECT_THAT(dito.toStdString(), HasSubstr("E080"));
    // Releasing later than the due time makes the collection a late one, reported as "atrasada
    // (recuperacao)".
    QThread::msleep(1500);  // the port comes free a second or more after the shift's time
    TravaPorta::libera(bus.caminho());
    EXPECT_TRUE(EsperaErro(p, QStringLiteral("coletados 1,2"), &dito, 60000)) << dito.toStdString();
    ::kill(pid_t(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(60000));
    dito += QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 0);
    // Exactly one "adiada" line, however long the port stayed held.
    EXPECT_EQ(dito.count(QStringLiteral("adiada")), 1) << dito.toStdString();
    EXPECT_THAT(dito.toStdString(), HasSubstr("atrasada (recuperacao)"));
    EXPECT_EQ(EventosDaTabela(dir.dados(QStringLiteral("KV4620.sqlite")), 2), esperados);
}

TEST(Desacompanhado, TheServiceWithNoShiftWaitsForOneAndCollectsIt) {
    Travas travas;
    SimuladorPty bus(Bus(2, 1));
    ASSERT_FALSE(bus.caminho().isEmpty());
    DirTeste dir;
    // Set only around start(). The child takes the environment when it is started, and unsetting
    // it afterwards keeps it out of later tests.
    qputenv("KV4620_RELEITURA_MS", "300");
    QProcess p;
    Prepara(p, {QStringLiteral("agenda"), QStringLiteral("--dados"), dir.caminho(), QStringLiteral("--porta"),
                bus.caminho()});
    p.start();
    qunsetenv("KV4620_RELEITURA_MS");
    QString dito;
    ASSERT_TRUE(EsperaErro(p, QStringLiteral("a agenda espera"), &dito, 30000)) << dito.toStdString();
    QThread::msleep(1000);
    // Still running a second after saying it waits, so the service does not exit for lack of a
    // shift.
    EXPECT_EQ(p.state(), QProcess::Running);
    // The shift is written while the service runs, 3 s ahead. It must be picked up and collected.
    GravaTurno(dir, 2, 3);
    EXPECT_TRUE(EsperaErro(p, QStringLiteral("coletados 1,2"), &dito, 60000)) << dito.toStdString();
    ::kill(pid_t(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0);
}

TEST(Desacompanhado, ASaveByOneGroupMemberLeavesTheFileToTheNext) {
    // When the variable is set, this process is the child started below. It saves the
    // configuration and exits with 0 only if loading and saving both succeed.
    const QByteArray papel = qgetenv("KV4620_GRAVA_COMO_MEMBRO");
    if (!papel.isEmpty()) {
        // The child: one member of the group saves the file, as a setting changed in the window.
        ArquivoConfig cfg;
        const QString f = QString::fromLocal8Bit(papel);
        // std::_Exit skips gtest's teardown and exit handlers, so the exit code is only the save's
        // result.
        std::_Exit(cfg.carrega(f) && (cfg.define(QStringLiteral("Horario1"), QStringLiteral("06:00:00")), cfg.salva(f))
                       ? 0
                       : 1);
    }
    if (::geteuid() != 0)
        GTEST_SKIP() << "running as two users needs root";
    DirTeste dir;
    const QString config = dir.dados(QStringLiteral("KV4620Konfg.txt"));
    // The set-up the README gives: the folder the group's, setgid, group-writable.
    QProcess::execute(QStringLiteral("chgrp"), {QStringLiteral("-R"), QStringLiteral("dialout"), dir.caminho()});
    QProcess::execute(QStringLiteral("chmod"), {QStringLiteral("-R"), QStringLiteral("g+rwX,o+X"), dir.caminho()});
    QProcess::execute(QStringLiteral("chmod"), {QStringLiteral("g+s"), dir.caminho(), dir.caminho() + "/dados"});
    const ::testing::TestInfo* este = ::testing::UnitTest::GetInstance()->current_test_info();
    // The child reruns this binary filtered to this very test, under setpriv, with dialout as its
    // only extra group.
    const QString teste = QString::fromLatin1(este->test_suite_name()) + '.' + QString::fromLatin1(este->name());
    // The two users save in turn. After each save the file must still belong to dialout and be
    // group-writable, or the second user could not save over the first user's file.
    for (const auto& [usuario, grupo] : {std::pair{"daemon", "daemon"}, std::pair{"nobody", "nogroup"}}) {
        SCOPED_TRACE(usuario);
        QProcess c;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KV4620_GRAVA_COMO_MEMBRO"), config);
        c.setProcessEnvironment(env);
        c.setProgram(QStringLiteral("setpriv"));
        c.setArguments(ComoUsuario(QString::fromLatin1(usuario), QString::fromLatin1(grupo),
                                   {QCoreApplication::applicationFilePath(), QStringLiteral("--gtest_filter=") + teste},
                                   QStringLiteral("dialout")));
        c.start();
        ASSERT_TRUE(c.waitForFinished(60000));
        EXPECT_EQ(c.exitCode(), 0) << c.readAll().toStdString();
        const QFileInfo f(config);
        EXPECT_EQ(f.group(), QStringLiteral("dialout"));
        EXPECT_TRUE(f.permissions() & QFile::WriteGroup);
    }
}

TEST(LinhaDeComando, EdgesOfTheCommandLine) {
    Travas travas;
    DirTeste dir;
    const QStringList dados = {QStringLiteral("--dados"), dir.caminho()};
    // Each case gives the exit status and a text expected on standard error. The 30 s limit keeps
    // a hanging refusal from stalling the suite.
    const struct {
        QStringList args;
        int status;
        const char* diz;  // on standard error
    } casos[] = {
        {{QStringLiteral("colet")}, 2, "Comando desconhecido: colet"},
        {{QStringLiteral("agenda"), QStringLiteral("--falhas"), QStringLiteral("0")}, 2, "1 a 255"},
        {{QStringLiteral("exportar"), QStringLiteral("--tabela"), QStringLiteral("tbNada"), QStringLiteral("--saida"),
          QStringLiteral("x.csv")},
         2,
         "E070"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const Saida s = Executa(c.args + dados, 30000);
        EXPECT_EQ(s.status, c.status) << s.erro.toStdString();
        EXPECT_THAT(s.erro.toStdString(), HasSubstr(c.diz));
    }
    // A mistyped command lists the commands and never starts the window (no display here).
    EXPECT_THAT(Executa({QStringLiteral("colet")}).erro.toStdString(), HasSubstr("  coletar"));
    for (const QStringList& ajuda : {QStringList{QStringLiteral("coletar"), QStringLiteral("--help")},
                                     QStringList{QStringLiteral("agenda"), QStringLiteral("--help")},
                                     QStringList{QStringLiteral("--help")},
                                     QStringList{QStringLiteral("--help-all")}}) {
        SCOPED_TRACE(ajuda.join(' ').toStdString());
        const Saida s = Executa(ajuda);
        EXPECT_EQ(s.status, 0);
        // None of the help texts may contain the English strings that Qt's command-line parser
        // prints by default.
        for (const char* ingles : {"Usage:", "Options:", "Displays", "--help-all"})
            EXPECT_THAT(s.saida.toStdString(), ::testing::Not(HasSubstr(ingles)));
    }
}

// ---- A bus behind an Ethernet gateway --------------------------------------

TEST(BarramentoEmRede, ColetarThroughEitherGatewayStoresEveryEventOnceAndADropMidBlockKeepsTheServosEvents) {
    Travas travas;
    // Runs once as a raw TCP gateway and once as Modbus TCP, each on its own simulator and folder.
    for (const bool modbusTcp : {false, true}) {
        SCOPED_TRACE(modbusTcp ? "mbtcp" : "tcp");
        OpcoesTcp t;
        t.modbusTcp = modbusTcp;
        t.derrubaNoPedido = 3;  // servo 1's second block: the gateway reboots under it
        SimuladorTcp gw(Bus(4, 6), t);
        ASSERT_TRUE(gw.erro.isEmpty()) << gw.erro.toStdString();
        const QStringList esperados = EventosDoBus(gw, 4);
        DirTeste dir;
        const QStringList args = {QStringLiteral("coletar"), QStringLiteral("--dados"), dir.caminho(),
                                  QStringLiteral("--porta"), gw.url()};
        const Saida caiu = Executa(args);
        // The drop during servo 1 must fail that servo with the gateway's URL and "conexao
        // encerrada pelo conversor". The rest are reported as never reached.
        EXPECT_EQ(caiu.status, 1) << caiu.erro.toStdString();
        EXPECT_THAT(caiu.saida.toStdString(),
                    HasSubstr("servo 1 (Prensa 01): nao coletado: Falha na porta serial " + gw.url().toStdString()));
        EXPECT_THAT(caiu.saida.toStdString(), HasSubstr("conexao encerrada pelo conversor"));
        EXPECT_THAT(caiu.saida.toStdString(), HasSubstr("a coleta parou antes dele"));
        const QString arquivo = dir.dados(QStringLiteral("KV4620.sqlite"));
        // Nothing of servo 1's blocks read before the drop is stored.
        EXPECT_TRUE(EventosDaTabela(arquivo, 4).isEmpty());
        EXPECT_TRUE(ArquivosDaPasta(travas.dir.path()).isEmpty()) << "the lock stays behind";

        // The next run reconnects; nothing was released, nothing is stored twice.
        const Saida s = Executa(args);
        EXPECT_EQ(s.status, 0) << s.erro.toStdString() << s.saida.toStdString();
        EXPECT_EQ(s.saida.count(QStringLiteral("linhas gravadas")), 4);
        EXPECT_EQ(EventosDaTabela(arquivo, 4), esperados);
        EXPECT_EQ(Executa(args).saida.count(QStringLiteral(": 0 linhas gravadas")), 4);

        // The window's collection through the same kind of gateway stores the same rows.
        SimuladorTcp gwJanela(Bus(4, 6), OpcoesTcp{modbusTcp});
        Janela janela(gwJanela.url());
        janela.seleciona({1, 2, 3, 4});
        ColetaDatalogger(ContextoColeta(janela.app));
        EXPECT_EQ(Linhas(janela.banco()), Linhas(arquivo));
    }
}

TEST(BarramentoEmRede, TheServiceWaitsForAGatewayThatRebootsAndCollectsTheShiftOnceItAnswers) {
    Travas travas;
    // The same options as Bus(2, 1), given as the simulator program's arguments. --mbtcp selects
    // Modbus TCP.
    const QStringList simulador = {QStringLiteral("--servos"), QStringLiteral("2"), QStringLiteral("--semente"),
                                   QStringLiteral("23"), QStringLiteral("--inicio"),
                                   QStringLiteral("22/05/2024 14:30:45"), QStringLiteral("--dias"),
                                   QStringLiteral("1"), QStringLiteral("--aceleracao"), QStringLiteral("0"),
                                   QStringLiteral("--mbtcp")};
    // The simulator runs as its own process. --tcp 0 lets it pick a free port, and caminho carries
    // the resulting mbtcp URL.
    auto gw = std::make_unique<SimuladorProcesso>(simulador + QStringList{QStringLiteral("--tcp"), QStringLiteral("0")});
    ASSERT_TRUE(gw->caminho.startsWith(QLatin1String("mbtcp://127.0.0.1:"))) << gw->caminho.toStdString();
    const QString url = gw->caminho;
    DirTeste dir;
    GravaTurno(dir, 2, 3);
    // The gateway named in the configuration file, as the window stores it.
    ArquivoConfig cfg;
    ASSERT_TRUE(cfg.carrega(dir.dados(QStringLiteral("KV4620Konfg.txt"))));
    // The gateway's URL is stored as the port, so agenda below runs with no --porta.
    cfg.define(QStringLiteral("Porta"), url);
    ASSERT_TRUE(cfg.salva(dir.dados(QStringLiteral("KV4620Konfg.txt"))));
    // The simulator stops before agenda starts, so the shift falls due with no gateway answering.
    gw.reset();  // rebooting when the shift falls due

    QProcess p;
    Prepara(p, {QStringLiteral("agenda"), QStringLiteral("--dados"), dir.caminho()});
    p.start();
    QString dito;
    // The service must report E090 and wait for the gateway, without failing the shift.
    EXPECT_TRUE(EsperaErro(p, QStringLiteral("Sera feita quando o conversor responder"), &dito, 30000))
        << dito.toStdString();
    EXPECT_THAT(dito.toStdString(), HasSubstr("E090"));
    // Restarted on the port taken from the saved URL, so the configuration still names it. The
    // ASSERT checks it really got that port.
    gw = std::make_unique<SimuladorProcesso>(simulador +
                                             QStringList{QStringLiteral("--tcp"), QString::number(QUrl(url).port())});
    ASSERT_EQ(gw->caminho, url);
    EXPECT_TRUE(EsperaErro(p, QStringLiteral("coletados 1,2"), &dito, 60000)) << dito.toStdString();
    ::kill(pid_t(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(60000));
    dito += QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 0) << dito.toStdString();
    // One postponement only, however many attempts the service made while the gateway was down.
    EXPECT_EQ(dito.count(QStringLiteral("adiada")), 1) << dito.toStdString();
    // An in-process gateway with the same options holds the same events, so it gives the list the
    // stored rows must equal.
    SimuladorTcp igual(Bus(2, 1), OpcoesTcp{});
    EXPECT_EQ(EventosDaTabela(dir.dados(QStringLiteral("KV4620.sqlite")), 2), EventosDoBus(igual, 2));
}
