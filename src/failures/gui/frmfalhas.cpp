/*
 * Builds the failures window: a GradeVinculada over a ModeloTabela of the application's
 * dsetFalhas, the legend of servo states, four action buttons and Fechar. Each action button runs
 * its FrmFalhas handler through executaHandler with a ContextoFalhas made from the application and
 * with this window's JanelaOperador as the operator edge. Showing the window emits mostrada and
 * closing it emits fechada. Closing only hides the widget, so the model and the grid stay for the
 * next showing.
 */
#include "failures/gui/frmfalhas.h"

#include "aplicacao.h"
#include "collection/gui/grade_vinculada.h"
#include "database/gui/modelo_tabela.h"
#include "failures/controles_frmfalhas.h"
#include "failures/falhas.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace c = controles::frmFalhas;

TfrmFalhas::TfrmFalhas(Aplicacao& app, QWidget* parent)
    : QWidget(parent, Qt::Window), app_(app), op_(this) {
    setObjectName(c::frmFalhas);
    setWindowTitle(FrmFalhas::Titulo);
    resize(820, 520);

    // The model wraps the application's dsetFalhas handle itself, the same handle that the checks
    // append to and the handlers read.
    fonte_ = new ModeloTabela(app_.banco.dsetFalhas, this);
    fonte_->setObjectName("dsuFalhas");
    grade_ = new GradeVinculada(fonte_, nullptr, op_, this);
    grade_->setObjectName(c::dbgFalhas);
    grade_->setAccessibleName(QStringLiteral("Tabela de Falhas"));
    grade_->defineSomenteLeitura(false);  // a reason can also be typed in its cell
    // Columns keep their own widths, and only the last one is stretched to the window's edge
    // below.
    grade_->definePreencheColunas(false);
    grade_->setSelectionBehavior(QAbstractItemView::SelectRows);  // a click picks the record
    grade_->setSelectionMode(QAbstractItemView::SingleSelection);
    grade_->horizontalHeader()->setStretchLastSection(true);
    // The connection is queued, so the error message opens after the model's refused edit has
    // returned and not inside it. The refusal's text is shown as the message, with an error icon.
    connect(fonte_, &ModeloTabela::edicaoRecusada, this,
            [this](const QString& motivo) { op_.mensagem(motivo, {}, Icone::Erro); },
            Qt::QueuedConnection);

    // Each button gets an object name from controles::frmFalhas, a caption and a hint given as
    // UTF-8, and autoDefault turned off.
    auto botao = [this](const char* nome, const char* texto, const char* dica) {
        auto* b = new QPushButton(QString::fromUtf8(texto), this);
        b->setObjectName(nome);
        b->setToolTip(QString::fromUtf8(dica));
        b->setAutoDefault(false);
        return b;
    };
    QPushButton* anotar = botao(c::btAnotarFalha, "Anotar Motivo Falha",
                                "Escrever o motivo da falha:\r\n"
                                "Clique no registro (linha) para selecionar.\r\n"
                                "Clique no botao Motivo da Falha. Entre com a falha. ");
    QPushButton* busca = botao(c::btBuscaMan, "Busca Falha", "Faz a busca por falhas anotadas na tabela.");
    QPushButton* deletar = botao(c::btDeletarReg, "Deletar Registro", "Apaga o registro (linha) selecionada.");
    QPushButton* apagar = botao(c::btApagarTab, "Apagar Tabela", "Apaga todos os dados da tabela.");
    // Fechar has an empty hint, so it shows no tooltip.
    QPushButton* fechar = botao(c::Button1, "Fechar", "");

    auto* legenda = new QGroupBox(QStringLiteral("Estado do Servo"), this);
    legenda->setObjectName(c::GroupBox1);
    auto* texto = new QLabel(QStringLiteral(" ok                 -> Horimetro e Contador funcionando\r\n"
                                            " Horimetro   -> Falha no sinal apos tempo do wdt\r\n"
                                            "Contador      -> Falha no sinal apos tempo do wdt\r\n"
                                            "Horim/Cont -> Falha nos dois sinais apos tempo do wdt\r\n"
                                            "Off/ErroRx    -> Desligado ou erro de transmissao. \r\n"
                                            "             Ajuste do tempo do WDT na aba Admin."),
                             legenda);
    texto->setObjectName(c::Label1);
    (new QVBoxLayout(legenda))->addWidget(texto);

    auto* botoes = new QVBoxLayout;
    for (QPushButton* b : {anotar, busca, deletar, apagar})
        botoes->addWidget(b);
    // The stretch keeps the four actions at the top of the column and Fechar at its bottom.
    botoes->addStretch(1);
    botoes->addWidget(fechar);
    auto* pe = new QHBoxLayout;
    pe->addWidget(legenda, 1);
    pe->addLayout(botoes);
    auto* v = new QVBoxLayout(this);
    // The grid takes all spare height, and the legend and buttons keep to the foot, with the
    // legend taking the spare width.
    v->addWidget(grade_, 1);
    v->addLayout(pe);

    // Each handler receives app_ converted to a ContextoFalhas by that struct's non-explicit
    // constructor, so every click builds a fresh context. It also receives op_ as the operator,
    // and the call runs inside executaHandler.
    auto liga = [this](QPushButton* b, void (*f)(const ContextoFalhas&, Operador&)) {
        connect(b, &QPushButton::clicked, this, [this, f] { executaHandler(op_, [&] { f(app_, op_); }); });
    };
    liga(anotar, FrmFalhas::btAnotarFalhaClick);
    liga(busca, FrmFalhas::btBuscaManClick);
    liga(deletar, FrmFalhas::btDeletarRegClick);
    liga(apagar, FrmFalhas::btApagarTabClick);
    connect(fechar, &QPushButton::clicked, this, &QWidget::close);  // Button1Click
}

void TfrmFalhas::showEvent(QShowEvent* e) {
    // The base event runs first; mostrada then lets the main window change its button caption to
    // Fechar Falhas.
    QWidget::showEvent(e);
    emit mostrada();
}

void TfrmFalhas::closeEvent(QCloseEvent* e) {
    e->accept();  // hides: the window lives for the whole run
    // This is emitted for the close box and for Fechar alike, since Fechar goes through close().
    emit fechada();
}
