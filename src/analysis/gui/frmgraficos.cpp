/*
 * Builds the Graficos window and keeps its chart and table in step with one Dados and three choice
 * boxes. mostra takes new data, refills the day choices, the caption, the warning label and the
 * table, and then redraws. A change of chart type, servo mode or day redraws the chart through
 * MontaGrafico, and a change of servo mode also rebuilds the table. opcoes reads the boxes into
 * the options shared by the chart, the table and the image save, which draws from the same data.
 */
#include "analysis/gui/frmgraficos.h"

#include "analysis/controles_frmgraficos.h"

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace c = controles::frmGraficos;

namespace {
template <class W>
W* cria(QWidget* pai, const char* nome) {
    // The widget is parented to pai and gets its object name from the controls list.
    auto* w = new W(pai);
    w->setObjectName(QString::fromLatin1(nome));
    return w;
}

QLabel* rotulo(QWidget* pai, const char* nome, const QString& texto, QWidget* campo) {
    auto* l = cria<QLabel>(pai, nome);
    l->setText(texto);
    l->setBuddy(campo);
    return l;
}
}  // namespace

TfrmGraficos::TfrmGraficos(QWidget* parent) : QWidget(parent, Qt::Window), op_(this) {
    setObjectName(c::frmGraficos);
    setWindowTitle(QStringLiteral("Graficos"));
    resize(900, 640);

    // Built in layout order, which is the keyboard's tab order.
    tipo_ = new QComboBox(this);
    tipo_->setObjectName(c::cbTipo);
    // Items are added in enum order, which opcoes relies on when it turns the current index back
    // into a Graficos::Tipo.
    for (Graficos::Tipo t : {Graficos::Tipo::Dias, Graficos::Tipo::LinhaDoTempo, Graficos::Tipo::Pecas})
        tipo_->addItem(Graficos::tituloDoTipo(t));
    tipo_->setAccessibleName(QStringLiteral("Tipo de grafico"));
    servos_ = new QComboBox(this);
    servos_->setObjectName(c::cbServos);
    // Index 1, "Soma dos servos", is what opcoes reads as summed.
    servos_->addItems({QStringLiteral("Cada servo"), QStringLiteral("Soma dos servos")});
    servos_->setAccessibleName(QStringLiteral("Servos no grafico"));
    servos_->setToolTip(QStringLiteral("Barras de cada servo, agrupadas por servo, ou da soma dos servos."));
    periodo_ = new QComboBox(this);
    periodo_->setObjectName(c::cbPeriodo);
    periodo_->setAccessibleName(QStringLiteral("Dia da linha do tempo"));
    periodo_->setToolTip(QStringLiteral("A linha do tempo mostra um dia, ou toda a faixa quando ela tem ate %1 dias.")
                             .arg(Graficos::MaxDiasLinhaDoTempo));
    periodo_->setSizeAdjustPolicy(QComboBox::AdjustToContents);

    auto* topo = new QHBoxLayout;
    topo->addWidget(rotulo(this, c::lbTipo, QStringLiteral("Grafico:"), tipo_));
    topo->addWidget(tipo_);
    topo->addSpacing(8);
    topo->addWidget(rotulo(this, c::lbServos, QStringLiteral("Servos:"), servos_));
    topo->addWidget(servos_);
    topo->addSpacing(8);
    topo->addWidget(rotulo(this, c::lbPeriodo, QStringLiteral("Dia:"), periodo_));
    topo->addWidget(periodo_);
    topo->addStretch(1);

    faixa_ = cria<QLabel>(this, c::lbFaixa);
    faixa_->setWordWrap(true);

    vista_ = new QChartView(new QChart, this);
    vista_->setObjectName(c::chvGrafico);
    vista_->setMinimumHeight(240);
    // The table is the keyboard's and the screen reader's way to the figures.
    vista_->setFocusPolicy(Qt::NoFocus);
    vista_->setAccessibleName(QStringLiteral("Grafico"));

    aviso_ = cria<QLabel>(this, c::lbAviso);
    aviso_->setWordWrap(true);
    aviso_->hide();

    tabela_ = cria<QTableWidget>(this, c::grdFiguras);
    tabela_->setAccessibleName(QStringLiteral("Tabela das figuras por dia"));
    tabela_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabela_->setTabKeyNavigation(false);  // Tab leaves the grid
    tabela_->verticalHeader()->hide();
    // Column count and headers come from the same list that orders the cells of Graficos::linhas,
    // so headers and rows line up.
    tabela_->setColumnCount(int(Graficos::colunas().size()));
    tabela_->setHorizontalHeaderLabels(Graficos::colunas());
    auto* copiar = new QAction(QStringLiteral("Copiar"), tabela_);
    copiar->setShortcut(QKeySequence::Copy);
    // WidgetShortcut limits Ctrl+C to the table while it has focus, and the same action forms its
    // right-click menu.
    copiar->setShortcutContext(Qt::WidgetShortcut);
    tabela_->addAction(copiar);
    tabela_->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(copiar, &QAction::triggered, this, &TfrmGraficos::copiaSelecao);

    auto* salvar = cria<QPushButton>(this, c::btSalvarImagem);
    salvar->setText(QStringLiteral("Salvar imagem"));
    salvar->setToolTip(QStringLiteral("Grava o grafico mostrado num arquivo .png ou .pdf."));
    salvar->setAutoDefault(false);
    auto* fechar = cria<QPushButton>(this, c::btFechar);
    fechar->setText(QStringLiteral("Fechar"));
    fechar->setAutoDefault(false);
    auto* pe = new QHBoxLayout;
    pe->addStretch(1);
    pe->addWidget(salvar);
    pe->addWidget(fechar);

    auto* v = new QVBoxLayout(this);
    v->addLayout(topo);
    v->addWidget(faixa_);
    v->addWidget(vista_, 5);
    v->addWidget(aviso_);
    v->addWidget(tabela_, 3);
    v->addLayout(pe);

    // Every box redraws the chart.
    for (QComboBox* cb : {tipo_, servos_, periodo_})
        connect(cb, &QComboBox::currentIndexChanged, this, [this] { redesenha(); });
    // Only the servo mode changes the table, because among the options the rows depend only on
    // whether the figures are summed.
    connect(servos_, &QComboBox::currentIndexChanged, this, [this] { preencheTabela(); });
    connect(salvar, &QPushButton::clicked, this, [this] {
        executaHandler(op_, [this] {
            OpcoesGrafico o = opcoes();
            o.nota = true;  // the file has no label beside it
            // The options are read on the click and copied into the callback, and the file is
            // drawn from the data currently shown.
            btSalvarImagemClick(op_, [this, o](const QString& arquivo) { return GravaGrafico(dados_, o, arquivo); });
        });
    });
    connect(fechar, &QPushButton::clicked, this, &QWidget::close);
    // Starts from an empty Dados, whose dia2 below dia1 means no days and no servos, so every part
    // is set to its empty state.
    mostra({});
}

OpcoesGrafico TfrmGraficos::opcoes() const {
    OpcoesGrafico o;
    // std::max turns the -1 of an empty box into 0, the first choice.
    o.tipo = Graficos::Tipo(std::max(tipo_->currentIndex(), 0));
    o.somados = servos_->currentIndex() == 1;
    o.periodo = std::max(periodo_->currentIndex(), 0);
    o.nota = false;  // lbAviso shows it
    return o;
}

void TfrmGraficos::mostra(Graficos::Dados dados) {
    dados_ = std::move(dados);
    {
        // The day box's signals are blocked while it is refilled, so clearing it does not trigger
        // a redraw from half-updated state; redesenha runs once at the end instead.
        const QSignalBlocker b(periodo_);
        periodo_->clear();
        periodo_->addItems(Graficos::periodosDaLinhaDoTempo(dados_));
    }
    QStringList nomes;
    for (const Graficos::Servo& s : dados_.servos)
        nomes << s.rotulo();
    // With no servo the chart says what to do.
    faixa_->setText(dados_.servos.empty() ? QString()
                                          : QStringLiteral("Servos: %1. Datas: %2.")
                                                .arg(nomes.join(QStringLiteral(", ")), dados_.faixa()));
    const QString aviso = dados_.aviso();
    aviso_->setText(aviso);
    aviso_->setVisible(!aviso.isEmpty());
    preencheTabela();
    redesenha();
}

void TfrmGraficos::redesenha() {
    const OpcoesGrafico o = opcoes();
    // The servo mode matters only with more than one servo and not for the timeline; the day box
    // matters only when the timeline is shown and there is more than one choice.
    servos_->setEnabled(dados_.servos.size() > 1 && o.tipo != Graficos::Tipo::LinhaDoTempo);
    periodo_->setEnabled(o.tipo == Graficos::Tipo::LinhaDoTempo && periodo_->count() > 1);
    QChart* antigo = vista_->chart();
    QChart* novo = MontaGrafico(dados_, o);
    vista_->setChart(novo);
    delete antigo;  // the view gives the old chart back
    // The chart's title becomes the view's accessible description.
    vista_->setAccessibleDescription(novo->title());
}

void TfrmGraficos::preencheTabela() {
    const std::vector<QStringList> linhas = Graficos::linhas(dados_, opcoes().somados);
    tabela_->clearContents();
    tabela_->setRowCount(int(linhas.size()));
    for (int r = 0; r < int(linhas.size()); ++r)
        for (int k = 0; k < linhas[size_t(r)].size(); ++k) {
            auto* item = new QTableWidgetItem(linhas[size_t(r)][k]);
            // Columns from index 3 on hold hours, readings and counts and are right-aligned; day,
            // address and name stay left-aligned.
            if (k >= 3)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            tabela_->setItem(r, k, item);
        }
    tabela_->resizeColumnsToContents();
}

void TfrmGraficos::copiaSelecao() {
    // Tab-separated, as a spreadsheet pastes it; the whole table when nothing is selected.
    QList<QTableWidgetSelectionRange> faixas = tabela_->selectedRanges();
    QStringList linhas;
    // With no selection, a header line is added and the range covers the whole table; with zero
    // rows that range is empty, so only the header is copied.
    if (faixas.isEmpty()) {
        linhas << Graficos::colunas().join('\t');
        faixas << QTableWidgetSelectionRange(0, 0, tabela_->rowCount() - 1, tabela_->columnCount() - 1);
    }
    // Several selected ranges are copied one after another, one line per row, without headers.
    for (const QTableWidgetSelectionRange& f : faixas)
        for (int r = f.topRow(); r <= f.bottomRow(); ++r) {
            QStringList campos;
            for (int k = f.leftColumn(); k <= f.rightColumn(); ++k)
                campos << (tabela_->item(r, k) ? tabela_->item(r, k)->text() : QString());
            linhas << campos.join('\t');
        }
    // A trailing newline follows the last row.
    QApplication::clipboard()->setText(linhas.join('\n') + '\n');
}
