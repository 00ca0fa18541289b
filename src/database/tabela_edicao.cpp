// Editing: the edit buffer, searches, and the pending inserts, changes and deletes.
#include "database/tabela_impl.h"

#include <algorithm>


void Tabela::define(const QString& coluna, const QVariant& v) { define(d->coluna(coluna), v); }
void Tabela::defineNulo(const QString& coluna) { define(d->coluna(coluna), QVariant()); }

// Values not already in their stored form go through armazena, which throws ErroTabela naming the
// column (there is no row number, since no append is under way). Marking mudouBuffer is what lets
// posta record only the columns that were set.
void Tabela::define(int coluna, const QVariant& v) {
    d->exigeColuna(coluna);
    if (!d->editando())
        throw ErroTabela(QStringLiteral("Tabela %1 nao esta em modo de edicao ou insercao").arg(d->tabela));
    d->buffer[size_t(coluna)] = Impl::jaArmazenavel(d->tipos[size_t(coluna)], v) ? v : d->armazena(coluna, v);
    d->mudouBuffer[size_t(coluna)] = true;
}

bool Tabela::localiza(const QVariant& v) {
    d->exigeAtiva();
    if (d->chave.isEmpty())
        throw ErroTabela(QStringLiteral("Tabela %1 sem coluna chave").arg(d->tabela));
    return localiza(d->chave, v);
}

// Search order is stored rows first (through armazenadaVisivel and the source's procura), then
// pending changes, then new rows. If procurado gives no value, the search returns false. If the
// stored row found cannot be made current, it also returns false without looking at new rows.
bool Tabela::localiza(const QString& coluna, const QVariant& v) {
    const int col = d->coluna(coluna);
    const std::optional<QVariant> p = d->procurado(col, v);
    if (!p)
        return false;
    const QVariant& procurado = *p;
    std::optional<qint64> achado =
        d->armazenadaVisivel([&](const std::optional<qint64>& de) { return d->fonte->procura(col, procurado, de); });
    // alterados is walked in ascending id, so a changed row counts only if it comes before the
    // stored hit. For example, with a stored hit at id 40, a change at id 12 holding the value
    // wins, and the walk stops at the first id above 40.
    for (const auto& [id, alt] : d->alterados) {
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
    // New rows come after every stored row, so the first new row that matches, in insertion order,
    // is the result.
    for (const auto& n : d->novos)
        if (iguais(n.valores[size_t(col)], procurado)) {
            d->vaiParaInterno({n.serial, true});
            d->notifica();
            return true;
        }
    return false;
}

// This mirrors localiza backwards. New rows are checked first, from last to first, because they
// sit after the stored ones. Then comes the last stored hit, and then changes in descending id,
// where a change with a larger id beats that hit.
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

// Returns true without creating anything when some index already has this column first (seqno 0,
// name compared case-insensitively). Otherwise it creates an index named after the table and
// column. Any exception turns into false, and only sources with fonteTabela qualify.
bool Tabela::criaIndice(const QString& coluna) {
    if (!d->ativa() || !d->fonteTabela || d->indiceColunaInterno(coluna) < 0)
        return false;
    try {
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

// Any edit in progress is replaced, not posted. Every column starts as an invalid QVariant with no
// change marked, so columns never set are left out of the insert's column list.
void Tabela::adiciona() {
    d->exigeAtiva();
    d->paraNavegacao();
    d->buffer.assign(d->tipos.size(), QVariant());
    d->mudouBuffer.assign(d->tipos.size(), false);
    d->estado = Estado::Inserindo;
}

void Tabela::insere() { adiciona(); }

// With no current row, editing turns into an insert. When already editing or inserting, the buffer
// is kept as it is.
void Tabela::edita() {
    d->exigeAtiva();
    if (d->editando())
        return;
    if (d->c.onde == Impl::Onde::Nada) {
        adiciona();
        return;
    }
    d->buffer = d->linhaAtual();
    d->mudouBuffer.assign(d->tipos.size(), false);
    d->estado = Estado::Editando;
}

// When editing a stored row with no column changed, this returns early with no signal. The row's
// first posted change snapshots every window value and its key. The key is the rowid, or the key
// column as it was before the edit, so the UPDATE still finds the row even if the key column
// itself was edited. Later posts merge only the changed columns.
void Tabela::posta() {
    d->exigeAtiva();
    if (d->estado == Estado::Editando) {
        d->estado = Estado::Navegando;
        const IdLinha id = atual();
        if (d->c.onde == Impl::Onde::Base) {
            bool algum = false;
            for (bool m : d->mudouBuffer)
                algum = algum || m;
            if (!algum)
                return;
            auto it = d->alterados.find(id.valor);
            if (it == d->alterados.end()) {
                Impl::Alterada a;
                a.valores.resize(d->tipos.size());
                for (int i = 0; i < int(d->tipos.size()); ++i)
                    a.valores[size_t(i)] = d->c.janela.valor(d->c.iJ, i);
                a.mudou.assign(d->tipos.size(), false);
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
            // A new row is not in the database yet, so the whole buffer replaces its values.
            d->novos[size_t(d->c.iN)].valores = d->buffer;
        }
        d->buffer.clear();
        emit linhaAlterada(id);
        d->notifica();
    } else if (d->estado == Estado::Inserindo) {
        d->estado = Estado::Navegando;
        // The pre-incremented serial gives each new row an id of its own. That id is what
        // IdLinha{serial, true} and descartaPendentes look it up by.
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

// Only the buffer is dropped; rows already posted stay pending.
void Tabela::cancela() {
    if (!d->editando())
        return;
    d->estado = Estado::Navegando;
    d->buffer.clear();
    d->mudouBuffer.clear();
}

// Deleting during an insert only discards the buffer. For a stored row, the key comes from the
// rowid, else from the key saved with its pending change, else from the key column in the window.
// Any pending change to the row is dropped in favour of the delete.
void Tabela::exclui() {
    d->exigeAtiva();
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
        if (d->fonte->porRowid())
            ch = id;
        else if (it != d->alterados.end())
            ch = it->second.chave;
        else if (d->colChave >= 0)
            ch = c.janela.valor(c.iJ, d->colChave);
        if (it != d->alterados.end())
            d->alterados.erase(it);
        d->excluidos.emplace(id, ch);
        c.janela.removeLinha(c.iJ);
        // The next current row is the one that followed in the window, else the next stored row
        // after id, else the first new row. Failing all of those, the current row goes to the last
        // row with eof set.
        if (c.iJ < c.janela.linhas()) {
        } else if (d->buscaBase(id, false)) {
        } else if (!d->novos.empty()) {
            c.onde = Impl::Onde::Novo;
            c.iN = 0;
        } else {
            segue = false;
        }
    } else {
        // Example: deleting the new row at iN 2 of three leaves two rows. Since 2 >= 2, segue
        // becomes false and the last row becomes current.
        d->novos.erase(d->novos.begin() + c.iN);
        if (c.iN >= int(d->novos.size()))
            segue = false;
    }
    if (!segue) {
        d->ultimoInterno();
        c.eof = true;
        c.bof = c.onde == Impl::Onde::Nada;
        c.pos = c.onde == Impl::Onde::Nada ? -1 : PosicaoDesconhecida;
    }
    emit linhaRemovida(removida);
    d->notifica();
}

bool Tabela::pendentes() const {
    return !d->excluidos.empty() || !d->alterados.empty() || !d->novos.empty();
}

void Tabela::descartaPendentes() {
    d->exigeAtiva();
    cancela();
    // A current new row disappears here, so only a current stored row is kept in place. It is kept
    // only if vaiParaInterno can still reach it; otherwise the first row becomes current.
    const bool tinha = d->c.onde == Impl::Onde::Base;
    const IdLinha id = atual();
    d->limpaPendentes();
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
            // A stored id may sit in alterados or excluidos; both are discarded, and either erase
            // counts as a discard.
            algum |= d->alterados.erase(id.valor) + d->excluidos.erase(id.valor) > 0;
        }
    }
    // When nothing matched, the position and signals are left untouched.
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
