#pragma once
// The failures window: the rows of tbFalhas (dsetFalhas) in a grid, the
// legend of the states, and the buttons to annotate, search and delete.
// Created hidden at start-up; closing it hides it.
#include "core/gui/janela_operador.h"

#include <QTableView>
#include <QWidget>

struct Aplicacao;
class ModeloTabela;
class Tabela;

// The grid: the row the operator picks becomes the handle's current row, and
// the handle's current row is the one shown picked.
class GradeFalhas : public QTableView {
    Q_OBJECT
    // Column of the current cell, by position (id is 0).
    Q_PROPERTY(int colunaSelecionada READ colunaSelecionada WRITE defineColunaSelecionada)
public:
    GradeFalhas(Tabela& tabela, QWidget* parent = nullptr);
    void setModel(QAbstractItemModel* modelo) override;
    int colunaSelecionada() const;
    void defineColunaSelecionada(int c);

private:
    void segueTabela();
    void agendaSegue();
    Tabela& t_;
    ModeloTabela* modelo_ = nullptr;
    bool seguindo_ = false;   // the grid is being moved to the handle's row
    bool agendado_ = false;
    int coluna_ = 0;
};

class TfrmFalhas : public QWidget {
    Q_OBJECT
public:
    explicit TfrmFalhas(Aplicacao& app, QWidget* parent = nullptr);

    JanelaOperador& operador() { return op_; }
    GradeFalhas* dbgFalhas() const { return grade_; }

signals:
    void mostrada();  // FormShow
    void fechada();   // FormClose: the close box or "Fechar" hid the window

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    Aplicacao& app_;
    JanelaOperador op_;
    GradeFalhas* grade_ = nullptr;
    ModeloTabela* fonte_ = nullptr;
};
