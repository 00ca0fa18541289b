#pragma once
// The viewer's grid colours as roles over the model of SqlDset1: each cell's
// background and text colour come from the colour rules over its row.
// Only the cells the grid asks for are evaluated, so the model stays lazy.
#include "collection/visor.h"

#include <QHash>
#include <QIdentityProxyModel>

class ModeloCoresVisor : public QIdentityProxyModel {
    Q_OBJECT
public:
    // `papelValor`: role of the source giving a cell's stored value, with a
    // null QVariant for null.
    explicit ModeloCoresVisor(int papelValor = Qt::EditRole, QObject* parent = nullptr);

    void setSourceModel(QAbstractItemModel* fonte) override;
    QVariant data(const QModelIndex& indice, int papel = Qt::DisplayRole) const override;

    // The rules' result for one cell.
    CoresCelula cores(const QModelIndex& indice) const;

private:
    void leColunas();
    int papelValor_;
    QHash<QString, int> colunas_;  // lower-case name -> column
};
