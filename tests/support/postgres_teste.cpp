/*
 * Finds the newest installed PostgreSQL and initialises a cluster in a temporary directory from a
 * password file. It starts the server with its socket in that directory. Every external program
 * goes through roda, which switches to the postgres user when running as root and records failures
 * in erro. Each query opens and closes its own libpq connection.
 */
#include "postgres_teste.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <libpq-fe.h>
#include <unistd.h>

namespace {
QString binarios() {
    QDir d(QStringLiteral("/usr/lib/postgresql"));
    QStringList versoes = d.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // Sorted numerically so that "10" ranks above "9"; scanning from the top, the first version
    // directory holding initdb wins.
    std::sort(versoes.begin(), versoes.end(), [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
    for (auto it = versoes.rbegin(); it != versoes.rend(); ++it)
        if (QFile::exists(d.filePath(*it + QStringLiteral("/bin/initdb"))))
            return d.filePath(*it + QStringLiteral("/bin"));
    return {};
}
}  // namespace

PostgresTemporario::PostgresTemporario(bool duravel)
    : base_(QStringLiteral("/tmp/kvpg-XXXXXX")), duravel_(duravel) {
    bin_ = binarios();
    if (bin_.isEmpty()) {
        erro = QStringLiteral("PostgreSQL nao instalado (/usr/lib/postgresql/*/bin/initdb)");
        return;
    }
    // Must be set before any roda call, since roda reads it to decide on runuser.
    root_ = ::geteuid() == 0;
    dados_ = base_.filePath(QStringLiteral("dados"));
    // A number from 20000 to 39999; with listen_addresses empty it only names the socket file in
    // base_.
    porta_ = 20000 + int(QRandomGenerator::global()->bounded(20000));
    const QString senha = base_.filePath(QStringLiteral("senha"));
    QFile f(senha);
    f.open(QIODevice::WriteOnly);
    f.write(Senha.toUtf8() + '\n');
    f.close();
    // As root, the folder goes to postgres, the user initdb and the server run as; chown itself
    // stays root because roda exempts it.
    if (root_ && !roda(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("postgres:postgres"), base_.path()}))
        return;
    QFile::setPermissions(base_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                            QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup);
    if (!roda(bin_ + QStringLiteral("/initdb"),
              {QStringLiteral("-D"), dados_, QStringLiteral("-U"), QStringLiteral("postgres"),
               QStringLiteral("--auth=scram-sha-256"), QStringLiteral("--pwfile=") + senha, QStringLiteral("-E"),
               QStringLiteral("UTF8"), QStringLiteral("--no-sync")}))
        return;
    // ok_ becomes true only when the server started, and only then does the destructor stop it;
    // every earlier return leaves ok_ false.
    ok_ = inicia();
}

PostgresTemporario::~PostgresTemporario() {
    if (ok_)
        para();
}

bool PostgresTemporario::roda(const QString& programa, const QStringList& args, QString* saida) {
    QProcess p;
    // As root, every program except chown runs as "runuser -u postgres -- program args".
    if (root_ && programa != QLatin1String("chown")) {
        p.setProgram(QStringLiteral("runuser"));
        p.setArguments(QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), programa} + args);
    } else {
        p.setProgram(programa);
        p.setArguments(args);
    }
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setWorkingDirectory(QStringLiteral("/tmp"));
    p.start();
    // Up to two minutes; a timeout, a crash or a nonzero exit all fail, and erro becomes "program
    // args: merged output".
    const bool fim = p.waitForFinished(120000);
    const QString dito = QString::fromLocal8Bit(p.readAll());
    if (saida)
        *saida = dito;
    if (!fim || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        erro = QStringLiteral("%1 %2: %3").arg(programa, args.join(' '), dito);
        return false;
    }
    return true;
}

bool PostgresTemporario::inicia() {
    // -w makes pg_ctl wait until the server is up, and -k puts the socket in base_. Without
    // duravel, fsync, synchronous commit and full page writes are switched off.
    return roda(bin_ + QStringLiteral("/pg_ctl"),
                {QStringLiteral("-D"), dados_, QStringLiteral("-w"), QStringLiteral("-l"),
                 base_.filePath(QStringLiteral("servidor.log")), QStringLiteral("-o"),
                 QStringLiteral("-k %1 -c listen_addresses='' -p %2%3")
                     .arg(base_.path())
                     .arg(porta_)
                     .arg(duravel_ ? QString()
                                   : QStringLiteral(" -c fsync=off -c synchronous_commit=off -c full_page_writes=off")),
                 QStringLiteral("start")});
}

bool PostgresTemporario::para() {
    return roda(bin_ + QStringLiteral("/pg_ctl"),
                {QStringLiteral("-D"), dados_, QStringLiteral("-w"), QStringLiteral("-m"), QStringLiteral("fast"),
                 QStringLiteral("stop")});
}

QString PostgresTemporario::conexao() const {
    // host is a directory, which libpq takes as the Unix socket directory.
    return QStringLiteral("host=%1 port=%2 dbname=postgres user=postgres").arg(base_.path()).arg(porta_);
}

namespace {
PGconn* Conecta(const QString& conexao, const QString& banco) {
    QString c = conexao + QStringLiteral(" password=") + PostgresTemporario::Senha;
    // The later dbname keyword overrides the dbname=postgres already in the string.
    if (!banco.isEmpty())
        c += QStringLiteral(" dbname=") + banco;
    return PQconnectdb(c.toUtf8().constData());
}
}  // namespace

QString PostgresTemporario::consulta(const QString& sql, const QString& banco) const {
    PGconn* c = Conecta(conexao(), banco);
    QString v;
    if (PQstatus(c) == CONNECTION_OK) {
        PGresult* r = PQexec(c, sql.toUtf8().constData());
        // Gives an empty string for a failed connection, a failed query or no rows, and also for a
        // real empty or NULL value.
        if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0)
            v = QString::fromUtf8(PQgetvalue(r, 0, 0));
        PQclear(r);
    }
    PQfinish(c);
    return v;
}

bool PostgresTemporario::executa(const QString& sql, const QString& banco) const {
    PGconn* c = Conecta(conexao(), banco);
    bool ok = false;
    if (PQstatus(c) == CONNECTION_OK) {
        PGresult* r = PQexec(c, sql.toUtf8().constData());
        // TUPLES_OK counts as success too, so a statement that returns rows passes.
        ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
        PQclear(r);
    }
    PQfinish(c);
    return ok;
}
