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
#include "postgres_teste.h"
#include "simulador_pty.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <gmock/gmock.h>
#include <signal.h>
#include <sqlite3.h>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {
const QString Programa = QStringLiteral(KV_BINARY_DIR "/kv4620");

struct Saida {
    int status = -1;
    QString saida, erro;
};

QProcessEnvironment Ambiente(const QString& senha) {
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("PGPASSWORD"), senha);
    e.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("5"));
    return e;
}

Saida Executa(const QStringList& args, const QString& senha = PostgresTemporario::Senha) {
    QProcess p;
    p.setProcessEnvironment(Ambiente(senha));
    p.start(Programa, args);
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

sim::OpcoesModelo Bus(int semente) {
    sim::OpcoesModelo o;
    o.servos = 4;
    o.semente = quint32(semente);
    o.inicio = QDateTime(QDate(2024, 5, 22), QTime(14, 30, 45));
    o.diasHistorico = 3;
    o.aceleracao = 0;
    return o;
}

void Configura(const DirTeste& dir, const QString& conexao, const QString& origem) {
    ArquivoConfig cfg;
    const QString arquivo = dir.dados(QStringLiteral("KV4620Konfg.txt"));
    ASSERT_TRUE(cfg.carrega(arquivo));
    cfg.define(QStringLiteral("BancoCentral"), conexao);
    cfg.define(QStringLiteral("Origem"), origem);
    ASSERT_TRUE(cfg.salva(arquivo));
}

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
    return pg.consulta(QStringLiteral("SELECT count(*) || '/' || count(DISTINCT id_local) || '/' || "
                                      "coalesce(sum(id_local), 0) FROM tbhorimetro WHERE origem = '%1'")
                           .arg(origem));
}
QString AssinaturaLocal(const QString& arquivo) {
    const qint64 n = Local(arquivo, "SELECT count(*) FROM tbHorimetro");
    return QStringLiteral("%1/%1/%2").arg(n).arg(Local(arquivo, "SELECT coalesce(sum(id), 0) FROM tbHorimetro"));
}

// A working folder with a table collected from a simulated bus, forwarding set.
struct Coletado {
    DirTeste dir;
    QString arquivo = dir.dados(QStringLiteral("KV4620.sqlite"));
    Coletado(const PostgresTemporario& pg, const QString& origem, int semente) {
        SimuladorPty bus(Bus(semente));
        Configura(dir, pg.conexao(), origem);
        const Saida s = Executa({QStringLiteral("coletar"), QStringLiteral("--dados"), dir.caminho(),
                                 QStringLiteral("--porta"), bus.caminho()});
        EXPECT_EQ(s.status, 0) << s.erro.toStdString();
    }
};

struct Servidor : ::testing::Test {
    static inline PostgresTemporario* pg = nullptr;
    QTemporaryDir travas;
    static void SetUpTestSuite() { pg = new PostgresTemporario; }
    static void TearDownTestSuite() {
        delete pg;
        pg = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(pg->ok()) << pg->erro.toStdString();
        // Each test may run on a server of its own: the tables are there from the start.
        ASSERT_TRUE(pg->executa(Central::EsquemaCentral()));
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
    EXPECT_THAT(s.saida.toStdString(), HasSubstr(QStringLiteral("tbHorimetro: %1 linhas enviadas, 0 esperando").arg(n).toStdString()));
    EXPECT_EQ(Assinatura(*pg, QStringLiteral("salao1")), AssinaturaLocal(c.arquivo));
    // Real types: a date, a time and the moment built from both.
    EXPECT_EQ(pg->consulta(QStringLiteral("SELECT pg_typeof(datalin)::text || ' ' || pg_typeof(hon)::text || ' ' || "
                                          "pg_typeof(momento)::text || ' ' || pg_typeof(endereco)::text FROM tbhorimetro LIMIT 1")),
              QStringLiteral("date time without time zone timestamp without time zone integer"));
    EXPECT_EQ(pg->consulta(QStringLiteral("SELECT count(*) FROM tbhorimetro WHERE origem = 'salao1' AND momento IS NULL")),
              QStringLiteral("0"));
    EXPECT_EQ(pg->consulta(QStringLiteral("SELECT nomeservo FROM geral WHERE origem = 'salao1' AND endereco = 1")),
              QStringLiteral("Prensa 01"));
    EXPECT_FALSE(pg->consulta(QStringLiteral("SELECT sum(horas_trabalhadas) FROM horas_por_dia WHERE origem = 'salao1'")).isEmpty());

    const Saida outra = Executa(args);
    EXPECT_EQ(outra.status, 0);
    EXPECT_THAT(outra.saida.toStdString(), HasSubstr("tbHorimetro: 0 linhas enviadas, 0 esperando"));
    EXPECT_EQ(Assinatura(*pg, QStringLiteral("salao1")), AssinaturaLocal(c.arquivo));
}

TEST_F(Servidor, AWrongPasswordIsSaidClearlyKeepsTheRowsAndAPasswordInTheFileIsRefused) {
    Coletado c(*pg, QStringLiteral("senha-errada"), 4);
    const QStringList args = {QStringLiteral("sincronizar"), QStringLiteral("--dados"), c.dir.caminho()};
    const Saida errada = Executa(args, QStringLiteral("nao-e-esta"));
    EXPECT_EQ(errada.status, 1);
    EXPECT_THAT(errada.erro.toStdString(), HasSubstr("E081"));
    EXPECT_THAT(errada.erro.toStdString(), HasSubstr("password authentication failed"));
    EXPECT_THAT(errada.erro.toStdString(), Not(HasSubstr("nao-e-esta")));
    EXPECT_EQ(pg->consulta(QStringLiteral("SELECT count(*) FROM tbhorimetro WHERE origem = 'senha-errada'")),
              QStringLiteral("0"));

    const Saida certa = Executa(args);
    EXPECT_EQ(certa.status, 0) << certa.erro.toStdString();
    EXPECT_EQ(Assinatura(*pg, QStringLiteral("senha-errada")), AssinaturaLocal(c.arquivo));

    // The password never belongs in our files: refused, never shown.
    Configura(c.dir, pg->conexao() + QStringLiteral(" password=segredo-do-arquivo"), QStringLiteral("x"));
    const Saida noArquivo = Executa(args);
    EXPECT_EQ(noArquivo.status, 2);
    EXPECT_THAT(noArquivo.erro.toStdString(), HasSubstr("E082"));
    EXPECT_THAT(noArquivo.erro.toStdString(), Not(HasSubstr("segredo-do-arquivo")));
}

TEST_F(Servidor, EveryRowArrivesOnceWhenTheServerStopsOrTheProgramDiesBetweenCommitAndMark) {
    Coletado c(*pg, QStringLiteral("cortes"), 5);
    QString erro;
    const Central::Config cfg{pg->conexao() + QStringLiteral(" password=") + PostgresTemporario::Senha,
                              QStringLiteral("cortes")};
    {
        // Killed after a batch's central commit, before its local mark.
        Central::Encaminhador e(cfg, c.arquivo);
        e.lote = 40;
        e.aposCommit = [](const QString&) { throw std::runtime_error("morto"); };
        EXPECT_THROW(e.encaminha(), std::runtime_error);
    }
    EXPECT_EQ(pg->consulta(QStringLiteral("SELECT count(*) FROM tbhorimetro WHERE origem = 'cortes'")),
              QStringLiteral("40"));
    EXPECT_EQ(Local(c.arquivo, "SELECT UltimoId FROM tbCentral WHERE Tabela = 'tbHorimetro'"), 0);
    {
        // The server stops in the middle: the pass fails, the rows wait.
        Central::Encaminhador e(cfg, c.arquivo);
        e.lote = 40;
        int lotes = 0;
        e.aposCommit = [&](const QString&) {
            if (++lotes == 2)
                ASSERT_TRUE(pg->para());
        };
        const Central::Passo p = e.encaminha();
        EXPECT_FALSE(p.ok);
        EXPECT_FALSE(p.erro.isEmpty());
        ASSERT_TRUE(pg->inicia()) << pg->erro.toStdString();
        const Central::Passo depois = e.encaminha();  // the same forwarder connects again
        EXPECT_TRUE(depois.ok) << depois.erro.toStdString();
        EXPECT_EQ(depois.esperando(), 0);
    }
    EXPECT_EQ(Assinatura(*pg, QStringLiteral("cortes")), AssinaturaLocal(c.arquivo));
}

TEST_F(Servidor, EmptyingTheLocalTableIsNotForwardedAndItsIdsAreNeverGivenAgain) {
    Coletado c(*pg, QStringLiteral("apagada"), 6);
    ASSERT_EQ(Executa({QStringLiteral("sincronizar"), QStringLiteral("--dados"), c.dir.caminho()}).status, 0);
    const qint64 antes = Local(c.arquivo, "SELECT count(*) FROM tbHorimetro");
    const qint64 maior = Local(c.arquivo, "SELECT max(id) FROM tbHorimetro");
    // "Apagar Dados", then new rows.
    ASSERT_EQ(Local(c.arquivo, "DELETE FROM tbHorimetro RETURNING 0"), 0);
    ASSERT_EQ(Local(c.arquivo, "INSERT INTO tbHorimetro (Endereco, NomeServo, DataLin, Hon) VALUES "
                               "('1', 'Prensa 01', '01/06/2024', '08:00:00') RETURNING id"),
              maior + 1);
    const Saida s = Executa({QStringLiteral("sincronizar"), QStringLiteral("--dados"), c.dir.caminho()});
    EXPECT_EQ(s.status, 0) << s.erro.toStdString();
    EXPECT_THAT(s.saida.toStdString(), HasSubstr("tbHorimetro: 1 linhas enviadas, 0 esperando"));
    EXPECT_EQ(pg->consulta(QStringLiteral("SELECT count(*) FROM tbhorimetro WHERE origem = 'apagada'")),
              QString::number(antes + 1));
}

TEST_F(Servidor, TwoBusesWithTheirOwnServiceForwardEveryEventOnceTaggedWithTheirOrigin) {
    struct Barramento {
        DirTeste dir;
        SimuladorPty bus;
        QProcess agenda;
        explicit Barramento(int semente) : bus(Bus(semente)) {}
    };
    Barramento a(7), b(8);
    for (auto* x : {&a, &b}) {
        const QString origem = x == &a ? QStringLiteral("salao-a") : QStringLiteral("salao-b");
        Configura(x->dir, pg->conexao(), origem);
        ArquivoConfig cfg;
        const QString arquivo = x->dir.dados(QStringLiteral("KV4620Konfg.txt"));
        ASSERT_TRUE(cfg.carrega(arquivo));
        cfg.define(QStringLiteral("Horario1"), QTime::currentTime().addSecs(3).toString(QStringLiteral("HH:mm:ss")));
        cfg.define(QStringLiteral("Turno1on"), QStringLiteral("1"));
        cfg.define(QStringLiteral("Selecao1"), QStringLiteral("1,2,3,4,"));
        cfg.define(QStringLiteral("CompSelec1"), QStringLiteral("8"));
        ASSERT_TRUE(cfg.salva(arquivo));
        x->agenda.setProcessEnvironment(Ambiente(PostgresTemporario::Senha));
        x->agenda.start(Programa, {QStringLiteral("agenda"), QStringLiteral("--dados"), x->dir.caminho(),
                                   QStringLiteral("--porta"), x->bus.caminho()});
    }
    const auto local = [](Barramento& x) { return AssinaturaLocal(x.dir.dados(QStringLiteral("KV4620.sqlite"))); };
    QElapsedTimer t;
    t.start();
    const auto vazio = [](const QString& s) { return s.startsWith(QLatin1String("0/")) || s.startsWith('-'); };
    while (t.elapsed() < 60000 &&
           (vazio(local(a)) || vazio(local(b)) || Assinatura(*pg, QStringLiteral("salao-a")) != local(a) ||
            Assinatura(*pg, QStringLiteral("salao-b")) != local(b)))
        QThread::msleep(500);
    for (auto* x : {&a, &b}) {
        ::kill(pid_t(x->agenda.processId()), SIGTERM);
        EXPECT_TRUE(x->agenda.waitForFinished(60000));
        EXPECT_EQ(x->agenda.exitCode(), 0) << x->agenda.readAllStandardError().toStdString();
    }
    EXPECT_FALSE(local(a).startsWith(QLatin1String("0/")));
    EXPECT_EQ(Assinatura(*pg, QStringLiteral("salao-a")), local(a));
    EXPECT_EQ(Assinatura(*pg, QStringLiteral("salao-b")), local(b));
}

TEST_F(Servidor, TheBackgroundForwarderSaysItsStateAndLogsAFailureAndTheRecoveryOnceEach) {
    Coletado c(*pg, QStringLiteral("fundo"), 9);
    const Central::Config cfg{pg->conexao() + QStringLiteral(" password=") + PostgresTemporario::Senha,
                              QStringLiteral("fundo")};
    EncaminhadorFundo f(cfg, c.arquivo);
    QStringList registros;
    QObject::connect(&f, &EncaminhadorFundo::registro, [&](const QString& l) { registros << l; });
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

    ASSERT_TRUE(pg->para());
    ASSERT_EQ(Local(c.arquivo, "INSERT INTO tbHorimetro (Endereco, DataLin, Hon) VALUES ('1', '01/06/2024', "
                               "'08:00:00') RETURNING 0"),
              0);
    f.agora();
    ASSERT_TRUE(espera(false));
    EXPECT_THAT(f.estado().toStdString(), HasSubstr("Banco central: 1 linhas esperando desde"));
    EXPECT_THAT(f.estado().toStdString(), HasSubstr("Ultimo erro:"));
    f.agora();
    ASSERT_TRUE(espera(false));  // a second failure is not logged again
    ASSERT_TRUE(pg->inicia());
    f.agora();
    ASSERT_TRUE(espera(true));
    ASSERT_EQ(registros.size(), 2) << registros.join('\n').toStdString();
    EXPECT_THAT(registros[0].toStdString(), HasSubstr("E081"));
    EXPECT_THAT(registros[1].toStdString(), HasSubstr("W090"));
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

    const QDate de(2024, 1, 1), ate(2024, 6, 30);
    int comparados = 0;
    for (int servo = 1; servo <= 8; ++servo) {
        const FigurasDiarias f = FigurasPorDia(b.t(), b.app.analise, QString::number(servo), Tempo::dia(de),
                                               Tempo::dia(ate));
        QStringList programa;
        for (size_t k = 0; k < f.dias.size(); ++k) {
            const FigurasServo& d = f.dias[k];
            if (d.trabalhado > 0 || d.parado > 0)
                programa << QStringLiteral("%1 %2 %3")
                                .arg(de.addDays(qint64(k)).toString(Qt::ISODate))
                                .arg(d.trabalhado * 24, 0, 'f', 3)
                                .arg(d.parado * 24, 0, 'f', 3);
        }
        const QString vista = pg->consulta(
            QStringLiteral("SELECT coalesce(string_agg(dia || ' ' || horas_trabalhadas || ' ' || horas_paradas, '|' "
                           "ORDER BY dia), '') FROM horas_por_dia WHERE origem = 'vista' AND endereco = %1 "
                           "AND (horas_trabalhadas > 0 OR horas_paradas > 0)")
                .arg(servo));
        EXPECT_EQ(vista, programa.join('|')) << "servo " << servo;
        comparados += int(programa.size());
    }
    EXPECT_GT(comparados, 15);
}
