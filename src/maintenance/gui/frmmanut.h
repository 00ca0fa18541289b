#pragma once
// The maintenance window: the servos of the plan (upper grid, Manutencao) and
// the items of the current servo (ManTempo), with the buttons that edit them.
// Created hidden at start-up; closing it hides it.
#include "core/gui/janela_operador.h"

#include <QWidget>

struct Aplicacao;
class GradeVinculada;
class ModeloTabela;
class QPushButton;

class TFrmManut : public QWidget {
    Q_OBJECT
public:
    explicit TFrmManut(Aplicacao& app, QWidget* parent = nullptr);

    JanelaOperador& operador() { return op_; }
    GradeVinculada* DBGMain() const { return main_; }
    GradeVinculada* DBGManute() const { return itens_; }
    QPushButton* botao(const QString& nome) const;

protected:
    Aplicacao& app_;

private:
    JanelaOperador op_;
    ModeloTabela* DsuManut_ = nullptr;
    ModeloTabela* DsuTempo_ = nullptr;
    GradeVinculada* main_ = nullptr;
    GradeVinculada* itens_ = nullptr;
};
