/*
 * Shows the overdue maintenance list held in dsetManSinal in a grid, with one button that runs the
 * report and one that hides the window. The report runs through btRelatorioClick, which is handed
 * previa. MostraPrevia opens a landscape print preview of a given document and adds a Save PDF
 * action to it. GravaPdf writes the same document straight to a PDF file.
 */
#include "maintenance/gui/frmsinal.h"

#include "aplicacao.h"
#include "collection/gui/grade_vinculada.h"
#include "core/gui/acessibilidade.h"
#include "database/abertura.h"
#include "database/gui/modelo_tabela.h"
#include "maintenance/controles_frmmanut.h"
#include "maintenance/relatorio.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace c = controles::frmSinal;

TfrmSinal::TfrmSinal(Aplicacao& app, QWidget* parent) : QWidget(parent, Qt::Window), app_(app), op_(this) {
    setObjectName(c::frmSinal);
    setWindowTitle(QStringLiteral("Sinalizacao"));
    resize(720, 400);

    auto* rotulo = new QLabel(QStringLiteral("Lista de Manutencao vencida"), this);
    rotulo->setObjectName(c::Label1);
    // dsouManSinal: the maintenance window's ManSinal, refreshed by each report run.
    auto* fonte = new ModeloTabela(app_.banco.dsetManSinal, this);
    fonte->setObjectName("dsouManSinal");
    grade_ = new GradeVinculada(fonte, nullptr, op_, this);
    grade_->setObjectName(c::DBGrid1);
    grade_->setAccessibleName(QStringLiteral("Lista de Manutencao vencida"));
    grade_->definePreencheColunas(false);  // headings and hours whole, as in the plan's grids
    auto* relatorio = new QPushButton(QStringLiteral("Imprimir Relatorio"), this);
    relatorio->setObjectName(c::btRelatorio);
    auto* fechar = new QPushButton(QStringLiteral("Fechar"), this);
    fechar->setObjectName(c::btFecharRel);

    auto* pe = new QHBoxLayout;
    pe->addWidget(relatorio);
    pe->addStretch(1);
    pe->addWidget(fechar);
    auto* v = new QVBoxLayout(this);
    v->addWidget(rotulo);
    v->addWidget(grade_, 1);
    v->addLayout(pe);

    // The preview is held as a callable so that the report code can show its document with this
    // window as the dialog's parent.
    previa = [this](QTextDocument& doc) { MostraPrevia(doc, this); };
    connect(relatorio, &QPushButton::clicked, this,
            [this] { executaHandler(op_, [this] { btRelatorioClick(app_, op_, previa); }); });
    // Closing only hides the window, so the window, its grid and its model stay for the next
    // opening.
    connect(fechar, &QPushButton::clicked, this, &QWidget::hide);  // btFecharRelClick

    // FormCreate.
    AbreRelatorio(app_);
}

QPushButton* TfrmSinal::botao(const QString& nome) const { return findChild<QPushButton*>(nome); }

void MostraPrevia(QTextDocument& doc, QWidget* pai) {
    QPrinter impressora(QPrinter::HighResolution);
    impressora.setDocName(doc.metaInformation(QTextDocument::DocumentTitle));
    // Eight columns of names and hours fit a page only lying down.
    impressora.setPageOrientation(QPageLayout::Landscape);
    // The dialog, the printer and the lambdas that capture doc by reference all live until exec
    // returns below, so doc needs to stay alive only for this call.
    QPrintPreviewDialog d(&impressora, pai);
    d.setWindowTitle(Relatorio::Titulo);
    // The preview asks for its pages whenever it needs them, and each time the whole document is
    // printed again onto the preview's printer.
    QObject::connect(&d, &QPrintPreviewDialog::paintRequested, &d, [&doc](QPrinter* p) { doc.print(p); });
    // Saving as PDF straight from the preview, beside its print button.
    if (auto* barra = d.findChild<QToolBar*>()) {
        // The action joins the first toolbar found in the dialog; a dialog with no toolbar gets no
        // Save PDF.
        QAction* salvar = barra->addAction(QStringLiteral("Salvar PDF"));
        QObject::connect(salvar, &QAction::triggered, &d, [&doc, &d] {
            const QString caminho = QFileDialog::getSaveFileName(&d, QStringLiteral("Salvar PDF"),
                                                                 QStringLiteral("Relatorio.pdf"),
                                                                 QStringLiteral("PDF (*.pdf)"));
            // An empty path means the save dialog was cancelled and nothing happens; only a failed
            // write shows the error.
            if (!caminho.isEmpty() && !GravaPdf(doc, caminho))
                JanelaOperador(&d).mensagem(QStringLiteral("Nao foi possivel gravar %1").arg(caminho), {},
                                            Icone::Erro);
        });
    }
    // Qt names none of these for a screen reader: the page field, the zoom
    // list and the toolbar's button for the actions that do not fit.
    instalaNomesDasListas();
    // The zoom list's own editor is a line edit inside the combo box, so it is skipped and only
    // the page field is named Pagina.
    for (QLineEdit* e : d.findChildren<QLineEdit*>())
        if (!qobject_cast<QComboBox*>(e->parentWidget()))
            e->setAccessibleName(QStringLiteral("Pagina"));
    for (QComboBox* zoom : d.findChildren<QComboBox*>())
        zoom->setAccessibleName(QStringLiteral("Zoom"));
    // qt_toolbar_ext_button is the object name Qt gives a toolbar's overflow button; when none is
    // found, nothing is named.
    if (auto* mais = d.findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")))
        mais->setAccessibleName(QStringLiteral("Mais botoes"));
    d.exec();
}

bool GravaPdf(QTextDocument& doc, const QString& caminho) {
    QPrinter impressora(QPrinter::HighResolution);
    impressora.setOutputFormat(QPrinter::PdfFormat);
    impressora.setOutputFileName(caminho);
    impressora.setPageOrientation(QPageLayout::Landscape);
    impressora.setDocName(doc.metaInformation(QTextDocument::DocumentTitle));
    doc.print(&impressora);
    const QFileInfo f(caminho);
    // Success is judged from the file alone: a path that could not be written leaves no file, or
    // an empty one, and gives false.
    return f.exists() && f.size() > 0;
}
