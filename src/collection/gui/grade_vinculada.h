#pragma once
// A data grid bound to a table handle both ways: the handle's current row is
// the grid's current row, and a row the operator picks (click or keys)
// becomes the handle's current row, so buttons act on the row under the cursor.
#include "collection/gui/fdatabase.h"

class ModeloTabela;
class Operador;
class QAbstractProxyModel;

class GradeVinculada : public GradeDados {
    Q_OBJECT
    // Read-only: no editing, not even on typing. Off: editing starts on typing.
    Q_PROPERTY(bool somenteLeitura READ somenteLeitura WRITE defineSomenteLeitura)
    // Column of the current cell, by position; the handle's row is shown on it.
    Q_PROPERTY(int colunaSelecionada READ colunaSelecionada WRITE defineColunaSelecionada)
public:
    // `vista`, when given, is a proxy over `fonte` that the grid shows.
    // Failures of the handle go to `ui` as the general error report.
    GradeVinculada(ModeloTabela* fonte, QAbstractProxyModel* vista, Operador& ui, QWidget* parent = nullptr);

    bool somenteLeitura() const { return somenteLeitura_; }
    void defineSomenteLeitura(bool sim);
    int colunaSelecionada() const { return coluna_; }
    void defineColunaSelecionada(int c);

private:
    void agendaAtual();
    void mostraAtual();
    void escolhida(const QModelIndex& indice);

    ModeloTabela* fonte_;
    QAbstractProxyModel* vista_;
    Operador& ui_;
    bool somenteLeitura_ = true;
    int coluna_ = 0;
    bool seguindo_ = false;
    bool agendado_ = false;
};
