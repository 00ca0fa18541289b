#pragma once
// Inner pieces of the table handle: blocks of rows read from SQLite and the
// sources they come from (the table itself, read lazily by rowid, or the
// result of a query text held in memory).
#include <QString>
#include <QVariant>
#include <map>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <vector>

struct ErroTabela;

namespace tabela_interno {

// Rows as SQLite returned them; texts and blobs packed in one arena so a block
// of hundreds of rows costs a few allocations.
class Bloco {
public:
    int colunas = 0;
    std::vector<qint64> ids;

    int linhas() const { return int(ids.size()); }
    bool vazio() const { return ids.empty(); }
    void limpa();
    void reserva(int linhas);
    // Appends the row the statement stands on: column 0 is its id when
    // `comId`, else `id` is used.
    void adiciona(sqlite3_stmt* s, bool comId, qint64 id = 0);
    void copiaLinha(const Bloco& de, int linha);
    void removeLinha(int linha);
    void inverte();

    QVariant valor(int linha, int coluna) const;
    bool nulo(int linha, int coluna) const { return celula(linha, coluna).tipo == SQLITE_NULL; }
    // Fast path for text columns.
    bool texto(int linha, int coluna, QString* saida) const;

private:
    struct Celula {
        int tipo = SQLITE_NULL;
        quint32 tam = 0;
        union {
            qint64 i;
            double d;
            size_t off;
        };
        Celula() : i(0) {}
    };
    const Celula& celula(int linha, int coluna) const {
        return celulas_[size_t(linha) * size_t(colunas) + size_t(coluna)];
    }
    std::vector<Celula> celulas_;
    std::string arena_;
};

// Owns a prepared statement; resets it when a use ends so no read stays open
// between two calls of the handle (other connections may then write).
class Comando {
public:
    Comando() = default;
    // Throws ErroTabela. With `resto`, text after the first statement is
    // returned there instead of being ignored.
    Comando(sqlite3* db, const QString& sql, QString* resto = nullptr);
    ~Comando();
    Comando(const Comando&) = delete;
    Comando& operator=(const Comando&) = delete;
    Comando(Comando&& o) noexcept : s_(o.s_), db_(o.db_) { o.s_ = nullptr; }
    Comando& operator=(Comando&& o) noexcept;

    sqlite3_stmt* get() const { return s_; }
    void liga(int indice, const QVariant& v);
    void liga(const char* nome, const QVariant& v);
    bool passo();      // true: a row; false: done; throws on error
    void reinicia();   // reset and clear bindings
    explicit operator bool() const { return s_ != nullptr; }

private:
    sqlite3_stmt* s_ = nullptr;
    sqlite3* db_ = nullptr;
};

// Resets a statement at the end of a scope.
struct ReiniciaAoSair {
    Comando& c;
    ~ReiniciaAoSair() { c.reinicia(); }
};

QString erroSqlite(sqlite3* db);
// The failure SQLite reports on `db` with its code and file.
::ErroTabela falhaSqlite(sqlite3* db, const QString& texto);
// Opens an existing database file (never creates one). A file without any
// write permission bit is opened read-only, also by an administrator: the
// operator marked it so, as the read-only attribute does elsewhere.
int abreConexao(const QString& caminho, sqlite3** db);
QString citado(const QString& nome);  // "name" with quotes doubled
void executa(sqlite3* db, const QString& sql);  // throws ErroTabela

// Where the handle's stored rows come from. Ids are ascending in row order.
class Fonte {
public:
    virtual ~Fonte() = default;
    // Up to n rows after `de` (from the first row when empty), or with `desc`
    // the n rows before `de` (up to the last row when empty); always ascending.
    virtual void le(std::optional<qint64> de, bool desc, int n, Bloco& saida) = 0;
    virtual qint64 conta() = 0;
    // Rows before `id`, of `total` rows in all.
    virtual qint64 contaAntes(qint64 id, qint64 total) = 0;
    // Id of the row at 0-based position q of `total` rows (none past the end).
    virtual std::optional<qint64> idNaPosicao(qint64 q, qint64 total) = 0;
    // Rows were deleted or inserted in the middle: positions found so far are stale.
    virtual void esquecePosicoes() {}
    // First row after `apos` whose column equals v (stored form).
    virtual std::optional<qint64> procura(int coluna, const QVariant& v,
                                          std::optional<qint64> apos) = 0;
    // Last row before `antes` whose column equals v (stored form).
    virtual std::optional<qint64> procuraUltima(int coluna, const QVariant& v,
                                                std::optional<qint64> antes) = 0;
    // Ids are rowids of the table (writes keyed by rowid).
    virtual bool porRowid() const = 0;
};

// The table read lazily, in rowid order, up to the highest rowid seen
// (rows that other connections add later stay out until reopening), with an
// optional filter column = value for the detail link.
class FonteTabela : public Fonte {
public:
    FonteTabela(sqlite3* db, const QString& tabela, const QStringList& colunas, qint64 limite,
                std::optional<std::pair<QString, QVariant>> filtro);
    void le(std::optional<qint64> de, bool desc, int n, Bloco& saida) override;
    qint64 conta() override;
    qint64 contaAntes(qint64 id, qint64 total) override;
    std::optional<qint64> idNaPosicao(qint64 q, qint64 total) override;
    void esquecePosicoes() override;
    std::optional<qint64> procura(int coluna, const QVariant& v, std::optional<qint64> apos) override;
    std::optional<qint64> procuraUltima(int coluna, const QVariant& v, std::optional<qint64> antes) override;
    bool porRowid() const override { return true; }
    void defineLimite(qint64 l) { limite_ = l; }
    qint64 limite() const { return limite_; }

private:
    void ligaComuns(Comando& c);
    // Rowids without gaps from the smallest to the limit: a position is then
    // an offset, found without reading the table.
    bool densa(qint64 total);
    sqlite3* db_;
    QString tabela_;
    QStringList colunas_;
    int ncols_;
    qint64 limite_;
    std::optional<std::pair<QString, QVariant>> filtro_;
    Comando asc_, desc_, conta_, contaAntes_, passoAsc_, passoDesc_;
    std::vector<Comando> procura_, procuraUltima_;  // one per column, prepared on first use
    std::optional<qint64> menor_;   // smallest rowid
    // Positions already found (position -> rowid): a jump steps from the nearest.
    std::map<qint64, qint64> marcos_;
};

// Rows of a query text, held in memory; ids are their ordinals.
class FonteMemoria : public Fonte {
public:
    explicit FonteMemoria(Bloco todos) : todos_(std::move(todos)) {}
    void le(std::optional<qint64> de, bool desc, int n, Bloco& saida) override;
    qint64 conta() override { return todos_.linhas(); }
    qint64 contaAntes(qint64 id, qint64) override { return id; }
    std::optional<qint64> idNaPosicao(qint64 q, qint64 total) override {
        return q >= 0 && q < total ? std::optional<qint64>(q) : std::nullopt;
    }
    std::optional<qint64> procura(int coluna, const QVariant& v, std::optional<qint64> apos) override;
    std::optional<qint64> procuraUltima(int coluna, const QVariant& v, std::optional<qint64> antes) override;
    bool porRowid() const override { return false; }

private:
    Bloco todos_;
};

// Equality of a stored value and a searched one, as SQLite compares a typed
// column with a bound value.
bool iguais(const QVariant& armazenado, const QVariant& v);
void ligaValor(sqlite3_stmt* s, int indice, const QVariant& v);
// Binds a text as UTF-8 written into `buf`, which must outlive the step: a
// loop that binds row after row reuses its buffers instead of allocating.
void ligaTexto(sqlite3_stmt* s, int indice, const QString& t, std::string& buf);

}  // namespace tabela_interno
