#pragma once
// Item model over a table handle, for the data grids: columns in table order,
// rows fetched lazily in blocks as the view scrolls, and an edited cell posted
// into the handle's pending changes (stored by the handle's next apply).
// To show the handle's current row, call linhaAtual() from a deferred slot
// rather than on every atualMudou(): a walk moves the row millions of times.
#include "collection/tabela.h"

#include <QAbstractTableModel>
#include <list>
#include <optional>
#include <unordered_map>
#include <vector>

class ModeloTabela : public QAbstractTableModel {
    Q_OBJECT
public:
    // Stored value of a cell (null QVariant when null), for drawing hooks.
    static constexpr int PapelValor = Qt::UserRole;

    explicit ModeloTabela(Tabela& tabela, QObject* parent = nullptr);

    Tabela& tabela() const { return t_; }
    void defineEditavel(bool e) { editavel_ = e; }
    bool editavel() const { return editavel_; }

    int rowCount(const QModelIndex& pai = {}) const override;
    int columnCount(const QModelIndex& pai = {}) const override;
    QVariant data(const QModelIndex& i, int papel = Qt::DisplayRole) const override;
    QVariant headerData(int secao, Qt::Orientation o, int papel = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& i) const override;
    bool setData(const QModelIndex& i, const QVariant& v, int papel = Qt::EditRole) override;
    bool canFetchMore(const QModelIndex& pai) const override;
    void fetchMore(const QModelIndex& pai) override;

    // Row of the model showing a row of the handle; -1 when not fetched yet.
    int linhaDe(const IdLinha& id) const;
    // Row of the handle's current row, fetching up to it when needed (-1: empty).
    int linhaAtual();
    // Row of the handle shown at a row of the model (none past the fetched rows).
    std::optional<IdLinha> idDaLinha(int r) const;

signals:
    // An edit the handle refused (a text that is not a number, ...).
    void edicaoRecusada(const QString& motivo);

private:
    static constexpr int Lote = 256;
    using Linha = std::vector<QVariant>;
    const Linha* linha(int r) const;
    void guarda(int primeira, std::vector<Linha>& valores) const;
    void reinicia();
    void alterada(const IdLinha& id);
    void adicionada(const IdLinha& id);
    void removida(const IdLinha& id);

    Tabela& t_;
    bool editavel_ = true;
    std::vector<IdLinha> ids_;
    bool tudo_ = false;  // every row of the handle is in ids_
    // Values of recently shown blocks of rows (block = row / Lote).
    mutable std::unordered_map<int, std::vector<Linha>> cache_;
    mutable std::list<int> usados_;
};
