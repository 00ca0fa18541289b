/*
 * Tabela is a navigable handle over one SQLite table or query that holds pending deletes, edits
 * and new rows in memory until an apply writes them in one transaction. A query that is empty or
 * selects the whole table is read lazily through FonteTabela in blocks of rowids; any other query
 * is run once into a FonteMemoria. The cursor walks the visible stored rows by ascending id, with
 * pending deletes left out and pending edits overlaid, and then the new rows in the order they
 * were posted. Navigation first posts an open edit, then emits atualMudou and makes each detail
 * handle reopen filtered by its master's current value.
 */
#include "collection/tabela.h"

#include "collection/tabela_fonte.h"
#include "collection/valores.h"
#include "core/regional.h"

#include <QDir>
#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <list>
#include <map>

using namespace tabela_interno;

namespace {
// Rows read per visit to the file while walking.
constexpr int TamanhoBloco = 512;
// Marks a cursor position to be computed on demand by posicao(). It is distinct from -1, which
// means no row.
constexpr qint64 PosicaoDesconhecida = -2;

using Tipo = Tabela::Tipo;


// The query text reads the whole table of the handle, so the table can be
// read lazily instead of being run and held in memory.
bool leTabelaInteira(const QString& sql, const QString& tabela) {
    // An empty query counts as reading the whole table.
    if (sql.trimmed().isEmpty())
        return true;
    // Accepts only "select * from" followed by one name, bare, in double quotes or in brackets,
    // with an optional semicolon. For example, SELECT * FROM [Dados]; matches the table dados,
    // while any column list or WHERE makes a query.
    static const QRegularExpression re(
        QString::fromLatin1(R"re(^\s*select\s+\*\s+from\s+(?:"([^"]+)"|\[([^\]]+)\]|(\w+))\s*;?\s*$)re"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(sql);
    if (!m.hasMatch())
        return false;
    QString nome = m.captured(1);
    if (nome.isEmpty())
        nome = m.captured(2);
    if (nome.isEmpty())
        nome = m.captured(3);
    return nome.compare(tabela, Qt::CaseInsensitive) == 0;
}
}  // namespace

struct Tabela::Impl {
    enum class Onde { Nada, Base, Novo };
    // janela holds a block of stored rows with iJ inside it, iN indexes novos, and pos is the
    // visible position, -1 without a row or PosicaoDesconhecida.
    struct Cursor {
        Onde onde = Onde::Nada;
        Bloco janela;
        int iJ = 0;
        int iN = 0;
        bool eof = true;
        bool bof = true;
        qint64 pos = -1;
    };
    // Holds the whole row with a flag for each changed column. Only flagged columns are written.
    struct Alterada {
        std::vector<QVariant> valores;
        std::vector<bool> mudou;
        QVariant chave;  // what the stored row is found by when written
    };
    // serial only grows, and a pending clear does not reset it, so a new row's id is not reused
    // while the handle lives.
    struct Nova {
        qint64 serial;
        std::vector<QVariant> valores;
    };

    Tabela* q;
    QString tabela, chave;
    bool grava;
    QString arquivo, base, sql;

    // The link is kept on both sides. The destructor and defineMestre remove this handle from its
    // master's list.
    Tabela* mestre = nullptr;
    QString campoMestre;
    std::vector<Tabela*> detalhes;
    // The master value the open source is filtered by, or none when it is unfiltered.
    std::optional<QVariant> filtro;

    sqlite3* db = nullptr;
    std::unique_ptr<Fonte> fonte;
    // Points into fonte without owning it, and is null for a query held in memory. Many methods
    // use it to tell a lazy table from a query.
    FonteTabela* fonteTabela = nullptr;
    Estado estado = Estado::Inativa;

    QStringList nomes;
    std::vector<Tipo> tipos;
    QHash<QString, int> exato, minusculo;
    int colChave = -1;

    // Ordered maps let the searches and posicaoDe walk pending rows by ascending id. excluidos
    // keeps the value each DELETE finds the row by.
    std::map<qint64, Alterada> alterados;
    std::map<qint64, QVariant> excluidos;
    std::vector<Nova> novos;
    qint64 serial = 0;

    std::vector<QVariant> buffer;
    std::vector<bool> mudouBuffer;
    Cursor c;
    // Counted once through the source and kept until reset or adjusted by an apply.
    mutable std::optional<qint64> contaBase;

    bool ativa() const { return estado != Estado::Inativa; }
    bool editando() const { return estado == Estado::Editando || estado == Estado::Inserindo; }

    void exigeAtiva() const {
        if (!ativa())
            throw ErroTabela(QStringLiteral("Tabela %1 nao esta aberta").arg(tabela));
    }

    int indiceColunaInterno(const QString& nome) const { return minusculo.value(nome.toLower(), -1); }

    // An exact name wins over a case-insensitive one. With duplicate names, the first column of
    // that name is used, because leMetadados keeps the first index.
    int coluna(const QString& nome) const {
        exigeAtiva();
        auto it = exato.constFind(nome);
        if (it != exato.constEnd())
            return *it;
        it = minusculo.constFind(nome.toLower());
        if (it != minusculo.constEnd())
            return *it;
        throw ErroTabela(QStringLiteral("Campo %1 nao encontrado na tabela %2").arg(nome, tabela));
    }

    void exigeColuna(int col) const {
        exigeAtiva();
        if (col < 0 || col >= int(tipos.size()))
            throw ErroTabela(QStringLiteral("Coluna %1 nao existe na tabela %2").arg(col).arg(tabela));
    }

    // Valid only while the cursor is on a stored row.
    qint64 idBase() const { return c.janela.ids[size_t(c.iJ)]; }

    // Stored form of a column of the current row (of the edit buffer while editing).
    QVariant bruto(int col) const {
        // A stored row's pending edit hides the value read from the block.
        if (editando())
            return buffer[size_t(col)];
        switch (c.onde) {
        case Onde::Base:
            if (!alterados.empty()) {
                auto it = alterados.find(idBase());
                if (it != alterados.end())
                    return it->second.valores[size_t(col)];
            }
            return c.janela.valor(c.iJ, col);
        case Onde::Novo:
            return novos[size_t(c.iN)].valores[size_t(col)];
        default:
            return QVariant();
        }
    }

    std::vector<QVariant> linhaAtual() const {
        std::vector<QVariant> v(tipos.size());
        for (size_t i = 0; i < tipos.size(); ++i)
            v[i] = bruto(int(i));
        return v;
    }

    // Counts through the source only once. Later calls reuse the cached value.
    qint64 contagemBase() const {
        if (!contaBase)
            contaBase = fonte->conta();
        return *contaBase;
    }

    // Stored rows the handle shows (pending deletes left out).
    qint64 visiveisBase() const { return contagemBase() - qint64(excluidos.size()); }

    // Reads the stored rows after (or before) `de` into the window, leaving
    // out deleted ones. False, with the window untouched, when there are none.
    bool buscaBase(std::optional<qint64> de, bool desc) {
        // When a whole full block is pending delete, reading continues past that block's last id
        // (its first when reading backwards). An all-deleted short block means there are no more
        // rows.
        Bloco b;
        for (;;) {
            fonte->le(de, desc, TamanhoBloco, b);
            if (b.vazio())
                return false;
            // Only a block of exactly TamanhoBloco rows can have more rows after it.
            const bool cheio = b.linhas() == TamanhoBloco;
            if (!excluidos.empty()) {
                Bloco f;
                f.colunas = b.colunas;
                for (int i = 0; i < b.linhas(); ++i)
                    if (!excluidos.count(b.ids[size_t(i)]))
                        f.copiaLinha(b, i);
                // Taken before filtering, so the next read skips the whole block read.
                const qint64 proximo = desc ? b.ids.front() : b.ids.back();
                if (f.vazio()) {
                    if (!cheio)
                        return false;
                    de = proximo;
                    continue;
                }
                b = std::move(f);
            }
            c.janela = std::move(b);
            c.onde = Onde::Base;
            // Reading backwards lands on the block's last row, reading forwards on its first.
            c.iJ = desc ? c.janela.linhas() - 1 : 0;
            return true;
        }
    }

    // Goes to the first visible stored row, else to the first new row, else to no row. The
    // position is known to be 0.
    void primeiroInterno() {
        if (buscaBase(std::nullopt, false)) {
        } else if (!novos.empty()) {
            c.onde = Onde::Novo;
            c.iN = 0;
        } else {
            c.onde = Onde::Nada;
            c.janela.limpa();
        }
        c.bof = true;
        c.eof = c.onde == Onde::Nada;
        c.pos = c.onde == Onde::Nada ? -1 : 0;
    }

    // Last row, or nothing.
    void ultimoInterno() {
        // New rows come after every stored row, so the last one is the last row if there is any.
        // The stored position is left unknown so that no count is taken. Callers set eof and bof.
        if (!novos.empty()) {
            c.onde = Onde::Novo;
            c.iN = int(novos.size()) - 1;
        } else if (!buscaBase(std::nullopt, true)) {
            c.onde = Onde::Nada;
            c.janela.limpa();
        }
        c.pos = c.onde == Onde::Nada ? -1 : PosicaoDesconhecida;
    }

    // New rows are found by their serial. A stored row is looked up first in the loaded window by
    // binary search, since its ids ascend. Otherwise a block is read starting just before the id.
    // On failure the saved cursor is restored, so the cursor does not move.
    bool vaiParaInterno(const IdLinha& id) {
        if (id.novo) {
            for (size_t i = 0; i < novos.size(); ++i)
                if (novos[i].serial == id.valor) {
                    c.onde = Onde::Novo;
                    c.iN = int(i);
                    c.eof = c.bof = false;
                    c.pos = PosicaoDesconhecida;
                    return true;
                }
            return false;
        }
        if (excluidos.count(id.valor) || !fonte)
            return false;
        if (c.onde == Onde::Base) {
            const auto& ids = c.janela.ids;
            auto it = std::lower_bound(ids.begin(), ids.end(), id.valor);
            if (it != ids.end() && *it == id.valor) {
                c.iJ = int(it - ids.begin());
                c.eof = c.bof = false;
                c.pos = PosicaoDesconhecida;
                return true;
            }
        }
        Cursor salvo = c;
        const std::optional<qint64> de =
            id.valor == std::numeric_limits<qint64>::min() ? std::nullopt
                                                           : std::optional<qint64>(id.valor - 1);
        if (!buscaBase(de, false) || c.janela.ids.front() != id.valor) {
            c = std::move(salvo);
            return false;
        }
        c.eof = c.bof = false;
        c.pos = PosicaoDesconhecida;
        return true;
    }

    // Navigation posts the row being edited, as the platform's datasets do.
    void paraNavegacao() {
        if (editando())
            q->posta();
    }

    // Gives the master's stored value of campoMestre at its current row. It gives none without a
    // master, or when the master is closed or on no row. It throws when the master lacks that
    // field.
    std::optional<QVariant> filtroDoMestre() const {
        if (!mestre || !mestre->d->ativa() || mestre->d->c.onde == Onde::Nada)
            return std::nullopt;
        return mestre->d->bruto(mestre->d->coluna(campoMestre));
    }

    // The signal goes out first, then each detail compares its filter and reopens when the filter
    // changed.
    void notifica() {
        emit q->atualMudou();
        for (Tabela* t : detalhes)
            t->segueMestre();
    }

    // The value a search compares in column `col`: none when the column
    // cannot hold it, so it matches no row.
    std::optional<QVariant> procurado(int col, const QVariant& v) {
        paraNavegacao();
        try {
            return armazenavel(tipos[size_t(col)], v);
        } catch (const ErroTabela&) {
            return std::nullopt;
        }
    }

    // The first stored row `procura` finds (from the row it is given on)
    // that no pending change hides.
    template <class Procura>
    std::optional<qint64> armazenadaVisivel(Procura procura) const {
        std::optional<qint64> de;
        while (auto id = procura(de)) {
            if (!excluidos.count(*id) && !alterados.count(*id))
                return id;
            de = id;
        }
        return std::nullopt;
    }

    // primeira skips leading result columns, such as the rowid of a table read. colChave is -1
    // without a key name or when no column has it.
    void leMetadados(sqlite3_stmt* s, int primeira) {
        nomes.clear();
        tipos.clear();
        exato.clear();
        minusculo.clear();
        const int n = sqlite3_column_count(s) - primeira;
        for (int i = 0; i < n; ++i) {
            const QString nome = QString::fromUtf8(sqlite3_column_name(s, i + primeira));
            nomes << nome;
            tipos.push_back(tipoDeclarado(sqlite3_column_decltype(s, i + primeira)));
            if (!exato.contains(nome))
                exato.insert(nome, i);
            if (!minusculo.contains(nome.toLower()))
                minusculo.insert(nome.toLower(), i);
        }
        colChave = chave.isEmpty() ? -1 : minusculo.value(chave.toLower(), -1);
    }

    void abreTabela() {
        {
            // LIMIT 0 yields the names and declared types without reading rows.
            Comando meta(db, QStringLiteral("SELECT rowid, * FROM %1 LIMIT 0").arg(citado(tabela)));
            leMetadados(meta.get(), 1);
        }
        // The largest rowid at open, or the lowest qint64 for an empty table, is passed to the
        // source.
        qint64 limite = std::numeric_limits<qint64>::min();
        {
            Comando mx(db, QStringLiteral("SELECT max(rowid) FROM %1").arg(citado(tabela)));
            if (mx.passo() && sqlite3_column_type(mx.get(), 0) != SQLITE_NULL)
                limite = sqlite3_column_int64(mx.get(), 0);
        }
        std::optional<std::pair<QString, QVariant>> f;
        filtro.reset();
        // A missing link column fails even when the master has no row. A master on no row gives no
        // filter, so every row shows.
        if (mestre) {
            const int col = minusculo.value(campoMestre.toLower(), -1);
            if (col < 0)
                throw ErroTabela(
                    QStringLiteral("Campo %1 nao encontrado na tabela %2").arg(campoMestre, tabela));
            filtro = filtroDoMestre();
            if (filtro)
                f = std::make_pair(nomes[col], *filtro);
        }
        auto ft = std::make_unique<FonteTabela>(db, tabela, nomes, limite, f);
        fonteTabela = ft.get();
        fonte = std::move(ft);
    }

    void abreConsulta() {
        QString resto;
        // resto receives the text after the first statement. Only trailing spaces and semicolons
        // may follow it.
        Comando cmd(db, sql, &resto);
        if (!cmd)
            throw ErroTabela(QStringLiteral("Tabela %1: comando SQL vazio").arg(tabela));
        if (!resto.trimmed().remove(';').trimmed().isEmpty())
            throw ErroTabela(QStringLiteral("Tabela %1: apenas um comando SQL por vez").arg(tabela));
        leMetadados(cmd.get(), 0);
        Bloco todos;
        todos.colunas = int(nomes.size());
        qint64 i = 0;
        // A statement with no result columns is still stepped to its end and leaves an empty
        // table.
        if (nomes.isEmpty()) {
            while (cmd.passo()) {
            }
        } else {
            while (cmd.passo())
                todos.adiciona(cmd.get(), false, i++);
        }
        fonteTabela = nullptr;
        fonte = std::make_unique<FonteMemoria>(std::move(todos));
    }

    void limpaPendentes() {
        alterados.clear();
        excluidos.clear();
        novos.clear();
    }

    // The source is released before the connection closes so its statements are finished first.
    // Pending changes are dropped here, so callers write them beforehand when they must be kept.
    void fechaInterno() {
        fonte.reset();
        fonteTabela = nullptr;
        if (db)
            sqlite3_close_v2(db);
        db = nullptr;
        limpaPendentes();
        buffer.clear();
        mudouBuffer.clear();
        nomes.clear();
        tipos.clear();
        exato.clear();
        minusculo.clear();
        colChave = -1;
        c = Cursor();
        contaBase.reset();
        filtro.reset();
        estado = Estado::Inativa;
    }

    QString ondeGravar() const { return fonte->porRowid() ? QStringLiteral("rowid") : citado(chave); }

    // Writes every pending change in one transaction; returns the rowids the
    // new rows received, in their order.
    static void executaComandos(sqlite3* db, const std::vector<ComandoSql>& comandos) {
        // Each extra statement binds its values to ?1, ?2 and so on in order and is stepped until
        // it returns no more rows.
        for (const ComandoSql& c : comandos) {
            Comando k(db, c.texto);
            for (int i = 0; i < c.valores.size(); ++i)
                k.liga(i + 1, c.valores[i]);
            while (k.passo()) {
            }
        }
    }

    // Text into a text column and 64-bit integers into an integer column
    // are already in their stored form.
    static bool jaArmazenavel(Tipo tipo, const QVariant& v) {
        return (v.typeId() == QMetaType::QString && (tipo == Tipo::Texto || tipo == Tipo::Indefinido)) ||
               (v.typeId() == QMetaType::LongLong && (tipo == Tipo::Inteiro || tipo == Tipo::Indefinido));
    }

    // `v` in the form column `coluna` stores it; a value the column cannot
    // hold throws, naming the column (and the row of an append, when given).
    QVariant armazena(int coluna, const QVariant& v, std::optional<qint64> linha = std::nullopt) const {
        // For an appended row, LinhaRecusada carries the row's index so the caller can tell which
        // row failed.
        try {
            return armazenavel(tipos[size_t(coluna)], v);
        } catch (const ErroTabela& e) {
            const QString texto = QStringLiteral("Campo %1: %2").arg(nomes[coluna], QString::fromUtf8(e.what()));
            if (linha)
                throw LinhaRecusada(texto, *linha);
            throw ErroTabela(texto);
        }
    }

    // New rows' inserts: the statement depends only on which columns are
    // set, so one is prepared per pattern and reused for every row that has it.
    class Insercoes {
    public:
        explicit Insercoes(const Impl& d)
            : d_(d), padrao_(d.tipos.size()), textos_(d.tipos.size()), convertidos_(d.tipos.size()) {}

        qint64 insere(const std::vector<QVariant>& valores) {
            for (size_t i = 0; i < valores.size(); ++i) {
                const QVariant& v = valores[i];
                const int tipo = v.typeId();
                // Strings and 64-bit integers are always listed. Another value is listed only when
                // it is not null, so an unlisted column takes its default.
                padrao_[i] = tipo == QMetaType::QString || tipo == QMetaType::LongLong || !ehNulo(v);
            }
            // The last pattern is checked first, since consecutive rows usually share one.
            // Otherwise the known patterns are searched in turn.
            if (!ultima_ || ultima_->padrao != padrao_) {
                ultima_ = nullptr;
                for (Insercao& ins : insercoes_)
                    if (ins.padrao == padrao_)
                        ultima_ = &ins;
            }
            if (!ultima_) {
                insercoes_.push_back({padrao_, Comando(d_.db, sql())});
                ultima_ = &insercoes_.back();
            }
            Comando& ins = ultima_->cmd;
            // Every parameter of the pattern is bound again at each row.
            struct Reset {
                sqlite3_stmt* s;
                // The reset runs on every exit, a throwing step included, so the next row starts
                // from a fresh statement.
                ~Reset() { sqlite3_reset(s); }
            } r{ins.get()};
            int p = 0;
            for (size_t i = 0; i < valores.size(); ++i) {
                if (!padrao_[i])
                    continue;
                const QVariant& v = valores[i];
                if (v.typeId() == QMetaType::QString)
                    ligaTexto(ins.get(), ++p, *static_cast<const QString*>(v.constData()), i);
                else
                    ins.liga(++p, v);
            }
            ins.passo();
            // The rowid SQLite gave this insert on the handle's connection.
            return sqlite3_last_insert_rowid(d_.db);
        }

        void fecha() {
            ultima_ = nullptr;
            insercoes_.clear();
        }

    private:
        // A text the column had in the row before (the same shared data,
        // kept alive here so nobody can change it) is bound from the bytes
        // converted then. Data the string does not own (no capacity) is
        // always converted.
        void ligaTexto(sqlite3_stmt* s, int p, const QString& t, size_t coluna) {
            QString& antes = convertidos_[coluna];
            const bool mesmo = t.capacity() > 0 && t.constData() == antes.constData() && t.size() == antes.size();
            if (!mesmo) {
                // SQLITE_STATIC holds because textos_[coluna] changes only when this column is
                // bound again, after the previous row's step.
                tabela_interno::ligaTexto(s, p, t, textos_[coluna]);
                antes = t;
                return;
            }
            const std::string& b = textos_[coluna];
            sqlite3_bind_text64(s, p, b.data(), sqlite3_uint64(b.size()), SQLITE_STATIC, SQLITE_UTF8);
        }

        // Lists the pattern's columns with numbered parameters. For example, pattern 1,0,1 over a,
        // b, c gives INSERT INTO t (a, c) VALUES (?1, ?2), with names quoted by citado. An empty
        // pattern gives DEFAULT VALUES.
        QString sql() const {
            QString cols, params;
            int n = 0;
            for (size_t i = 0; i < padrao_.size(); ++i)
                if (padrao_[i]) {
                    if (n) {
                        cols += QStringLiteral(", ");
                        params += QStringLiteral(", ");
                    }
                    cols += citado(d_.nomes[int(i)]);
                    params += QStringLiteral("?%1").arg(++n);
                }
            const QString t = citado(d_.tabela);
            return n ? QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(t, cols, params)
                     : QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(t);
        }

        struct Insercao {
            std::vector<uint8_t> padrao;
            Comando cmd;
        };
        const Impl& d_;
        std::list<Insercao> insercoes_;  // a list keeps `ultima_` valid as it grows
        Insercao* ultima_ = nullptr;
        std::vector<uint8_t> padrao_;
        std::vector<std::string> textos_;
        std::vector<QString> convertidos_;
    };

    // Rows written straight to the file by an apply, after the posted ones.
    struct Anexo {
        qint64 n;
        // A reference to the caller's function, used only during the apply that receives it.
        const std::function<void(qint64, std::vector<QVariant>&)>& linha;
    };

    // Inside BEGIN IMMEDIATE, which takes the write lock at the start and waits up to the busy
    // timeout, it writes deletes, then updates, then new rows, then appended rows, then the extra
    // commands. Any failure rolls everything back. Pending changes stay in memory because only the
    // caller clears them after success.
    std::vector<qint64> gravaPendentes(const std::vector<ComandoSql>& tambem = {}, const Anexo* anexo = nullptr) {
        const bool porRowid = fonte->porRowid();
        // Without a rowid or key column, deletes and updates cannot find their rows, but new rows
        // alone can still be inserted.
        if (!porRowid && colChave < 0 && (!excluidos.empty() || !alterados.empty()))
            throw ErroTabela(
                QStringLiteral("Tabela %1 sem coluna chave: alteracoes nao gravadas").arg(tabela));
        const QString t = citado(tabela);
        const QString k = ondeGravar();
        std::vector<qint64> ids;
        executa(db, QStringLiteral("BEGIN IMMEDIATE"));
        try {
            if (!excluidos.empty()) {
                Comando del(db, QStringLiteral("DELETE FROM %1 WHERE %2 = ?1").arg(t, k));
                for (const auto& [id, ch] : excluidos) {
                    ReiniciaAoSair r{del};
                    del.liga(1, ch);
                    del.passo();
                }
            }
            // Update statements are shared by rows that changed the same columns. For example, the
            // key "1,3," gives SET b = ?1, d = ?2 WHERE key = ?3.
            std::map<QString, Comando> cache;
            for (const auto& [id, alt] : alterados) {
                QString chaveSql, sets;
                int n = 0;
                for (size_t i = 0; i < alt.mudou.size(); ++i)
                    if (alt.mudou[i]) {
                        chaveSql += QString::number(i) + ',';
                        if (n)
                            sets += QStringLiteral(", ");
                        sets += QStringLiteral("%1 = ?%2").arg(citado(nomes[int(i)])).arg(++n);
                    }
                if (!n)
                    continue;
                auto it = cache.find(chaveSql);
                if (it == cache.end())
                    it = cache.emplace(chaveSql, Comando(db, QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?%4")
                                                                 .arg(t, sets, k)
                                                                 .arg(n + 1)))
                             .first;
                Comando& up = it->second;
                ReiniciaAoSair r{up};
                int p = 0;
                for (size_t i = 0; i < alt.mudou.size(); ++i)
                    if (alt.mudou[i])
                        up.liga(++p, alt.valores[i]);
                // The row's key is bound last, as parameter n + 1.
                up.liga(p + 1, alt.chave);
                up.passo();
            }
            cache.clear();
            Insercoes insercoes(*this);
            ids.reserve(novos.size() + size_t(anexo ? anexo->n : 0));
            for (const Nova& nova : novos)
                ids.push_back(insercoes.insere(nova.valores));
            if (anexo) {
                std::vector<QVariant> valores(tipos.size());
                for (qint64 i = 0; i < anexo->n; ++i) {
                    // valores is reused from row to row, so a column the function leaves alone
                    // keeps the previous row's value.
                    anexo->linha(i, valores);
                    // Converted in place: a value the next row keeps is converted once.
                    for (size_t c = 0; c < valores.size(); ++c)
                        if (valores[c].isValid() && !jaArmazenavel(tipos[c], valores[c]))
                            valores[c] = armazena(int(c), valores[c], i);
                    ids.push_back(insercoes.insere(valores));
                }
            }
            insercoes.fecha();
            executaComandos(db, tambem);
            executa(db, QStringLiteral("COMMIT"));
        } catch (const LinhaRecusada&) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        } catch (const std::exception& e) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw ErroTabela(QStringLiteral("Tabela %1: %2").arg(tabela, QString::fromUtf8(e.what())), e);
        }
        // The rowids of novos come first, then those of the appended rows, each in order.
        return ids;
    }
};

// Only stores the names. Nothing is opened until abre.
Tabela::Tabela(const QString& tabela, const QString& chave, bool gravaAoFechar, QObject* parent)
    : QObject(parent), d(std::make_unique<Impl>()) {
    d->q = this;
    d->tabela = tabela;
    d->chave = chave;
    d->grava = gravaAoFechar;
}

Tabela::~Tabela() {
    // Unlinks this handle from its master and from its details, so neither side keeps a pointer to
    // it. The details are left with no master.
    if (d->mestre) {
        auto& v = d->mestre->d->detalhes;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
    for (Tabela* t : d->detalhes)
        t->d->mestre = nullptr;
    d->detalhes.clear();
    if (d->ativa()) {
        try {
            // An open edit is dropped, not posted. Pending changes are written only when grava is
            // set, and errors are swallowed.
            if (d->editando())
                d->estado = Estado::Navegando;
            if (d->grava && pendentes())
                d->gravaPendentes();
        } catch (...) {
            // Nothing to report to at this point; the file keeps what it had.
        }
        d->fechaInterno();
    }
}

const QString& Tabela::tabela() const { return d->tabela; }
const QString& Tabela::chave() const { return d->chave; }
bool Tabela::gravaAoFechar() const { return d->grava; }

void Tabela::defineArquivo(const QString& nome) { d->arquivo = nome; }
QString Tabela::arquivo() const { return d->arquivo; }
void Tabela::defineDiretorioBase(const QString& dir) { d->base = dir; }

// Outside Windows, backslashes become slashes. A relative name is joined to the base directory.
// For example, dados\\col.db with base /srv gives /srv/dados/col.db. Empty names, absolute names
// and names without a base are returned as they are.
QString Tabela::caminhoArquivo() const {
    QString nome = d->arquivo;
#ifndef Q_OS_WIN
    nome.replace('\\', '/');
#endif
    if (nome.isEmpty() || !QDir::isRelativePath(nome) || d->base.isEmpty())
        return nome;
    return QDir(d->base).filePath(nome);
}

void Tabela::defineSql(const QString& sql) { d->sql = sql; }
QString Tabela::sql() const { return d->sql; }

// Moves this handle from its old master's details to the new one's. segueMestre then reopens the
// handle if it is open and the filter changed.
void Tabela::defineMestre(Tabela* mestre, const QString& campo) {
    if (d->mestre) {
        auto& v = d->mestre->d->detalhes;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
    d->mestre = mestre;
    d->campoMestre = campo;
    if (mestre)
        mestre->d->detalhes.push_back(this);
    segueMestre();
}

void Tabela::segueMestre() {
    // Only an open lazy table follows its master. Reopening is skipped while the master's value
    // equals the current filter.
    if (!d->ativa() || !d->fonteTabela)
        return;
    if (d->filtroDoMestre() == d->filtro)
        return;
    // Called from the master's navigation: a failure here must not escape
    // through it, so it is signalled instead.
    try {
        // Moving to another master row drops the rows not yet stored; only a
        // master that closes leaves them to this handle's closing rule.
        if (d->mestre->d->ativa()) {
            if (d->editando())
                cancela();
            if (pendentes())
                d->limpaPendentes();
        }
        // fecha writes pending changes only under this handle's closing rule. abre then reads the
        // rows with the new filter.
        fecha();
        abre();
    } catch (const std::exception& e) {
        emit falhaAoSeguir(QString::fromUtf8(e.what()));
    }
}

void Tabela::abre() {
    // Opening an open handle does nothing.
    if (d->ativa())
        return;
    if (d->arquivo.trimmed().isEmpty())
        throw ErroTabela(QStringLiteral("Tabela %1: arquivo do banco de dados nao informado").arg(d->tabela));
    const QString caminho = caminhoArquivo();
    sqlite3* db = nullptr;
    // Never creates the file: a missing file is a failure to open. One
    // connection per handle, used by one thread only.
    const int rc = abreConexao(caminho, &db);
    if (rc != SQLITE_OK) {
        const QString msg = db ? erroSqlite(db) : QStringLiteral("sem memoria");
        const int codigo = db ? sqlite3_extended_errcode(db) : rc;
        sqlite3_close_v2(db);
        // The error carries the extended SQLite code and the path.
        throw ErroTabela(QStringLiteral("%1: %2").arg(caminho, msg), codigo, caminho);
    }
    d->db = db;
    try {
        // Waits up to 3000 ms for a lock held by another connection before a statement fails as
        // busy.
        sqlite3_busy_timeout(db, 3000);
        // Rollback journal: atomic on every file system, network shares
        // included, where a write-ahead log is unsafe.
        executa(db, QStringLiteral("PRAGMA journal_mode=DELETE"));
        executa(db, QStringLiteral("PRAGMA synchronous=FULL"));
        if (leTabelaInteira(d->sql, d->tabela))
            d->abreTabela();
        else
            d->abreConsulta();
    } catch (const std::exception& e) {
        // Any failure after connecting closes the connection again, so the handle stays closed.
        d->fechaInterno();
        throw ErroTabela(QStringLiteral("Tabela %1: %2").arg(d->tabela, QString::fromUtf8(e.what())), e);
    }
    // The state is set before the cursor moves so that the notifications see an open handle.
    d->estado = Estado::Navegando;
    d->primeiroInterno();
    emit reiniciada();
    d->notifica();
}

void Tabela::fecha() {
    if (!d->ativa())
        return;
    // An open edit is discarded, not posted.
    if (d->editando())
        cancela();
    // A failed write keeps the handle open with its changes, so they are not lost.
    if (d->grava && pendentes())
        d->gravaPendentes();
    d->fechaInterno();
    // Details follow the close as well. Their master is then closed, so they drop their filter.
    emit reiniciada();
    d->notifica();
}

// Posts an open edit, remembers the stored current row and returns to it after reopening. Pending
// changes are kept only when fecha writes them. A new row cannot be returned to, and a failed
// return leaves the cursor on the first row that abre chose.
void Tabela::recarrega() {
    if (!d->ativa()) {
        abre();
        return;
    }
    d->paraNavegacao();
    const bool tinha = d->c.onde == Impl::Onde::Base;
    const IdLinha id = atual();
    fecha();
    abre();
    if (tinha && d->vaiParaInterno(id))
        d->notifica();
}

bool Tabela::ativa() const { return d->ativa(); }
Tabela::Estado Tabela::estado() const { return d->estado; }

qint64 Tabela::quantidade() const {
    d->exigeAtiva();
    // Visible stored rows plus new ones. The first call counts through the source.
    return d->visiveisBase() + qint64(d->novos.size());
}

bool Tabela::vazia() const {
    d->exigeAtiva();
    return d->c.onde == Impl::Onde::Nada;
}

void Tabela::primeiro() {
    d->exigeAtiva();
    d->paraNavegacao();
    d->primeiroInterno();
    d->notifica();
}

// On the last row of the window it reads the next block. After the stored rows it moves to the new
// ones. At the end it sets eof only, without moving or notifying.
void Tabela::proximo() {
    d->exigeAtiva();
    d->paraNavegacao();
    auto& c = d->c;
    bool moveu = false;
    switch (c.onde) {
    case Impl::Onde::Nada:
        break;
    case Impl::Onde::Base:
        if (c.iJ + 1 < c.janela.linhas()) {
            ++c.iJ;
            moveu = true;
        } else if (d->buscaBase(c.janela.ids.back(), false)) {
            moveu = true;
        } else if (!d->novos.empty()) {
            c.onde = Impl::Onde::Novo;
            c.iN = 0;
            moveu = true;
        }
        break;
    case Impl::Onde::Novo:
        if (c.iN + 1 < int(d->novos.size())) {
            ++c.iN;
            moveu = true;
        }
        break;
    }
    if (!moveu) {
        c.eof = true;
        return;
    }
    c.eof = c.bof = false;
    // pos advances only when known, and an unknown position stays unknown.
    if (c.pos >= 0)
        ++c.pos;
    d->notifica();
}

void Tabela::anterior() {
    d->exigeAtiva();
    d->paraNavegacao();
    auto& c = d->c;
    bool moveu = false;
    switch (c.onde) {
    case Impl::Onde::Nada:
        break;
    case Impl::Onde::Base:
        if (c.iJ > 0) {
            --c.iJ;
            moveu = true;
        } else if (d->buscaBase(c.janela.ids.front(), true)) {
            moveu = true;
        }
        break;
    case Impl::Onde::Novo:
        if (c.iN > 0) {
            --c.iN;
            moveu = true;
        } else if (d->buscaBase(std::nullopt, true)) {
            moveu = true;
        }
        break;
    }
    if (!moveu) {
        c.bof = true;
        return;
    }
    c.eof = c.bof = false;
    if (c.pos > 0)
        --c.pos;
    d->notifica();
}

void Tabela::ultimo() {
    d->exigeAtiva();
    d->paraNavegacao();
    d->ultimoInterno();
    // eof and bof are both true only when there is no row.
    d->c.eof = d->c.onde == Impl::Onde::Nada;
    d->c.bof = d->c.eof;
    d->notifica();
}

bool Tabela::fim() const { return !d->ativa() || d->c.eof; }
bool Tabela::inicio() const { return !d->ativa() || d->c.bof; }

// The position is computed on first request and cached in the cursor. A new row's position is the
// visible stored count plus its index.
qint64 Tabela::posicao() const {
    if (!d->ativa() || d->c.onde == Impl::Onde::Nada)
        return -1;
    if (d->c.pos == PosicaoDesconhecida)
        d->c.pos = d->c.onde == Impl::Onde::Base ? posicaoDe(atual())
                                                 : d->visiveisBase() + d->c.iN;
    return d->c.pos;
}

qint64 Tabela::posicaoDe(const IdLinha& id) const {
    if (!d->ativa())
        return -1;
    if (id.novo) {
        for (size_t i = 0; i < d->novos.size(); ++i)
            if (d->novos[i].serial == id.valor)
                return d->visiveisBase() + qint64(i);
        return -1;
    }
    if (d->excluidos.count(id.valor))
        return -1;
    // For example, 10 source rows before the id, of which 2 are pending delete, give position 8.
    const auto antes = std::distance(d->excluidos.begin(), d->excluidos.lower_bound(id.valor));
    return d->fonte->contaAntes(id.valor, d->contagemBase()) - qint64(antes);
}

std::optional<IdLinha> Tabela::idNaPosicao(qint64 p) const {
    if (!d->ativa() || p < 0)
        return std::nullopt;
    const qint64 visiveis = d->visiveisBase();
    if (p >= visiveis) {
        const qint64 i = p - visiveis;
        if (i >= qint64(d->novos.size()))
            return std::nullopt;
        return IdLinha{d->novos[size_t(i)].serial, true};
    }
    // Stored position: step over the deleted rows at or before it.
    const qint64 total = d->contagemBase();
    qint64 q = p;
    // Each deleted row at or before the target shifts it one place in the source. For example, p 5
    // with deletes at source positions 2 and 7 gives q 6, since 7 is past 6.
    for (const auto& [id, chave] : d->excluidos) {
        if (d->fonte->contaAntes(id, total) > q)
            break;
        ++q;
    }
    const auto id = d->fonte->idNaPosicao(q, total);
    if (!id)
        return std::nullopt;
    return IdLinha{*id, false};
}

void Tabela::leLinhasDesde(qint64 posicao, int n, std::vector<IdLinha>& ids,
                           std::vector<std::vector<QVariant>>& valores) const {
    ids.clear();
    valores.clear();
    const auto id = idNaPosicao(posicao);
    if (!id)
        return;
    if (id->novo) {
        for (size_t i = size_t(posicao - d->visiveisBase()); i < d->novos.size() && int(ids.size()) < n; ++i) {
            ids.push_back({d->novos[i].serial, true});
            valores.push_back(d->novos[i].valores);
        }
        return;
    }
    std::optional<IdLinha> apos;
    // Starting after id minus 1 includes the row at that position.
    if (id->valor != std::numeric_limits<qint64>::min())
        apos = IdLinha{id->valor - 1, false};
    leLinhas(apos, n, ids, valores);
}

IdLinha Tabela::atual() const {
    switch (d->c.onde) {
    case Impl::Onde::Base:
        return {d->idBase(), false};
    case Impl::Onde::Novo:
        return {d->novos[size_t(d->c.iN)].serial, true};
    default:
        // No row gives a default IdLinha.
        return {};
    }
}

bool Tabela::vaiPara(const IdLinha& id) {
    d->exigeAtiva();
    d->paraNavegacao();
    // On failure the cursor stays put and nothing is notified, though an open edit has already
    // been posted.
    if (!d->vaiParaInterno(id))
        return false;
    d->notifica();
    return true;
}

int Tabela::colunas() const { return int(d->nomes.size()); }
QStringList Tabela::nomesColunas() const { return d->nomes; }

QString Tabela::nomeColuna(int coluna) const {
    d->exigeColuna(coluna);
    return d->nomes[coluna];
}

Tabela::Tipo Tabela::tipoColuna(int coluna) const {
    d->exigeColuna(coluna);
    return d->tipos[size_t(coluna)];
}

// Unlike coluna, it never throws and returns -1 for an unknown name.
int Tabela::indiceColuna(const QString& nome) const {
    auto it = d->exato.constFind(nome);
    if (it != d->exato.constEnd())
        return *it;
    return d->minusculo.value(nome.toLower(), -1);
}

QVariant Tabela::valor(const QString& coluna) const { return valor(d->coluna(coluna)); }
QString Tabela::texto(const QString& coluna) const { return texto(d->coluna(coluna)); }
qint64 Tabela::inteiro(const QString& coluna) const { return inteiro(d->coluna(coluna)); }
double Tabela::real(const QString& coluna) const { return real(d->coluna(coluna)); }
QDateTime Tabela::dataHora(const QString& coluna) const { return dataHora(d->coluna(coluna)); }
bool Tabela::nulo(const QString& coluna) const { return nulo(d->coluna(coluna)); }

QVariant Tabela::valor(int coluna) const {
    d->exigeColuna(coluna);
    return tipado(d->tipos[size_t(coluna)], d->bruto(coluna));
}

QString Tabela::texto(int coluna) const {
    d->exigeColuna(coluna);
    const Tipo t = d->tipos[size_t(coluna)];
    // Walking a large table reads texts straight from the block.
    if (d->estado == Estado::Navegando && d->c.onde == Impl::Onde::Base &&
        (t == Tipo::Texto || t == Tipo::Indefinido) &&
        (d->alterados.empty() || !d->alterados.count(d->idBase()))) {
        QString s;
        // Falls back to the stored value when the block cannot give the text directly.
        if (d->c.janela.texto(d->c.iJ, coluna, &s))
            return s;
    }
    return textoDeValor(t, d->bruto(coluna));
}

qint64 Tabela::inteiro(int coluna) const {
    d->exigeColuna(coluna);
    return inteiroDe(d->bruto(coluna));
}

double Tabela::real(int coluna) const {
    d->exigeColuna(coluna);
    return realDe(d->bruto(coluna));
}

QDateTime Tabela::dataHora(int coluna) const {
    d->exigeColuna(coluna);
    return dataHoraDe(d->tipos[size_t(coluna)], d->bruto(coluna));
}

bool Tabela::nulo(int coluna) const {
    d->exigeColuna(coluna);
    // A stored row with no pending edit is read straight from the block.
    if (!d->editando() && d->c.onde == Impl::Onde::Base &&
        (d->alterados.empty() || !d->alterados.count(d->idBase())))
        return d->c.janela.nulo(d->c.iJ, coluna);
    return ehNulo(d->bruto(coluna));
}

void Tabela::define(const QString& coluna, const QVariant& v) { define(d->coluna(coluna), v); }
void Tabela::defineNulo(const QString& coluna) { define(d->coluna(coluna), QVariant()); }

void Tabela::define(int coluna, const QVariant& v) {
    d->exigeColuna(coluna);
    if (!d->editando())
        throw ErroTabela(QStringLiteral("Tabela %1 nao esta em modo de edicao ou insercao").arg(d->tabela));
    // Converting at define makes a value the column cannot hold fail here rather than on apply.
    d->buffer[size_t(coluna)] = Impl::jaArmazenavel(d->tipos[size_t(coluna)], v) ? v : d->armazena(coluna, v);
    d->mudouBuffer[size_t(coluna)] = true;
}

bool Tabela::localiza(const QVariant& v) {
    d->exigeAtiva();
    if (d->chave.isEmpty())
        throw ErroTabela(QStringLiteral("Tabela %1 sem coluna chave").arg(d->tabela));
    return localiza(d->chave, v);
}

// Returns the match with the lowest id among stored rows without pending changes and rows with
// pending edits, judged by their edited values. New rows are searched only when there is no stored
// match. A value the column cannot hold matches nothing.
bool Tabela::localiza(const QString& coluna, const QVariant& v) {
    const int col = d->coluna(coluna);
    const std::optional<QVariant> p = d->procurado(col, v);
    if (!p)
        return false;
    const QVariant& procurado = *p;
    std::optional<qint64> achado =
        d->armazenadaVisivel([&](const std::optional<qint64>& de) { return d->fonte->procura(col, procurado, de); });
    for (const auto& [id, alt] : d->alterados) {
        // alterados ascends by id, so pending edits past the stored match cannot come first.
        if (achado && id > *achado)
            break;
        if (iguais(alt.valores[size_t(col)], procurado)) {
            achado = id;
            break;
        }
    }
    if (achado) {
        if (!d->vaiParaInterno({*achado, false}))
            return false;
        d->notifica();
        return true;
    }
    for (const auto& n : d->novos)
        if (iguais(n.valores[size_t(col)], procurado)) {
            d->vaiParaInterno({n.serial, true});
            d->notifica();
            return true;
        }
    return false;
}

// Mirrors localiza from the end. New rows are searched first because they are the last rows, then
// stored rows backwards, then pending edits with a higher id.
bool Tabela::localizaUltimo(const QString& coluna, const QVariant& v) {
    const int col = d->coluna(coluna);
    const std::optional<QVariant> p = d->procurado(col, v);
    if (!p)
        return false;
    const QVariant& procurado = *p;
    for (size_t i = d->novos.size(); i-- > 0;)
        if (iguais(d->novos[i].valores[size_t(col)], procurado)) {
            d->vaiParaInterno({d->novos[i].serial, true});
            d->notifica();
            return true;
        }
    std::optional<qint64> achado = d->armazenadaVisivel(
        [&](const std::optional<qint64>& antes) { return d->fonte->procuraUltima(col, procurado, antes); });
    for (auto it = d->alterados.rbegin(); it != d->alterados.rend(); ++it) {
        if (achado && it->first < *achado)
            break;
        if (iguais(it->second.valores[size_t(col)], procurado)) {
            achado = it->first;
            break;
        }
    }
    if (!achado || !d->vaiParaInterno({*achado, false}))
        return false;
    d->notifica();
    return true;
}

bool Tabela::criaIndice(const QString& coluna) {
    // Only a lazy table gets an index, and only on one of its columns.
    if (!d->ativa() || !d->fonteTabela || d->indiceColunaInterno(coluna) < 0)
        return false;
    try {
        // An index led by the column (seqno 0), compared without case, already serves, even when
        // it has more columns.
        Comando existe(d->db, QStringLiteral("SELECT 1 FROM pragma_index_list(?1) AS l, pragma_index_info(l.name) "
                                             "AS i WHERE i.seqno = 0 AND i.name = ?2 COLLATE NOCASE"));
        existe.liga(1, d->tabela);
        existe.liga(2, coluna);
        if (existe.passo())
            return true;
        existe.reinicia();
        executa(d->db, QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                           .arg(citado(d->tabela + '_' + coluna), citado(d->tabela), citado(coluna)));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void Tabela::adiciona() {
    d->exigeAtiva();
    d->paraNavegacao();
    // Every column starts null and unchanged. The row joins novos only at posta.
    d->buffer.assign(d->tipos.size(), QVariant());
    d->mudouBuffer.assign(d->tipos.size(), false);
    d->estado = Estado::Inserindo;
}

void Tabela::insere() { adiciona(); }

void Tabela::edita() {
    d->exigeAtiva();
    if (d->editando())
        return;
    // On an empty table, editing starts an insert instead.
    if (d->c.onde == Impl::Onde::Nada) {
        adiciona();
        return;
    }
    d->buffer = d->linhaAtual();
    d->mudouBuffer.assign(d->tipos.size(), false);
    d->estado = Estado::Editando;
}

void Tabela::posta() {
    d->exigeAtiva();
    if (d->estado == Estado::Editando) {
        d->estado = Estado::Navegando;
        const IdLinha id = atual();
        if (d->c.onde == Impl::Onde::Base) {
            bool algum = false;
            for (bool m : d->mudouBuffer)
                algum = algum || m;
            // An edit that changed no column leaves no pending change and emits nothing.
            if (!algum)
                return;
            auto it = d->alterados.find(id.valor);
            if (it == d->alterados.end()) {
                Impl::Alterada a;
                a.valores.resize(d->tipos.size());
                for (int i = 0; i < int(d->tipos.size()); ++i)
                    a.valores[size_t(i)] = d->c.janela.valor(d->c.iJ, i);
                a.mudou.assign(d->tipos.size(), false);
                // The key is taken from the row as read, before this edit, so a row whose key
                // column is edited is still found when written.
                a.chave = d->fonte->porRowid() ? QVariant(id.valor)
                                               : (d->colChave >= 0 ? a.valores[size_t(d->colChave)] : QVariant());
                it = d->alterados.emplace(id.valor, std::move(a)).first;
            }
            for (size_t i = 0; i < d->mudouBuffer.size(); ++i)
                if (d->mudouBuffer[i]) {
                    it->second.valores[i] = d->buffer[i];
                    it->second.mudou[i] = true;
                }
        } else if (d->c.onde == Impl::Onde::Novo) {
            // A new row's edit replaces all its values.
            d->novos[size_t(d->c.iN)].valores = d->buffer;
        }
        d->buffer.clear();
        emit linhaAlterada(id);
        d->notifica();
    } else if (d->estado == Estado::Inserindo) {
        d->estado = Estado::Navegando;
        // The posted row becomes current with the next serial as its id.
        d->novos.push_back({++d->serial, std::move(d->buffer)});
        d->buffer.clear();
        d->c.onde = Impl::Onde::Novo;
        d->c.iN = int(d->novos.size()) - 1;
        d->c.eof = d->c.bof = false;
        d->c.pos = PosicaoDesconhecida;
        emit linhaAdicionada(atual());
        d->notifica();
    }
}

// Drops the buffer only. The cursor stays and nothing is emitted.
void Tabela::cancela() {
    if (!d->editando())
        return;
    d->estado = Estado::Navegando;
    d->buffer.clear();
    d->mudouBuffer.clear();
}

void Tabela::exclui() {
    d->exigeAtiva();
    // In insert mode, the row was never posted, so deleting just drops it.
    if (d->estado == Estado::Inserindo) {
        cancela();
        return;
    }
    cancela();
    auto& c = d->c;
    if (c.onde == Impl::Onde::Nada)
        throw ErroTabela(QStringLiteral("Tabela %1 vazia: nada a excluir").arg(d->tabela));
    const IdLinha removida = atual();
    bool segue = true;  // a following row took the deleted one's place
    if (c.onde == Impl::Onde::Base) {
        const qint64 id = removida.valor;
        QVariant ch;
        auto it = d->alterados.find(id);
        // The key comes from the rowid, else from a pending edit's original key, else from the
        // row's key column.
        if (d->fonte->porRowid())
            ch = id;
        else if (it != d->alterados.end())
            ch = it->second.chave;
        else if (d->colChave >= 0)
            ch = c.janela.valor(c.iJ, d->colChave);
        if (it != d->alterados.end())
            d->alterados.erase(it);
        d->excluidos.emplace(id, ch);
        // After the removal, iJ points at the following row when the window has one. Otherwise the
        // next block after the deleted id is read, then the first new row.
        c.janela.removeLinha(c.iJ);
        if (c.iJ < c.janela.linhas()) {
        } else if (d->buscaBase(id, false)) {
        } else if (!d->novos.empty()) {
            c.onde = Impl::Onde::Novo;
            c.iN = 0;
        } else {
            segue = false;
        }
    } else {
        d->novos.erase(d->novos.begin() + c.iN);
        if (c.iN >= int(d->novos.size()))
            segue = false;
    }
    // With no following row, the cursor goes to the last remaining row with eof set.
    if (!segue) {
        d->ultimoInterno();
        c.eof = true;
        c.bof = c.onde == Impl::Onde::Nada;
        c.pos = c.onde == Impl::Onde::Nada ? -1 : PosicaoDesconhecida;
    }
    emit linhaRemovida(removida);
    d->notifica();
}

void Tabela::aplica() { aplica({}); }

void Tabela::aplica(const std::vector<ComandoSql>& tambem) { aplicaCom(tambem, 0, nullptr); }

void Tabela::anexa(qint64 n, const std::function<void(qint64, std::vector<QVariant>&)>& linha,
                   const std::vector<ComandoSql>& tambem) {
    aplicaCom(tambem, std::max<qint64>(n, 0), &linha);
}

void Tabela::aplicaCom(const std::vector<ComandoSql>& tambem, qint64 n,
                       const std::function<void(qint64, std::vector<QVariant>&)>* linha) {
    d->exigeAtiva();
    d->paraNavegacao();
    // With nothing to write, the extra commands still run in a transaction of their own.
    if (!pendentes() && n == 0) {
        if (!tambem.empty())
            d->gravaPendentes(tambem);
        return;
    }
    std::optional<Impl::Anexo> anexo;
    if (n > 0)
        anexo.emplace(Impl::Anexo{n, *linha});
    const std::vector<qint64> ids = d->gravaPendentes(tambem, anexo ? &*anexo : nullptr);
    // The current row keeps its place; a new one is now a stored row, and
    // the last appended one is current as if it had been posted.
    std::optional<IdLinha> atualAntes;
    qint64 posAntes = d->c.pos;
    bool eofAntes = d->c.eof;
    if (n > 0) {
        atualAntes = IdLinha{ids.back(), false};
        posAntes = PosicaoDesconhecida;
        eofAntes = false;
    } else if (d->c.onde == Impl::Onde::Base) {
        atualAntes = atual();
    } else if (d->c.onde == Impl::Onde::Novo) {
        // Since the rowids of novos come first in ids, ids[iN] is the rowid the current new row
        // received.
        atualAntes = IdLinha{ids[size_t(d->c.iN)], false};
    }
    // The net change in stored rows. For example, 3 new rows, 10 appended and 2 deleted give 11.
    const qint64 saldo = qint64(d->novos.size()) + n - qint64(d->excluidos.size());
    const bool semExclusoes = d->excluidos.empty();
    d->limpaPendentes();
    if (d->fonteTabela) {
        // Rows past the old limit are ours, or others' that come in with them
        // (and then the count must be taken again).
        const qint64 antigo = d->fonteTabela->limite();
        // Counts the written rowids above the old limit.
        const auto nossas = std::count_if(ids.begin(), ids.end(), [&](qint64 id) { return id > antigo; });
        Comando alem(d->db, QStringLiteral("SELECT count(*), max(rowid) FROM %1 WHERE rowid > ?1")
                                .arg(citado(d->tabela)));
        alem.liga(1, antigo);
        alem.passo();
        const qint64 depois = sqlite3_column_int64(alem.get(), 0);
        qint64 lim = antigo;
        if (depois > 0)
            lim = sqlite3_column_int64(alem.get(), 1);
        // The count is adjusted only when every row past the limit is ours and no filter can hide
        // new rows. Otherwise it is taken again on demand.
        if (d->contaBase && depois == nossas && !d->filtro)
            *d->contaBase += saldo;
        else
            d->contaBase.reset();
        d->fonteTabela->defineLimite(lim);
        // Rows only added after the old last one keep every position.
        if (!semExclusoes || depois != nossas || nossas != qint64(ids.size()))
            d->fonteTabela->esquecePosicoes();
        d->c.janela.limpa();
        d->c.onde = Impl::Onde::Nada;
        // Returns to the remembered row, or to the first row when it is gone.
        if (!atualAntes || !d->vaiParaInterno(*atualAntes))
            d->primeiroInterno();
        else
            d->c.eof = eofAntes;
    } else {
        // A query held in memory is run again to show what was stored.
        d->contaBase.reset();
        d->abreConsulta();
        d->c = Impl::Cursor();
        d->primeiroInterno();
        // Restores a known position by stepping that many rows. For example, posAntes 5 takes 5
        // steps. An unknown position stays on the first row.
        if (posAntes > 0) {
            for (qint64 i = 0; i < posAntes && d->c.onde != Impl::Onde::Nada; ++i) {
                if (d->c.iJ + 1 < d->c.janela.linhas())
                    ++d->c.iJ;
                else if (!d->buscaBase(d->c.janela.ids.back(), false))
                    break;
            }
            d->c.pos = PosicaoDesconhecida;
            d->c.bof = false;
        }
    }
    if (d->fonteTabela)
        emit aplicada();
    emit reiniciada();
    d->notifica();
}

// An open edit buffer does not count as pending.
bool Tabela::pendentes() const {
    return !d->excluidos.empty() || !d->alterados.empty() || !d->novos.empty();
}

void Tabela::descartaPendentes() {
    d->exigeAtiva();
    cancela();
    const bool tinha = d->c.onde == Impl::Onde::Base;
    const IdLinha id = atual();
    d->limpaPendentes();
    // The window is cleared because exclui removed rows from it that now show again.
    d->c.janela.limpa();
    d->c.onde = Impl::Onde::Nada;
    if (!tinha || !d->vaiParaInterno(id))
        d->primeiroInterno();
    emit reiniciada();
    d->notifica();
}

void Tabela::descartaPendentes(const std::vector<IdLinha>& linhas) {
    d->exigeAtiva();
    cancela();
    bool algum = false;
    for (const IdLinha& id : linhas) {
        if (id.novo) {
            auto& v = d->novos;
            const auto it = std::find_if(v.begin(), v.end(), [&](const Impl::Nova& n) { return n.serial == id.valor; });
            if (it != v.end()) {
                v.erase(it);
                algum = true;
            }
        } else {
            // The bitwise or runs both erases, so a row's edit and its delete are both dropped.
            algum |= d->alterados.erase(id.valor) + d->excluidos.erase(id.valor) > 0;
        }
    }
    // When no listed row had a pending change, nothing moves or is signalled.
    if (!algum)
        return;
    const bool tinha = d->c.onde == Impl::Onde::Base;
    const IdLinha atualAntes = atual();
    d->c.janela.limpa();
    d->c.onde = Impl::Onde::Nada;
    if (!tinha || !d->vaiParaInterno(atualAntes))
        d->primeiroInterno();
    emit reiniciada();
    d->notifica();
}

// Runs any statement on the handle's connection and copies every result row. Pending changes are
// not written, so the result does not see them.
QList<QVariantList> Tabela::consulta(const ComandoSql& comando) const {
    d->exigeAtiva();
    Comando k(d->db, comando.texto);
    ReiniciaAoSair r{k};
    for (int i = 0; i < comando.valores.size(); ++i)
        k.liga(i + 1, comando.valores[i]);
    Bloco b;
    b.colunas = sqlite3_column_count(k.get());
    while (k.passo())
        b.adiciona(k.get(), false);
    QList<QVariantList> linhas;
    for (int i = 0; i < b.linhas(); ++i) {
        QVariantList l;
        for (int j = 0; j < b.colunas; ++j)
            l << b.valor(i, j);
        linhas << l;
    }
    return linhas;
}

// Reads up to n visible rows after apos: stored rows, with deletes skipped and edits overlaid,
// then new rows. After a new row, only the new rows that follow it are read.
void Tabela::leLinhas(const std::optional<IdLinha>& apos, int n, std::vector<IdLinha>& ids,
                      std::vector<std::vector<QVariant>>& valores) const {
    ids.clear();
    valores.clear();
    if (!d->ativa() || n <= 0)
        return;
    size_t inicioNovos = 0;
    if (apos && apos->novo) {
        inicioNovos = d->novos.size();
        for (size_t i = 0; i < d->novos.size(); ++i)
            if (d->novos[i].serial == apos->valor)
                inicioNovos = i + 1;
    } else {
        std::optional<qint64> de = apos ? std::optional<qint64>(apos->valor) : std::nullopt;
        Bloco b;
        for (;;) {
            // Each read asks for at least 64 rows, so skipped deletes do not cause many tiny
            // reads. For example, n 256 with 10 deletes gets 246 rows, then asks for 64.
            const int pedir = std::max(n - int(ids.size()), 64);
            d->fonte->le(de, false, pedir, b);
            for (int i = 0; i < b.linhas() && int(ids.size()) < n; ++i) {
                const qint64 id = b.ids[size_t(i)];
                if (d->excluidos.count(id))
                    continue;
                ids.push_back({id, false});
                auto it = d->alterados.find(id);
                if (it != d->alterados.end()) {
                    valores.push_back(it->second.valores);
                } else {
                    std::vector<QVariant> linha(size_t(b.colunas));
                    for (int k = 0; k < b.colunas; ++k)
                        linha[size_t(k)] = b.valor(i, k);
                    valores.push_back(std::move(linha));
                }
            }
            if (int(ids.size()) >= n)
                return;
            // A short read means the stored rows are exhausted.
            if (b.linhas() < pedir)
                break;
            de = b.ids.back();
        }
    }
    for (size_t i = inicioNovos; i < d->novos.size() && int(ids.size()) < n; ++i) {
        ids.push_back({d->novos[i].serial, true});
        valores.push_back(d->novos[i].valores);
    }
}

// Formats a stored value as the column's text without touching the cursor.
QString Tabela::textoDe(int coluna, const QVariant& armazenado) const {
    d->exigeColuna(coluna);
    return textoDeValor(d->tipos[size_t(coluna)], armazenado);
}
