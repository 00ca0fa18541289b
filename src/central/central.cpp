#include "central/central.h"

#include "core/configuracao.h"
#include "core/operador.h"

#include <QDate>
#include <QDir>
#include <QRegularExpression>
#include <QSysInfo>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstring>
#include <string>

namespace Central {
namespace {
// What one forwarded table is, here and there.
struct Forma {
    const char* local;
    const char* central;
    const char* selecao;  // local columns, id first
    const char* colunas;  // central columns filled by the copy
    // Appends one row's fields (after origem and id_local) in COPY text form.
    void (*linha)(sqlite3_stmt* st, std::string& out);
};

void campo(std::string& out, const char* t) {
    out += '\t';
    if (!t) {
        out += "\\N";
        return;
    }
    for (const char* p = t; *p; ++p) {
        switch (*p) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += *p;
        }
    }
}

const char* texto(sqlite3_stmt* st, int k) {
    return sqlite3_column_type(st, k) == SQLITE_NULL ? nullptr
                                                      : reinterpret_cast<const char*>(sqlite3_column_text(st, k));
}

// Reads up to `max` digits at p; -1 when there is none.
int numero(const char*& p, int max) {
    int v = 0, n = 0;
    while (n < max && *p >= '0' && *p <= '9') {
        v = v * 10 + (*p++ - '0');
        ++n;
    }
    return n ? v : -1;
}

void espacos(const char*& p) {
    while (*p == ' ')
        ++p;
}

// d/M/yy[yy] or yyyy-MM-dd at p -> "yyyy-MM-dd"; empty when it is not a date.
std::string data(const char*& p) {
    espacos(p);
    const char* ini = p;
    int a = numero(p, 4), m = 0, d = 0;
    if (a >= 1000 && *p == '-') {
        ++p;
        m = numero(p, 2);
        if (*p++ != '-')
            return {};
        d = numero(p, 2);
    } else {
        p = ini;
        d = numero(p, 2);
        if (*p != '/' && *p != '-' && *p != '.')
            return {};
        ++p;
        m = numero(p, 2);
        if (*p != '/' && *p != '-' && *p != '.')
            return {};
        ++p;
        const char* ano = p;
        a = numero(p, 4);
        if (p - ano == 2)
            a += 2000;
        else if (p - ano != 4)
            return {};
    }
    if (!QDate::isValid(a, m, d))
        return {};
    char b[16];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d", a, m, d);
    return b;
}

// H:MM[:SS] at p -> "HH:MM:SS"; empty when it is not a time of day.
std::string hora(const char*& p) {
    espacos(p);
    const int h = numero(p, 2);
    if (*p++ != ':')
        return {};
    const int m = numero(p, 2);
    int s = 0;
    if (*p == ':') {
        ++p;
        s = numero(p, 2);
    }
    if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59)
        return {};
    char b[16];
    std::snprintf(b, sizeof b, "%02d:%02d:%02d", h, m, s);
    return b;
}

std::string dataDe(const char* t) {
    if (!t)
        return {};
    const char* p = t;
    std::string r = data(p);
    espacos(p);
    return *p ? std::string() : r;
}

std::string horaDe(const char* t) {
    if (!t)
        return {};
    const char* p = t;
    std::string r = hora(p);
    espacos(p);
    return *p ? std::string() : r;
}

// "date time" or "date" as a timestamp text.
std::string momentoDe(const char* t) {
    if (!t)
        return {};
    const char* p = t;
    std::string d = data(p);
    if (d.empty())
        return {};
    espacos(p);
    if (*p == 'T')
        ++p;
    if (!*p)
        return d + " 00:00:00";
    std::string h = hora(p);
    return h.empty() ? std::string() : d + ' ' + h;
}

void opcional(std::string& out, const std::string& v) { campo(out, v.empty() ? nullptr : v.c_str()); }

// An integer text (outer blanks allowed); null otherwise.
void inteiro(std::string& out, const char* t) {
    if (!t) {
        campo(out, nullptr);
        return;
    }
    const char* p = t;
    espacos(p);
    const char* ini = p;
    if (*p == '-')
        ++p;
    const char* dig = p;
    while (*p >= '0' && *p <= '9')
        ++p;
    const char* fim = p;
    espacos(p);
    if (*p || fim == dig || fim - dig > 18) {
        campo(out, nullptr);
        return;
    }
    campo(out, std::string(ini, fim).c_str());
}

void linhaHorimetro(sqlite3_stmt* st, std::string& out) {
    // id, Endereco, NomeServo, Contador, DATATX, HORATX, DataLin, Hon, Hoff, HLinOn, HLinOff, ContHor
    inteiro(out, texto(st, 1));
    campo(out, texto(st, 2));
    inteiro(out, texto(st, 3));
    opcional(out, dataDe(texto(st, 4)));
    opcional(out, horaDe(texto(st, 5)));
    const std::string dia = dataDe(texto(st, 6));
    opcional(out, dia);
    std::string momento;
    for (int k = 7; k <= 10; ++k) {
        const std::string h = horaDe(texto(st, k));
        opcional(out, h);
        if (momento.empty() && !h.empty() && !dia.empty())
            momento = dia + ' ' + h;
    }
    inteiro(out, texto(st, 11));
    opcional(out, momento);
}

void linhaFalhas(sqlite3_stmt* st, std::string& out) {
    // id, Endereco, NomeServo, Data_Tx, Hora_Tx, Estado_Servo, Motivo_Falha
    inteiro(out, texto(st, 1));
    campo(out, texto(st, 2));
    const std::string d = dataDe(texto(st, 3)), h = horaDe(texto(st, 4));
    opcional(out, d);
    opcional(out, h);
    campo(out, texto(st, 5));
    campo(out, texto(st, 6));
    opcional(out, d.empty() || h.empty() ? std::string() : d + ' ' + h);
}

const Forma Horimetro{"tbHorimetro", "tbhorimetro",
                      "id, Endereco, NomeServo, Contador, DATATX, HORATX, DataLin, Hon, Hoff, HLinOn, HLinOff, ContHor",
                      "origem, id_local, endereco, nomeservo, contador, datatx, horatx, datalin, hon, hoff, hlinon, "
                      "hlinoff, conthor, momento",
                      linhaHorimetro};
const Forma Falhas{"tbFalhas", "tbfalhas", "id, Endereco, NomeServo, Data_Tx, Hora_Tx, Estado_Servo, Motivo_Falha",
                   "origem, id_local, endereco, nomeservo, data_tx, hora_tx, estado_servo, motivo_falha, momento",
                   linhaFalhas};
const Forma* const Formas[] = {&Horimetro, &Falhas};

QString erroPg(pg_conn* pg) { return QString::fromUtf8(PQerrorMessage(pg)).simplified(); }

// A result's error, or the connection's when the result has none (a lost connection).
QString erroDe(pg_conn* pg, const PGresult* r) {
    const QString e = QString::fromUtf8(PQresultErrorMessage(r)).simplified();
    return e.isEmpty() ? erroPg(pg) : e;
}

// Runs a statement; false with the server's message.
bool executa(pg_conn* pg, const char* sql, QString* erro) {
    PGresult* r = PQexec(pg, sql);
    const auto s = PQresultStatus(r);
    const bool ok = s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
    if (!ok && erro)
        *erro = erroDe(pg, r);
    PQclear(r);
    return ok;
}

bool executaLocal(sqlite3* db, const QString& sql, QString* erro) {
    char* msg = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &msg) == SQLITE_OK)
        return true;
    if (erro)
        *erro = QString::fromUtf8(msg ? msg : sqlite3_errmsg(db));
    sqlite3_free(msg);
    return false;
}

qint64 valorLocal(sqlite3* db, const QString& sql, const QString& parametro = {}) {
    sqlite3_stmt* st = nullptr;
    qint64 v = 0;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK) {
        if (!parametro.isNull())
            sqlite3_bind_text(st, 1, parametro.toUtf8().constData(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW)
            v = sqlite3_column_int64(st, 0);
    }
    sqlite3_finalize(st);
    return v;
}

QString textoLocal(sqlite3* db, const QString& sql, const QString& parametro) {
    sqlite3_stmt* st = nullptr;
    QString v;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(st, 1, parametro.toUtf8().constData(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
            v = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    }
    sqlite3_finalize(st);
    return v;
}

bool abreSqlite(const QString& arquivo, int flags, sqlite3** db, QString* erro) {
    if (sqlite3_open_v2(arquivo.toUtf8().constData(), db, flags, nullptr) != SQLITE_OK) {
        if (erro)
            *erro = QStringLiteral("%1: %2").arg(arquivo, QString::fromUtf8(sqlite3_errmsg(*db)));
        sqlite3_close(*db);
        *db = nullptr;
        return false;
    }
    sqlite3_busy_timeout(*db, 10000);
    return true;
}
}  // namespace

QString EsquemaCentral() {
    return QStringLiteral(R"(
CREATE TABLE IF NOT EXISTS tbhorimetro (
    origem text NOT NULL, id_local bigint NOT NULL,
    endereco integer, nomeservo text, contador bigint, datatx date, horatx time,
    datalin date, hon time, hoff time, hlinon time, hlinoff time, conthor integer,
    momento timestamp,
    PRIMARY KEY (origem, id_local));
CREATE INDEX IF NOT EXISTS tbhorimetro_servo_momento ON tbhorimetro (origem, endereco, momento);
CREATE TABLE IF NOT EXISTS tbfalhas (
    origem text NOT NULL, id_local bigint NOT NULL,
    endereco integer, nomeservo text, data_tx date, hora_tx time, estado_servo text, motivo_falha text,
    momento timestamp,
    PRIMARY KEY (origem, id_local));
CREATE INDEX IF NOT EXISTS tbfalhas_servo_momento ON tbfalhas (origem, endereco, momento);
CREATE TABLE IF NOT EXISTS geral (
    origem text NOT NULL, endereco integer NOT NULL, nomeservo text, parcreset timestamp,
    PRIMARY KEY (origem, endereco));
-- Hours per servo and day, as the program counts them: events in time order
-- (momento, then id_local); a run lasts from its start to the servo's next
-- event, a stopped, energised stretch from a stop or power-on; a stop while
-- switched off keeps the servo off. A run or stretch followed by a power-on
-- lost its power-off and counts nothing after its last event, as does the
-- servo's last event. The servo's first event: a stop means work since
-- midnight, a start a stop since midnight. Split at midnight.
CREATE OR REPLACE VIEW horas_por_dia AS
WITH ev AS (
    SELECT origem, endereco, momento, id_local,
           CASE WHEN hlinon IS NOT NULL THEN 'L' WHEN hon IS NOT NULL THEN 'T'
                WHEN hoff IS NOT NULL THEN 'S' ELSE 'D' END AS tipo
    FROM tbhorimetro WHERE momento IS NOT NULL),
seq AS (
    SELECT *, count(*) FILTER (WHERE tipo <> 'S') OVER w AS grupo,
           lead(momento) OVER w AS seguinte, lead(tipo) OVER w AS tipo_seguinte,
           row_number() OVER w AS n
    FROM ev WINDOW w AS (PARTITION BY origem, endereco ORDER BY momento, id_local)),
estado AS (
    SELECT *, CASE WHEN tipo = 'T' THEN 'T' WHEN tipo = 'D' THEN 'D'
                   WHEN tipo = 'S' AND first_value(tipo) OVER (PARTITION BY origem, endereco, grupo
                                                               ORDER BY momento, id_local) = 'D' THEN 'D'
                   ELSE 'P' END AS estado
    FROM seq),
trecho AS (
    SELECT origem, endereco, estado, momento AS ini, seguinte AS fim FROM estado
    WHERE estado <> 'D' AND seguinte > momento AND tipo_seguinte <> 'L'
    UNION ALL
    SELECT origem, endereco, CASE WHEN tipo = 'S' THEN 'T' ELSE 'P' END, date_trunc('day', momento), momento
    FROM estado WHERE n = 1 AND tipo IN ('S', 'T') AND momento > date_trunc('day', momento))
SELECT t.origem, t.endereco, g.nomeservo, d::date AS dia,
       round(sum(CASE WHEN t.estado = 'T' THEN extract(epoch FROM least(t.fim, d + interval '1 day') - greatest(t.ini, d)) ELSE 0 END) / 3600.0, 3) AS horas_trabalhadas,
       round(sum(CASE WHEN t.estado = 'P' THEN extract(epoch FROM least(t.fim, d + interval '1 day') - greatest(t.ini, d)) ELSE 0 END) / 3600.0, 3) AS horas_paradas
FROM trecho t
CROSS JOIN LATERAL generate_series(date_trunc('day', t.ini), date_trunc('day', t.fim), interval '1 day') AS d
LEFT JOIN geral g ON g.origem = t.origem AND g.endereco = t.endereco
WHERE least(t.fim, d + interval '1 day') > greatest(t.ini, d)
GROUP BY t.origem, t.endereco, g.nomeservo, d;
COMMENT ON VIEW horas_por_dia IS 'kv4620 2';
)");
}

qint64 Passo::esperando() const {
    qint64 n = 0;
    for (const Contagem& c : contagens)
        n += c.esperando;
    return n;
}

QString semSenha(const QString& conexao) {
    char* erro = nullptr;
    PQconninfoOption* o = PQconninfoParse(conexao.toUtf8().constData(), &erro);
    PQfreemem(erro);
    if (!o)
        return QStringLiteral("(texto de conexao invalido)");
    QStringList partes;
    for (PQconninfoOption* p = o; p->keyword; ++p)
        if (p->val && *p->val && std::strcmp(p->keyword, "password") != 0)
            partes << QStringLiteral("%1=%2").arg(QString::fromUtf8(p->keyword), QString::fromUtf8(p->val));
    PQconninfoFree(o);
    return partes.join(QLatin1Char(' '));
}

Config LeConfig(const ArquivoConfig& cfg, const QString& dirTrabalho, QString* erro) {
    Config c;
    const QString conexao = cfg.valor(QStringLiteral("BancoCentral")).trimmed();
    if (conexao.isEmpty())
        return c;
    char* e = nullptr;
    PQconninfoOption* o = PQconninfoParse(conexao.toUtf8().constData(), &e);
    PQfreemem(e);
    if (!o) {
        if (erro)
            *erro = QStringLiteral("BancoCentral= no arquivo KV4620Konfg.txt nao e um texto de conexao valido. "
                                   "Envio ao banco central desligado. E082");
        return c;
    }
    bool senha = false;
    for (PQconninfoOption* p = o; p->keyword; ++p)
        senha = senha || (std::strcmp(p->keyword, "password") == 0 && p->val && *p->val);
    PQconninfoFree(o);
    if (senha) {
        if (erro)
            *erro = QStringLiteral("BancoCentral= no arquivo KV4620Konfg.txt contem uma senha: a senha vai no "
                                   "arquivo .pgpass ou em PGPASSWORD, nunca no arquivo de configuracao. Envio ao "
                                   "banco central desligado. E082");
        return c;
    }
    c.conexao = conexao;
    c.origem = cfg.valor(QStringLiteral("Origem")).trimmed();
    if (c.origem.isEmpty())
        c.origem = QSysInfo::machineHostName() + QLatin1Char(':') + QDir(dirTrabalho).absolutePath();
    return c;
}

bool PreparaLocal(const QString& arquivoLocal, QString* erro) {
    sqlite3* db = nullptr;
    if (!abreSqlite(arquivoLocal, SQLITE_OPEN_READWRITE, &db, erro))
        return false;
    bool ok = executaLocal(db, QStringLiteral("BEGIN IMMEDIATE"), erro) &&
              executaLocal(db,
                           QStringLiteral("CREATE TABLE IF NOT EXISTS tbCentral (Tabela TEXT PRIMARY KEY, "
                                          "UltimoId INTEGER NOT NULL DEFAULT 0)"),
                           erro);
    for (const Forma* f : Formas) {
        if (!ok)
            break;
        const QString t = QString::fromLatin1(f->local);
        const QString criacao = textoLocal(db, QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' "
                                                              "AND name = ?1"),
                                           t);
        if (criacao.isEmpty())
            continue;  // a file without this table has nothing of it to send
        ok = executaLocal(db, QStringLiteral("INSERT OR IGNORE INTO tbCentral (Tabela, UltimoId) VALUES ('%1', 0)").arg(t),
                          erro);
        if (ok && !criacao.contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive)) {
            // Without AUTOINCREMENT an emptied table gives its ids out again:
            // rebuilt with it, same columns, rows and indexes.
            static const QRegularExpression chave(QStringLiteral("(\\bid\\s+INTEGER\\s+PRIMARY\\s+KEY)"),
                                                  QRegularExpression::CaseInsensitiveOption);
            QString nova = criacao;
            nova.replace(chave, QStringLiteral("\\1 AUTOINCREMENT"));
            const QRegularExpression nome(QStringLiteral("^(\\s*CREATE\\s+TABLE\\s+)\"?%1\"?").arg(t),
                                          QRegularExpression::CaseInsensitiveOption);
            nova.replace(nome, QStringLiteral("\\1%1_nova").arg(t));
            if (!nova.contains(QLatin1String("AUTOINCREMENT"))) {
                if (erro)
                    *erro = QStringLiteral("tabela %1 sem chave id INTEGER PRIMARY KEY").arg(t);
                ok = false;
                break;
            }
            QStringList indices;
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(db, "SELECT sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ?1 AND sql IS NOT NULL",
                               -1, &st, nullptr);
            sqlite3_bind_text(st, 1, f->local, -1, SQLITE_STATIC);
            while (st && sqlite3_step(st) == SQLITE_ROW)
                indices << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            sqlite3_finalize(st);
            ok = executaLocal(db, nova, erro) &&
                 executaLocal(db, QStringLiteral("INSERT INTO %1_nova SELECT * FROM %1").arg(t), erro) &&
                 executaLocal(db, QStringLiteral("DROP TABLE %1").arg(t), erro) &&
                 executaLocal(db, QStringLiteral("ALTER TABLE %1_nova RENAME TO %1").arg(t), erro);
            for (const QString& i : indices)
                ok = ok && executaLocal(db, i, erro);
        }
        // The sequence never below what the central database already holds.
        const qint64 marca = valorLocal(db, QStringLiteral("SELECT UltimoId FROM tbCentral WHERE Tabela = ?1"), t);
        const qint64 maior = valorLocal(db, QStringLiteral("SELECT coalesce(max(id), 0) FROM %1").arg(t));
        const qint64 seq = valorLocal(db, QStringLiteral("SELECT coalesce(max(seq), 0) FROM sqlite_sequence WHERE name = ?1"), t);
        const qint64 piso = std::max({marca, maior, seq});
        if (ok && piso > seq)
            ok = executaLocal(db, QStringLiteral("DELETE FROM sqlite_sequence WHERE name = '%1'; "
                                                 "INSERT INTO sqlite_sequence (name, seq) VALUES ('%1', %2)")
                                      .arg(t)
                                      .arg(piso),
                              erro);
    }
    ok = ok ? executaLocal(db, QStringLiteral("COMMIT"), erro) : (executaLocal(db, QStringLiteral("ROLLBACK"), nullptr), false);
    sqlite3_close(db);
    return ok;
}

std::optional<Config> Inicia(const QString& arquivoConfig, const QString& dirTrabalho, const QString& arquivoLocal,
                             Operador& ui) {
    ArquivoConfig cfg;
    if (!cfg.carrega(arquivoConfig))
        return std::nullopt;
    QString erro;
    const Config c = LeConfig(cfg, dirTrabalho, &erro);
    if (!erro.isEmpty())
        ui.mensagem(erro);
    if (!c.ligado())
        return std::nullopt;
    if (!PreparaLocal(arquivoLocal, &erro)) {
        ui.mensagem(QStringLiteral("Nao foi possivel preparar o banco de dados local para o envio ao banco central: "
                                   "%1. Envio desligado. E083")
                        .arg(erro));
        return std::nullopt;
    }
    return c;
}

Encaminhador::Encaminhador(Config config, QString arquivoLocal)
    : config_(std::move(config)), arquivo_(std::move(arquivoLocal)) {}

Encaminhador::~Encaminhador() {
    desconecta();
    if (db_)
        sqlite3_close(db_);
}

void Encaminhador::desconecta() {
    if (pg_)
        PQfinish(pg_);
    pg_ = nullptr;
    esquema_ = false;
}

bool Encaminhador::abreLocal(QString* erro) {
    return db_ || abreSqlite(arquivo_, SQLITE_OPEN_READWRITE, &db_, erro);
}

bool Encaminhador::conecta(QString* erro) {
    if (pg_ && PQstatus(pg_) == CONNECTION_OK)
        return true;
    desconecta();
    // A server that does not answer must not hold the forwarding for minutes.
    QString conexao = config_.conexao;
    if (!conexao.contains(QLatin1String("connect_timeout")) && !conexao.contains(QLatin1String("://")))
        conexao += QStringLiteral(" connect_timeout=10");
    pg_ = PQconnectdb(conexao.toUtf8().constData());
    if (PQstatus(pg_) != CONNECTION_OK) {
        if (erro)
            *erro = erroPg(pg_);
        desconecta();
        return false;
    }
    executa(pg_, "SET client_min_messages = warning", nullptr);
    return true;
}

bool Encaminhador::criaEsquema(QString* erro) {
    if (esquema_)
        return true;
    // Made already (the usual case): no DDL, which would wait for other buses' locks.
    // The view's comment marks the rules it counts by: an older view is made again.
    PGresult* r = PQexec(pg_, "SELECT to_regclass('tbhorimetro') IS NOT NULL AND to_regclass('tbfalhas') IS NOT NULL "
                              "AND to_regclass('geral') IS NOT NULL AND to_regclass('horas_por_dia') IS NOT NULL "
                              "AND obj_description(to_regclass('horas_por_dia'), 'pg_class') = 'kv4620 2'");
    const bool feito = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1 && *PQgetvalue(r, 0, 0) == 't';
    PQclear(r);
    if (feito) {
        esquema_ = true;
        return true;
    }
    // Several buses may start at once: one creates, the others wait.
    const QByteArray sql = "BEGIN; SELECT pg_advisory_xact_lock(4620); " + EsquemaCentral().toUtf8() + " COMMIT;";
    if (!executa(pg_, sql.constData(), erro)) {
        executa(pg_, "ROLLBACK", nullptr);
        return false;
    }
    esquema_ = true;
    return true;
}

qint64 Encaminhador::marca(const QString& tabela) {
    // -1: a table the file does not have (nothing of it to send).
    return valorLocal(db_, QStringLiteral("SELECT coalesce((SELECT UltimoId FROM tbCentral WHERE Tabela = ?1), -1)"),
                      tabela);
}

bool Encaminhador::defineMarca(const QString& tabela, qint64 id, QString* erro) {
    sqlite3_stmt* st = nullptr;
    bool ok = sqlite3_prepare_v2(db_, "UPDATE tbCentral SET UltimoId = ?1 WHERE Tabela = ?2 AND UltimoId < ?1", -1, &st,
                                 nullptr) == SQLITE_OK;
    if (ok) {
        sqlite3_bind_int64(st, 1, id);
        sqlite3_bind_text(st, 2, tabela.toUtf8().constData(), -1, SQLITE_TRANSIENT);
        ok = sqlite3_step(st) == SQLITE_DONE;
    }
    if (!ok && erro)
        *erro = QString::fromUtf8(sqlite3_errmsg(db_));
    sqlite3_finalize(st);
    return ok;
}

Encaminhador::Copia Encaminhador::copia(const char* tabela, const char* colunas, const std::string& dados,
                                         bool direto, QString* erro, const char* conflito) {
    const QByteArray t(tabela), carga = "carga_" + t;
    const QByteArray inicio = direto ? "BEGIN; COPY " + t + " (" + colunas + ") FROM STDIN"
                                     : "BEGIN; CREATE TEMP TABLE IF NOT EXISTS " + carga + " (LIKE " + t +
                                           ") ON COMMIT DELETE ROWS; COPY " + carga + " (" + colunas + ") FROM STDIN";
    const auto falha = [&](const PGresult* r) {
        *erro = erroDe(pg_, r);
        const char* estado = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
        const bool repetida = estado && std::strcmp(estado, "23505") == 0;
        executa(pg_, "ROLLBACK", nullptr);
        return repetida ? Copia::Repetida : Copia::Falhou;
    };
    PGresult* r = PQexec(pg_, inicio.constData());
    if (PQresultStatus(r) != PGRES_COPY_IN) {
        const Copia c = falha(r);
        PQclear(r);
        return c;
    }
    PQclear(r);
    if (PQputCopyData(pg_, dados.data(), int(dados.size())) != 1 || PQputCopyEnd(pg_, nullptr) != 1)
        return falha(nullptr);
    Copia c = Copia::Ok;
    while ((r = PQgetResult(pg_))) {
        if (PQresultStatus(r) != PGRES_COMMAND_OK && c == Copia::Ok)
            c = falha(r);
        PQclear(r);
    }
    if (c != Copia::Ok)
        return c;
    const QByteArray fim = direto ? QByteArray("COMMIT")
                                  : "INSERT INTO " + t + " SELECT * FROM " + carga + " ON CONFLICT " + conflito +
                                        "; COMMIT";
    if (!executa(pg_, fim.constData(), erro)) {
        executa(pg_, "ROLLBACK", nullptr);
        return Copia::Falhou;
    }
    return Copia::Ok;
}

bool Encaminhador::enviaLote(const QString& tabela, qint64* enviadas, bool* fim, QString* erro) {
    const Forma* f = tabela == QLatin1String(Horimetro.local) ? &Horimetro : &Falhas;
    const qint64 desde = marca(tabela);
    sqlite3_stmt* st = nullptr;
    const QByteArray sql = QStringLiteral("SELECT %1 FROM %2 WHERE id > ?1 ORDER BY id LIMIT ?2")
                               .arg(QLatin1String(f->selecao), QLatin1String(f->local))
                               .toUtf8();
    if (sqlite3_prepare_v2(db_, sql.constData(), -1, &st, nullptr) != SQLITE_OK) {
        *erro = QString::fromUtf8(sqlite3_errmsg(db_));
        return false;
    }
    sqlite3_bind_int64(st, 1, desde);
    sqlite3_bind_int(st, 2, lote);
    std::string dados;
    const std::string origem = [&] {
        std::string o;
        campo(o, config_.origem.toUtf8().constData());
        return o.substr(1);  // without the leading tab
    }();
    qint64 ultimo = desde, n = 0;
    int passo;
    while ((passo = sqlite3_step(st)) == SQLITE_ROW) {
        ultimo = sqlite3_column_int64(st, 0);
        dados += origem;
        dados += '\t';
        dados += std::to_string(ultimo);
        f->linha(st, dados);
        dados += '\n';
        ++n;
    }
    sqlite3_finalize(st);
    if (passo != SQLITE_DONE) {
        *erro = QString::fromUtf8(sqlite3_errmsg(db_));
        return false;
    }
    *fim = n < lote;
    if (n == 0)
        return true;

    // Usually none of the rows is there yet: straight in. A batch sent before
    // whose mark was lost hits the key and goes again through a copy that
    // skips what is there.
    Copia c = copia(f->central, f->colunas, dados, true, erro);
    if (c == Copia::Repetida)
        c = copia(f->central, f->colunas, dados, false, erro);
    if (c != Copia::Ok)
        return false;
    if (aposCommit)
        aposCommit(tabela);
    if (!defineMarca(tabela, ultimo, erro))
        return false;
    *enviadas += n;
    return true;
}

bool Encaminhador::enviaGeral(qint64* enviadas, QString* erro) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT Endereco, NomeServo, ParcReset FROM Geral ORDER BY Endereco", -1, &st,
                           nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return true;  // a file without Geral: no names to send
    }
    std::string dados, origem;
    campo(origem, config_.origem.toUtf8().constData());
    origem = origem.substr(1);
    qint64 linhas = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        if (sqlite3_column_type(st, 0) == SQLITE_NULL)
            continue;
        ++linhas;
        dados += origem;
        dados += '\t';
        dados += std::to_string(sqlite3_column_int64(st, 0));
        campo(dados, texto(st, 1));
        opcional(dados, momentoDe(texto(st, 2)));
        dados += '\n';
    }
    sqlite3_finalize(st);
    if (dados.empty())
        return true;
    // Names change in place: the newest one wins.
    if (copia("geral", "origem, endereco, nomeservo, parcreset", dados, false, erro,
              "(origem, endereco) DO UPDATE SET nomeservo = EXCLUDED.nomeservo, parcreset = EXCLUDED.parcreset "
              "WHERE (geral.nomeservo, geral.parcreset) IS DISTINCT FROM (EXCLUDED.nomeservo, EXCLUDED.parcreset)") !=
        Copia::Ok)
        return false;
    *enviadas += linhas;
    return true;
}

QList<Contagem> Encaminhador::esperando() {
    QList<Contagem> r;
    QString erro;
    if (!abreLocal(&erro))
        return r;
    for (const Forma* f : Formas) {
        const QString t = QString::fromLatin1(f->local);
        if (marca(t) < 0)
            continue;
        Contagem c;
        c.tabela = t;
        c.esperando = valorLocal(db_, QStringLiteral("SELECT count(*) FROM %1 WHERE id > ?1").arg(t), QString::number(marca(t)));
        r << c;
    }
    return r;
}

Passo Encaminhador::encaminha() {
    Passo p;
    QString erro;
    if (!abreLocal(&erro)) {
        p.erro = QStringLiteral("Banco de dados local: %1").arg(erro);
        return p;
    }
    const auto falha = [&](const QString& texto) {
        p.erro = texto;
        p.contagens = esperando();
        desconecta();  // a broken session is opened anew next time
        return p;
    };
    if (valorLocal(db_, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'tbCentral'")) == 0) {
        p.erro = QStringLiteral("Banco de dados local sem a tabela tbCentral (preparado ao iniciar o programa)");
        return p;
    }
    if (!conecta(&erro) || !criaEsquema(&erro))
        return falha(erro);
    for (const Forma* f : Formas) {
        const QString t = QString::fromLatin1(f->local);
        if (marca(t) < 0)
            continue;
        qint64 enviadas = 0;
        bool fim = false;
        while (!fim)
            if (!enviaLote(t, &enviadas, &fim, &erro))
                return falha(erro);
        Contagem c;
        c.tabela = t;
        c.enviadas = enviadas;
        p.contagens << c;
    }
    Contagem g;
    g.tabela = QStringLiteral("Geral");
    if (!enviaGeral(&g.enviadas, &erro))
        return falha(erro);
    const QList<Contagem> resto = esperando();
    for (Contagem& c : p.contagens)
        for (const Contagem& e : resto)
            if (e.tabela == c.tabela)
                c.esperando = e.esperando;
    p.contagens << g;
    p.ok = true;
    return p;
}
}  // namespace Central
