#pragma once
// The overdue list window: the rows of ManSinal found by the last report run,
// and their printed report. Created hidden at start-up; closing it hides it.
#include "core/gui/janela_operador.h"

#include <QWidget>
#include <functional>

struct Aplicacao;
class GradeVinculada;
class QPushButton;
class QTextDocument;

class TfrmSinal : public QWidget {
    Q_OBJECT
public:
    explicit TfrmSinal(Aplicacao& app, QWidget* parent = nullptr);

    JanelaOperador& operador() { return op_; }
    GradeVinculada* DBGrid1() const { return grade_; }
    QPushButton* botao(const QString& nome) const;
    // Where "Imprimir Relatorio" shows the report: the print preview.
    std::function<void(QTextDocument&)> previa;

protected:
    Aplicacao& app_;

private:
    JanelaOperador op_;
    GradeVinculada* grade_ = nullptr;
};

// The print preview of a report, from which the operator prints it or saves it as PDF.
void MostraPrevia(QTextDocument& doc, QWidget* pai);
// Prints a report into a PDF file; false when the file cannot be written.
bool GravaPdf(QTextDocument& doc, const QString& caminho);
