#pragma once
// Inside of the table handle, shared by its reading, editing and applying parts.
#include "database/tabela.h"
#include "database/tabela_fonte.h"
#include "database/valores.h"

#include <QHash>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace tabela_interno {
// Rows read per visit to the file while walking.
inline constexpr int TamanhoBloco = 512;
inline constexpr qint64 PosicaoDesconhecida = -2;

using Tipo = Tabela::Tipo;
}  // namespace tabela_interno

// Only the handle's own sources include this header.
using namespace tabela_interno;

struct Tabela::Impl {
    enum class Onde { Nada, Base, Novo };
    struct Cursor {
        Onde onde = Onde::Nada;
        Bloco janela;
        int iJ = 0;
        int iN = 0;
        bool eof = true;
        bool bof = true;
        qint64 pos = -1;
    };
    struct Alterada {
        std::vector<QVariant> valores;
        std::vector<bool> mudou;
        QVariant chave;  // what the stored row is found by when written
    };
    struct Nova {
        qint64 serial;
        std::vector<QVariant> valores;
    };

    Tabela* q;
    QString tabela, chave;
    bool grava;
    QString arquivo, base, sql;

    Tabela* mestre = nullptr;
    QString campoMestre;
    std::vector<Tabela*> detalhes;
    std::optional<QVariant> filtro;

    sqlite3* db = nullptr;
    std::unique_ptr<Fonte> fonte;
    FonteTabela* fonteTabela = nullptr;
    Estado estado = Estado::Inativa;

    QStringList nomes;
    std::vector<Tipo> tipos;
    QHash<QString, int> exato, minusculo;
    int colChave = -1;

    std::map<qint64, Alterada> alterados;
    std::map<qint64, QVariant> excluidos;
    std::vector<Nova> novos;
    qint64 serial = 0;

    std::vector<QVariant> buffer;
    std::vector<bool> mudouBuffer;
    Cursor c;
    mutable std::optional<qint64> contaBase;

    bool ativa() const { return estado != Estado::Inativa; }
    bool editando() const { return estado == Estado::Editando || estado == Estado::Inserindo; }

    bool reabreAoUsar = false;
    int esperaOcupado = Tabela::EsperaOcupadoPadrao;

    void exigeAtiva() const {
        if (!ativa() && reabreAoUsar)
            q->abre();  // throws, with the cause, while the file is still unavailable
        if (!ativa())
            throw ErroTabela(QStringLiteral("Tabela %1 nao esta aberta").arg(tabela));
    }

    int indiceColunaInterno(const QString& nome) const { return minusculo.value(nome.toLower(), -1); }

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

    qint64 idBase() const { return c.janela.ids[size_t(c.iJ)]; }

    // Stored form of a column of the current row (of the edit buffer while editing).
    QVariant bruto(int col) const {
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
        Bloco b;
        for (;;) {
            fonte->le(de, desc, TamanhoBloco, b);
            if (b.vazio())
                return false;
            const bool cheio = b.linhas() == TamanhoBloco;
            if (!excluidos.empty()) {
                Bloco f;
                f.colunas = b.colunas;
                for (int i = 0; i < b.linhas(); ++i)
                    if (!excluidos.count(b.ids[size_t(i)]))
                        f.copiaLinha(b, i);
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
            c.iJ = desc ? c.janela.linhas() - 1 : 0;
            return true;
        }
    }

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
        if (!novos.empty()) {
            c.onde = Onde::Novo;
            c.iN = int(novos.size()) - 1;
        } else if (!buscaBase(std::nullopt, true)) {
            c.onde = Onde::Nada;
            c.janela.limpa();
        }
        c.pos = c.onde == Onde::Nada ? -1 : PosicaoDesconhecida;
    }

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

    std::optional<QVariant> filtroDoMestre() const {
        if (!mestre || !mestre->d->ativa() || mestre->d->c.onde == Onde::Nada)
            return std::nullopt;
        return mestre->d->bruto(mestre->d->coluna(campoMestre));
    }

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

    // Changes other connections committed to the file move this number
    // (this connection's own never do).
    qint64 versaoDados() const {
        Comando v(db, QStringLiteral("PRAGMA data_version"));
        return v.passo() ? sqlite3_column_int64(v.get(), 0) : 0;
    }
    qint64 versaoLida = 0;

    void abreTabela() {
        // Before the limit is read: a commit in between is noticed later.
        versaoLida = versaoDados();
        {
            Comando meta(db, QStringLiteral("SELECT rowid, * FROM %1 LIMIT 0").arg(citado(tabela)));
            leMetadados(meta.get(), 1);
        }
        qint64 limite = std::numeric_limits<qint64>::min();
        {
            Comando mx(db, QStringLiteral("SELECT max(rowid) FROM %1").arg(citado(tabela)));
            if (mx.passo() && sqlite3_column_type(mx.get(), 0) != SQLITE_NULL)
                limite = sqlite3_column_int64(mx.get(), 0);
        }
        std::optional<std::pair<QString, QVariant>> f;
        filtro.reset();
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
        Comando cmd(db, sql, &resto);
        if (!cmd)
            throw ErroTabela(QStringLiteral("Tabela %1: comando SQL vazio").arg(tabela));
        if (!resto.trimmed().remove(';').trimmed().isEmpty())
            throw ErroTabela(QStringLiteral("Tabela %1: apenas um comando SQL por vez").arg(tabela));
        leMetadados(cmd.get(), 0);
        Bloco todos;
        todos.colunas = int(nomes.size());
        qint64 i = 0;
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

    // Runs extra statements in the apply's transaction.
    static void executaComandos(sqlite3* db, const std::vector<ComandoSql>& comandos);
    // Text into a text column and 64-bit integers into an integer column
    // are already in their stored form.
    static bool jaArmazenavel(Tipo tipo, const QVariant& v);
    // `v` in the form column `coluna` stores it; a value the column cannot
    // hold throws, naming the column (and the row of an append, when given).
    QVariant armazena(int coluna, const QVariant& v, std::optional<qint64> linha = std::nullopt) const;
    // New rows' inserts, one prepared statement per pattern of set columns.
    class Insercoes;
    // Rows written straight to the file by an apply, after the posted ones.
    struct Anexo {
        qint64 n;
        const std::function<void(qint64, std::vector<QVariant>&)>& linha;
    };
    // Writes every pending change in one transaction; returns the rowids the
    // new rows received, in their order.
    std::vector<qint64> gravaPendentes(const std::vector<ComandoSql>& tambem = {}, const Anexo* anexo = nullptr);
};
