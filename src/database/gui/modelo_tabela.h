#pragma once
// Item model over a table handle, for the data grids: every row of the table
// at once (the count is the handle's), values read in blocks by position as
// the view draws them and only a few blocks kept, and an edited cell posted
// into the handle's pending changes (stored by the handle's next apply).
// To show the handle's current row, call linhaAtual() from a deferred slot
// rather than on every atualMudou(): a walk moves the row millions of times.
#include "database/tabela.h"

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

    // Row of the model showing a row of the handle; -1 when it has none.
    int linhaDe(const IdLinha& id) const;
    // Row of the handle's current row (-1: empty).
    int linhaAtual();
    // Blocks of values held now (memory stays bounded however far the view goes).
    int blocosGuardados() const { return int(cache_.size()); }
    // Row of the handle shown in a row of the model (a view's click moves the handle there).
    IdLinha idDe(int linha) const;
    // Row of the handle shown at a row of the model (none past the fetched rows).
    std::optional<IdLinha> idDaLinha(int r) const;

signals:
    // An edit the handle refused (a text that is not a number, ...).
    void edicaoRecusada(const QString& motivo);

private:
    static constexpr int Lote = 256;
    using Linha = std::vector<QVariant>;
    struct Bloco {
        std::vector<IdLinha> ids;
        std::vector<Linha> valores;
    };
    const Bloco& bloco(int b) const;
    void esquece();
    void anunciaNovas();
    void reinicia();
    void alterada(const IdLinha& id);
    void adicionada(const IdLinha& id);
    void removida(const IdLinha& id);

    Tabela& t_;
    bool editavel_ = true;
    int linhas_ = 0;
    // Rows posted one by one (a decoding posts thousands) are announced
    // together once control returns to the event loop.
    int novas_ = 0;
    // Recently drawn blocks of rows (block = row / Lote), most recent first.
    mutable std::unordered_map<int, Bloco> cache_;
    mutable std::list<int> usados_;
};
