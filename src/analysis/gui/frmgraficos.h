#pragma once
// The charts window "Graficos": the hours per day, the state timeline and
// the pieces per day of the servos and range that "Graficos" of page
// ResultData gave it, their table, and "Salvar imagem". Created hidden at
// start-up; closing it hides it.
#include "analysis/graficos.h"
#include "analysis/gui/graficos_qt.h"
#include "core/gui/janela_operador.h"

#include <QWidget>

class QChartView;
class QComboBox;
class QLabel;
class QTableWidget;

class TfrmGraficos : public QWidget {
    Q_OBJECT
public:
    explicit TfrmGraficos(QWidget* parent = nullptr);

    JanelaOperador& operador() { return op_; }
    // Shows these figures: the chart chosen, its table and the marks.
    void mostra(Graficos::Dados dados);
    const Graficos::Dados& dados() const { return dados_; }
    OpcoesGrafico opcoes() const;
    QChartView* vista() const { return vista_; }
    QTableWidget* tabela() const { return tabela_; }

private:
    void redesenha();
    void preencheTabela();
    void copiaSelecao();

    JanelaOperador op_;
    Graficos::Dados dados_;
    QComboBox* tipo_ = nullptr;
    QComboBox* servos_ = nullptr;
    QComboBox* periodo_ = nullptr;
    QLabel* faixa_ = nullptr;
    QLabel* aviso_ = nullptr;
    QChartView* vista_ = nullptr;
    QTableWidget* tabela_ = nullptr;
};
