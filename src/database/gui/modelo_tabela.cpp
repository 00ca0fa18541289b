/*
 * Shows a Tabela as a flat Qt table model whose rows are the handle's positions. Values are read
 * through leLinhasDesde in blocks of Lote rows and kept in a small least-recently-used cache:
 * cache_ holds the blocks by number and usados_ orders them most recent first. The handle's
 * signals either drop one block, collect appended rows until the event loop runs, remove a row, or
 * reset the whole model. An edited cell goes through the handle's vaiPara, edita, define and posta
 * steps.
 */
#include "database/gui/modelo_tabela.h"

#include <QTimer>
#include <algorithm>
#include <limits>

namespace {
// Blocks of values kept: enough for a few screens of a grid.
constexpr size_t BlocosGuardados = 16;
}

ModeloTabela::ModeloTabela(Tabela& t, QObject* parent) : QAbstractTableModel(parent), t_(t) {
    connect(&t_, &Tabela::reiniciada, this, &ModeloTabela::reinicia);
    connect(&t_, &Tabela::linhaAlterada, this, &ModeloTabela::alterada);
    connect(&t_, &Tabela::linhaAdicionada, this, &ModeloTabela::adicionada);
    connect(&t_, &Tabela::linhaRemovida, this, &ModeloTabela::removida);
    reinicia();
}

int ModeloTabela::rowCount(const QModelIndex& pai) const { return pai.isValid() ? 0 : linhas_; }

int ModeloTabela::columnCount(const QModelIndex& pai) const {
    return pai.isValid() || !t_.ativa() ? 0 : t_.colunas();
}

// A held block moves to the front of usados_; a missing one is read from position b*Lote (block 3
// starts at row 768). Eviction runs before the new block is stored, and since b is already at the
// front of usados_ the evicted block is never b.
const ModeloTabela::Bloco& ModeloTabela::bloco(int b) const {
    auto it = cache_.find(b);
    if (it != cache_.end()) {
        if (usados_.front() != b) {
            usados_.remove(b);
            usados_.push_front(b);
        }
        return it->second;
    }
    Bloco novo;
    try {
        // The product is taken in qint64 so large block numbers cannot overflow int.
        t_.leLinhasDesde(qint64(b) * Lote, Lote, novo.ids, novo.valores);
    } catch (const std::exception&) {
        // An unreadable block draws empty; the next reset reads it again.
    }
    usados_.push_front(b);
    while (usados_.size() > BlocosGuardados) {
        cache_.erase(usados_.back());
        usados_.pop_back();
    }
    return cache_[b] = std::move(novo);
}

QVariant ModeloTabela::data(const QModelIndex& i, int papel) const {
    if (!i.isValid() || i.row() >= linhas_ ||
        (papel != Qt::DisplayRole && papel != Qt::EditRole && papel != PapelValor))
        return {};
    const Bloco& b = bloco(i.row() / Lote);
    // Row 600, for example, is block 2 at offset 88.
    const size_t r = size_t(i.row() % Lote);
    // A short or failed read holds fewer rows than asked, so those cells draw empty.
    if (r >= b.valores.size() || i.column() >= int(b.valores[r].size()))
        return {};
    const QVariant& v = b.valores[r][size_t(i.column())];
    if (papel == PapelValor)
        return v;
    // Display and edit roles get the regional text, the same conversion texto() uses.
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
    if (!i.isValid() || papel != Qt::EditRole || !editavel_ || i.row() >= linhas_)
        return false;
    const Bloco& b = bloco(i.row() / Lote);
    const size_t r = size_t(i.row() % Lote);
    // An id missing from the block means the read came back short, so the edit is refused.
    if (r >= b.ids.size())
        return false;
    const IdLinha id = b.ids[r];
    try {
        // Editing a cell makes its row current, as a data grid does.
        if (!t_.vaiPara(id))
            return false;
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

std::optional<IdLinha> ModeloTabela::idDaLinha(int linha) const {
    if (linha < 0 || linha >= linhas_)
        return std::nullopt;
    const Bloco& b = bloco(linha / Lote);
    const size_t r = size_t(linha % Lote);
    if (r >= b.ids.size())
        return std::nullopt;
    return b.ids[r];
}

IdLinha ModeloTabela::idDe(int linha) const {
    const auto id = idDaLinha(linha);
    if (!id)
        throw std::out_of_range("linha fora da tabela");
    return *id;
}

int ModeloTabela::linhaDe(const IdLinha& id) const {
    // Held blocks are searched first because that costs no query; only then is the handle asked
    // for a position, and any failure or out-of-range answer gives -1.
    for (const auto& [b, bl] : cache_) {
        const auto it = std::find(bl.ids.begin(), bl.ids.end(), id);
        if (it != bl.ids.end())
            return b * Lote + int(it - bl.ids.begin());
    }
    try {
        const qint64 p = t_.posicaoDe(id);
        return p >= 0 && p < linhas_ ? int(p) : -1;
    } catch (const std::exception&) {
        return -1;
    }
}

int ModeloTabela::linhaAtual() {
    // Rows still waiting to be announced are added first, so linhas_ covers a current row that was
    // just appended.
    anunciaNovas();
    if (!t_.ativa() || t_.vazia())
        return -1;
    const qint64 p = t_.posicao();
    return p >= 0 && p < linhas_ ? int(p) : -1;
}

void ModeloTabela::esquece() {
    cache_.clear();
    usados_.clear();
}

void ModeloTabela::reinicia() {
    beginResetModel();
    esquece();
    novas_ = 0;
    linhas_ = 0;
    if (t_.ativa()) {
        try {
            // Counted once here; rows posted or removed later keep it up to date.
            linhas_ = int(std::min<qint64>(t_.quantidade(), std::numeric_limits<int>::max()));
        } catch (const std::exception&) {
        }
    }
    endResetModel();
}

void ModeloTabela::anunciaNovas() {
    if (novas_ <= 0)
        return;
    // n is capped so linhas_ + n never passes INT_MAX; with linhas_ 1000 and novas_ 300, rows 1000
    // to 1299 are inserted.
    const int n = std::min(novas_, std::numeric_limits<int>::max() - linhas_);
    novas_ = 0;
    if (n <= 0)
        return;
    beginInsertRows({}, linhas_, linhas_ + n - 1);
    // The last block may have been read short.
    cache_.erase(linhas_ / Lote);
    usados_.remove(linhas_ / Lote);
    linhas_ += n;
    endInsertRows();
}

void ModeloTabela::alterada(const IdLinha& id) {
    anunciaNovas();
    const int r = linhaDe(id);
    if (r < 0)
        return;
    // Dropping the block makes the next draw read the changed values.
    cache_.erase(r / Lote);
    usados_.remove(r / Lote);
    emit dataChanged(index(r, 0), index(r, std::max(0, columnCount() - 1)));
}

void ModeloTabela::adicionada(const IdLinha&) {
    // Only the first addition since the last announcement schedules the zero-delay call; later
    // ones only add to the count.
    if (novas_++ == 0)
        QTimer::singleShot(0, this, &ModeloTabela::anunciaNovas);
}

void ModeloTabela::removida(const IdLinha& id) {
    anunciaNovas();
    // Its place is known only while its block is held.
    int r = -1;
    for (const auto& [b, bl] : cache_) {
        const auto it = std::find(bl.ids.begin(), bl.ids.end(), id);
        if (it != bl.ids.end())
            r = b * Lote + int(it - bl.ids.begin());
    }
    // A row outside every held block has no known place, so the whole model resets.
    if (r < 0) {
        reinicia();
        return;
    }
    beginRemoveRows({}, r, r);
    // Every held block after the removed row shifts by one, so all of them are dropped.
    esquece();
    --linhas_;
    endRemoveRows();
}
