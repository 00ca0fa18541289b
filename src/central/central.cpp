/*
 * Forwards the rows of the local SQLite tables tbHorimetro and tbFalhas, plus Geral's servo names,
 * to a central PostgreSQL database through COPY, turning local date and time texts into ISO dates,
 * times and timestamps. Inicia reads the configuration and prepares the local file's bookkeeping:
 * its identity, each table's last sent id, and rows the server refused. Each
 * Encaminhador::encaminha pass connects, makes the schema if needed, checks that the origin
 * belongs to this file, sends each table in id-ordered batches after its mark, then Geral. Server
 * calls run non-blocking under a deadline and `parar`; marks advance only after the central
 * commit.
 */
#include "central/central.h"

#include "core/configuracao.h"
#include "core/operador.h"
#include "core/texto_legado.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSysInfo>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <QUuid>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <string>

namespace Central {
namespace {
// What one forwarded table is, here and there.
struct Forma {
    // `local` names the SQLite table and is the key used in tbCentral, tbCentralRetidas and
    // formaDe; `central` names the PostgreSQL table the rows go to.
    const char* local;
    const char* central;
    const char* selecao;  // local columns, id first
    const char* colunas;  // central columns filled by the copy
    // Appends one row's fields (after origem and id_local) in COPY text form.
    void (*linha)(sqlite3_stmt* st, std::string& out);
};

// Every field starts with a tab, so appending fields in a row separates them; null becomes \N and
// backslash, tab, newline and carriage return are escaped, so a text C:\x goes as a tab then
// C:\\x.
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

// A text column as UTF-8 (a name stored by the older Windows program is
// Windows-1252: converted, never sent raw).
void campoTexto(std::string& out, sqlite3_stmt* st, int k) {
    // The type test comes first so a NULL column goes as \N rather than as an empty text.
    if (sqlite3_column_type(st, k) == SQLITE_NULL) {
        campo(out, nullptr);
        return;
    }
    const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, k));
    // Bytes EhUtf8 accepts go as they are; other bytes go through Utf8DoBanco, whose temporary
    // result lives until the end of the full expression, after campo has copied it.
    const int n = sqlite3_column_bytes(st, k);
    if (EhUtf8(t, n))
        campo(out, t);
    else
        campo(out, Utf8DoBanco(t, n).constData());
}

// NULL gives nullptr, which each converter below turns into \N.
const char* texto(sqlite3_stmt* st, int k) {
    return sqlite3_column_type(st, k) == SQLITE_NULL ? nullptr
                                                      : reinterpret_cast<const char*>(sqlite3_column_text(st, k));
}

// Reads up to `max` digits at p; -1 when there is none.
int numero(const char*& p, int max) {
    // Advances p past the digits it takes, at most max: on "20245" with max 4 it returns 2024 and
    // leaves p on the 5.
    int v = 0, n = 0;
    while (n < max && *p >= '0' && *p <= '9') {
        v = v * 10 + (*p++ - '0');
        ++n;
    }
    return n ? v : -1;
}

// Only plain spaces are skipped; a tab ends the date or time being read.
void espacos(const char*& p) {
    while (*p == ' ')
        ++p;
}

// d/M/yy[yy] or yyyy-MM-dd at p -> "yyyy-MM-dd"; empty when it is not a date.
std::string data(const char*& p) {
    // Four digits followed by '-' are read as yyyy-MM-dd; otherwise p goes back and d/M/yy or
    // d/M/yyyy is read with '/', '-' or '.' as separators. Example: "15-03-2024" first reads 15,
    // under 1000, so it takes the second way and gives "2024-03-15".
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
        // Two year digits mean 20yy ("5/3/24" is 2024); one or three digits make the text no date.
        if (p - ano == 2)
            a += 2000;
        else if (p - ano != 4)
            return {};
    }
    // Catches a missing part (numero gave -1) and impossible days such as 31/2.
    if (!QDate::isValid(a, m, d))
        return {};
    char b[32];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d", a, m, d);
    return b;
}

// H:MM[:SS] at p -> "HH:MM:SS"; empty when it is not a time of day.
std::string hora(const char*& p) {
    // Hours and minutes are required and seconds default to 0: "7:05" gives "07:05:00"; a missing
    // number is -1 and fails the range test.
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
    char b[32];
    std::snprintf(b, sizeof b, "%02d:%02d:%02d", h, m, s);
    return b;
}

// The whole text must be a date, with spaces only around it: "05/03/2024 10:00" gives empty, so
// the field goes as null.
std::string dataDe(const char* t) {
    if (!t)
        return {};
    const char* p = t;
    std::string r = data(p);
    espacos(p);
    return *p ? std::string() : r;
}

// As dataDe, the whole text must be a time: "10:00 h" gives empty.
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
    // A date alone becomes midnight; otherwise spaces or a 'T' may separate it from the time:
    // "2024-03-05T08:15" gives "2024-03-05 08:15:00".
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

// The converters return empty on text they cannot read, so such a field goes as null and the row
// itself is not refused.
void opcional(std::string& out, const std::string& v) { campo(out, v.empty() ? nullptr : v.c_str()); }

// An integer text (outer blanks allowed); null otherwise.
void inteiro(std::string& out, const char* t) {
    // Only an optional '-', digits and outer spaces pass: " -12 " goes as -12, while "1.5", "-" or
    // an empty text go as null.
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
    // Digits beyond the column's range go as they are: the server refuses
    // that row alone, and it is held back with its reason.
    if (*p || fim == dig) {
        campo(out, nullptr);
        return;
    }
    campo(out, std::string(ini, fim).c_str());
}

// Reads by position from Horimetro's selection list, 0 being the id Lote::acrescenta writes, and
// appends in the order of Horimetro's central columns; moving a column in either list means
// changing its index or line here.
void linhaHorimetro(sqlite3_stmt* st, std::string& out) {
    // id, Endereco, NomeServo, Contador, DATATX, HORATX, DataLin, Hon, Hoff, HLinOn, HLinOff, ContHor
    inteiro(out, texto(st, 1));
    campoTexto(out, st, 2);
    inteiro(out, texto(st, 3));
    opcional(out, dataDe(texto(st, 4)));
    opcional(out, horaDe(texto(st, 5)));
    // momento joins DataLin's day with the first of Hon, Hoff, HLinOn and HLinOff that reads as a
    // time, in that order: DataLin 05/03/2024 with Hon empty and Hoff 17:00 gives 2024-03-05
    // 17:00:00; with no readable day or time it stays null.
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

// momento needs both Data_Tx and Hora_Tx to read; when either fails it is null while the other
// field still goes.
void linhaFalhas(sqlite3_stmt* st, std::string& out) {
    // id, Endereco, NomeServo, Data_Tx, Hora_Tx, Estado_Servo, Motivo_Falha
    inteiro(out, texto(st, 1));
    campoTexto(out, st, 2);
    const std::string d = dataDe(texto(st, 3)), h = horaDe(texto(st, 4));
    opcional(out, d);
    opcional(out, h);
    campoTexto(out, st, 5);
    campoTexto(out, st, 6);
    opcional(out, d.empty() || h.empty() ? std::string() : d + ' ' + h);
}

// The indexes in linhaHorimetro and linhaFalhas follow each selection list, and the fields they
// append must match each `colunas` list after origem and id_local.
const Forma Horimetro{"tbHorimetro", "tbhorimetro",
                      "id, Endereco, NomeServo, Contador, DATATX, HORATX, DataLin, Hon, Hoff, HLinOn, HLinOff, ContHor",
                      "origem, id_local, endereco, nomeservo, contador, datatx, horatx, datalin, hon, hoff, hlinon, "
                      "hlinoff, conthor, momento",
                      linhaHorimetro};
const Forma Falhas{"tbFalhas", "tbfalhas", "id, Endereco, NomeServo, Data_Tx, Hora_Tx, Estado_Servo, Motivo_Falha",
                   "origem, id_local, endereco, nomeservo, data_tx, hora_tx, estado_servo, motivo_falha, momento",
                   linhaFalhas};
// This order is the order in which PreparaLocal prepares and encaminha sends the tables.
const Forma* const Formas[] = {&Horimetro, &Falhas};

// simplified() folds libpq's multi-line message into one line for the operator.
QString erroPg(pg_conn* pg) { return QString::fromUtf8(PQerrorMessage(pg)).simplified(); }

// A result's error, or the connection's when the result has none (a lost connection).
QString erroDe(pg_conn* pg, const PGresult* r) {
    // A result from a dropped connection may carry no message of its own; the connection's message
    // is used then.
    const QString e = QString::fromUtf8(PQresultErrorMessage(r)).simplified();
    return e.isEmpty() ? erroPg(pg) : e;
}

// sqlite3_exec runs each statement of `sql` in turn, stopping at the first error; the message
// buffer is freed on both outcomes.
bool executaLocal(sqlite3* db, const QString& sql, QString* erro) {
    char* msg = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &msg) == SQLITE_OK)
        return true;
    if (erro)
        *erro = QString::fromUtf8(msg ? msg : sqlite3_errmsg(db));
    sqlite3_free(msg);
    return false;
}

// The first column of the first row as an integer, and 0 too when the statement does not prepare
// or returns no row. A null `parametro` binds nothing, so statements without ?1 use the default.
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

// Empty when the statement does not prepare, finds no row or the value is NULL.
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

// Waits up to 10 s for a file another program writes, less when a stop is asked.
int esperaOcupado(void* parar, int vezes) {
    // SQLite's busy handler: 0 gives up with SQLITE_BUSY, 1 retries after the sleep; `vezes`
    // counts earlier calls, so 500 calls of 20 ms make the 10 s.
    if ((parar && static_cast<std::atomic<bool>*>(parar)->load()) || vezes >= 500)
        return 0;
    sqlite3_sleep(20);
    return 1;
}

// sqlite3_open_v2 can hand back a handle even when it fails, so the handle is closed and the
// pointer cleared for the caller.
bool abreSqlite(const QString& arquivo, int flags, sqlite3** db, QString* erro, std::atomic<bool>* parar = nullptr) {
    if (sqlite3_open_v2(arquivo.toUtf8().constData(), db, flags, nullptr) != SQLITE_OK) {
        if (erro)
            *erro = QStringLiteral("%1: %2").arg(arquivo, QString::fromUtf8(sqlite3_errmsg(*db)));
        sqlite3_close(*db);
        *db = nullptr;
        return false;
    }
    sqlite3_busy_handler(*db, esperaOcupado, parar);
    return true;
}
}  // namespace

// Each statement is idempotent (IF NOT EXISTS, IF EXISTS, OR REPLACE), so running this over an
// existing schema only replaces the function, view and comment. The view's comment text must equal
// the one criaEsquema tests: a change to the counting rules needs a new text in both places, or
// databases that already have the view never get the new function.
QString EsquemaCentral() {
    return QStringLiteral(R"(
CREATE TABLE IF NOT EXISTS tbhorimetro (
    origem text NOT NULL, id_local bigint NOT NULL,
    endereco integer, nomeservo text, contador bigint, datatx date, horatx time,
    datalin date, hon time, hoff time, hlinon time, hlinoff time, conthor integer,
    momento timestamp,
    PRIMARY KEY (origem, id_local));
-- A servo's events in time order with what tells their kind: the hours are
-- counted from the index alone.
CREATE INDEX IF NOT EXISTS tbhorimetro_horas ON tbhorimetro (origem, endereco, momento)
    INCLUDE (id_local, hlinon, hon, hoff);
DROP INDEX IF EXISTS tbhorimetro_servo_momento;
CREATE TABLE IF NOT EXISTS tbfalhas (
    origem text NOT NULL, id_local bigint NOT NULL,
    endereco integer, nomeservo text, data_tx date, hora_tx time, estado_servo text, motivo_falha text,
    momento timestamp,
    PRIMARY KEY (origem, id_local));
CREATE INDEX IF NOT EXISTS tbfalhas_servo_momento ON tbfalhas (origem, endereco, momento);
CREATE TABLE IF NOT EXISTS geral (
    origem text NOT NULL, endereco integer NOT NULL, nomeservo text, parcreset timestamp,
    PRIMARY KEY (origem, endereco));
-- Which local file each origin's rows come from: its ids mean nothing beside another file's.
CREATE TABLE IF NOT EXISTS origens (
    origem text PRIMARY KEY, arquivo text NOT NULL, local text, desde timestamptz NOT NULL DEFAULT now());
-- Hours per servo and day from `de` to `ate` (of the `origens` given, or all), as the program counts them:
-- events in time order (momento, then id_local); a run lasts from its start
-- to the servo's next event, a stopped, energised stretch from a stop or
-- power-on; a stop while switched off keeps the servo off. A run or stretch
-- followed by a power-on lost its power-off and counts nothing after its last
-- event, as does the servo's last event. The servo's first event: a stop
-- means work since midnight, a start a stop since midnight. Split at midnight.
-- Reads only the range's rows (index tbhorimetro_horas), the
-- servo's last event before it that is not a stop (what the state at the
-- range's start depends on) and its first event after it.
CREATE OR REPLACE FUNCTION horas_por_dia(de date, ate date, origens text[] DEFAULT NULL)
RETURNS TABLE (origem text, endereco integer, nomeservo text, dia date,
               horas_trabalhadas numeric, horas_paradas numeric)
-- Compiling this query (JIT) costs a dashboard more than running it.
LANGUAGE sql STABLE SET jit = off AS $f$
WITH RECURSIVE todas AS (
    -- Every origin, one index probe each.
    (SELECT h.origem FROM tbhorimetro h ORDER BY h.origem LIMIT 1)
    UNION ALL
    SELECT (SELECT h.origem FROM tbhorimetro h WHERE h.origem > t.origem ORDER BY h.origem LIMIT 1)
    FROM todas t WHERE t.origem IS NOT NULL),
lista AS (
    SELECT o AS origem FROM unnest(origens) o WHERE origens IS NOT NULL
    UNION ALL
    SELECT t.origem FROM todas t WHERE origens IS NULL AND t.origem IS NOT NULL),
servos AS (
    -- Each origin's servos, one index probe each.
    SELECT l.origem, (SELECT min(h.endereco) FROM tbhorimetro h WHERE h.origem = l.origem) AS endereco FROM lista l
    UNION ALL
    SELECT s.origem, (SELECT min(h.endereco) FROM tbhorimetro h WHERE h.origem = s.origem AND h.endereco > s.endereco)
    FROM servos s WHERE s.endereco IS NOT NULL),
ancora AS (
    SELECT s.origem, s.endereco, a.momento AS am, a.id_local AS aid, p.momento AS pm, p.id_local AS pid
    FROM servos s
    LEFT JOIN LATERAL (
        SELECT h.momento, h.id_local FROM tbhorimetro h
        WHERE s.endereco IS NOT NULL AND h.origem = s.origem AND h.endereco = s.endereco AND h.momento < de
          AND NOT (h.hlinon IS NULL AND h.hon IS NULL AND h.hoff IS NOT NULL)
        ORDER BY h.momento DESC, h.id_local DESC LIMIT 1) a ON true
    LEFT JOIN LATERAL (
        SELECT h.momento, h.id_local FROM tbhorimetro h
        WHERE h.origem = s.origem AND h.endereco = s.endereco AND h.momento IS NOT NULL
        ORDER BY h.momento, h.id_local LIMIT 1) p ON true
    WHERE p.momento IS NOT NULL),
ev AS (
    SELECT c.origem, c.endereco, h.momento, h.id_local,
           CASE WHEN h.hlinon IS NOT NULL THEN 'L' WHEN h.hon IS NOT NULL THEN 'T'
                WHEN h.hoff IS NOT NULL THEN 'S' ELSE 'D' END AS tipo,
           (h.momento, h.id_local) = (c.pm, c.pid) AS primeiro
    FROM ancora c CROSS JOIN LATERAL (
        SELECT x.momento, x.id_local, x.hlinon, x.hon, x.hoff FROM tbhorimetro x
        WHERE x.origem = c.origem AND x.endereco = c.endereco
          AND x.momento >= coalesce(c.am, c.pm) AND (x.momento, x.id_local) >= (coalesce(c.am, c.pm), coalesce(c.aid, c.pid))
          AND x.momento < ate + 1
        UNION ALL
        (SELECT x.momento, x.id_local, x.hlinon, x.hon, x.hoff FROM tbhorimetro x
         WHERE x.origem = c.origem AND x.endereco = c.endereco AND x.momento >= ate + 1
         ORDER BY x.momento, x.id_local LIMIT 1)) h),
-- A stop's state is the last earlier event's that is not a stop (off after a
-- power-off): the greatest (time, id) of those carries its kind, in one pass.
estado AS (
    SELECT *, CASE WHEN tipo IN ('T', 'D') THEN tipo WHEN tipo = 'L' THEN 'P'
                   WHEN (max(ARRAY[extract(epoch FROM momento)::float8, id_local::float8,
                                   CASE WHEN tipo = 'D' THEN 1 ELSE 0 END])
                         FILTER (WHERE tipo <> 'S') OVER w)[3] = 1 THEN 'D'
                   ELSE 'P' END AS estado,
           lead(momento) OVER w AS seguinte, lead(tipo) OVER w AS tipo_seguinte
    FROM ev WINDOW w AS (PARTITION BY origem, endereco ORDER BY momento, id_local)),
trecho AS (
    SELECT origem, endereco, estado, momento AS ini, seguinte AS fim FROM estado
    WHERE estado <> 'D' AND seguinte > momento AND tipo_seguinte <> 'L'
    UNION ALL
    SELECT origem, endereco, CASE WHEN tipo = 'S' THEN 'T' ELSE 'P' END, date_trunc('day', momento), momento
    FROM estado WHERE primeiro AND tipo IN ('S', 'T') AND momento > date_trunc('day', momento))
SELECT t.origem, t.endereco, g.nomeservo, d::date AS dia,
       round(sum(CASE WHEN t.estado = 'T' THEN extract(epoch FROM least(t.fim, d + interval '1 day') - greatest(t.ini, d)) ELSE 0 END) / 3600.0, 3),
       round(sum(CASE WHEN t.estado = 'P' THEN extract(epoch FROM least(t.fim, d + interval '1 day') - greatest(t.ini, d)) ELSE 0 END) / 3600.0, 3)
FROM trecho t
CROSS JOIN LATERAL generate_series(greatest(date_trunc('day', t.ini), de), least(date_trunc('day', t.fim), ate),
                                   interval '1 day') AS d
LEFT JOIN geral g ON g.origem = t.origem AND g.endereco = t.endereco
WHERE least(t.fim, d + interval '1 day') > greatest(t.ini, d)
GROUP BY t.origem, t.endereco, g.nomeservo, d
$f$;
-- The whole history (a dashboard over a range asks the function instead).
CREATE OR REPLACE VIEW horas_por_dia AS SELECT * FROM horas_por_dia('-infinity', 'infinity');
COMMENT ON VIEW horas_por_dia IS 'kv4620 3';
)");
}

// The rows still waiting over all tables, summed from the per-table counts.
qint64 Passo::esperando() const {
    qint64 n = 0;
    for (const Contagem& c : contagens)
        n += c.esperando;
    return n;
}

namespace {
// Keywords whose value is a secret: never shown, never in our files.
bool segredo(const char* chave) { return std::strcmp(chave, "password") == 0 || std::strcmp(chave, "sslpassword") == 0; }
}  // namespace

// PQconninfoParse sets values only for keywords the text gives, so the result holds those minus
// password and sslpassword: "host=h password=x" becomes "host=h".
QString semSenha(const QString& conexao) {
    char* erro = nullptr;
    PQconninfoOption* o = PQconninfoParse(conexao.toUtf8().constData(), &erro);
    PQfreemem(erro);
    if (!o)
        return QStringLiteral("(texto de conexao invalido)");
    QStringList partes;
    for (PQconninfoOption* p = o; p->keyword; ++p)
        if (p->val && *p->val && !segredo(p->keyword))
            partes << QStringLiteral("%1=%2").arg(QString::fromUtf8(p->keyword), QString::fromUtf8(p->val));
    PQconninfoFree(o);
    return partes.join(QLatin1Char(' '));
}

// An empty BancoCentral returns the default Config; an unparsable text or one holding a password
// returns it too, with the E082 text in `erro`. Without Origem= the origin is the host name, ':'
// and the working directory's absolute path, so two working directories on one machine get
// different origins.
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
    // Any password or sslpassword keyword with a non-empty value counts.
    bool senha = false;
    for (PQconninfoOption* p = o; p->keyword; ++p)
        senha = senha || (segredo(p->keyword) && p->val && *p->val);
    PQconninfoFree(o);
    if (senha) {
        if (erro)
            *erro = QStringLiteral("BancoCentral= no arquivo KV4620Konfg.txt contem uma senha: a senha vai no "
                                   "arquivo .pgpass ou em PGPASSWORD (a da chave SSL num arquivo de servico, "
                                   "service=), nunca no arquivo de configuracao. Envio ao "
                                   "banco central desligado. E082");
        return c;
    }
    c.conexao = conexao;
    c.origem = cfg.valor(QStringLiteral("Origem")).trimmed();
    if (c.origem.isEmpty())
        c.origem = QSysInfo::machineHostName() + QLatin1Char(':') + QDir(dirTrabalho).absolutePath();
    return c;
}

// All steps run in one IMMEDIATE transaction, committed only when each succeeds: the bookkeeping
// tables, a random identity made only when tbCentralArquivo is empty, then for each existing table
// a tbCentral row, a rebuild with AUTOINCREMENT when it lacks it, and a floor for its sequence.
bool PreparaLocal(const QString& arquivoLocal, QString* erro, bool* ocupado) {
    if (ocupado)
        *ocupado = false;
    // BEGIN IMMEDIATE takes the write lock at once, first waiting up to 10 s through
    // esperaOcupado; the busy test reads the low byte of the extended code, the primary result
    // code, so any BUSY variant counts as busy.
    sqlite3* db = nullptr;
    if (!abreSqlite(arquivoLocal, SQLITE_OPEN_READWRITE, &db, erro))
        return false;
    // The file's identity is made once, with the bookkeeping, and never changes.
    if (!executaLocal(db, QStringLiteral("BEGIN IMMEDIATE"), erro)) {
        // The write lock is taken here: a program writing the file holds it.
        if (ocupado)
            *ocupado = (sqlite3_extended_errcode(db) & 0xff) == SQLITE_BUSY;
        sqlite3_close(db);
        return false;
    }
    bool ok = executaLocal(db,
                           QStringLiteral("CREATE TABLE IF NOT EXISTS tbCentral (Tabela TEXT PRIMARY KEY, "
                                          "UltimoId INTEGER NOT NULL DEFAULT 0); "
                                          "CREATE TABLE IF NOT EXISTS tbCentralArquivo (Identidade TEXT NOT NULL); "
                                          "CREATE TABLE IF NOT EXISTS tbCentralRetidas (Tabela TEXT NOT NULL, "
                                          "Id INTEGER NOT NULL, Motivo TEXT, PRIMARY KEY (Tabela, Id))"),
                           erro) &&
              (valorLocal(db, QStringLiteral("SELECT count(*) FROM tbCentralArquivo")) > 0 ||
               executaLocal(db,
                            QStringLiteral("INSERT INTO tbCentralArquivo (Identidade) VALUES ('%1')")
                                .arg(QUuid::createUuid().toString(QUuid::WithoutBraces)),
                            erro));
    for (const Forma* f : Formas) {
        if (!ok)
            break;
        const QString t = QString::fromLatin1(f->local);
        const QString criacao = textoLocal(db, QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' "
                                                              "AND name = ?1"),
                                           t);
        if (criacao.isEmpty())
            continue;  // a file without this table has nothing of it to send
        // INSERT OR IGNORE keeps an existing mark; a newly registered table starts at 0, so all
        // its rows wait.
        ok = executaLocal(db, QStringLiteral("INSERT OR IGNORE INTO tbCentral (Tabela, UltimoId) VALUES ('%1', 0)").arg(t),
                          erro);
        if (ok && !criacao.contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive)) {
            // Without AUTOINCREMENT an emptied table gives its ids out again:
            // rebuilt with it, same columns, rows and indexes.
            static const QRegularExpression chave(QStringLiteral("(\\bid\\s+INTEGER\\s+PRIMARY\\s+KEY)"),
                                                  QRegularExpression::CaseInsensitiveOption);
            // The first regex appends AUTOINCREMENT to the id column's declaration and the second
            // renames the table in the CREATE text to <table>_nova; when the id declaration does
            // not match, nothing is added and the check below stops before any change.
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
            // Index definitions are read before DROP TABLE removes them and run again after the
            // rename; SELECT * copies rows correctly because the new table has the same columns in
            // the same order.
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
        // Example: a mark of 500 on a table since emptied (max id 0, seq 0) gives piso 500, so the
        // next row gets 501 and no id the central database already holds is given out again.
        const qint64 piso = std::max({marca, maior, seq});
        // sqlite_sequence is written only to raise it, and only while every earlier step
        // succeeded.
        if (ok && piso > seq)
            ok = executaLocal(db, QStringLiteral("DELETE FROM sqlite_sequence WHERE name = '%1'; "
                                                 "INSERT INTO sqlite_sequence (name, seq) VALUES ('%1', %2)")
                                      .arg(t)
                                      .arg(piso),
                              erro);
    }
    // Any failure rolls back the whole preparation, so the file is never left half converted.
    ok = ok ? executaLocal(db, QStringLiteral("COMMIT"), erro) : (executaLocal(db, QStringLiteral("ROLLBACK"), nullptr), false);
    sqlite3_close(db);
    return ok;
}

// Opens read-only; empty when the file cannot be opened or holds no identity.
QString IdentidadeLocal(const QString& arquivoLocal) {
    sqlite3* db = nullptr;
    if (!abreSqlite(arquivoLocal, SQLITE_OPEN_READONLY, &db, nullptr))
        return {};
    const QString id = textoLocal(db, QStringLiteral("SELECT Identidade FROM tbCentralArquivo LIMIT ?1"),
                                  QStringLiteral("1"));
    sqlite3_close(db);
    return id;
}

// nullopt when the configuration file does not load, forwarding is off, or the local file cannot
// be prepared for a reason other than being busy; a busy file still returns the config, and
// encaminha prepares it on a later pass.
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
    bool ocupado = false;
    // A file busy now (a collection of another program) is prepared by the
    // first pass that finds it free: the forwarding stays on.
    if (!PreparaLocal(arquivoLocal, &erro, &ocupado) && !ocupado) {
        ui.mensagem(QStringLiteral("Nao foi possivel preparar o banco de dados local para o envio ao banco central: "
                                   "%1. Envio desligado. E083")
                        .arg(erro));
        return std::nullopt;
    }
    return c;
}

namespace {
// The steady clock keeps deadlines right when the system clock is changed.
qint64 agoraMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// nullptr for a name outside Formas; callers dereference the result and pass only names taken from
// Formas.
const Forma* formaDe(const QString& tabela) {
    for (const Forma* f : Formas)
        if (tabela == QLatin1String(f->local))
            return f;
    return nullptr;
}

// The origin as the first COPY field.
std::string origemCopy(const QString& origem) {
    // campo writes a leading tab, cut here so origem can open the line; Lote::acrescenta adds the
    // tab before the id.
    std::string o;
    campo(o, origem.toUtf8().constData());
    return o.substr(1);  // without the leading tab
}

// Quotes the origin in E086 messages.
QString aspas(const QString& s) { return QLatin1Char('"') + s + QLatin1Char('"'); }
}  // namespace

// The outcome of one statement string (one or more statements).
struct Encaminhador::Resposta {
    // Stays false after the first error; later results of the same string are still read so the
    // session is drained.
    bool ok = false;
    QString erro;
    QByteArray estado;    // SQLSTATE of the error
    QByteArray contexto;  // where in a COPY the error is
    std::vector<qint64> tuplas;  // rows per command
    std::vector<std::vector<QByteArray>> linhas;  // rows of the last result with tuples
};

struct Encaminhador::Copia {
    // Repetida: a unique key hit in a direct COPY; LinhaRuim: a data error the server tied to one
    // line; Conflito: a row already central differs; Falhou: anything else.
    enum Desfecho { Ok, Repetida, LinhaRuim, Conflito, Falhou } desfecho = Falhou;
    qint64 gravadas = 0;  // rows stored centrally
    int linha = 0;        // LinhaRuim: the 1-based COPY line the server refused
    qint64 idConflito = 0;
    QString erro;
};

// Rows read from the local table in COPY text form, one per line.
struct Encaminhador::Lote {
    // One COPY line per row, each made of origem, id and the form's fields; `ids` and `inicios`
    // run parallel to the lines.
    std::string dados;
    std::vector<qint64> ids;
    std::vector<size_t> inicios;  // where each line starts in `dados`
    qint64 ultimo = 0;            // highest id read
    qint64 gravadas = 0;
    std::vector<std::pair<qint64, QString>> recusadas;  // id, the server's reason

    // The line's start is kept so recusa can cut it out; `ultimo` keeps the highest id even of
    // lines refused later, so the mark passes them and they wait in tbCentralRetidas instead.
    void acrescenta(const std::string& origem, qint64 id, const Forma& f, sqlite3_stmt* st) {
        inicios.push_back(dados.size());
        ids.push_back(id);
        dados += origem;
        dados += '\t';
        dados += std::to_string(id);
        f.linha(st, dados);
        dados += '\n';
        ultimo = std::max(ultimo, id);
    }
    // Takes out the line the server refused.
    void recusa(int linha, const QString& motivo) {
        const size_t k = size_t(linha - 1);
        const size_t ini = inicios[k], fim = k + 1 < inicios.size() ? inicios[k + 1] : dados.size();
        dados.erase(ini, fim - ini);
        recusadas.emplace_back(ids[k], motivo);
        ids.erase(ids.begin() + qsizetype(k));
        inicios.erase(inicios.begin() + qsizetype(k));
        for (size_t j = k; j < inicios.size(); ++j)
            inicios[j] -= fim - ini;
    }
};

Encaminhador::Encaminhador(Config config, QString arquivoLocal)
    : config_(std::move(config)), arquivo_(std::move(arquivoLocal)) {}

Encaminhador::~Encaminhador() {
    // The session is closed before the local file.
    desconecta();
    if (db_)
        sqlite3_close(db_);
}

void Encaminhador::desconecta() {
    if (pg_)
        PQfinish(pg_);  // closing the socket rolls back whatever was not committed
    pg_ = nullptr;
    // Dropping the session forgets the schema and origin checks, so the next connection makes them
    // again.
    esquema_ = false;
    origemConferida_ = false;
}

bool Encaminhador::abreLocal(QString* erro) {
    // Opened once and kept for the forwarder's life; its busy handler stops waiting as soon as
    // `parar` is set.
    return db_ || abreSqlite(arquivo_, SQLITE_OPEN_READWRITE, &db_, erro, &parar);
}

// Host name and absolute file path, naming this file in E086 messages and in origens.local.
QString Encaminhador::descricaoLocal() const {
    return QStringLiteral("%1:%2").arg(QSysInfo::machineHostName(), QFileInfo(arquivo_).absoluteFilePath());
}

// Waits for the socket until the current deadline, in short slices so a stop is seen at once.
bool Encaminhador::aguarda(bool escrita, QString* erro) {
    // Waits in slices of at most 200 ms until prazo_, set by roda and conecta, so a stop is seen
    // within 200 ms. Any poll event, an error one included, returns true and libpq then reports
    // the error; while writing, readable also counts because libpq may need to read to go on
    // sending.
    for (;;) {
        if (parar) {
            *erro = QStringLiteral("envio interrompido: o programa termina");
            return false;
        }
        const qint64 resta = prazo_ - agoraMs();
        if (resta <= 0) {
            *erro = QStringLiteral("o banco central nao respondeu em %1 s").arg((limiteRespostaMs + 999) / 1000);
            return false;
        }
        pollfd p{PQsocket(pg_), short(escrita ? POLLOUT | POLLIN : POLLIN), 0};
        if (p.fd < 0) {
            *erro = erroPg(pg_);
            return false;
        }
        const int r = ::poll(&p, 1, int(std::min<qint64>(resta, 200)));
        if (r > 0)
            return true;
        if (r < 0 && errno != EINTR) {
            *erro = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
    }
}

// Sends what libpq holds (non-blocking mode), reading meanwhile as it asks.
bool Encaminhador::manda(QString* erro) {
    for (;;) {
        // PQflush returns 1 while data is still pending; reading meanwhile keeps a server that is
        // itself sending from stalling the write.
        const int f = PQflush(pg_);
        if (f == 0)
            return true;
        if (f < 0) {
            *erro = erroPg(pg_);
            return false;
        }
        if (!aguarda(true, erro))
            return false;
        if (!PQconsumeInput(pg_)) {
            *erro = erroPg(pg_);
            return false;
        }
    }
}

Encaminhador::Resposta Encaminhador::roda(const QByteArray& sql, const std::vector<QByteArray>& parametros) {
    Resposta r;
    // Each statement string gets a fresh deadline of limiteRespostaMs, covering the send and every
    // result.
    prazo_ = agoraMs() + limiteRespostaMs;
    std::vector<const char*> valores;
    for (const QByteArray& v : parametros)
        valores.push_back(v.constData());
    // PQsendQuery lets one string hold several statements (BEGIN; COPY …); PQsendQueryParams takes
    // a single statement with its values as text.
    const int enviado = parametros.empty() ? PQsendQuery(pg_, sql.constData())
                                           : PQsendQueryParams(pg_, sql.constData(), int(valores.size()), nullptr,
                                                               valores.data(), nullptr, nullptr, 0);
    if (!enviado) {
        r.erro = erroPg(pg_);
        return r;
    }
    if (!manda(&r.erro))
        return r;
    return resultados();
}

// Every result of the statement under way (or up to a COPY waiting for its data).
Encaminhador::Resposta Encaminhador::resultados() {
    // Reads results until PQgetResult returns null; a COPY FROM STDIN stops early with ok true and
    // the session waiting for the data.
    Resposta r;
    r.ok = true;
    for (;;) {
        while (PQisBusy(pg_)) {
            // A timeout or read failure leaves results unread, so ok false tells the caller to
            // drop the session.
            if (!aguarda(false, &r.erro) || !PQconsumeInput(pg_)) {
                if (r.erro.isEmpty())
                    r.erro = erroPg(pg_);
                r.ok = false;
                return r;  // the session is in an unknown state: the caller drops it
            }
        }
        PGresult* res = PQgetResult(pg_);
        if (!res)
            break;
        const auto st = PQresultStatus(res);
        if (st == PGRES_COPY_IN) {
            PQclear(res);
            return r;  // the caller sends the data
        }
        if (st == PGRES_TUPLES_OK) {
            // Only the last result that returns rows is kept.
            r.linhas.clear();
            for (int i = 0; i < PQntuples(res); ++i) {
                std::vector<QByteArray> l;
                for (int j = 0; j < PQnfields(res); ++j)
                    l.push_back(PQgetisnull(res, i, j) ? QByteArray() : QByteArray(PQgetvalue(res, i, j)));
                r.linhas.push_back(std::move(l));
            }
        }
        if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) {
            // One count per successful command; commands with no count, such as BEGIN, give 0.
            r.tuplas.push_back(QByteArray(PQcmdTuples(res)).toLongLong());
        } else if (r.ok) {
            // Only the first error is kept, with its SQLSTATE and context; the server skips the
            // rest of a multi-statement string after it, and copia finds the COPY line in the
            // context.
            r.ok = false;
            r.erro = erroDe(pg_, res);
            r.estado = PQresultErrorField(res, PG_DIAG_SQLSTATE);
            r.contexto = PQresultErrorField(res, PG_DIAG_CONTEXT);
        }
        PQclear(res);
    }
    return r;
}

// Ends the transaction under way; a session in an unknown state is dropped
// (the server then rolls back by itself).
void Encaminhador::desfaz() {
    // In a transaction, open or failed, a ROLLBACK is tried; when it fails, or the state is ACTIVE
    // or UNKNOWN (mid-COPY, for instance), the session is dropped; an idle session is kept.
    const auto t = PQtransactionStatus(pg_);
    if ((t != PQTRANS_INTRANS && t != PQTRANS_INERROR) || !roda("ROLLBACK").ok)
        if (t != PQTRANS_IDLE)
            desconecta();
}

bool Encaminhador::conecta(QString* erro) {
    // An open, idle session is probed with SELECT 1 and reused if it answers; in any other case a
    // new one is opened.
    if (pg_ && PQstatus(pg_) == CONNECTION_OK && PQtransactionStatus(pg_) == PQTRANS_IDLE) {
        // A server restarted since the last pass leaves a dead session: try it, else open a new one.
        const Resposta r = roda("SELECT 1");
        if (r.ok)
            return true;
    }
    desconecta();
    // Keepalives and a bound on unacknowledged data find a dead peer; the
    // connection string may say otherwise (it comes after them). Texts go as UTF-8 whatever the database's encoding.
    const QByteArray conexao = config_.conexao.toUtf8();
    // With expand_dbname 1 the dbname value is parsed as the whole connection string, and later
    // keywords override earlier ones: the string's settings replace the keepalive and timeout
    // values, and client_encoding, placed after it, always applies. tcp_user_timeout is in ms.
    const char* chaves[] = {"keepalives", "keepalives_idle", "keepalives_interval", "keepalives_count",
                            "tcp_user_timeout", "application_name", "dbname", "client_encoding", nullptr};
    const char* valores[] = {"1", "30", "10", "3", "60000", "kv4620", conexao.constData(), "UTF8", nullptr};
    pg_ = PQconnectStartParams(chaves, valores, 1);
    if (!pg_ || PQstatus(pg_) == CONNECTION_BAD) {
        *erro = pg_ ? erroPg(pg_) : QStringLiteral("sem memoria");
        desconecta();
        return false;
    }
    // libpq leaves the time limit to a caller that polls: the connection
    // string's connect_timeout (or PGCONNECT_TIMEOUT), else ours.
    int limite = limiteConexaoMs;
    // Example: connect_timeout=1 gives 2000 ms and 10 gives 10000 ms; absent or 0 keeps
    // limiteConexaoMs.
    if (PQconninfoOption* o = PQconninfo(pg_)) {
        for (PQconninfoOption* p = o; p->keyword; ++p)
            if (std::strcmp(p->keyword, "connect_timeout") == 0 && p->val && std::atoi(p->val) > 0)
                limite = std::max(2, std::atoi(p->val)) * 1000;
        PQconninfoFree(o);
    }
    prazo_ = agoraMs() + limite;
    // Polling starts as if PQconnectPoll had returned WRITING, and each step waits for the socket
    // in the direction libpq asked for.
    for (PostgresPollingStatusType s = PGRES_POLLING_WRITING; s != PGRES_POLLING_OK;) {
        if (s == PGRES_POLLING_FAILED) {
            *erro = erroPg(pg_);
            desconecta();
            return false;
        }
        if (!aguarda(s == PGRES_POLLING_WRITING, erro)) {
            // The message names the connection unless the wait ended because of a stop.
            if (!parar)
                *erro = QStringLiteral("o banco central nao respondeu em %1 s ao conectar").arg(limite / 1000);
            desconecta();
            return false;
        }
        s = PQconnectPoll(pg_);
    }
    // Non-blocking only once connected; each later send goes through manda and aguarda.
    PQsetnonblocking(pg_, 1);
    // A locked table or a slow statement fails the pass within bounds (unless
    // the server, the role or the connection string set limits of their own).
    const Resposta r = roda("SET client_min_messages = warning; "
                            "SELECT set_config('statement_timeout', '60s', false) "
                            "WHERE current_setting('statement_timeout') IN ('0', '0ms'); "
                            "SELECT set_config('lock_timeout', '30s', false) "
                            "WHERE current_setting('lock_timeout') IN ('0', '0ms')");
    if (!r.ok) {
        *erro = r.erro;
        desconecta();
        return false;
    }
    return true;
}

bool Encaminhador::criaEsquema(QString* erro) {
    // Known per session until desconecta clears it.
    if (esquema_)
        return true;
    // Made already (the usual case): no DDL, which would wait for other buses' locks.
    // The view's comment marks the rules it counts by: an older view is made again.
    const Resposta r = roda("SELECT to_regclass('tbhorimetro') IS NOT NULL AND to_regclass('tbfalhas') IS NOT NULL "
                            "AND to_regclass('geral') IS NOT NULL AND to_regclass('origens') IS NOT NULL "
                            "AND to_regclass('horas_por_dia') IS NOT NULL "
                            "AND obj_description(to_regclass('horas_por_dia'), 'pg_class') = 'kv4620 3'");
    if (!r.ok) {
        *erro = r.erro;
        return false;
    }
    // One row "t" only when all five objects exist and the view carries the current comment; NULL
    // or "f" go on to building.
    if (r.linhas.size() == 1 && r.linhas[0][0] == "t") {
        esquema_ = true;
        return true;
    }
    // Several buses may start at once: one creates, the others wait. Made
    // over a table of an older program, the index is built once: no time
    // limit then but a stop.
    const int limite = limiteRespostaMs;
    // At least an hour for the build, restored right after whatever the outcome.
    limiteRespostaMs = std::max(limite, 3600000);
    // pg_advisory_xact_lock is released at COMMIT or ROLLBACK, so a bus that waited runs the build
    // again over what the first made, which the idempotent statements allow.
    const Resposta c = roda("BEGIN; SET LOCAL statement_timeout = 0; SET LOCAL lock_timeout = 0; "
                            "SELECT pg_advisory_xact_lock(4620); " + EsquemaCentral().toUtf8() + " COMMIT;");
    limiteRespostaMs = limite;
    if (!c.ok) {
        *erro = c.erro;
        // A failed string may leave the transaction open; the ROLLBACK ends it, and a broken
        // session is dropped by encaminha's falha.
        roda("ROLLBACK");
        return false;
    }
    esquema_ = true;
    return true;
}

// An origin belongs to the first file that forwarded under it.
bool Encaminhador::confereOrigem(QString* erro, bool* conflito) {
    // Known per session until desconecta clears it.
    if (origemConferida_)
        return true;
    const QByteArray origem = config_.origem.toUtf8(), id = identidade_.toUtf8(),
                     local = descricaoLocal().toUtf8();
    // The CTE's insert is not visible to the outer SELECT on origens in the same statement, so
    // exactly one row comes back: the new one when the insert took place, the existing owner's
    // otherwise.
    const Resposta r = roda("WITH novo AS (INSERT INTO origens (origem, arquivo, local) VALUES ($1, $2, $3) "
                            "ON CONFLICT (origem) DO NOTHING RETURNING arquivo, local, desde) "
                            "SELECT arquivo, local, to_char(desde, 'DD/MM/YYYY HH24:MI') FROM novo "
                            "UNION ALL SELECT arquivo, local, to_char(desde, 'DD/MM/YYYY HH24:MI') FROM origens "
                            "WHERE origem = $1",
                            {origem, id, local});
    if (!r.ok || r.linhas.empty()) {
        *erro = r.ok ? QStringLiteral("origem nao registrada no banco central") : r.erro;
        return false;
    }
    const std::vector<QByteArray>& dono = r.linhas.front();
    // dono[0] is the owning file's identity; another identity means two local files share this
    // origin, and `conflito` tells encaminha to keep the session.
    if (dono[0] != id) {
        *conflito = true;
        *erro = QStringLiteral("A origem %1 ja pertence no banco central a outro banco de dados local (%2, "
                               "identidade %3, desde %4). Este banco local (%5, identidade %6) nao e enviado, para "
                               "nao misturar linhas diferentes com os mesmos numeros: defina outra Origem= no arquivo "
                               "KV4620Konfg.txt deste barramento. E086")
                    .arg(aspas(config_.origem), QString::fromUtf8(dono[1]), QString::fromUtf8(dono[0]),
                         QString::fromUtf8(dono[2]), descricaoLocal(), identidade_);
        return false;
    }
    origemConferida_ = true;
    return true;
}

// One batch in one transaction. `direto`: COPY into the table itself (Repetida:
// a row of it is there already, nothing was stored); else through a temporary
// table, where a row already there must be the same row (else Conflito) and
// is skipped, or with `conflito` given, is what happens to it.
Encaminhador::Copia Encaminhador::copia(const char* tabela, const char* colunas, const std::string& dados,
                                         bool direto, const char* conflito) {
    Copia c;
    // carga_<table> is a temporary table of the session, made once and emptied at each commit by
    // ON COMMIT DELETE ROWS.
    const QByteArray t(tabela), carga = "carga_" + t;
    const QByteArray inicio = direto ? "BEGIN; COPY " + t + " (" + colunas + ") FROM STDIN"
                                     : "BEGIN; CREATE TEMP TABLE IF NOT EXISTS " + carga + " (LIKE " + t +
                                           ") ON COMMIT DELETE ROWS; COPY " + carga + " (" + colunas + ") FROM STDIN";
    // Classifies by SQLSTATE: 23505 (unique violation) is Repetida; a class 22 data error or 23502
    // (not null) with "line N" in the context is LinhaRuim; anything else is Falhou. Each outcome
    // rolls back, so nothing of the batch stays.
    const auto falha = [&](const Resposta& r) {
        c.erro = r.erro;
        static const QRegularExpression linha(QStringLiteral(", line (\\d+)"));
        const auto m = linha.match(QString::fromUtf8(r.contexto));
        if (r.estado == "23505")
            c.desfecho = Copia::Repetida;
        else if ((r.estado.startsWith("22") || r.estado == "23502") && m.hasMatch())
            c.desfecho = Copia::LinhaRuim, c.linha = m.captured(1).toInt();
        else
            c.desfecho = Copia::Falhou;
        desfaz();
        return c;
    };
    Resposta r = roda(inicio);
    // A COPY under way leaves the transaction ACTIVE; any other state means BEGIN or COPY did not
    // start.
    if (!r.ok || PQtransactionStatus(pg_) != PQTRANS_ACTIVE)
        return falha(r);
    // The data in slices, each sent before the next (a server that stops reading is waited for within bounds).
    const auto espaco = [&] { return aguarda(true, &r.erro) && PQconsumeInput(pg_); };
    // In non-blocking mode PQputCopyData returns 0 while libpq's buffer is full and -1 on error; 0
    // waits for the socket and retries, and each 1 MiB slice is flushed before the next.
    constexpr size_t Fatia = 1 << 20;
    int p = 1;
    for (size_t k = 0; k < dados.size() && p == 1; k += Fatia) {
        const int n = int(std::min(Fatia, dados.size() - k));
        while ((p = PQputCopyData(pg_, dados.data() + k, n)) == 0 && espaco()) {
        }
        if (p == 1 && !manda(&r.erro))
            p = -1;
    }
    if (p == 1) {
        while ((p = PQputCopyEnd(pg_, nullptr)) == 0 && espaco()) {
        }
        if (p == 1 && !manda(&r.erro))
            p = -1;
    }
    // A COPY that cannot be ended leaves the protocol mid-stream, so the session is dropped before
    // falha.
    if (p != 1) {
        if (r.erro.isEmpty())
            r.erro = erroPg(pg_);
        r.ok = false;
        desconecta();
        return falha(r);
    }
    // The COPY's own result; its count is the rows it loaded.
    r = resultados();  // the COPY's own result
    if (!r.ok)
        return falha(r);
    if (direto) {
        c.gravadas = r.tuplas.empty() ? 0 : r.tuplas.back();
    } else if (!conflito) {
        // A row whose (origem, id_local) is central already must match it in every column; the
        // lowest id that differs is reported and the batch rolled back.
        const Resposta d = roda("SELECT c.id_local FROM " + carga + " c JOIN " + t +
                                " x ON x.origem = c.origem AND x.id_local = c.id_local "
                                "WHERE ROW(c.*) IS DISTINCT FROM ROW(x.*) ORDER BY c.id_local LIMIT 1");
        if (!d.ok)
            return falha(d);
        if (!d.linhas.empty()) {
            c.desfecho = Copia::Conflito;
            c.idConflito = d.linhas[0][0].toLongLong();
            desfaz();
            return c;
        }
    }
    if (!direto) {
        // Equal rows already there are skipped by DO NOTHING and not counted; Geral passes its own
        // DO UPDATE clause instead.
        r = roda("INSERT INTO " + t + " SELECT * FROM " + carga + " ON CONFLICT " +
                 (conflito ? QByteArray(conflito) : QByteArray("DO NOTHING")));
        if (!r.ok)
            return falha(r);
        c.gravadas = r.tuplas.empty() ? 0 : r.tuplas.back();
    }
    // The COMMIT also empties carga_ for the next batch.
    r = roda("COMMIT");
    if (!r.ok)
        return falha(r);
    c.desfecho = Copia::Ok;
    return c;
}

qint64 Encaminhador::marca(const QString& tabela) {
    // -1: a table the file does not have (nothing of it to send).
    return valorLocal(db_, QStringLiteral("SELECT coalesce((SELECT UltimoId FROM tbCentral WHERE Tabela = ?1), -1)"),
                      tabela);
}

// Sends a batch, taking out each row the server refuses (a value out of a
// column's range): the others go. False with `erro` (and `conflito` for E086).
bool Encaminhador::envia(const QString& tabela, Lote& l, bool direto, QString* erro, bool* conflito) {
    const Forma& f = *formaDe(tabela);
    for (;;) {
        if (l.ids.empty())
            return true;
        const Copia c = copia(f.central, f.colunas, l.dados, direto, nullptr);
        switch (c.desfecho) {
        case Copia::Ok:
            l.gravadas = c.gravadas;
            return true;
        case Copia::Repetida:
            // Usually none of the rows is there yet: straight in. A batch sent
            // before whose mark was lost hits the key and goes again through
            // the copy that compares and skips what is there.
            if (!direto) {
                *erro = c.erro;
                return false;
            }
            // Only the first Repetida turns off the direct path; a Repetida on the comparing path
            // is a failure.
            direto = false;
            break;
        case Copia::LinhaRuim:
            if (c.linha < 1 || size_t(c.linha) > l.ids.size() || l.recusadas.size() >= 1000) {
                *erro = c.erro;
                return false;
            }
            l.recusa(c.linha, c.erro);
            break;
        case Copia::Conflito:
            *conflito = true;
            *erro = QStringLiteral("%1: a linha %2 deste banco local (%3) difere da linha %2 que o banco central ja "
                                   "tem da origem %4 (o mesmo numero em dois bancos locais: arquivo trocado ou "
                                   "restaurado de uma copia?). O envio desta tabela parou: defina outra Origem= no "
                                   "arquivo KV4620Konfg.txt deste barramento. E086")
                        .arg(tabela)
                        .arg(c.idConflito)
                        .arg(descricaoLocal(), aspas(config_.origem));
            return false;
        case Copia::Falhou:
            *erro = c.erro;
            return false;
        }
    }
}

// After the central commit: the mark, and the rows held back or sent again, in one local transaction.
bool Encaminhador::guardaLote(const QString& tabela, const Lote& l, bool avancaMarca, QString* erro) {
    // Runs after the central commit: if this local transaction fails, the mark stays behind and
    // the next pass's direct COPY meets the key, falling back to the comparing copy that skips the
    // rows.
    const QByteArray t = tabela.toUtf8();
    bool ok = executaLocal(db_, QStringLiteral("BEGIN IMMEDIATE"), erro);
    const auto passo = [&](const char* sql, qint64 id, const QString& motivo) {
        sqlite3_stmt* st = nullptr;
        ok = ok && sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) == SQLITE_OK;
        if (ok) {
            sqlite3_bind_text(st, 1, t.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(st, 2, id);
            // The third parameter is bound only for the statement that has one.
            const QByteArray m = motivo.toUtf8();
            if (sqlite3_bind_parameter_count(st) >= 3)
                sqlite3_bind_text(st, 3, m.constData(), -1, SQLITE_TRANSIENT);
            ok = sqlite3_step(st) == SQLITE_DONE;
        }
        if (!ok && erro && erro->isEmpty())
            *erro = QString::fromUtf8(sqlite3_errmsg(db_));
        sqlite3_finalize(st);
    };
    if (avancaMarca)
        passo("UPDATE tbCentral SET UltimoId = ?2 WHERE Tabela = ?1 AND UltimoId < ?2", l.ultimo, {});
    // Refused rows are stored with the server's reason; recusa has already taken them out of
    // l.ids, so the deletion below leaves them held back.
    for (const auto& [id, motivo] : l.recusadas)
        passo("INSERT OR REPLACE INTO tbCentralRetidas (Tabela, Id, Motivo) VALUES (?1, ?2, ?3)", id, motivo);
    // On the held-back pass, rows that went through are no longer held back.
    if (!avancaMarca)
        for (qint64 id : l.ids)
            passo("DELETE FROM tbCentralRetidas WHERE Tabela = ?1 AND Id = ?2", id, {});
    if (ok)
        ok = executaLocal(db_, QStringLiteral("COMMIT"), erro);
    else
        executaLocal(db_, QStringLiteral("ROLLBACK"), nullptr);
    return ok;
}

namespace {
QString textoRetida(const QString& tabela, qint64 id, const QString& motivo) {
    return QStringLiteral("%1: linha %2 retida, o banco central nao a aceita (%3). As demais linhas sao enviadas; "
                          "corrigida, ela vai no proximo envio. W099")
        .arg(tabela)
        .arg(id)
        .arg(motivo);
}
}  // namespace

bool Encaminhador::enviaLinhas(const QString& tabela, const QByteArray& sql, qint64 parametro, bool direto,
                               Contagem& c, QStringList& retidas, QString* erro, bool* conflito, qint64* lidas) {
    const Forma& f = *formaDe(tabela);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.constData(), -1, &st, nullptr) != SQLITE_OK) {
        *erro = QString::fromUtf8(sqlite3_errmsg(db_));
        sqlite3_finalize(st);
        return false;
    }
    // The held-back rows' query takes no parameter, the batches' two.
    if (sqlite3_bind_parameter_count(st) >= 2) {
        // ?1 is the table's mark and ?2 the batch size `lote`.
        sqlite3_bind_int64(st, 1, parametro);
        sqlite3_bind_int(st, 2, lote);
    }
    Lote l;
    l.ultimo = direto ? parametro : 0;
    const std::string origem = origemCopy(config_.origem);
    int passo;
    while ((passo = sqlite3_step(st)) == SQLITE_ROW)
        l.acrescenta(origem, sqlite3_column_int64(st, 0), f, st);
    sqlite3_finalize(st);
    if (passo != SQLITE_DONE) {
        *erro = QString::fromUtf8(sqlite3_errmsg(db_));
        return false;
    }
    *lidas = qint64(l.ids.size());
    if (l.ids.empty())
        return true;
    // `direto` is passed by value, so a batch that fell back to comparing inside envia still
    // advances the mark below.
    if (!envia(tabela, l, direto, erro, conflito))
        return false;
    // When set, aposCommit is told the table after the central commit and before the local
    // bookkeeping.
    if (aposCommit)
        aposCommit(tabela);
    if (!guardaLote(tabela, l, direto, erro))
        return false;
    // Counts only rows the server stored now, not rows skipped as already there.
    c.enviadas += l.gravadas;
    for (const auto& [id, motivo] : l.recusadas)
        retidas << textoRetida(tabela, id, motivo);
    return true;
}

bool Encaminhador::enviaTabela(const QString& tabela, Contagem& c, QStringList& retidas, QString* erro,
                               bool* conflito) {
    const Forma& f = *formaDe(tabela);
    const QString t = QString::fromLatin1(f.local);
    qint64 lidas = 0;
    // Rows held back before, first: sent now if they were put right.
    executaLocal(db_, QStringLiteral("DELETE FROM tbCentralRetidas WHERE Tabela = '%1' AND Id NOT IN "
                                     "(SELECT id FROM %1)").arg(t), nullptr);
    // Held-back ids whose row was deleted locally were dropped just above, so only existing rows
    // are read; with direto false they go through the comparing copy and leave the mark alone.
    const QByteArray retidasSql = QStringLiteral("SELECT %1 FROM %2 WHERE id IN (SELECT Id FROM tbCentralRetidas "
                                                 "WHERE Tabela = '%2') ORDER BY id")
                                      .arg(QLatin1String(f.selecao), t)
                                      .toUtf8();
    if (!enviaLinhas(tabela, retidasSql, 0, false, c, retidas, erro, conflito, &lidas))
        return false;
    const QByteArray sql = QStringLiteral("SELECT %1 FROM %2 WHERE id > ?1 ORDER BY id LIMIT ?2")
                               .arg(QLatin1String(f.selecao), t)
                               .toUtf8();
    // Batches start at the mark, read again after guardaLote moved it, until a batch reads fewer
    // rows than `lote`; a batch of exactly `lote` rows asks once more, which may read none.
    do {
        if (parar) {
            *erro = QStringLiteral("envio interrompido: o programa termina");
            return false;
        }
        if (!enviaLinhas(tabela, sql, marca(tabela), true, c, retidas, erro, conflito, &lidas))
            return false;
    } while (lidas >= lote);
    return true;
}

bool Encaminhador::enviaGeral(qint64* enviadas, QStringList& retidas, QString* erro) {
    // Geral has no mark: each pass sends the whole table.
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT Endereco, NomeServo, ParcReset FROM Geral ORDER BY Endereco", -1, &st,
                           nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return true;  // a file without Geral: no names to send
    }
    Lote l;
    const std::string origem = origemCopy(config_.origem);
    while (sqlite3_step(st) == SQLITE_ROW) {
        // Rows without Endereco are skipped, as it is part of the central key.
        if (sqlite3_column_type(st, 0) == SQLITE_NULL)
            continue;
        l.inicios.push_back(l.dados.size());
        // Endereco stands for the row's id in refusal messages.
        l.ids.push_back(sqlite3_column_int64(st, 0));
        l.dados += origem;
        inteiro(l.dados, texto(st, 0));
        campoTexto(l.dados, st, 1);
        opcional(l.dados, momentoDe(texto(st, 2)));
        l.dados += '\n';
    }
    sqlite3_finalize(st);
    // Names change in place: the newest one wins; a name that did not change is not counted.
    for (;;) {
        if (l.ids.empty())
            break;
        // A conflict clause skips copia's comparison; the update runs only where name or reset
        // differs, so unchanged rows are not counted.
        const Copia c = copia("geral", "origem, endereco, nomeservo, parcreset", l.dados, false,
                              "(origem, endereco) DO UPDATE SET nomeservo = EXCLUDED.nomeservo, parcreset = "
                              "EXCLUDED.parcreset WHERE (geral.nomeservo, geral.parcreset) IS DISTINCT FROM "
                              "(EXCLUDED.nomeservo, EXCLUDED.parcreset)");
        if (c.desfecho == Copia::Ok) {
            *enviadas += c.gravadas;
            break;
        }
        // Only LinhaRuim is retried; refused Geral rows are reported but not kept in
        // tbCentralRetidas.
        if (c.desfecho != Copia::LinhaRuim || c.linha < 1 || size_t(c.linha) > l.ids.size() ||
            l.recusadas.size() >= 1000) {
            *erro = c.erro;
            return false;
        }
        l.recusa(c.linha, c.erro);
    }
    for (const auto& [endereco, motivo] : l.recusadas)
        retidas << textoRetida(QStringLiteral("Geral"), endereco, motivo);
    return true;
}

QList<Contagem> Encaminhador::esperando() {
    // Empty when the local file cannot be opened; tables missing from tbCentral are left out.
    QList<Contagem> r;
    QString erro;
    if (!abreLocal(&erro))
        return r;
    for (const Forma* f : Formas) {
        const QString t = QString::fromLatin1(f->local);
        const qint64 m = marca(t);
        if (m < 0)
            continue;
        Contagem c;
        c.tabela = t;
        // Rows after the mark; held-back rows are counted apart.
        c.esperando = valorLocal(db_, QStringLiteral("SELECT count(*) FROM %1 WHERE id > ?1").arg(t), QString::number(m));
        c.retidas = valorLocal(db_, QStringLiteral("SELECT count(*) FROM tbCentralRetidas WHERE Tabela = ?1"), t);
        r << c;
    }
    return r;
}

Passo Encaminhador::encaminha() {
    // Order of a pass: local file and identity, connection, schema, origin, each table, Geral,
    // then the waiting counts.
    Passo p;
    QString erro;
    // What is waiting, beside what this pass stored.
    const auto completa = [&] {
        // A table waiting but not touched this pass is inserted before the Geral entry, so Geral
        // stays last; with no Geral entry find_if gives end and it is appended.
        for (const Contagem& e : esperando()) {
            auto it = std::find_if(p.contagens.begin(), p.contagens.end(),
                                   [&](const Contagem& c) { return c.tabela == e.tabela; });
            if (it == p.contagens.end())
                it = p.contagens.insert(std::find_if(p.contagens.begin(), p.contagens.end(),
                                                     [](const Contagem& c) { return c.tabela == "Geral"; }),
                                        Contagem{e.tabela});
            it->esperando = e.esperando;
            it->retidas = e.retidas;
        }
    };
    // While a conflict is recorded the session is kept; any other failure drops it so the next
    // pass connects again.
    const auto falha = [&](const QString& texto) {
        p.erro = texto;
        completa();
        if (!p.conflito)
            desconecta();  // a broken session is opened anew next time
        return p;
    };
    if (!abreLocal(&erro)) {
        p.erro = QStringLiteral("Banco de dados local: %1").arg(erro);
        return p;
    }
    if (identidade_.isEmpty()) {
        // Prepared at start-up, or now when the file was busy then.
        bool ocupado = false;
        // A file busy at Inicia lacks tbCentralArquivo and is prepared here; if still busy the
        // pass ends with a retry message.
        if (valorLocal(db_, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'tbCentralArquivo'")) == 0 &&
            !PreparaLocal(arquivo_, &erro, &ocupado)) {
            p.erro = ocupado ? QStringLiteral("Banco de dados local ocupado por outro programa; tenta de novo depois")
                             : QStringLiteral("Banco de dados local: %1").arg(erro);
            return p;
        }
        // Read once and kept for the forwarder's life.
        identidade_ = textoLocal(db_, QStringLiteral("SELECT Identidade FROM tbCentralArquivo LIMIT ?1"),
                                 QStringLiteral("1"));
        if (identidade_.isEmpty()) {
            p.erro = QStringLiteral("Banco de dados local sem identidade (tbCentralArquivo)");
            return p;
        }
    }
    if (!conecta(&erro) || !criaEsquema(&erro))
        return falha(erro);
    if (!confereOrigem(&erro, &p.conflito))
        return falha(erro);
    for (const Forma* f : Formas) {
        const QString t = QString::fromLatin1(f->local);
        // Tables missing from the file (mark -1) are skipped.
        if (marca(t) < 0)
            continue;
        p.contagens << Contagem{t};
        bool conflito = false;
        if (!enviaTabela(t, p.contagens.last(), p.retidas, &erro, &conflito)) {
            // A conflict stops only this table; the errors of several tables are joined in p.erro.
            if (!conflito)
                return falha(erro);
            // This table stops; the others go on.
            p.conflito = true;
            p.erro = p.erro.isEmpty() ? erro : p.erro + QLatin1Char(' ') + erro;
        }
    }
    p.contagens << Contagem{QStringLiteral("Geral")};
    if (!enviaGeral(&p.contagens.last().enviadas, p.retidas, &erro))
        return falha(p.conflito ? p.erro + QLatin1Char(' ') + erro : erro);
    completa();
    // A pass with any conflict reports failure even when the other tables went.
    p.ok = !p.conflito;
    return p;
}
}  // namespace Central
