// Applying: pending changes, appended rows and extra statements written in one transaction.
#include "database/tabela_impl.h"

#include <list>


void Tabela::Impl::executaComandos(sqlite3* db, const std::vector<ComandoSql>& comandos) {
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
bool Tabela::Impl::jaArmazenavel(Tipo tipo, const QVariant& v) {
    return (v.typeId() == QMetaType::QString && (tipo == Tipo::Texto || tipo == Tipo::Indefinido)) ||
           (v.typeId() == QMetaType::LongLong && (tipo == Tipo::Inteiro || tipo == Tipo::Indefinido));
}

// `v` in the form column `coluna` stores it; a value the column cannot
// hold throws, naming the column (and the row of an append, when given).
QVariant Tabela::Impl::armazena(int coluna, const QVariant& v, std::optional<qint64> linha) const {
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
class Tabela::Impl::Insercoes {
public:
    explicit Insercoes(const Impl& d)
        : d_(d), padrao_(d.tipos.size()), textos_(d.tipos.size()), convertidos_(d.tipos.size()) {}

    qint64 insere(const std::vector<QVariant>& valores) {
        for (size_t i = 0; i < valores.size(); ++i) {
            const QVariant& v = valores[i];
            const int tipo = v.typeId();
            padrao_[i] = tipo == QMetaType::QString || tipo == QMetaType::LongLong || !ehNulo(v);
        }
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
            tabela_interno::ligaTexto(s, p, t, textos_[coluna]);
            antes = t;
            return;
        }
        const std::string& b = textos_[coluna];
        sqlite3_bind_text64(s, p, b.data(), sqlite3_uint64(b.size()), SQLITE_STATIC, SQLITE_UTF8);
    }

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

std::vector<qint64> Tabela::Impl::gravaPendentes(const std::vector<ComandoSql>& tambem, const Anexo* anexo) {
    const bool porRowid = fonte->porRowid();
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
    return ids;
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
        atualAntes = IdLinha{ids[size_t(d->c.iN)], false};
    }
    const qint64 saldo = qint64(d->novos.size()) + n - qint64(d->excluidos.size());
    const bool semExclusoes = d->excluidos.empty();
    d->limpaPendentes();
    if (d->fonteTabela) {
        // Rows past the old limit are ours, or others' that come in with them
        // (and then the count must be taken again).
        const qint64 antigo = d->fonteTabela->limite();
        const auto nossas = std::count_if(ids.begin(), ids.end(), [&](qint64 id) { return id > antigo; });
        Comando alem(d->db, QStringLiteral("SELECT count(*), max(rowid) FROM %1 WHERE rowid > ?1")
                                .arg(citado(d->tabela)));
        alem.liga(1, antigo);
        alem.passo();
        const qint64 depois = sqlite3_column_int64(alem.get(), 0);
        qint64 lim = antigo;
        if (depois > 0)
            lim = sqlite3_column_int64(alem.get(), 1);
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

bool Tabela::acompanhaArquivo() {
    if (!d->ativa() || d->editando() || pendentes())
        return false;
    const qint64 v = d->versaoDados();
    if (!d->fonteTabela || d->filtro) {
        // A query held in memory or a detail: read again when the file moved.
        if (v == d->versaoLida)
            return false;
        recarrega();
        d->versaoLida = d->versaoDados();
        return true;
    }
    const qint64 antigo = d->fonteTabela->limite();
    if (v == d->versaoLida) {
        // Known count of the rows up to the limit, so a later change can be
        // told an append (same count below the limit) or not.
        if (!d->contaBase) {
            const qint64 n = d->fonteTabela->conta();
            if (d->versaoDados() == v)
                d->contaBase = n;
        }
        return false;
    }
    Comando ate(d->db, QStringLiteral("SELECT count(*) FROM %1 WHERE rowid <= ?1").arg(citado(d->tabela)));
    ate.liga(1, antigo);
    ate.passo();
    const qint64 antes = sqlite3_column_int64(ate.get(), 0);
    ate.reinicia();
    Comando alem(d->db, QStringLiteral("SELECT count(*), max(rowid) FROM %1 WHERE rowid > ?1").arg(citado(d->tabela)));
    alem.liga(1, antigo);
    alem.passo();
    const qint64 novas = sqlite3_column_int64(alem.get(), 0);
    const qint64 lim = novas > 0 ? sqlite3_column_int64(alem.get(), 1) : antigo;
    alem.reinicia();
    const qint64 depois = d->versaoDados();
    if (!d->contaBase || antes != *d->contaBase || depois != v) {
        // Rows removed or rewritten (or still moving): start over.
        recarrega();
        d->versaoLida = d->versaoDados();
        return true;
    }
    // Rows rewritten in place (a counter refreshed) are read again below:
    // the window of rows is dropped.
    d->versaoLida = v;
    *d->contaBase += novas;
    d->fonteTabela->defineLimite(lim);
    d->paraNavegacao();
    const std::optional<IdLinha> atualAntes =
        d->c.onde == Impl::Onde::Base ? std::optional<IdLinha>(atual()) : std::nullopt;
    const qint64 posAntes = d->c.pos;
    const bool eofAntes = d->c.eof;
    d->c.janela.limpa();
    d->c.onde = Impl::Onde::Nada;
    if (!atualAntes || !d->vaiParaInterno(*atualAntes)) {
        d->primeiroInterno();
    } else {
        d->c.pos = posAntes;
        d->c.eof = eofAntes && novas == 0;
    }
    emit aplicada();
    emit reiniciada();
    d->notifica();
    return true;
}
