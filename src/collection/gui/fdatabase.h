#pragma once
// The table viewer: the collected records of tbHorimetro (SqlDset1) in a
// grid coloured by event kind. Created hidden at start-up; closing it hides it.
#include "core/gui/janela_operador.h"

#include <QTableView>
#include <QWidget>

struct Aplicacao;
class ModeloCoresVisor;
class ModeloTabela;

// The grid: columns stretched to its width (auto fill) or each its own width.
class GradeDados : public QTableView {
    Q_OBJECT
    Q_PROPERTY(bool preencheColunas READ preencheColunas WRITE definePreencheColunas)
public:
    explicit GradeDados(QWidget* parent = nullptr);
    bool preencheColunas() const { return preenche_; }
    void definePreencheColunas(bool sim);
    void setModel(QAbstractItemModel* modelo) override;

private:
    void ajustaColunas();
    bool preenche_ = true;
    bool medir_ = false;  // widths wait for the first rows of an opening
};

class TFDataBase : public QWidget {
    Q_OBJECT
public:
    explicit TFDataBase(Aplicacao& app, QWidget* parent = nullptr);

    JanelaOperador& operador() { return op_; }
    GradeDados* DBGrid1() const { return grade_; }
    ModeloTabela* fonte() const { return fonte_; }
    ModeloCoresVisor* modelo() const { return cores_; }

signals:
    // The close box hid the window (FormClose).
    void fechada();

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    Aplicacao& app_;
    JanelaOperador op_;
    GradeDados* grade_ = nullptr;
    ModeloTabela* fonte_ = nullptr;
    ModeloCoresVisor* cores_ = nullptr;
    QWidget* expandir_ = nullptr;
};
