/*
 * Holds rows read from SQLite in a compact block and serves them either lazily from a table in
 * rowid order or from a query result kept in memory. Bloco keeps numbers inline in fixed-size
 * cells and packs every text and blob into one byte arena, which cells reach by offset and length.
 * Comando owns a prepared statement and turns SQLite failures into ErroTabela; ligaValor and
 * ligaTexto bind Qt values to it. FonteTabela prepares its range, count and step statements once
 * and bounds them all by limite_ and the optional filter, and a ReiniciaAoSair guard resets each
 * statement after its use. FonteMemoria answers the same calls from one Bloco whose ids are row
 * ordinals.
 */
#include "database/tabela_fonte.h"

#include <QFileInfo>

#include "database/tabela.h"
#include "database/valores.h"
#include "core/texto_legado.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <algorithm>
#include <limits>

namespace tabela_interno {

// Only rows are dropped; `colunas` stays as it was, so callers such as le set it again after
// clearing.
void Bloco::limpa() {
    ids.clear();
    celulas_.clear();
    arena_.clear();
}

// Capacity guess: 512 rows of 10 columns reserve 5120 cells and 40960 arena bytes; longer texts
// simply grow the arena.
void Bloco::reserva(int linhas) {
    ids.reserve(size_t(linhas));
    celulas_.reserve(size_t(linhas) * size_t(colunas));
    arena_.reserve(size_t(linhas) * size_t(colunas) * 8);
}

// With `comId` the statement's column 0 is the rowid, so data column c is read from c + 1;
// otherwise from c.
void Bloco::adiciona(sqlite3_stmt* s, bool comId, qint64 id) {
    const int primeira = comId ? 1 : 0;
    ids.push_back(comId ? sqlite3_column_int64(s, 0) : id);
    // One call per cell, then the value's own accessors: this runs for every
    // cell of a walk over millions of rows. The connection is used by one
    // thread only, so the unprotected value is safe here.
    for (int c = 0; c < colunas; ++c) {
        sqlite3_value* v = sqlite3_column_value(s, c + primeira);
        Celula cel;
        // The type picks which union member holds the value; NULL keeps tam 0 and i 0.
        cel.tipo = sqlite3_value_type(v);
        switch (cel.tipo) {
        case SQLITE_INTEGER:
            cel.i = sqlite3_value_int64(v);
            break;
        case SQLITE_FLOAT:
            cel.d = sqlite3_value_double(v);
            break;
        case SQLITE_TEXT: {
            // The length is read after the text, so it counts the UTF-8 bytes just produced.
            const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
            cel.tam = quint32(sqlite3_value_bytes(v));
            // Cells hold an offset, not a pointer, so the arena can reallocate as it grows without
            // breaking earlier cells.
            cel.off = arena_.size();
            arena_.append(p, cel.tam);
            break;
        }
        case SQLITE_BLOB: {
            const auto* p = static_cast<const char*>(sqlite3_value_blob(v));
            cel.tam = quint32(sqlite3_value_bytes(v));
            cel.off = arena_.size();
            // An empty blob can come back as a null pointer, so nothing is appended; off still
            // marks the arena end.
            if (cel.tam)
                arena_.append(p, cel.tam);
            break;
        }
        default:
            break;
        }
        celulas_.push_back(cel);
    }
}

// Expects `de` to have the same column count as this block. Text and blob bytes are copied into
// this arena and the offset is rebased to it.
void Bloco::copiaLinha(const Bloco& de, int linha) {
    ids.push_back(de.ids[size_t(linha)]);
    for (int c = 0; c < colunas; ++c) {
        Celula cel = de.celula(linha, c);
        if (cel.tipo == SQLITE_TEXT || cel.tipo == SQLITE_BLOB) {
            const size_t off = arena_.size();
            arena_.append(de.arena_, cel.off, cel.tam);
            cel.off = off;
        }
        celulas_.push_back(cel);
    }
}

// The row's text bytes stay in the arena, unreachable, until limpa.
void Bloco::removeLinha(int linha) {
    ids.erase(ids.begin() + linha);
    auto ini = celulas_.begin() + ptrdiff_t(size_t(linha) * size_t(colunas));
    celulas_.erase(ini, ini + colunas);
}

// Whole rows of cells swap with their ids; the arena is untouched because offsets travel with the
// cells.
void Bloco::inverte() {
    const int n = linhas();
    for (int a = 0, b = n - 1; a < b; ++a, --b) {
        std::swap(ids[size_t(a)], ids[size_t(b)]);
        for (int c = 0; c < colunas; ++c)
            std::swap(celulas_[size_t(a) * colunas + c], celulas_[size_t(b) * colunas + c]);
    }
}

QVariant Bloco::valor(int linha, int coluna) const {
    const Celula& cel = celula(linha, coluna);
    switch (cel.tipo) {
    case SQLITE_INTEGER:
        return QVariant(qint64(cel.i));
    case SQLITE_FLOAT:
        return QVariant(cel.d);
    case SQLITE_TEXT:
        return QVariant(TextoDoBanco(arena_.data() + cel.off, qsizetype(cel.tam)));
    case SQLITE_BLOB:
        return QVariant(QByteArray(arena_.data() + cel.off, qsizetype(cel.tam)));
    default:
        return QVariant();
    }
}

// Gives false for numbers and blobs so the caller falls back to valor; NULL yields an empty string
// and true.
bool Bloco::texto(int linha, int coluna, QString* saida) const {
    const Celula& cel = celula(linha, coluna);
    if (cel.tipo == SQLITE_TEXT) {
        *saida = TextoDoBanco(arena_.data() + cel.off, qsizetype(cel.tam));
        return true;
    }
    if (cel.tipo == SQLITE_NULL) {
        saida->clear();
        return true;
    }
    return false;
}

QString erroSqlite(sqlite3* db) {
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("sem conexao");
}

// For example, a"b becomes "a""b".
QString citado(const QString& nome) {
    QString s = nome;
    s.replace('"', QStringLiteral("\"\""));
    return '"' + s + '"';
}

// With no connection there is no file name, and the code is reported as SQLITE_NOMEM.
ErroTabela falhaSqlite(sqlite3* db, const QString& texto) {
    const char* arquivo = db ? sqlite3_db_filename(db, "main") : nullptr;
    return ErroTabela(texto, db ? sqlite3_extended_errcode(db) : SQLITE_NOMEM,
                      arquivo ? QString::fromUtf8(arquivo) : QString());
}

// No SQLITE_OPEN_CREATE flag, so a missing file makes the open fail. NOMUTEX relies on each
// connection being used by one thread.
int abreConexao(const QString& caminho, sqlite3** db) {
    int modo = SQLITE_OPEN_READWRITE;
    const QFileInfo f(caminho);
    if (f.exists() && !(f.permissions() & (QFile::WriteOwner | QFile::WriteGroup |
                                            QFile::WriteOther)))
        modo = SQLITE_OPEN_READONLY;
    return sqlite3_open_v2(caminho.toUtf8().constData(), db, modo | SQLITE_OPEN_NOMUTEX, nullptr);
}

void executa(sqlite3* db, const QString& sql) {
    char* erro = nullptr;
    // sqlite3_exec runs every statement in the text; its own message is preferred and is freed
    // before the throw.
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &erro) != SQLITE_OK) {
        const QString msg = erro ? QString::fromUtf8(erro) : erroSqlite(db);
        sqlite3_free(erro);
        throw falhaSqlite(db, msg);
    }
}

Comando::Comando(sqlite3* db, const QString& sql, QString* resto) : db_(db) {
    const QByteArray u = sql.toUtf8();
    const char* cauda = nullptr;
    // The byte size is passed, so SQLite does not scan for a terminator. A text holding only
    // whitespace or comments succeeds with a null statement, which operator bool reports.
    if (sqlite3_prepare_v2(db, u.constData(), int(u.size()), &s_, &cauda) != SQLITE_OK) {
        // Captured before finalizing, so the message and code are those of the failed prepare.
        const ErroTabela falha = falhaSqlite(db, erroSqlite(db));
        sqlite3_finalize(s_);
        s_ = nullptr;
        throw falha;
    }
    // `cauda` points into `u`, so it is converted while `u` is still alive.
    if (resto)
        *resto = cauda ? QString::fromUtf8(cauda) : QString();
}

Comando::~Comando() { sqlite3_finalize(s_); }

// The old statement is finalized first; `o` keeps its db_ but no longer owns a statement.
Comando& Comando::operator=(Comando&& o) noexcept {
    if (this != &o) {
        sqlite3_finalize(s_);
        s_ = o.s_;
        db_ = o.db_;
        o.s_ = nullptr;
    }
    return *this;
}

void ligaValor(sqlite3_stmt* s, int i, const QVariant& v) {
    if (!v.isValid() || v.isNull()) {
        sqlite3_bind_null(s, i);
        return;
    }
    // Unsigned 64-bit values past the signed range go as reals, below.
    if (v.typeId() != QMetaType::ULongLong && ehInteiro(v)) {
        sqlite3_bind_int64(s, i, v.toLongLong());
        return;
    }
    switch (v.typeId()) {
    case QMetaType::ULongLong: {
        const quint64 u = v.toULongLong();
        if (u > quint64(std::numeric_limits<qint64>::max()))
            sqlite3_bind_double(s, i, double(u));
        else
            sqlite3_bind_int64(s, i, qint64(u));
        break;
    }
    case QMetaType::Double:
    case QMetaType::Float:
        sqlite3_bind_double(s, i, v.toDouble());
        break;
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        // SQLITE_TRANSIENT makes SQLite copy, because `b` and the temporary UTF-8 arrays below die
        // before the step.
        sqlite3_bind_blob64(s, i, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
        break;
    }
    // The date, time and datetime formats match comoTexto, so a value bound here and one compared
    // by iguais have the same text.
    case QMetaType::QDate:
        sqlite3_bind_text(s, i, v.toDate().toString("yyyy-MM-dd").toUtf8().constData(), -1,
                          SQLITE_TRANSIENT);
        break;
    case QMetaType::QTime:
        sqlite3_bind_text(s, i, v.toTime().toString("HH:mm:ss").toUtf8().constData(), -1,
                          SQLITE_TRANSIENT);
        break;
    case QMetaType::QDateTime:
        sqlite3_bind_text(s, i,
                          v.toDateTime().toString("yyyy-MM-dd HH:mm:ss").toUtf8().constData(), -1,
                          SQLITE_TRANSIENT);
        break;
    default: {
        const QByteArray u = v.toString().toUtf8();
        sqlite3_bind_text64(s, i, u.constData(), sqlite3_uint64(u.size()), SQLITE_TRANSIENT,
                            SQLITE_UTF8);
        break;
    }
    }
}

// ASCII strings are copied byte by byte; at the first character at or above 0x80 the whole string
// is converted to UTF-8 instead. For example, "abc" gives 3 bytes and "ação" gives 6.
// SQLITE_STATIC means SQLite reads `buf` in place.
void ligaTexto(sqlite3_stmt* s, int i, const QString& t, std::string& buf) {
    const qsizetype n = t.size();
    buf.resize(size_t(n));
    const char16_t* de = reinterpret_cast<const char16_t*>(t.constData());
    for (qsizetype k = 0; k < n; ++k) {
        if (de[k] >= 0x80) {
            buf = t.toStdString();
            break;
        }
        buf[size_t(k)] = char(de[k]);
    }
    sqlite3_bind_text64(s, i, buf.data(), sqlite3_uint64(buf.size()), SQLITE_STATIC, SQLITE_UTF8);
}

void Comando::liga(int indice, const QVariant& v) { ligaValor(s_, indice, v); }

// A name the statement lacks gives index 0 and is skipped. This lets ligaComuns bind :lim to desc_
// and passoDesc_, which have no such parameter.
void Comando::liga(const char* nome, const QVariant& v) {
    const int i = sqlite3_bind_parameter_index(s_, nome);
    if (i > 0)
        ligaValor(s_, i, v);
}

// On an error the message is captured first; the reset then leaves the statement reusable before
// the throw.
bool Comando::passo() {
    const int rc = sqlite3_step(s_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    const ErroTabela falha = falhaSqlite(db_, erroSqlite(db_));
    sqlite3_reset(s_);
    throw falha;
}

// Clearing the bindings makes any parameter left unbound on the next use NULL. A
// default-constructed Comando with no statement is tolerated.
void Comando::reinicia() {
    if (s_) {
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
    }
}

namespace {
// Strings are trimmed, then parsed: " 12 " gives 12. Blobs and dates never count as numbers.
bool numero(const QVariant& v, double* d) {
    switch (v.typeId()) {
    case QMetaType::QString: {
        bool ok = false;
        *d = v.toString().trimmed().toDouble(&ok);
        return ok;
    }
    case QMetaType::QByteArray:
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QDateTime:
        return false;
    default: {
        bool ok = false;
        *d = v.toDouble(&ok);
        return ok;
    }
    }
}

// 17 significant digits keep a double distinct from its neighbours: 0.1 gives
// "0.10000000000000001".
QString comoTexto(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().toString("yyyy-MM-dd");
    case QMetaType::QTime:
        return v.toTime().toString("HH:mm:ss");
    case QMetaType::QDateTime:
        return v.toDateTime().toString("yyyy-MM-dd HH:mm:ss");
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(v.toDouble(), 'g', 17);
    default:
        return v.toString();
    }
}
}

// Both null means equal, and exactly one null means not equal. Stored text is compared with v's
// text form, blobs only with blobs, and everything else by number. Stored 3 equals the string
// "3.0", and stored "3" equals the double 3.0, whose text is "3".
bool iguais(const QVariant& a, const QVariant& v) {
    const bool an = !a.isValid() || a.isNull();
    const bool vn = !v.isValid() || v.isNull();
    if (an || vn)
        return an && vn;
    if (a.typeId() == QMetaType::QString)
        return a.toString() == comoTexto(v);
    if (a.typeId() == QMetaType::QByteArray)
        return v.typeId() == QMetaType::QByteArray && a.toByteArray() == v.toByteArray();
    double x = 0, y = 0;
    return numero(a, &x) && numero(v, &y) && x == y;
}

FonteTabela::FonteTabela(sqlite3* db, const QString& tabela, const QStringList& colunas,
                         qint64 limite, std::optional<std::pair<QString, QVariant>> filtro)
    : db_(db),
      tabela_(tabela),
      colunas_(colunas),
      ncols_(int(colunas.size())),
      limite_(limite),
      filtro_(std::move(filtro)) {
    const QString t = citado(tabela_);
    // IS rather than = lets a NULL filter value match rows whose column is NULL.
    const QString f = filtro_ ? QStringLiteral(" AND %1 IS :f").arg(citado(filtro_->first)) : QString();
    // :de is inclusive here; le binds one past the last id it has, so the read starts strictly
    // after it.
    asc_ = Comando(db_, QStringLiteral("SELECT rowid, * FROM %1 WHERE rowid >= :de AND rowid <= :lim%2 "
                                       "ORDER BY rowid LIMIT :n").arg(t, f));
    // There is no :lim here; le clamps :de to limite_ itself.
    desc_ = Comando(db_, QStringLiteral("SELECT rowid, * FROM %1 WHERE rowid <= :de%2 "
                                        "ORDER BY rowid DESC LIMIT :n").arg(t, f));
    conta_ = Comando(db_, QStringLiteral("SELECT count(*) FROM %1 WHERE rowid <= :lim%2").arg(t, f));
    contaAntes_ = Comando(
        db_, QStringLiteral("SELECT count(*) FROM %1 WHERE rowid < :de AND rowid <= :lim%2").arg(t, f));
    passoAsc_ = Comando(db_, QStringLiteral("SELECT rowid FROM %1 WHERE rowid >= :de AND rowid <= :lim%2 "
                                            "ORDER BY rowid LIMIT 1 OFFSET :o").arg(t, f));
    passoDesc_ = Comando(db_, QStringLiteral("SELECT rowid FROM %1 WHERE rowid <= :de%2 "
                                             "ORDER BY rowid DESC LIMIT 1 OFFSET :o").arg(t, f));
    // Search statements are prepared per column on first use in procura and procuraUltima.
    procura_.resize(size_t(ncols_));
    procuraUltima_.resize(size_t(ncols_));
}

void FonteTabela::ligaComuns(Comando& c) {
    c.liga(":lim", limite_);
    if (filtro_)
        c.liga(":f", filtro_->second);
}

// The guard resets the statement on every return or throw, so no read stays open between calls.
void FonteTabela::le(std::optional<qint64> de, bool desc, int n, Bloco& saida) {
    saida.limpa();
    saida.colunas = ncols_;
    constexpr qint64 minimo = std::numeric_limits<qint64>::min();
    Comando& c = desc ? desc_ : asc_;
    ReiniciaAoSair r{c};
    if (desc) {
        // Nothing lies before the minimum id, and subtracting 1 from it would overflow.
        if (de && *de == minimo)
            return;
        // For example, de 100 with limite_ 50 binds 50.
        c.liga(":de", de ? std::min(*de - 1, limite_) : limite_);
    } else {
        // Nothing lies after the maximum id, and adding 1 to it would overflow.
        if (de && *de == std::numeric_limits<qint64>::max())
            return;
        c.liga(":de", de ? *de + 1 : minimo);
    }
    ligaComuns(c);
    c.liga(":n", n);
    saida.reserva(n);
    while (c.passo())
        saida.adiciona(c.get(), true);
    // A DESC read arrives highest id first; it is reversed to the ascending order Fonte promises.
    if (desc)
        saida.inverte();
}

qint64 FonteTabela::conta() {
    if (!filtro_) {
        // With no row past the limit a plain count is the same, and SQLite
        // counts a whole table without decoding its rows.
        Comando mx(db_, QStringLiteral("SELECT max(rowid) FROM %1").arg(citado(tabela_)));
        // A NULL max means an empty table. With max 90 and limite_ 100 the plain count is used;
        // with max above the limit the bounded count_ runs instead.
        if (mx.passo() && (sqlite3_column_type(mx.get(), 0) == SQLITE_NULL ||
                           sqlite3_column_int64(mx.get(), 0) <= limite_)) {
            Comando todas(db_, QStringLiteral("SELECT count(*) FROM %1").arg(citado(tabela_)));
            todas.passo();
            return sqlite3_column_int64(todas.get(), 0);
        }
    }
    ReiniciaAoSair r{conta_};
    ligaComuns(conta_);
    conta_.passo();
    return sqlite3_column_int64(conta_.get(), 0);
}

// For example, menor_ 5, limite_ 14 and total 10 give 14 - 5 + 1 = 10, so the table is dense and
// position q is id 5 + q. A filtered table is never dense.
bool FonteTabela::densa(qint64 total) {
    if (filtro_ || total <= 0)
        return false;
    if (!menor_) {
        Comando mn(db_, QStringLiteral("SELECT min(rowid) FROM %1").arg(citado(tabela_)));
        if (!mn.passo() || sqlite3_column_type(mn.get(), 0) == SQLITE_NULL)
            return false;
        // Cached until esquecePosicoes, because deletes or inserts can change it.
        menor_ = sqlite3_column_int64(mn.get(), 0);
    }
    return limite_ - *menor_ + 1 == total;
}

void FonteTabela::esquecePosicoes() {
    menor_.reset();
    marcos_.clear();
}

std::optional<qint64> FonteTabela::idNaPosicao(qint64 q, qint64 total) {
    if (q < 0 || q >= total)
        return std::nullopt;
    if (densa(total))
        return *menor_ + q;
    // Step from the nearest position known, or from the nearer end.
    auto acima = marcos_.lower_bound(q);
    if (acima != marcos_.end() && acima->first == q)
        return acima->second;
    // With no marker on a side, the distance is measured to that end of the table.
    qint64 dBaixo = q, dCima = total - 1 - q;
    std::optional<qint64> de, ate;
    if (acima != marcos_.begin()) {
        const auto abaixo = std::prev(acima);
        dBaixo = q - abaixo->first;
        de = abaixo->second;
    }
    if (acima != marcos_.end()) {
        dCima = acima->first - q;
        ate = acima->second;
    }
    // With markers {100→250, 300→600} and q 120: dBaixo is 20 and dCima is 180, so the step runs
    // ascending from rowid 250 with offset 20. The marker row itself is offset 0.
    Comando& c = dBaixo <= dCima ? passoAsc_ : passoDesc_;
    ReiniciaAoSair r{c};
    if (&c == &passoAsc_) {
        c.liga(":de", de ? *de : std::numeric_limits<qint64>::min());
        c.liga(":o", de ? dBaixo : q);
    } else {
        // Without a marker above, the step starts from the limit with offset total - 1 - q.
        c.liga(":de", ate ? *ate : limite_);
        c.liga(":o", dCima);
    }
    ligaComuns(c);
    if (!c.passo())
        return std::nullopt;
    const qint64 id = sqlite3_column_int64(c.get(), 0);
    // Kept for the next jumps nearby; a few thousand are plenty.
    if (marcos_.size() >= 4096)
        marcos_.clear();
    marcos_.emplace(q, id);
    return id;
}

qint64 FonteTabela::contaAntes(qint64 id, qint64 total) {
    // For example, menor_ 5 and id 8 give 3 rows before.
    if (densa(total))
        return std::clamp(id - *menor_, qint64(0), total);
    ReiniciaAoSair r{contaAntes_};
    ligaComuns(contaAntes_);
    contaAntes_.liga(":de", id);
    contaAntes_.passo();
    return sqlite3_column_int64(contaAntes_.get(), 0);
}

std::optional<qint64> FonteTabela::procura(int coluna, const QVariant& v, std::optional<qint64> apos) {
    Comando& c = procura_[size_t(coluna)];
    if (!c) {
        const QString f = filtro_ ? QStringLiteral(" AND %1 IS :f").arg(citado(filtro_->first)) : QString();
        c = Comando(db_, QStringLiteral("SELECT rowid FROM %1 WHERE rowid > :de AND rowid <= :lim%2 "
                                        "AND %3 IS :v ORDER BY rowid LIMIT 1")
                             .arg(citado(tabela_), f, citado(colunas_[coluna])));
    }
    ReiniciaAoSair r{c};
    // Nothing lies after the maximum id; the comparison is strict (rowid > :de).
    if (apos && *apos == std::numeric_limits<qint64>::max())
        return std::nullopt;
    c.liga(":de", apos ? *apos : std::numeric_limits<qint64>::min());
    ligaComuns(c);
    c.liga(":v", v);
    if (!c.passo())
        return std::nullopt;
    return sqlite3_column_int64(c.get(), 0);
}

std::optional<qint64> FonteTabela::procuraUltima(int coluna, const QVariant& v, std::optional<qint64> antes) {
    Comando& c = procuraUltima_[size_t(coluna)];
    if (!c) {
        // With an index on the column this reads one index entry.
        const QString f = filtro_ ? QStringLiteral(" AND %1 IS :f").arg(citado(filtro_->first)) : QString();
        c = Comando(db_, QStringLiteral("SELECT rowid FROM %1 WHERE rowid < :ate AND rowid <= :lim%2 "
                                        "AND %3 IS :v ORDER BY rowid DESC LIMIT 1")
                             .arg(citado(tabela_), f, citado(colunas_[coluna])));
    }
    ReiniciaAoSair r{c};
    // Nothing lies before the minimum id. With no `antes`, max is bound, so only :lim bounds the
    // search.
    if (antes && *antes == std::numeric_limits<qint64>::min())
        return std::nullopt;
    c.liga(":ate", antes ? *antes : std::numeric_limits<qint64>::max());
    ligaComuns(c);
    c.liga(":v", v);
    if (!c.passo())
        return std::nullopt;
    return sqlite3_column_int64(c.get(), 0);
}

void FonteMemoria::le(std::optional<qint64> de, bool desc, int n, Bloco& saida) {
    saida.limpa();
    saida.colunas = todos_.colunas;
    const qint64 total = todos_.linhas();
    qint64 ini, fim;  // [ini, fim)
    if (desc) {
        // With 1000 rows, de 700 and n 512, the DESC read copies rows 188 to 699.
        fim = de ? std::min(*de, total) : total;
        ini = std::max<qint64>(0, fim - n);
    } else {
        // Ascending, de 700 copies rows 701 to 999, because fim is capped at total.
        ini = de ? std::max<qint64>(0, *de + 1) : 0;
        fim = std::min(total, ini + n);
    }
    for (qint64 i = ini; i < fim; ++i)
        saida.copiaLinha(todos_, int(i));
}

// Rows held in memory have no index, so the search scans them in order, comparing with iguais as
// SQLite's IS would.
std::optional<qint64> FonteMemoria::procura(int coluna, const QVariant& v, std::optional<qint64> apos) {
    for (qint64 i = apos ? *apos + 1 : 0; i < todos_.linhas(); ++i)
        if (iguais(todos_.valor(int(i), coluna), v))
            return i;
    return std::nullopt;
}

std::optional<qint64> FonteMemoria::procuraUltima(int coluna, const QVariant& v, std::optional<qint64> antes) {
    // The scan starts at the lesser of `antes` and the row count, minus one, and moves toward row
    // 0.
    for (qint64 i = (antes ? std::min<qint64>(*antes, todos_.linhas()) : todos_.linhas()) - 1; i >= 0; --i)
        if (iguais(todos_.valor(int(i), coluna), v))
            return i;
    return std::nullopt;
}

}  // namespace tabela_interno
