#pragma once
// Table handle: one table of an SQLite file seen as rows in key order, with a
// current row and changes posted in memory until they are applied.
//
// Rows are read from the file lazily, in blocks, so opening a handle over a
// table of millions of rows costs a few index look-ups and a walk from the
// first row to the last streams. Posted changes (new, changed and deleted
// rows) live in the handle and are seen at once by every reader of it.
//
// Usage (every failing step throws ErroTabela, an ErroGeral):
//   Tabela& t = app.banco.SqlDset1;
//   New row:    t.adiciona(); t.define("Endereco", "5"); ... t.posta(); t.aplica();
//   Change:     if (t.localiza(7)) { t.edita(); t.define("NomeServo", n); t.posta(); t.aplica(); }
//   Remove:     if (t.localiza(7)) { t.exclui(); t.aplica(); }
//   Many rows:  t.anexa(n, [&](qint64 i, std::vector<QVariant>& v) { v[col] = ...; });
//   Walk:       for (t.primeiro(); !t.fim(); t.proximo()) use(t.texto("DataLin"));
//   Read:       t.texto / inteiro / real / dataHora / valor / nulo, by column
//               name (any case) or by position (indiceColuna).
//   Empty a whole table (the statement texts are used exactly as given;
//   vazia() is cheap, quantidade() counts the table):
//     if (!t.vazia()) {
//         t.fecha(); t.defineSql("DELETE FROM tbFalhas"); t.abre();
//         t.fecha(); t.defineSql("SELECT * FROM tbFalhas"); t.abre();
//     }
//   Empty a small table row by row:
//     while (!t.vazia()) { t.primeiro(); t.exclui(); }  t.aplica();
//
// fim() is true when the handle is empty or when proximo() found no row after
// the current one (the current row then stays on the last row). The row that
// follows a deleted one becomes current; deleting the last row makes the new
// last row current with fim() true.
//
// Values are kept as SQLite stores them. Columns declared DATE, TIME or
// DATETIME hold ISO texts ("yyyy-MM-dd", "HH:mm:ss", "yyyy-MM-dd HH:mm:ss") and
// read back as regional texts (dd/MM/yyyy, HH:mm:ss) through texto(), or as
// QDate/QTime/QDateTime through valor() and dataHora(). Writing a text into a
// number or date column parses it with the regional settings.
#include "core/operador.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// A failed table operation. Its text is what the general error report shows.
// A failure SQLite reported carries its result code and the database file,
// so the operator can be told what failed (collection/erro_banco.h).
struct ErroTabela : ErroGeral {
    using ErroGeral::ErroGeral;
    ErroTabela(const QString& texto, int codigo, const QString& arquivo)
        : ErroGeral(texto), codigoSqlite(codigo), arquivo(arquivo) {}
    // The same failure told by an outer step: keeps its code and file.
    ErroTabela(const QString& texto, const std::exception& causa) : ErroGeral(texto) {
        if (const auto* t = dynamic_cast<const ErroTabela*>(&causa)) {
            codigoSqlite = t->codigoSqlite;
            arquivo = t->arquivo;
        }
    }
    int codigoSqlite = 0;  // extended result code; 0 for the handle's own checks
    QString arquivo;
    // A failure of the file names it and what failed, SQLite's text after.
    QString textoOperador() const override;
};

// A row of an append (Tabela::anexa) that a column cannot hold: nothing
// was written.
struct LinhaRecusada : ErroTabela {
    LinhaRecusada(const QString& texto, qint64 linha) : ErroTabela(texto), linha(linha) {}
    qint64 linha;
};

// A statement with its values bound to ?1..?n, run on a handle's file.
struct ComandoSql {
    QString texto;
    QVariantList valores;
};

// Identity of a row while the handle stays open: the rowid of a stored row,
// or a serial number of a row posted but not yet applied.
struct IdLinha {
    qint64 valor = 0;
    bool novo = false;
    friend bool operator==(const IdLinha&, const IdLinha&) = default;
};

class Tabela : public QObject {
    Q_OBJECT
public:
    enum class Estado { Inativa, Navegando, Editando, Inserindo };
    // Kind of a column, from its declared type.
    enum class Tipo { Indefinido, Inteiro, Real, Texto, Data, Hora, DataHora, Blob };

    // `chave`: key column for locate (empty: none). `gravaAoFechar`: posted
    // changes are applied when the handle is closed (else they are dropped).
    Tabela(const QString& tabela, const QString& chave, bool gravaAoFechar,
           QObject* parent = nullptr);
    ~Tabela() override;  // closes: a handle marked so writes its pending changes

    const QString& tabela() const;
    const QString& chave() const;
    bool gravaAoFechar() const;

    // File name as set (relative names are taken from the base directory;
    // "\" separators are accepted). Takes effect at the next opening.
    void defineArquivo(const QString& nome);
    QString arquivo() const;
    void defineDiretorioBase(const QString& dir);
    QString caminhoArquivo() const;  // resolved path

    // Query text run instead of reading the table at every later opening,
    // until another text is set (empty: read the table). A statement that is
    // not a SELECT is run at opening (in one transaction); the handle is then
    // open with no rows.
    void defineSql(const QString& sql);
    QString sql() const;

    // Detail link: this handle shows only its rows whose column `campo`
    // equals that of the master's current row (all rows when the master is
    // closed or empty), and follows the master as it moves. Following another
    // master row drops this handle's changes not yet applied; a failure to
    // reload is signalled by falhaAoSeguir, never thrown to the master's caller.
    void defineMestre(Tabela* mestre, const QString& campo);

    void abre();                 // no-op when open; current row: the first
    void fecha();                // no-op when closed; a marked handle whose write fails stays open and throws
    // An opening that failed (a file locked by another program, say): the
    // next use of the handle opens it again instead of finding it closed.
    // A deliberate fecha() or a good abre() ends it.
    void reabreAoUsar();
    bool aReabrir() const;  // an opening failed and the next use tries again
    void recarrega();            // close and open again, keeping the current row if it is still there
    // Takes in what other programs stored in the file since the handle read
    // it (a service collecting while the window is open): rows only added
    // after the handle's last one come in as an apply's do (aplicada(), so
    // views and indexes read just the new rows); any other change reloads
    // the handle. Nothing while it holds changes of its own. True when
    // something changed.
    bool acompanhaArquivo();
    bool ativa() const;
    Estado estado() const;
    // How long a statement waits for a file another program has locked
    // before it fails (ms); kept across openings.
    static constexpr int EsperaOcupadoPadrao = 3000;
    void defineEsperaOcupado(int ms);

    // Rows (posted changes included).
    qint64 quantidade() const;
    bool vazia() const;
    void primeiro();
    void proximo();
    void anterior();
    void ultimo();
    bool fim() const;
    bool inicio() const;         // true when empty or anterior() found no row before
    qint64 posicao() const;      // 0-based index of the current row, -1 when empty
    IdLinha atual() const;       // current row (meaningless when empty)
    bool vaiPara(const IdLinha& id);  // false when that row is gone

    // Columns, in table order.
    int colunas() const;
    QStringList nomesColunas() const;
    QString nomeColuna(int coluna) const;
    Tipo tipoColuna(int coluna) const;
    int indiceColuna(const QString& nome) const;  // names in any case; -1 when missing

    // Fields of the current row (of the edit buffer while editing). An empty
    // handle reads as null. A missing column throws.
    QVariant valor(const QString& coluna) const;    // typed; null QVariant for null
    QString texto(const QString& coluna) const;     // null -> ""
    qint64 inteiro(const QString& coluna) const;    // null -> 0
    double real(const QString& coluna) const;       // null -> 0
    QDateTime dataHora(const QString& coluna) const;  // null -> invalid
    bool nulo(const QString& coluna) const;
    QVariant valor(int coluna) const;
    QString texto(int coluna) const;
    qint64 inteiro(int coluna) const;
    double real(int coluna) const;
    QDateTime dataHora(int coluna) const;
    bool nulo(int coluna) const;

    // Writes into the row being appended or edited (a null QVariant writes null).
    void define(const QString& coluna, const QVariant& v);
    void define(int coluna, const QVariant& v);
    void defineNulo(const QString& coluna);

    // Makes current the first row whose key column (or `coluna`) equals `v`.
    bool localiza(const QVariant& v);
    bool localiza(const QString& coluna, const QVariant& v);
    // Makes current the last row whose `coluna` equals `v` (cheap with an
    // index on the column).
    bool localizaUltimo(const QString& coluna, const QVariant& v);
    // Creates an index on `coluna` when the table has none that starts with
    // it; false when it cannot (a read-only or locked file), which is harmless.
    bool criaIndice(const QString& coluna);

    void adiciona();             // new row at the end; posta() makes it current
    void insere();               // same as adiciona(): rows stay in key order
    void edita();                // on an empty handle: adiciona()
    void posta();                // posts the row being appended or edited
    void cancela();              // drops the row being appended or edited
    void exclui();               // deletes the current row; the next becomes current
    // Writes every posted change to the file in one transaction. On failure
    // nothing is written and the pending changes stay.
    void aplica();
    // The same, and then `tambem` runs in that transaction: the file gets
    // the changes and the statements together or neither.
    void aplica(const std::vector<ComandoSql>& tambem);
    // Appends `n` rows and applies them in the same transaction, after the
    // posted changes and before `tambem`, without posting them one by one:
    // `linha(i, valores)` makes `valores` row i, one value per column as
    // define() takes them (null: the column is not written). It holds the
    // previous row (nulls before the first), so only what differs need be
    // set. All or nothing, as aplica(); a value a column cannot hold
    // throws LinhaRecusada. The last appended row becomes current; views
    // hear of the rows through aplicada() and reiniciada().
    void anexa(qint64 n, const std::function<void(qint64, std::vector<QVariant>&)>& linha,
               const std::vector<ComandoSql>& tambem = {});
    bool pendentes() const;
    void descartaPendentes();
    // Drops the posted changes of these rows only: new rows vanish, changed
    // and deleted rows come back as stored. Other pending changes stay.
    void descartaPendentes(const std::vector<IdLinha>& linhas);
    // Runs a statement on the open handle's file, outside its pending
    // changes; the rows it returns, as stored.
    QList<QVariantList> consulta(const ComandoSql& comando) const;

    // For views: reads up to `n` rows after `apos` (from the first row when
    // empty) without moving the current row. Values as stored (see textoDe).
    void leLinhas(const std::optional<IdLinha>& apos, int n, std::vector<IdLinha>& ids,
                  std::vector<std::vector<QVariant>>& valores) const;
    // Rows by position, for views that show the whole table: the row at a
    // 0-based position (none past the end), a row's position (-1 when gone),
    // and up to `n` rows from a position on. Cheap on a table without gaps in
    // its keys; otherwise a jump steps from the nearest position already found.
    std::optional<IdLinha> idNaPosicao(qint64 posicao) const;
    qint64 posicaoDe(const IdLinha& id) const;
    void leLinhasDesde(qint64 posicao, int n, std::vector<IdLinha>& ids,
                       std::vector<std::vector<QVariant>>& valores) const;
    // Regional text of a stored value of a column (what texto() gives).
    QString textoDe(int coluna, const QVariant& armazenado) const;

signals:
    void reiniciada();                    // opened, closed, reloaded, applied, dropped: start over
    // Sent just before the reiniciada() of an apply on a handle that reads its
    // table by key: stored rows kept their keys, the rows it wrote follow them.
    void aplicada();
    void linhaAlterada(const IdLinha& id);
    void linhaAdicionada(const IdLinha& id);
    void linhaRemovida(const IdLinha& id);
    void atualMudou();                    // the current row moved
    void falhaAoSeguir(const QString& erro);  // a detail could not reload for its master's row

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    void segueMestre();
    void aplicaCom(const std::vector<ComandoSql>& tambem, qint64 n,
                   const std::function<void(qint64, std::vector<QVariant>&)>* linha);
};
