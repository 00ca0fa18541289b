/*
 * Shows a Tabela handle as a flat Qt table model whose rows are the handle's row ids fetched so
 * far, appended in batches of Lote by reading after the last fetched id. Cell values are cached
 * per block of Lote rows in cache_, and usados_ orders the blocks from most to least recently
 * used, so guarda can evict past BlocosGuardados. linha re-reads a missing block and lines it up
 * against ids_. Signals from the handle keep ids_ and the cache in step. setData edits through the
 * handle's sequence of vaiPara, edita, define and posta.
 */
#include "collection/gui/modelo_tabela.h"

#include <algorithm>

namespace {
// Blocks of values kept: enough for a few screens of a grid.
constexpr size_t BlocosGuardados = 16;
}

// Every change signal of the handle goes to a private slot. t_ is a reference, so the handle must
// outlive the model.
ModeloTabela::ModeloTabela(Tabela& t, QObject* parent) : QAbstractTableModel(parent), t_(t) {
    connect(&t_, &Tabela::reiniciada, this, &ModeloTabela::reinicia);
    connect(&t_, &Tabela::linhaAlterada, this, &ModeloTabela::alterada);
    connect(&t_, &Tabela::linhaAdicionada, this, &ModeloTabela::adicionada);
    connect(&t_, &Tabela::linhaRemovida, this, &ModeloTabela::removida);
}

int ModeloTabela::rowCount(const QModelIndex& pai) const {
    // Child indexes have no rows. The count grows only through fetchMore and adicionada.
    return pai.isValid() ? 0 : int(ids_.size());
}

int ModeloTabela::columnCount(const QModelIndex& pai) const {
    // A closed handle shows no columns.
    return pai.isValid() || !t_.ativa() ? 0 : t_.colunas();
}

bool ModeloTabela::canFetchMore(const QModelIndex& pai) const {
    return !pai.isValid() && t_.ativa() && !tudo_;
}

void ModeloTabela::fetchMore(const QModelIndex& pai) {
    if (!canFetchMore(pai))
        return;
    std::vector<IdLinha> ids;
    std::vector<Linha> valores;
    const std::optional<IdLinha> apos = ids_.empty() ? std::nullopt : std::optional(ids_.back());
    t_.leLinhas(apos, Lote, ids, valores);
    // A short batch means the handle has no more rows. For example, 100 ids read against a Lote of
    // 256 set tudo_, so canFetchMore turns false and later appends arrive through adicionada.
    if (int(ids.size()) < Lote)
        tudo_ = true;
    if (ids.empty())
        return;
    const int primeira = int(ids_.size());
    beginInsertRows({}, primeira, primeira + int(ids.size()) - 1);
    ids_.insert(ids_.end(), ids.begin(), ids.end());
    // Keep what was read when it makes whole blocks.
    if (primeira % Lote == 0)
        guarda(primeira, valores);
    endInsertRows();
}

// Moves the values out of the caller's vector into the block's slot and puts the block first in
// usados_, evicting the least recently used ones. It is const so that linha can call it, since
// cache_ and usados_ are mutable.
void ModeloTabela::guarda(int primeira, std::vector<Linha>& valores) const {
    const int bloco = primeira / Lote;
    cache_[bloco] = std::move(valores);
    usados_.remove(bloco);
    usados_.push_front(bloco);
    while (usados_.size() > BlocosGuardados) {
        cache_.erase(usados_.back());
        usados_.pop_back();
    }
}

// Returns a pointer into cache_ that stays valid only until that block is dropped or evicted, so
// callers use it at once. It returns null past the fetched rows or for a row the handle no longer
// has.
const ModeloTabela::Linha* ModeloTabela::linha(int r) const {
    if (r < 0 || r >= int(ids_.size()))
        return nullptr;
    const int bloco = r / Lote;
    auto it = cache_.find(bloco);
    if (it == cache_.end()) {
        const int primeira = bloco * Lote;
        std::vector<IdLinha> ids;
        std::vector<Linha> valores;
        const std::optional<IdLinha> apos =
            primeira == 0 ? std::nullopt : std::optional(ids_[size_t(primeira - 1)]);
        t_.leLinhas(apos, Lote, ids, valores);
        // Rows the handle no longer has read as empty until the next reset.
        std::vector<Linha> alinhados;
        // The last block may be short. With 600 fetched ids, block 2 starts at 512 and holds 88
        // rows.
        const int n = std::min<int>(Lote, int(ids_.size()) - primeira);
        alinhados.resize(size_t(n));
        size_t k = 0;
        for (int i = 0; i < n; ++i) {
            const IdLinha& id = ids_[size_t(primeira + i)];
            size_t j = k;
            // Both id lists come from leLinhas in the same order, so the search only moves forward
            // from k. A row missing from the read keeps an empty Linha.
            while (j < ids.size() && !(ids[j] == id))
                ++j;
            if (j < ids.size()) {
                alinhados[size_t(i)] = std::move(valores[j]);
                k = j + 1;
            }
        }
        guarda(primeira, alinhados);
        it = cache_.find(bloco);
    } else if (usados_.front() != bloco) {
        usados_.remove(bloco);
        usados_.push_front(bloco);
    }
    const auto& linhas = it->second;
    const size_t i = size_t(r - bloco * Lote);
    if (i >= linhas.size() || linhas[i].empty())
        return nullptr;
    return &linhas[i];
}

QVariant ModeloTabela::data(const QModelIndex& i, int papel) const {
    if (!i.isValid() || (papel != Qt::DisplayRole && papel != Qt::EditRole && papel != PapelValor))
        return {};
    const Linha* l = linha(i.row());
    if (!l || i.column() >= int(l->size()))
        return {};
    const QVariant& v = (*l)[size_t(i.column())];
    if (papel == PapelValor)
        return v;
    // Display and edit roles get the handle's text for the column's type. PapelValor gets the
    // stored value.
    return t_.textoDe(i.column(), v);
}

QVariant ModeloTabela::headerData(int secao, Qt::Orientation o, int papel) const {
    if (o == Qt::Horizontal && papel == Qt::DisplayRole && t_.ativa() && secao >= 0 &&
        secao < t_.colunas())
        return t_.nomeColuna(secao);
    return QAbstractTableModel::headerData(secao, o, papel);
}

Qt::ItemFlags ModeloTabela::flags(const QModelIndex& i) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(i);
    if (i.isValid() && editavel_)
        f |= Qt::ItemIsEditable;
    return f;
}

bool ModeloTabela::setData(const QModelIndex& i, const QVariant& v, int papel) {
    // Rows past the fetched ids are refused.
    if (!i.isValid() || papel != Qt::EditRole || !editavel_ || i.row() >= int(ids_.size()))
        return false;
    try {
        // Editing a cell makes its row current, as a data grid does.
        if (!t_.vaiPara(ids_[size_t(i.row())]))
            return false;
        // define throws for a value the column cannot hold. The catch then drops the edit buffer
        // and reports the reason. posta emits linhaAlterada, which reaches alterada.
        t_.edita();
        t_.define(i.column(), v);
        t_.posta();
        return true;
    } catch (const std::exception& e) {
        t_.cancela();
        emit edicaoRecusada(QString::fromUtf8(e.what()));
        return false;
    }
}

int ModeloTabela::linhaDe(const IdLinha& id) const {
    if (id.novo) {
        // New rows sit after every stored row, so the backward scan stops at the first stored id.
        for (size_t i = ids_.size(); i-- > 0;) {
            if (!ids_[i].novo)
                break;
            if (ids_[i] == id)
                return int(i);
        }
        return -1;
    }
    // Stored rows come first, in ascending rowid.
    auto fimBase = ids_.end();
    // fimBase ends the stored prefix, so the binary search by valor never reaches the new rows.
    while (fimBase != ids_.begin() && (fimBase - 1)->novo)
        --fimBase;
    auto it = std::lower_bound(ids_.begin(), fimBase, id,
                               [](const IdLinha& a, const IdLinha& b) { return a.valor < b.valor; });
    return it != fimBase && it->valor == id.valor ? int(it - ids_.begin()) : -1;
}

// May fetch many batches. For example, a current row at position 1000 takes four batches of 256
// before linhaDe finds it.
int ModeloTabela::linhaAtual() {
    if (!t_.ativa() || t_.vazia())
        return -1;
    const IdLinha id = t_.atual();
    int r = linhaDe(id);
    while (r < 0 && canFetchMore({})) {
        fetchMore({});
        r = linhaDe(id);
    }
    return r;
}

std::optional<IdLinha> ModeloTabela::idDaLinha(int r) const {
    if (r < 0 || size_t(r) >= ids_.size())
        return std::nullopt;
    return ids_[size_t(r)];
}

// Drops every fetched id and cached block. The view then starts fetching again through fetchMore.
void ModeloTabela::reinicia() {
    beginResetModel();
    ids_.clear();
    cache_.clear();
    usados_.clear();
    tudo_ = false;
    endResetModel();
}

void ModeloTabela::alterada(const IdLinha& id) {
    const int r = linhaDe(id);
    if (r < 0)
        return;
    const int bloco = r / Lote;
    // The block's cached values are stale, so the next data call reads them again. max keeps the
    // right column at 0 when there are no columns.
    cache_.erase(bloco);
    usados_.remove(bloco);
    emit dataChanged(index(r, 0), index(r, std::max(0, columnCount() - 1)));
}

void ModeloTabela::adicionada(const IdLinha& id) {
    // While rows are still unfetched, the new row lies past the fetched range and a later
    // fetchMore reads it.
    if (!tudo_)
        return;  // fetched with the rows before it
    const int r = int(ids_.size());
    beginInsertRows({}, r, r);
    ids_.push_back(id);
    // The block of the new row lost its cached values because they lack that row. For example, r
    // 300 drops block 1.
    cache_.erase(r / Lote);
    usados_.remove(r / Lote);
    endInsertRows();
}

void ModeloTabela::removida(const IdLinha& id) {
    const int r = linhaDe(id);
    if (r < 0)
        return;
    beginRemoveRows({}, r, r);
    ids_.erase(ids_.begin() + r);
    // Every later row moves up one place and every block boundary shifts, so the whole cache goes.
    cache_.clear();
    usados_.clear();
    endRemoveRows();
}
