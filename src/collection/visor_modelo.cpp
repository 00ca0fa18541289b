/*
 * Wraps the model of SqlDset1 in an identity proxy that answers the background and text-colour
 * roles from the colour rules and passes every other role through unchanged. setSourceModel builds
 * an index from lower-case column names to column numbers and keeps it current by connecting to
 * the new source's reset, header and column signals. For each cell the grid paints, cores takes
 * the header of the cell's column and lets the rules read the other values of the same row through
 * that index.
 */
#include "collection/visor_modelo.h"

#include <QGuiApplication>
#include <QPalette>
#include <stdexcept>

ModeloCoresVisor::ModeloCoresVisor(int papelValor, QObject* parent)
    : QIdentityProxyModel(parent), papelValor_(papelValor) {}

void ModeloCoresVisor::setSourceModel(QAbstractItemModel* fonte) {
    // Every connection from the previous source is dropped, so its signals can no longer rebuild
    // the index against a model that is no longer shown.
    if (QAbstractItemModel* antigo = sourceModel())
        disconnect(antigo, nullptr, this, nullptr);
    QIdentityProxyModel::setSourceModel(fonte);
    if (fonte) {
        // The columns change when the handle is reopened on another file.
        connect(fonte, &QAbstractItemModel::modelReset, this, &ModeloCoresVisor::leColunas);
        connect(fonte, &QAbstractItemModel::headerDataChanged, this, &ModeloCoresVisor::leColunas);
        connect(fonte, &QAbstractItemModel::columnsInserted, this, &ModeloCoresVisor::leColunas);
        connect(fonte, &QAbstractItemModel::columnsRemoved, this, &ModeloCoresVisor::leColunas);
    }
    // The index is rebuilt here too, because a source whose columns are already loaded sends no
    // reset after being attached.
    leColunas();
}

void ModeloCoresVisor::leColunas() {
    colunas_.clear();
    QAbstractItemModel* fonte = sourceModel();
    if (!fonte)
        return;
    for (int c = 0, n = fonte->columnCount(); c < n; ++c)
        colunas_.insert(fonte->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().toLower(), c);
}

CoresCelula ModeloCoresVisor::cores(const QModelIndex& indice) const {
    QAbstractItemModel* fonte = sourceModel();
    if (!fonte || !indice.isValid())
        return {};
    const int linha = indice.row();
    const QString coluna = fonte->headerData(indice.column(), Qt::Horizontal, Qt::DisplayRole).toString();
    return CorDaCelula(coluna, [&](const QString& nome) -> QVariant {
        // The lookup is by lower-case name, matching how leColunas stores the keys, so "Horas" and
        // "HORAS" find the same column.
        const int c = colunas_.value(nome.toLower(), -1);
        // An unknown name throws, and CorDaCelula treats that as a failed rule, so the cell keeps
        // the colours the earlier rules gave.
        if (c < 0)
            throw std::runtime_error("coluna inexistente");
        return fonte->index(linha, c).data(papelValor_);
    });
}

QVariant ModeloCoresVisor::data(const QModelIndex& indice, int papel) const {
    if (papel == Qt::BackgroundRole) {
        const QColor cor = CorDeFundo(cores(indice).fundo,
                                      QGuiApplication::palette().color(QPalette::Button));
        // Normal maps to an invalid colour, so the source's own background is returned instead of
        // an override.
        if (cor.isValid())
            return cor;
    } else if (papel == Qt::ForegroundRole) {
        if (cores(indice).textoVermelho)
            return CorTextoVermelho;
    }
    return QIdentityProxyModel::data(indice, papel);
}
