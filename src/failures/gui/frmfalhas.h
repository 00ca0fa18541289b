#pragma once
// The failures window: the rows of tbFalhas (dsetFalhas) in a grid, the
// legend of the states, and the buttons to annotate, search and delete.
// Created hidden at start-up; closing it hides it.
#include "core/gui/janela_operador.h"

#include <QWidget>

struct Aplicacao;
class GradeVinculada;
class ModeloTabela;

class TfrmFalhas : public QWidget {
    Q_OBJECT
public:
    explicit TfrmFalhas(Aplicacao& app, QWidget* parent = nullptr);

    JanelaOperador& operador() { return op_; }
    GradeVinculada* dbgFalhas() const { return grade_; }

signals:
    void mostrada();  // FormShow
    void fechada();   // FormClose: the close box or "Fechar" hid the window

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    Aplicacao& app_;
    JanelaOperador op_;
    GradeVinculada* grade_ = nullptr;
    ModeloTabela* fonte_ = nullptr;
};
