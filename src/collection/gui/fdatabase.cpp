#include "collection/gui/fdatabase.h"

#include "aplicacao.h"
#include "collection/controles_fdatabase.h"
#include "collection/gui/grade_vinculada.h"
#include "collection/visor.h"
#include "collection/visor_modelo.h"
#include "core/gui/editor_data.h"
#include "export/exporta_janelas.h"
#include "database/gui/modelo_tabela.h"
#include "link/transacao.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace c = controles::FDataBase;

GradeDados::GradeDados(QWidget* parent) : QTableView(parent) {
    // Fixed row heights: the view never measures rows, so a table of a
    // million rows scrolls without being read.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->hide();
    // Tab leaves the grid, as in every other control; arrows walk the cells
    // (and Tab in an open cell editor still moves to the next cell).
    setTabKeyNavigation(false);
    ajustaColunas();
}

void GradeDados::definePreencheColunas(bool sim) {
    preenche_ = sim;
    ajustaColunas();
}

void GradeDados::setModel(QAbstractItemModel* modelo) {
    QTableView::setModel(modelo);
    if (!modelo)
        return;
    connect(modelo, &QAbstractItemModel::modelReset, this, [this] {
        medir_ = true;
        ajustaColunas();
    });
    // Rows arrive after the opening, as the view fetches them.
    connect(modelo, &QAbstractItemModel::rowsInserted, this, [this] {
        if (medir_ && !preenche_)
            QTimer::singleShot(0, this, [this] { ajustaColunas(); });
        medir_ = false;
    });
}

void GradeDados::ajustaColunas() {
    QHeaderView* h = horizontalHeader();
    if (preenche_) {
        h->setSectionResizeMode(QHeaderView::Stretch);
    } else {
        h->setSectionResizeMode(QHeaderView::Interactive);
        // Sized from the rows in view only.
        resizeColumnsToContents();
    }
}

TFDataBase::TFDataBase(Aplicacao& app, QWidget* parent)
    : QWidget(parent, Qt::Window), app_(app), op_(this) {
    setObjectName(c::FDataBase);
    setWindowTitle(Visor::Titulo);
    resize(980, 520);

    auto* topo = new QHBoxLayout;
    auto* l1 = new QLabel(QStringLiteral("Tabela em : "), this);
    l1->setObjectName(c::Label1);
    auto* l2 = new QLabel(QStringLiteral("Label2"), this);
    l2->setObjectName(c::Label2);
    l2->setTextInteractionFlags(Qt::TextSelectableByMouse);
    topo->addWidget(l1);
    topo->addWidget(l2, 1);

    // Datasource1: the handle's rows, coloured.
    fonte_ = new ModeloTabela(app_.banco.SqlDset1, this);
    cores_ = new ModeloCoresVisor(ModeloTabela::PapelValor, this);
    cores_->setObjectName("Datasource1");
    cores_->setSourceModel(fonte_);
    // The grid shows where the collection and the analysis are in the table.
    auto* grade = new GradeVinculada(fonte_, cores_, op_, this);
    grade->defineSomenteLeitura(false);
    grade_ = grade;
    grade_->setObjectName(c::DBGrid1);
    grade_->setAccessibleName(QStringLiteral("Tabela Horimetro"));
    // A typed value the column cannot take: said after the editor is gone.
    connect(fonte_, &ModeloTabela::edicaoRecusada, this,
            [this](const QString& motivo) { op_.mensagem(motivo, {}, Icone::Erro); },
            Qt::QueuedConnection);

    auto* pe = new QHBoxLayout;
    auto* apagar = new QPushButton(QStringLiteral("Apagar Dados"), this);
    apagar->setObjectName(c::Button1);
    auto* expandir = new QCheckBox(Visor::LegendaExpandir, this);
    expandir->setObjectName(c::ckbExpandir);
    expandir_ = expandir;
    pe->addWidget(apagar);
    pe->addStretch(1);
    pe->addWidget(expandir);

    // Export: a range of days (a blank field leaves its end open), the
    // selected servos only, the file; a bar and a button to stop.
    auto* exp = new QHBoxLayout;
    const struct {
        const char* rotulo;
        const char* texto;
        const char* campo;
        const char* nome;
    } datas[] = {{c::Label3, "Exportar de", c::DtExpIni, "Exportar de"}, {c::Label4, "ate", c::DtExpFim, "Exportar ate"}};
    for (const auto& d : datas) {
        auto* l = new QLabel(QString::fromLatin1(d.texto), this);
        l->setObjectName(d.rotulo);
        auto* e = new EditorData(this);
        e->setObjectName(d.campo);
        e->setAccessibleName(QString::fromLatin1(d.nome));
        l->setBuddy(e);
        exp->addWidget(l);
        exp->addWidget(e);
    }
    auto* selecionados = new QCheckBox(QStringLiteral("Somente servos selecionados"), this);
    selecionados->setObjectName(c::ckbExpSelecionados);
    auto* bruto = new QCheckBox(QStringLiteral("CSV bruto"), this);
    bruto->setObjectName(c::ckbExpCsvBruto);
    bruto->setAccessibleName(QStringLiteral("CSV bruto (textos exatos)"));
    bruto->setToolTip(QStringLiteral("Grava os textos do CSV exatamente como estao. Sem esta marca,\r\n"
                                     "um texto que comeca com = + - @ recebe um apostrofo na frente,\r\n"
                                     "para que a planilha o mostre em vez de executa-lo."));
    auto* exportar = new QPushButton(QStringLiteral("Exportar"), this);
    exportar->setObjectName(c::btExportar);
    exportar->setAccessibleName(QStringLiteral("Exportar tabela"));
    exportar->setToolTip(QStringLiteral("Grava a tabela num arquivo .csv ou .xlsx: toda, ou somente\r\n"
                                        "as linhas das datas e dos servos escolhidos."));
    auto* barra = new QProgressBar(this);
    barra->setObjectName(c::pbExportar);
    barra->setAccessibleName(QStringLiteral("Progresso da exportacao"));
    barra->setRange(0, 1000);
    barra->setValue(0);
    barra->setTextVisible(false);
    auto* cancela = new QPushButton(QStringLiteral("Cancelar"), this);
    cancela->setObjectName(c::btCancelaExportar);
    cancela->setAccessibleName(QStringLiteral("Cancelar exportacao"));
    cancela->setEnabled(false);
    exp->addWidget(selecionados);
    exp->addWidget(bruto);
    exp->addWidget(exportar);
    exp->addWidget(barra, 1);
    exp->addWidget(cancela);

    auto* v = new QVBoxLayout(this);
    v->addLayout(topo);
    v->addWidget(grade_, 1);
    v->addLayout(pe);
    v->addLayout(exp);

    connect(apagar, &QPushButton::clicked, this,
            [this] { executaHandler(op_, [this] { FDataBase::Button1Click(app_, op_); }); });
    connect(exportar, &QPushButton::clicked, this, [this] {
        executaHandler(op_, [this] { btExportarClick(app_.banco.SqlDset1, app_.selecao, op_); });
    });
    // Only the mouse switches the columns, before the box changes its state.
    expandir->installEventFilter(this);

    // Rows a service or a command stores while the window is open show up by
    // themselves; never while this program is at work on the bus or the table.
    auto* acompanha = new QTimer(this);
    acompanha->setObjectName(QStringLiteral("tmAcompanhaArquivo"));
    acompanha->setInterval(2000);
    connect(acompanha, &QTimer::timeout, this, [this] {
        if (!isVisible() || LinkOcupado(app_.link))
            return;
        try {
            app_.banco.SqlDset1.acompanhaArquivo();
        } catch (const std::exception&) {
            // Busy right now: the next tick tries again.
        }
    });
    acompanha->start();

    FDataBase::FormCreate(app_, op_);
}

bool TFDataBase::eventFilter(QObject* o, QEvent* e) {
    if (o == expandir_ && e->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton)
        executaHandler(op_, [this] { FDataBase::ckbExpandirMouseDown(app_, op_); });
    return QWidget::eventFilter(o, e);
}

void TFDataBase::closeEvent(QCloseEvent* e) {
    e->accept();  // hides: the window lives for the whole run
    emit fechada();
}
