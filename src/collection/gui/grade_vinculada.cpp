/*
 * Changes on either side are mirrored through guard flags. The handle's signals schedule at most
 * one deferred mostraAtual through agendado_ and a zero-time timer. mostraAtual places the grid's
 * cursor with seguindo_ raised, so escolhida ignores that echo. A row the operator picks is mapped
 * through the proxy and sent to the handle with vaiPara, inside executaHandler.
 */
#include "collection/gui/grade_vinculada.h"

#include "core/operador.h"
#include "database/gui/modelo_tabela.h"

#include <QAbstractProxyModel>
#include <QItemSelectionModel>
#include <QTimer>

GradeVinculada::GradeVinculada(ModeloTabela* fonte, QAbstractProxyModel* vista, Operador& ui, QWidget* parent)
    : GradeDados(parent), fonte_(fonte), vista_(vista), ui_(ui) {
    setModel(vista_ ? static_cast<QAbstractItemModel*>(vista_) : fonte_);
    defineSomenteLeitura(true);
    // Remembers the column of the current cell, so a row the handle moves to is shown on that same
    // column.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& i) {
        if (i.isValid())
            coluna_ = i.column();
    });
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& i) { escolhida(i); });
    // The handle moves many times in a walk: show where it ended, once.
    Tabela& t = fonte_->tabela();
    connect(&t, &Tabela::atualMudou, this, &GradeVinculada::agendaAtual);
    connect(&t, &Tabela::reiniciada, this, &GradeVinculada::agendaAtual);
    connect(&t, &Tabela::linhaAdicionada, this, &GradeVinculada::agendaAtual);
}

void GradeVinculada::defineSomenteLeitura(bool sim) {
    somenteLeitura_ = sim;
    fonte_->defineEditavel(!sim);
    setEditTriggers(sim ? NoEditTriggers : AnyKeyPressed | DoubleClicked | EditKeyPressed);
}

void GradeVinculada::defineColunaSelecionada(int c) {
    // A negative column is taken as 0.
    coluna_ = std::max(c, 0);
    mostraAtual();
}

void GradeVinculada::agendaAtual() {
    // Many signals in one event-loop turn give a single mostraAtual.
    if (agendado_)
        return;
    agendado_ = true;
    QTimer::singleShot(0, this, &GradeVinculada::mostraAtual);
}

void GradeVinculada::mostraAtual() {
    agendado_ = false;
    const int r = fonte_->linhaAtual();
    if (r < 0)
        return;
    // The column is clamped to the last one: coluna_ 7 with 5 columns shows column 4.
    QModelIndex i = fonte_->index(r, std::min(coluna_, fonte_->columnCount() - 1));
    if (vista_)
        i = vista_->mapFromSource(i);
    if (i == currentIndex())
        return;
    // Marks this move as the grid's own, so escolhida does not send it back to the handle.
    seguindo_ = true;
    setCurrentIndex(i);
    seguindo_ = false;
}

void GradeVinculada::escolhida(const QModelIndex& indice) {
    if (seguindo_ || !indice.isValid())
        return;
    const QModelIndex i = vista_ ? vista_->mapToSource(indice) : indice;
    if (!i.isValid() || i.row() >= fonte_->rowCount())
        return;
    executaHandler(ui_, [&] {
        Tabela& t = fonte_->tabela();
        const IdLinha id = fonte_->idDe(i.row());
        // The handle already on this row: no vaiPara.
        if (!t.vazia() && t.atual() == id)
            return;
        t.vaiPara(id);
    });
}
