// Store and forward against a real PostgreSQL started for the tests: every
// collected row arrives once, whatever cuts the forwarding, and the local
// collection never notices.
#include "../analise/analise_teste.h"
#include "analysis/figuras.h"
#include "analysis/tempo.h"
#include "central/central.h"
#include "central/fundo.h"
#include "core/configuracao.h"
#include "dir_teste.h"
#include "gravador.h"
#include "postgres_teste.h"
#include "simulador_pty.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QFileInfo>
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using ::testing::AnyOf;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {
// Absolute path to the program under test; every run through Executa and every agenda service
// started here launches this binary.
const QString Programa = QStringLiteral(KV_BINARY_DIR "/kv4620");

// Result of one run of the program; status stays -1 unless the process ended with a normal exit,
// so a crash never reads as exit code 0.
struct Saida {
    int status = -1;
    QString saida, erro;
};

// Starts from the test process's own environment and adds the password as PGPASSWORD, so the
// program gets it outside its configuration file. PGCONNECT_TIMEOUT is libpq's standard bound on
// the connect step. Tests pass a different senha to check how a rejected login is reported.
QProcessEnvironment Ambiente(const QString& senha) {
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("PGPASSWORD"), senha);
    e.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("5"));
    return e;
}

// Runs the program with the given arguments and waits up to 120 s. Standard output and error are
// read only after that wait and decoded as UTF-8, so tests match whole messages.
Saida Executa(const QStringList& args, const QString& senha = PostgresTemporario::Senha) {
    QProcess p;
    p.setProcessEnvironment(Ambiente(senha));
    p.start(Programa, args);
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// Simulated bus options: four servos and a fixed start date with three days of history. The seed
// is what differs between tests, so each test gets its own repeatable data and rows from different
// tests never look alike.
sim::OpcoesModelo Bus(int semente) {
    sim::OpcoesModelo o;
    o.servos = 4;
    o.semente = quint32(semente);
    o.inicio = QDateTime(QDate(2024, 5, 22), QTime(14, 30, 45));
    o.diasHistorico = 3;
    o.aceleracao = 0;
    return o;
}

// Rewrites only the BancoCentral and Origem keys of the folder's config file and keeps every other
// key. A failed ASSERT here ends only this helper, as GoogleTest fatal assertions do in
// subroutines, and the calling test then goes on.
void Configura(const DirTeste& dir, const QString& conexao, const QString& origem) {
    ArquivoConfig cfg;
    const QString arquivo = dir.dados(QStringLiteral("KV4620Konfg.txt"));
    ASSERT_TRUE(cfg.carrega(arquivo));
    cfg.define(QStringLiteral("BancoCentral"), conexao);
    cfg.define(QStringLiteral("Origem"), origem);
    ASSERT_TRUE(cfg.salva(arquivo));
}

// Runs one SQLite statement and returns column 0 of its first row, or -1 when the statement does
// not prepare or yields no row. The file is opened read-write without create, so a missing file
// also gives -1. SQLite applies every change of an UPDATE, INSERT or DELETE with RETURNING on the
// first step, so "... RETURNING 0" returns 0 once at least one row changed and -1 when none did.
qint64 Local(const QString& arquivo, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(arquivo.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(db, 10000);  // a program may be writing
    sqlite3_stmt* st = nullptr;
    qint64 v = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        v = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return v;
}

// Rows of the local table as the central one must hold them: "id|endereco|time".
QString Assinatura(const PostgresTemporario& pg, const QString& origem) {
    // Builds "count/distinct id_local/sum of id_local" for one origin on the central. For example,
    // three rows with ids 1, 2 and 3 give "3/3/6". A row stored twice raises the first number
    // above the second, and a missing one lowers the sum.
    return pg.consulta(QStringLiteral("SELECT count(*) || '/' || count(DISTINCT id_local) || '/' || "
                                      "coalesce(sum(id_local), 0) FROM tbhorimetro WHERE origem = '%1'")
                           .arg(origem));
}
// Gives the same shape from the local table. The count is repeated as the distinct figure, so
// equality with Assinatura also proves the central holds no id_local twice for that origin. An
// unreadable file gives "-1/-1/-1".
QString AssinaturaLocal(const QString& arquivo) {
    const qint64 n = Local(arquivo, "SELECT count(*) FROM tbHorimetro");
    return QStringLiteral("%1/%1/%2").arg(n).arg(Local(arquivo, "SELECT coalesce(sum(id), 0) FROM tbHorimetro"));
}

// A working folder with a table collected from a simulated bus, forwarding set.
struct Coletado {
    // Declared before arquivo so the folder exists when arquivo is built from it; member order
    // decides construction order.
    DirTeste dir;
    QString arquivo = dir.dados(QStringLiteral("KV4620.sqlite"));
    // Points the config at the test server before collecting, so the folder carries the central
    // settings for the later passes. The simulated bus lives only for the collect run.
    Coletado(const PostgresTemporario& pg, const QString& origem, int semente) {
        SimuladorPty bus(Bus(semente));
        Configura(dir, pg.conexao(), origem);
        const Saida s = Executa({QStringLiteral("coletar"), QStringLiteral("--dados"), dir.caminho(),
                                 QStringLiteral("--porta"), bus.caminho()});
        // EXPECT rather than ASSERT: a failed collection is reported, but the object is still
        // built and the test's later checks show what is missing.
        EXPECT_EQ(s.status, 0) << s.erro.toStdString();
    }
};

// Fixture sharing one PostgreSQL server across the whole suite. The server is created once before
// the first test and deleted after the last. travas is a fresh temporary folder for each test.
struct Servidor : ::testing::Test {
    static inline PostgresTemporario* pg = nullptr;
    QTemporaryDir travas;
    static void SetUpTestSuite() { pg = new PostgresTemporario; }
    static void TearDownTestSuite() {
        delete pg;
        pg = nullptr;
    }
    void SetUp() override {
        // Stops the test at once when the suite's server did not start, with the reason it gave.
        ASSERT_TRUE(pg->ok()) << pg->erro.toStdString();
        // Each test may run on a server of its own: the tables are there from the start.
        ASSERT_TRUE(pg->executa(QStringLiteral("SET client_min_messages = warning;") + Central::EsquemaCentral()));
        // Ambiente starts from systemEnvironment(), so every program started after this line
        // inherits this test's own KV4620_TRAVAS folder.
        qputenv("KV4620_TRAVAS", travas.path().toUtf8());
    }
};
}  // namespace

TEST_F(Servidor, SincronizarForwardsACollectedTableOnceWithRealTypesAndAgainNothing) {
    Coletado c(*pg, QStringLiteral("salao1"), 3);
    const QStringList args = {QStringLiteral("sincronizar"), QStringLiteral("--dados"), c.dir.caminho()};
    const Saida s = Executa(args);
    ASSERT_EQ(s.status, 0) << s.erro.toStdString();
    const qint64 n = Local(c.arquivo, "SELECT count(*) FROM tbHorimetro");
    ASSERT_GT(n, 0);
    // The count sent must equal the local count exactly. For example, n = 120 requires
    // "tbHorimetro: 120 linhas enviadas, 0 esperando".
    EXPECT_THAT(s.saida.toStdString(), HasSubstr(QStringLiteral("tbHorimetro: %1 linhas enviadas, 0 esperando").arg(n).toStdString()));
    EXPECT_EQ(Assinatura(*pg, QStringLiteral("salao1")), AssinaturaLocal(c.arquivo));
    // Real types: a date, a time and the moment built from both.
    EXPECT_EQ(pg->consulta(QStringLiteral("SELECT pg_typeof(datalin)::text || ' ' || pg_typeof(hon)::text || ' ' || "
                                          "pg_typeof(momento)::text || ' ' || pg_typeof(endereco)::text FROM tbhorimetro LIMIT 1")),
              QStringLiteral("date time without time zone timestamp without time zone integer"));
    // Every forwarded row must carry a non-null momento, not only the first one checked above.
    EXPECT_EQ(pg->consulta(QStringLiteral("SELECT count(*) FROM tbhorimetro WHERE origem = 'salao1' AND momento IS NULL")),
              QStringLiteral("0"));
    // The geral table is forwarded too, keyed by origin and endereco; servo 1's name is checked
    // here.
    EXPECT_EQ(pg->consulta(QStringLiteral("SELECT nomeservo FROM geral WHERE origem = 'salao1' AND endereco = 1")),
              QStringLiteral("Prensa 01"));
    // The central's own geral count builds the expected report line, so the number printed must
    // match what was stored.
    const QString nomes = pg->consulta(QStringLiteral("SELECT count(*) FROM geral WHERE origem = 'salao1'"));
    EXPECT_THAT(s.saida.toStdString(), HasSubstr(QStringLiteral("Geral: %1 linhas enviadas").arg(nomes).toStdString()));
    // Only shows that the horas_por_dia view yields something for this origin; its values are
    // compared in a later test.
    EXPECT_FALSE(pg->consulta(QStringLiteral("SELECT sum(horas_trabalhadas) FROM horas_por_dia WHERE origem = 'salao1'")).isEmpty());

    // Same arguments again with nothing new collected. Both counts must be zero and the signature
    // unchanged, so a pass keeps a record of how far it got.
    const Saida outra = Executa(args);
    EXPECT_EQ(outra.status, 0);
    EXPECT_THAT(outra.saida.toStdString(), HasSubstr("tbHorimetro: 0 linhas enviadas, 0 esperando"));
    EXPECT_THAT(outra.saida.toStdString(), HasSubstr("Geral: 0 linhas enviadas"));
    EXPECT_EQ(Assinatura(*pg, QStringLiteral("salao1")), AssinaturaLocal(c.arquivo));
}

TEST_F(Servidor, AWrongPasswordIsSaidClearlyKeepsTheRowsAndAPasswordInTheFileIsRefused) {
    Coletado c(*pg, QStringLiteral("senha-errada"), 4);
    const QStringList args = {QStringLiteral("sincronizar"), QStringLiteral("--dados"), c.dir.caminho()};
    // Only PGPASSWORD is wrong; the config file is the same one the later successful run uses.
    const Saida errada = Executa(args, QStringLiteral("nao-e-esta"));
    EXPECT_EQ(errada.status, 1);
    EXPECT_THAT(errada.erro.toStdString(), HasSubstr("E081"));
    // The server's own rejection text must reach the user beside the program's code, while the
    // password value itself must not appear.
    EXPECT_THAT(errada.erro.toStdString(), HasSubstr("password authentication failed"));
    EXPECT_THAT(errada.erro.toStdString(), Not(HasSubstr("nao-e-esta")));
    EXPECT_EQ(pg->consulta(QStringLiteral("SELECT count(*) FROM tbhorimetro WHERE origem = 'senha-errada'")),
              QStringLiteral("0"));

    // With the right password the same folder sends every row, so the failed attempt marked
    // nothing as sent.
    const Saida certa = Executa(args);
    EXPECT_EQ(certa.status, 0) << certa.erro.toStdString();
    EXPECT_EQ(Assinatura(*pg, QStringLiteral("senha-errada")), AssinaturaLocal(c.arquivo));

    // The password never belongs in our files: refused, never shown.
    Configura(c.dir, pg->conexao() + QStringLiteral(" password=segredo-do-arquivo"), QStringLiteral("x"));
    const Saida noArquivo = Executa(args);
    EXPECT_EQ(noArquivo.status, 2);
    EXPECT_THAT(noArquivo.erro.toStdString(), HasSubstr("E082"));
    EXPECT_THAT(noArquivo.erro.toStdString(), Not(HasSubstr("segredo-do-arquivo")));
    // The message must not print a BancoCentral= line either, since that would echo the connection
    // string and its password.
    EXPECT_THAT(noArquivo.erro.toStdString(), Not(HasSubstr("defina BancoCentral=")));
    // The SSL key's password alike; and never shown in a message.
    Configura(c.dir, pg->conexao() + QStringLiteral(" sslpassword=chave-secreta"), QStringLiteral("x"));
    const Saida ssl = Executa(args);
    EXPECT_EQ(ssl.status, 2);
    EXPECT_THAT(ssl.erro.toStdString(), HasSubstr("E082"));
    EXPECT_THAT(ssl.erro.toStdString(), Not(HasSubstr("chave-secreta")));
    // semSenha is checked directly on a string holding both keys. "=p" is tested so that even a
    // one-letter value must be removed, not only a long one.
    EXPECT_THAT(Central::semSenha(QStringLiteral("host=x sslpassword=chave-secreta password=p")).toStdString(),
                Not(AnyOf(HasSubstr("chave-secreta"), HasSubstr("=p"))));
}

TEST_F(Servidor, EveryRowArrivesOnceWhenTheServerStopsOrTheProgramDiesBetweenCommitAndMark) {
    Coletado c(*pg, QStringLiteral("cortes"), 5);
    QString erro;
    // The Config is built in code rather than read from the file, so the password goes into the
    // connection string here.
    const Central::Config cfg{pg->conexao() + QStringLiteral(" password=") + PostgresTemporario::Senha,
                              QStringLiteral("cortes")};
    {
        // Killed after a batch's central commit, before its local mark.
        Central::Encaminhador e(cfg, c.arquivo);
        // Batches of 40 rows. The aposCommit hook runs after each central commit, and throwing
        // from it leaves the process as if it died before writing the local mark.
        e.lote = 40;
        e.aposCommit = [](const QString&) { throw std::runtime_error("morto"); };
        EXPECT_THROW(e.encaminha(), std::runtime_error);
    }
    // Exactly one batch was committed before the throw.
    EXPECT_EQ(pg->consulta(QStringLiteral("SELECT count(*) FROM tbhorimetro WHERE origem = 'cortes'")),
              QStringLiteral("40"));
    // The local mark is still 0, so the next pass starts from the first row and must recognise the
    // 40 already on the central instead of storing them again.
    EXPECT_EQ(Local(c.arquivo, "SELECT UltimoId FROM tbCentral WHERE Tabela = 'tbHorimetro'"), 0);
    {
        // The server stops in the middle: the pass fails, the rows wait.
        Central::Encaminhador e(cfg, c.arquivo);
        e.lote = 40;
        int lotes = 0;
        // Counts commits and stops the server right after the second, so that pass fails midway
        // with rows still unsent.
        e.aposCommit = [&](const QString&) {
            // ASSERT inside a void lambda returns only from the lambda; the pass goes on to meet
            // the stopped server.
            if (++lotes == 2)
                ASSERT_TRUE(pg->para());
        };
        const Central::Passo p = e.encaminha();
        EXPECT_FALSE(p.ok);
        EXPECT_FALSE(p.erro.isEmpty());
        // The first batch was there already (not counted), the second one was committed.
        ASSERT_FALSE(p.contagens.isEmpty());
        // The first 40 rows were already central and are not counted again. The second batch's 40
        // are reported even though the pass failed afterwards.
        EXPECT_EQ(p.contagens[0].enviadas, 40);
        ASSERT_TRUE(pg->inicia()) << pg->erro.toStdString();
        const Central::Passo depois = e.encaminha();  // the same forwarder connects again
        EXPECT_TRUE(depois.ok) << depois.erro.toStdString();
        // esperando() of 0 means every local row is now marked as sent.
        EXPECT_EQ(depois.esperando(), 0);
        // A server restarted between two passes is no failure of the second.
        ASSERT_TRUE(pg->para());
        ASSERT_TRUE(pg->inicia());
        const Central::Passo outra = e.encaminha();
        EXPECT_TRUE(outra.ok) << outra.erro.toStdString();
    }
    // After the throw, the mid-pass stop and the restart, each local row is on the central exactly
    // once.
    EXPECT_EQ(Assinatura(*pg, QStringLiteral("cortes")), AssinaturaLocal(c.arquivo));
}

TEST_F(Servidor, EmptyingTheLocalTableIsNotForwardedAndItsIdsAreNeverGivenAgain) {
    Coletado c(*pg, QStringLiteral("apagada"), 6);
    ASSERT_EQ(Executa({QStringLiteral("sincronizar"), QStringLiteral("--dados"), c.dir.caminho()}).status, 0);
    const qint64 antes = Local(c.arquivo, "SELECT count(*) FROM tbHorimetro");
    // The highest id before emptying, used to check that the next id continues after it.
    const qint64 maior = Local(c.arquivo, "SELECT max(id) FROM tbHorimetro");
    // "Apagar Dados", then new rows.
    ASSERT_EQ(Local(c.arquivo, "DELETE FROM tbHorimetro RETURNING 0"), 0);
    // The new row's id must be maior + 1. For example, a max of 250 gives 251; a reused id 1 would
    // match a row already on the central.
    ASSERT_EQ(Local(c.arquivo, "INSERT INTO tbHorimetro (Endereco, NomeServo, DataLin, Hon) VALUES "
                               "('1', 'Prensa 01', '01/06/2024', '08:00:00') RETURNING id"),
              maior + 1);
    const Saida s = Executa({QStringLiteral("sincronizar"), QStringLiteral("--dados"), c.dir.caminho()});
    EXPECT_EQ(s.status, 0) << s.erro.toStdString();
    // Only the new row is sent: the deletion itself is not forwarded.
    EXPECT_THAT(s.saida.toStdString(), HasSubstr("tbHorimetro: 1 linhas enviadas, 0 esperando"));
    // Central rows are never removed by the local emptying, so the central keeps antes old rows
    // plus the new one.
    EXPECT_EQ(pg->consulta(QStringLiteral("SELECT count(*) FROM tbhorimetro WHERE origem = 'apagada'")),
              QString::number(antes + 1));
}

TEST_F(Servidor, TwoBusesWithTheirOwnServiceForwardEveryEventOnceTaggedWithTheirOrigin) {
    // One simulated bus, one working folder and one agenda service per hall. The bus outlives the
    // service that reads it.
    struct Barramento {
        DirTeste dir;
        SimuladorPty bus;
        QProcess agenda;
        explicit Barramento(int semente) : bus(Bus(semente)) {}
    };
    Barramento a(7), b(8);
    for (auto* x : {&a, &b}) {
        // Each bus gets its own origin, so the central can show that no row was tagged with the
        // other hall's name.
        const QString origem = x == &a ? QStringLiteral("salao-a") : QStringLiteral("salao-b");
        Configura(x->dir, pg->conexao(), origem);
        ArquivoConfig cfg;
        const QString arquivo = x->dir.dados(QStringLiteral("KV4620Konfg.txt"));
        ASSERT_TRUE(cfg.carrega(arquivo));
        // Horario1 is set to the wall-clock time three seconds ahead, with Turno1on, Selecao1 and
        // CompSelec1 set beside it, so the service has work soon after it starts.
        cfg.define(QStringLiteral("Horario1"), QTime::currentTime().addSecs(3).toString(QStringLiteral("HH:mm:ss")));
        cfg.define(QStringLiteral("Turno1on"), QStringLiteral("1"));
        cfg.define(QStringLiteral("Selecao1"), QStringLiteral("1,2,3,4,"));
        cfg.define(QStringLiteral("CompSelec1"), QStringLiteral("8"));
        ASSERT_TRUE(cfg.salva(arquivo));
        // The password reaches each service only through its environment, as with Executa.
        x->agenda.setProcessEnvironment(Ambiente(PostgresTemporario::Senha));
        x->agenda.start(Programa, {QStringLiteral("agenda"), QStringLiteral("--dados"), x->dir.caminho(),
                                   QStringLiteral("--porta"), x->bus.caminho()});
    }
    // The signature of one hall's local file, read again on each call because the services keep
    // writing.
    const auto local = [](Barramento& x) { return AssinaturaLocal(x.dir.dados(QStringLiteral("KV4620.sqlite"))); };
    QElapsedTimer t;
    t.start();
    // "0/..." means nothing was collected yet and "-..." means the file could not be read yet
    // (Local gave -1). Either counts as not ready.
    const auto vazio = [](const QString& s) { return s.startsWith(QLatin1String("0/")) || s.startsWith('-'); };
    // Polls every 500 ms for up to 60 s until both halls have rows and each origin's central
    // signature equals its own local file.
    while (t.elapsed() < 60000 &&
           (vazio(local(a)) || vazio(local(b)) || Assinatura(*pg, QStringLiteral("salao-a")) != local(a) ||
            Assinatura(*pg, QStringLiteral("salao-b")) != local(b)))
        QThread::msleep(500);
    // Sends SIGTERM to each service; each must end within 60 s with exit code 0, and its error
    // output is shown if not.
    for (auto* x : {&a, &b}) {
        ::kill(pid_t(x->agenda.processId()), SIGTERM);
        EXPECT_TRUE(x->agenda.waitForFinished(60000));
        EXPECT_EQ(x->agenda.exitCode(), 0) << x->agenda.readAllStandardError().toStdString();
    }
    // Hall a must have collected something, so the equalities below are not two empty sides
    // matching.
    EXPECT_FALSE(local(a).startsWith(QLatin1String("0/")));
    EXPECT_EQ(Assinatura(*pg, QStringLiteral("salao-a")), local(a));
    EXPECT_EQ(Assinatura(*pg, QStringLiteral("salao-b")), local(b));
}

TEST_F(Servidor, TheBackgroundForwarderSaysItsStateAndLogsAFailureAndTheRecoveryOnceEach) {
    Coletado c(*pg, QStringLiteral("fundo"), 9);
    const Central::Config cfg{pg->conexao() + QStringLiteral(" password=") + PostgresTemporario::Senha,
                              QStringLiteral("fundo")};
    // The background forwarder reports each pass through passou(bool), and registro lines are
    // gathered to count what gets logged.
    EncaminhadorFundo f(cfg, c.arquivo);
    QStringList registros;
    QObject::connect(&f, &EncaminhadorFundo::registro, [&](const QString& l) { registros << l; });
    // Waits up to 30 s for each pass and returns true at the first pass whose result equals ok. It
    // returns false once a wait ends without a pass, so a hung forwarder fails the test rather
    // than blocking it.
    const auto espera = [&](bool ok) {
        QSignalSpy s(&f, &EncaminhadorFundo::passou);
        while (s.wait(30000))
            if (s.last().at(0).toBool() == ok)
                return true;
        return false;
    };
    ASSERT_TRUE(espera(true));
    EXPECT_THAT(f.estado().toStdString(), HasSubstr("Banco central: em dia (origem fundo)"));
    EXPECT_EQ(Assinatura(*pg, QStringLiteral("fundo")), AssinaturaLocal(c.arquivo));

    // With the server stopped, the next pass must fail.
    ASSERT_TRUE(pg->para());
    // One new local row, so there is something to report as waiting.
    ASSERT_EQ(Local(c.arquivo, "INSERT INTO tbHorimetro (Endereco, DataLin, Hon) VALUES ('1', '01/06/2024', "
                               "'08:00:00') RETURNING 0"),
              0);
    // agora() asks for a pass now instead of waiting for the forwarder's next turn.
    f.agora();
    ASSERT_TRUE(espera(false));
    EXPECT_THAT(f.estado().toStdString(), HasSubstr("Banco central: 1 linhas esperando desde"));
    EXPECT_THAT(f.estado().toStdString(), HasSubstr("Ultimo erro:"));
    f.agora();
    ASSERT_TRUE(espera(false));  // a second failure is not logged again
    ASSERT_TRUE(pg->inicia());
    f.agora();
    ASSERT_TRUE(espera(true));
    // Two failing passes and one recovery give exactly two lines: a failure is logged on the
    // change from success, and the return to success is logged once.
    ASSERT_EQ(registros.size(), 2) << registros.join('\n').toStdString();
    EXPECT_THAT(registros[0].toStdString(), HasSubstr("E081"));
    EXPECT_THAT(registros[1].toStdString(), HasSubstr("W090"));
    // The joined log lines must not contain the password, although it sits in the forwarder's
    // connection string.
    EXPECT_THAT(registros.join(' ').toStdString(), Not(HasSubstr(PostgresTemporario::Senha.toStdString())));
    EXPECT_EQ(Assinatura(*pg, QStringLiteral("fundo")), AssinaturaLocal(c.arquivo));
}

TEST_F(Servidor, TheViewOfHoursPerDayGivesTheProgramsHoursForTheSameRows) {
    BancadaAnalise b;
    dadosReais(b);
    dadosFaltando(b);
    Configura(b.dir, pg->conexao(), QStringLiteral("vista"));
    // A view made by an older program is made again with the rules of this one.
    ASSERT_TRUE(pg->executa(QStringLiteral("COMMENT ON VIEW horas_por_dia IS NULL")));
    const Saida s = Executa({QStringLiteral("sincronizar"), QStringLiteral("--dados"), b.dir.caminho()});
    ASSERT_EQ(s.status, 0) << s.erro.toStdString();

    // The whole history (the view) and ranges that start inside a run, a
    // stopped stretch or a switched-off time (the function reads only them).
    const QList<std::pair<QDate, QDate>> faixas = {{QDate(2024, 1, 1), QDate(2024, 6, 30)},
                                                   {QDate(2024, 5, 21), QDate(2024, 5, 21)},
                                                   {QDate(2024, 5, 20), QDate(2024, 5, 21)},
                                                   {QDate(2024, 6, 15), QDate(2024, 6, 17)},
                                                   {QDate(2024, 6, 17), QDate(2024, 6, 30)}};
    int comparados = 0;
    for (const auto& [de, ate] : faixas) {
        // Only the first range, the whole history, is read from the view; every other range calls
        // the function form with its two dates.
        const bool tudo = de == faixas.first().first;
        for (int servo = 1; servo <= 8; ++servo) {
            // The program's own daily figures for one servo over the range, used as the reference
            // the central must match.
            const FigurasDiarias f = FigurasPorDia(b.t(), b.app.analise, QString::number(servo), Tempo::dia(de),
                                                   Tempo::dia(ate));
            QStringList programa;
            // Day k of the result is de plus k days. trabalhado and parado are fractions of a day,
            // printed as hours with three decimals; for example, 0.5 becomes "12.000". Days with
            // neither are skipped on both sides.
            for (size_t k = 0; k < f.dias.size(); ++k) {
                const FigurasServo& d = f.dias[k];
                if (d.trabalhado > 0 || d.parado > 0)
                    programa << QStringLiteral("%1 %2 %3")
                                    .arg(de.addDays(qint64(k)).toString(Qt::ISODate))
                                    .arg(d.trabalhado * 24, 0, 'f', 3)
                                    .arg(d.parado * 24, 0, 'f', 3);
            }
            const QString fonte = tudo ? QStringLiteral("horas_por_dia")
                                       : QStringLiteral("horas_por_dia('%1', '%2')")
                                             .arg(de.toString(Qt::ISODate), ate.toString(Qt::ISODate));
            // The comparison is textual. The central's hours must print with exactly three
            // decimals, and days are ordered by dia to line up with the program's day order.
            const QString central = pg->consulta(
                QStringLiteral("SELECT coalesce(string_agg(dia || ' ' || horas_trabalhadas || ' ' || horas_paradas, "
                               "'|' ORDER BY dia), '') FROM %1 WHERE origem = 'vista' AND endereco = %2 "
                               "AND (horas_trabalhadas > 0 OR horas_paradas > 0)")
                    .arg(fonte)
                    .arg(servo));
            EXPECT_EQ(central, programa.join('|')) << qPrintable(fonte) << " servo " << servo;
            // Counts compared day lines, so the final check proves the loop compared real figures.
            comparados += int(programa.size());
        }
    }
    // More than 30 day lines must have been compared, so empty results on both sides cannot pass
    // alone.
    EXPECT_GT(comparados, 30);
}

namespace {
// Runs one sincronizar pass and writes its exit status through status. It returns standard output
// first and standard error second.
QStringList Sincroniza(const QString& dir, int* status) {
    const Saida s = Executa({QStringLiteral("sincronizar"), QStringLiteral("--dados"), dir});
    *status = s.status;
    return {s.saida, s.erro};
}
}  // namespace

TEST_F(Servidor, AnOriginBelongsToOneLocalFileAndAKeyHitMustBeTheSameRow) {
    Coletado a(*pg, QStringLiteral("dupla"), 10);
    int status = -1;
    // The first file takes the "dupla" origin and sends every row.
    Sincroniza(a.dir.caminho(), &status);
    ASSERT_EQ(status, 0);
    const QString antes = Assinatura(*pg, QStringLiteral("dupla"));
    ASSERT_EQ(antes, AssinaturaLocal(a.arquivo));

    // A second bus under the same Origem=, and the first bus's file replaced
    // by a new one: refused, named, nothing taken for "sent before".
    Coletado b(*pg, QStringLiteral("dupla"), 11);
    DirTeste trocado;
    {
        SimuladorPty bus(Bus(12));
        Configura(trocado, pg->conexao(), QStringLiteral("dupla"));
        ASSERT_EQ(Executa({QStringLiteral("coletar"), QStringLiteral("--dados"), trocado.caminho(),
                           QStringLiteral("--porta"), bus.caminho()})
                      .status,
                  0);
    }
    // Both newcomers must be refused with E086. The message names both the file that owns the
    // origin and the one refused, and the central stays exactly as before.
    for (const QString& dir : {b.dir.caminho(), trocado.caminho()}) {
        const QStringList s = Sincroniza(dir, &status);
        EXPECT_EQ(status, 1) << dir.toStdString();
        EXPECT_THAT(s[1].toStdString(), HasSubstr("E086"));
        EXPECT_THAT(s[1].toStdString(), HasSubstr(QFileInfo(a.arquivo).absoluteFilePath().toStdString()));
        EXPECT_THAT(s[1].toStdString(), HasSubstr((dir + QStringLiteral("/dados/KV4620.sqlite")).toStdString()));
        EXPECT_EQ(Assinatura(*pg, QStringLiteral("dupla")), antes);
    }
    // Under an origin of its own the second bus goes, every row.
    Configura(b.dir, pg->conexao(), QStringLiteral("dupla-b"));
    Sincroniza(b.dir.caminho(), &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Assinatura(*pg, QStringLiteral("dupla-b")), AssinaturaLocal(b.arquivo));

    // The mark lost: the same rows are proven sent before and skipped; a row
    // changed under a sent id (a file restored from an old copy) is a conflict.
    ASSERT_EQ(Local(a.arquivo, "UPDATE tbCentral SET UltimoId = 0 RETURNING 0"), 0);
    QStringList s = Sincroniza(a.dir.caminho(), &status);
    EXPECT_EQ(status, 0) << s[1].toStdString();
    EXPECT_THAT(s[0].toStdString(), HasSubstr("tbHorimetro: 0 linhas enviadas, 0 esperando"));
    // The previous pass set the marks again, so they are reset once more before row 3 is changed.
    ASSERT_EQ(Local(a.arquivo, "UPDATE tbCentral SET UltimoId = 0 RETURNING 0"), 0);
    // A different Contador under an id already sent must be a conflict, not an update and not a
    // second copy.
    ASSERT_EQ(Local(a.arquivo, "UPDATE tbHorimetro SET Contador = '777777' WHERE id = 3 RETURNING 0"), 0);
    s = Sincroniza(a.dir.caminho(), &status);
    EXPECT_EQ(status, 1);
    EXPECT_THAT(s[1].toStdString(), HasSubstr("tbHorimetro: a linha 3 deste banco local"));
    EXPECT_THAT(s[1].toStdString(), HasSubstr("E086"));
    EXPECT_EQ(Assinatura(*pg, QStringLiteral("dupla")), antes);
    // The changed value must never reach the central.
    EXPECT_EQ(pg->consulta(QStringLiteral("SELECT count(*) FROM tbhorimetro WHERE contador = 777777")),
              QStringLiteral("0"));
}

TEST_F(Servidor, OldWindowsNamesALatin1CentralAndAValueOutOfRangeStopOnlyThatRow) {
    // A separate central database with LATIN1 encoding, reached by changing only the database name
    // in the connection string.
    ASSERT_TRUE(pg->executa(QStringLiteral("CREATE DATABASE latina TEMPLATE template0 ENCODING 'LATIN1' "
                                           "LC_COLLATE 'C' LC_CTYPE 'C'")));
    const QString conexao = pg->conexao().replace(QStringLiteral("dbname=postgres"), QStringLiteral("dbname=latina"));
    // The collection origin "x" is replaced right after by Configura, so the pass below forwards
    // under "legado".
    Coletado c(*pg, QStringLiteral("x"), 13);
    Configura(c.dir, conexao, QStringLiteral("legado"));
    // "Salão 1" as the older program stored it (Windows-1252), and a hand-edited address.
    ASSERT_EQ(Local(c.arquivo, "UPDATE tbHorimetro SET NomeServo = CAST(X'53616CE36F2031' AS TEXT) WHERE id = 1 "
                               "RETURNING 0"),
              0);
    ASSERT_EQ(Local(c.arquivo, "UPDATE Geral SET NomeServo = CAST(X'53616CE36F2031' AS TEXT) WHERE Endereco = 1 "
                               "RETURNING 0"),
              0);
    // Eleven digits exceed PostgreSQL's integer maximum of 2,147,483,647 (endereco is integer on
    // the central), so only this row can fail to store.
    ASSERT_EQ(Local(c.arquivo, "UPDATE tbHorimetro SET Endereco = '99999999999' WHERE id = 2 RETURNING 0"), 0);
    const qint64 n = Local(c.arquivo, "SELECT count(*) FROM tbHorimetro");

    int status = -1;
    QStringList s = Sincroniza(c.dir.caminho(), &status);
    EXPECT_EQ(status, 1);
    // Every other row goes: for example, with n = 100 the report reads "99 linhas enviadas, 0
    // esperando, 1 retidas". The held row is not counted as waiting.
    EXPECT_THAT(s[0].toStdString(),
                HasSubstr(QStringLiteral("tbHorimetro: %1 linhas enviadas, 0 esperando, 1 retidas").arg(n - 1).toStdString()));
    EXPECT_THAT(s[1].toStdString(), HasSubstr("tbHorimetro: linha 2 retida"));
    EXPECT_THAT(s[1].toStdString(), HasSubstr("W099"));
    // Queries go to the latina database rather than the server's default one.
    const auto central = [&](const QString& sql) { return pg->consulta(sql, QStringLiteral("latina")); };
    // The name stored locally must arrive on the LATIN1 central equal to this Unicode literal, in
    // both tbhorimetro and geral.
    EXPECT_EQ(central(QStringLiteral("SELECT nomeservo = U&'Sal\\00E3o 1' FROM tbhorimetro WHERE id_local = 1")),
              QStringLiteral("t"));
    EXPECT_EQ(central(QStringLiteral("SELECT nomeservo = U&'Sal\\00E3o 1' FROM geral WHERE endereco = 1")),
              QStringLiteral("t"));

    // Put right by hand, the row goes with the next pass.
    ASSERT_EQ(Local(c.arquivo, "UPDATE tbHorimetro SET Endereco = '2' WHERE id = 2 RETURNING 0"), 0);
    s = Sincroniza(c.dir.caminho(), &status);
    EXPECT_EQ(status, 0) << s[1].toStdString();
    // The trailing newline proves no ", N retidas" suffix follows on the line.
    EXPECT_THAT(s[0].toStdString(), HasSubstr("tbHorimetro: 1 linhas enviadas, 0 esperando\n"));
    EXPECT_EQ(central(QStringLiteral("SELECT count(*) FROM tbhorimetro")), QString::number(n));
}

namespace {
// A TCP port that takes connections (the kernel completes them) and never says a word.
struct ServidorMudo {
    // The socket is created as the object is built; the constructor binds and listens on it, and
    // the destructor closes it.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int porta = 0;
    // Binds loopback on port 0 so the kernel picks a free port, then reads it back with
    // getsockname. porta stays 0 if any step fails, and the tests assert it is above 0.
    ServidorMudo() {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), n) == 0 && ::listen(fd, 16) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0)
            porta = ntohs(a.sin_port);
    }
    ~ServidorMudo() { ::close(fd); }
};

// A central session holding a table locked until it is destroyed.
struct TabelaTravada {
    // The locking session's connection, closed by the destructor.
    PGconn* c;
    TabelaTravada(const PostgresTemporario& pg, const char* tabela)
        : c(PQconnectdb((pg.conexao() + QStringLiteral(" password=") + PostgresTemporario::Senha).toUtf8().constData())) {
        // BEGIN and LOCK run in one call and the transaction is never committed. The lock lasts
        // until PQfinish closes the session, when the server ends the open transaction.
        PQclear(PQexec(c, (std::string("BEGIN; LOCK TABLE ") + tabela + " IN ACCESS EXCLUSIVE MODE").c_str()));
    }
    ~TabelaTravada() { PQfinish(c); }
};

}  // namespace

TEST_F(Servidor, NoWaitOnTheCentralIsUnboundedAndAStopEndsAPassAtOnce) {
    Coletado c(*pg, QStringLiteral("limites"), 14);
    ServidorMudo mudo;
    ASSERT_GT(mudo.porta, 0);
    // Every form of connection string, none with a time-out of its own.
    for (const QString& conexao : {QStringLiteral("host=127.0.0.1 port=%1 user=postgres").arg(mudo.porta),
                                   QStringLiteral("postgresql://postgres@127.0.0.1:%1/postgres").arg(mudo.porta)}) {
        Central::Encaminhador e({conexao, QStringLiteral("limites")}, c.arquivo);
        // The forwarder's own connect limit, 1.5 s, must end the attempt well inside the 10 s
        // checked below.
        e.limiteConexaoMs = 1500;
        QElapsedTimer t;
        t.start();
        const Central::Passo p = e.encaminha();
        EXPECT_FALSE(p.ok);
        EXPECT_THAT(p.erro.toStdString(), HasSubstr("nao respondeu"));
        EXPECT_LT(t.elapsed(), 10000) << conexao.toStdString();
        // Rows stay waiting after a failed connect.
        EXPECT_GT(p.esperando(), 0);
    }

    // A table another session keeps locked: the pass fails within bounds, and
    // a stop asked meanwhile ends it at once.
    const Central::Config cfg{pg->conexao() + QStringLiteral(" password=") + PostgresTemporario::Senha,
                              QStringLiteral("limites")};
    {
        TabelaTravada trava(*pg, "tbhorimetro");
        Central::Encaminhador e(cfg, c.arquivo);
        // A 2000 ms reply limit must show in the error as "2 s".
        e.limiteRespostaMs = 2000;
        QElapsedTimer t;
        t.start();
        Central::Passo p = e.encaminha();
        EXPECT_FALSE(p.ok);
        EXPECT_THAT(p.erro.toStdString(), HasSubstr("nao respondeu em 2 s"));
        EXPECT_LT(t.elapsed(), 10000);

        // With a ten-minute reply limit only the stop can end the pass in time. The thread sets
        // parar one second into the pass, and the pass must end within five.
        e.limiteRespostaMs = 600000;
        std::thread parada([&] {
            QThread::msleep(1000);
            e.parar = true;
        });
        t.restart();
        p = e.encaminha();
        parada.join();
        EXPECT_FALSE(p.ok);
        EXPECT_THAT(p.erro.toStdString(), HasSubstr("interrompido"));
        EXPECT_LT(t.elapsed(), 5000);
    }
    // Nothing half-stored: the next pass sends every row once.
    Central::Encaminhador e(cfg, c.arquivo);
    const Central::Passo p = e.encaminha();
    EXPECT_TRUE(p.ok) << p.erro.toStdString();
    EXPECT_EQ(Assinatura(*pg, QStringLiteral("limites")), AssinaturaLocal(c.arquivo));
}

TEST_F(Servidor, AgendaLogsACentralFailureOnceAndStopsAtOnceWhileAPassHangs) {
    Coletado c(*pg, QStringLiteral("servico"), 15);
    // A live simulated bus for the service's --porta, built from the same seed as the collected
    // data.
    SimuladorPty bus(Bus(15));
    const auto agenda = [&](QProcess& p) {
        p.setProcessEnvironment(Ambiente(PostgresTemporario::Senha));
        p.start(Programa, {QStringLiteral("agenda"), QStringLiteral("--dados"), c.dir.caminho(),
                           QStringLiteral("--porta"), bus.caminho()});
        return p.waitForStarted();
    };
    // Sends SIGTERM and requires the service to end within ms milliseconds with exit code 0.
    const auto paraEm = [](QProcess& p, int ms) {
        ::kill(pid_t(p.processId()), SIGTERM);
        QElapsedTimer t;
        t.start();
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_LT(t.elapsed(), ms);
        EXPECT_EQ(p.exitCode(), 0);
    };
    {
        // A central that does not answer: one line in the journal, then the
        // growing waits say nothing more.
        ServidorMudo mudo;
        // A mute server with connect_timeout=2 in the config, so each attempt ends quickly and the
        // service keeps retrying.
        Configura(c.dir, QStringLiteral("host=127.0.0.1 port=%1 user=postgres connect_timeout=2").arg(mudo.porta),
                  QStringLiteral("servico"));
        QProcess p;
        ASSERT_TRUE(agenda(p));
        QString erro;
        QElapsedTimer t;
        t.start();
        // Reads error output until the first E081 appears or 20 s pass.
        while (!erro.contains(QLatin1String("E081")) && t.elapsed() < 20000) {
            p.waitForReadyRead(500);
            erro += QString::fromUtf8(p.readAllStandardError());
        }
        // One more second of retries, which must not log E081 again.
        QThread::msleep(1000);
        paraEm(p, 5000);
        // Output written between the last read and the exit is collected too, so a second E081
        // cannot escape the count.
        erro += QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(erro.count(QLatin1String("E081")), 1) << erro.toStdString();
    }
    {
        // A pass hanging on a locked table: SIGTERM ends the service within seconds.
        Configura(c.dir, pg->conexao(), QStringLiteral("servico"));
        TabelaTravada trava(*pg, "tbhorimetro");
        QProcess p;
        ASSERT_TRUE(agenda(p));
        // The service gets three seconds to start a pass that hangs on the locked table before
        // SIGTERM is sent.
        QThread::msleep(3000);
        paraEm(p, 5000);
    }
    int status = -1;
    // After both stops and with the lock released, one pass sends every row exactly once.
    Sincroniza(c.dir.caminho(), &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Assinatura(*pg, QStringLiteral("servico")), AssinaturaLocal(c.arquivo));
}

TEST_F(Servidor, ALocalFileBusyAtStartDelaysTheForwardingInsteadOfTurningItOff) {
    Coletado c(*pg, QStringLiteral("ocupado"), 16);
    // A file prepared by an older program, then held by another program's write.
    sqlite3* outro = nullptr;
    ASSERT_EQ(sqlite3_open(c.arquivo.toUtf8().constData(), &outro), SQLITE_OK);
    // Dropping this table and then holding an exclusive write leaves Inicia facing a file it
    // cannot prepare at that moment.
    ASSERT_EQ(sqlite3_exec(outro, "DROP TABLE tbCentralArquivo", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(outro, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    OperadorGravador ui({});
    // Even with the file held, Inicia must return the central configuration and show no message.
    const auto config = Central::Inicia(c.dir.dados(QStringLiteral("KV4620Konfg.txt")), c.dir.caminho(), c.arquivo, ui);
    ASSERT_TRUE(config.has_value());
    EXPECT_TRUE(ui.mensagens().isEmpty()) << ui.mensagens().join('\n').toStdString();
    // Releasing the write lets the delayed forwarding go ahead.
    sqlite3_exec(outro, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(outro);

    Central::Config cfg = *config;
    // The configuration read from the file has no password, so it is appended here for the
    // in-process forwarder.
    cfg.conexao += QStringLiteral(" password=") + PostgresTemporario::Senha;
    Central::Encaminhador e(cfg, c.arquivo);
    const Central::Passo p = e.encaminha();
    // The delayed setup still leads to a complete pass with every row sent once.
    EXPECT_TRUE(p.ok) << p.erro.toStdString();
    EXPECT_EQ(Assinatura(*pg, QStringLiteral("ocupado")), AssinaturaLocal(c.arquivo));
}
