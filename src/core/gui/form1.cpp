/*
 * Builds the main window in code: seven pages in a tab widget, three status lines and, on the
 * right, the servo list between an about button and an exit button. Every control is named with
 * the constants of controles::Form1. Routines attach their work through aoClicar, aoPressionar,
 * aoEscolher, aoMudar and aoOperadorMudar, which find controls by those names and run the handler
 * through executaHandler with op_. The visible list and app_.lista are kept in step both ways, and
 * sincronizando_ stops each direction from echoing the other. One event filter serves the list's
 * viewport, the port's line edit and the controls given to aoPressionar.
 */
#include "core/gui/form1.h"

#include "aplicacao.h"
#include "core/configuracao.h"
#include "core/controles_form1.h"
#include "core/gui/acessibilidade.h"
#include "core/gui/editor_data.h"
#include "failures/falhas.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>

namespace c = controles::Form1;

namespace {
// Joins UTF-8 lines with CR LF, the separator used in the tooltips built on these pages.
QString linhas(std::initializer_list<const char*> ls) {
    QStringList out;
    for (const char* l : ls)
        out << QString::fromUtf8(l);
    return out.join("\r\n");
}

// Every control gets its objectName from a controles::Form1 constant, the same name later passed
// to controle() to find it.
template <class W>
W* cria(QWidget* pai, const char* nome) {
    auto* w = new W(pai);
    w->setObjectName(QString::fromLatin1(nome));
    return w;
}

// Buttons are made without autoDefault; keyPressEvent decides what Enter clicks.
QPushButton* botao(QWidget* pai, const char* nome, const char* texto, const QString& dica = {}) {
    auto* b = cria<QPushButton>(pai, nome);
    b->setText(QString::fromUtf8(texto));
    b->setToolTip(dica);
    b->setAutoDefault(false);
    return b;
}

QLabel* rotulo(QWidget* pai, const char* nome, const char* texto) {
    auto* l = cria<QLabel>(pai, nome);
    l->setText(QString::fromUtf8(texto));
    return l;
}

QLineEdit* campo(QWidget* pai, const char* nome, const char* texto, const QString& dica = {}) {
    auto* e = cria<QLineEdit>(pai, nome);
    e->setText(QString::fromUtf8(texto));
    e->setToolTip(dica);
    return e;
}

QCheckBox* caixa(QWidget* pai, const char* nome, const char* texto, const QString& dica = {}) {
    auto* c = cria<QCheckBox>(pai, nome);
    c->setText(QString::fromUtf8(texto));
    c->setToolTip(dica);
    return c;
}

QGroupBox* grupo(QWidget* pai, const char* nome, const char* titulo) {
    auto* g = cria<QGroupBox>(pai, nome);
    g->setTitle(QString::fromUtf8(titulo));
    return g;
}

// A label names its field for screen readers (and Alt+letter would reach
// it); fields that share a group's caption are named by both.
void rotula(QLabel* rotulo, QWidget* campo, const QString& grupo = {}, const QString& sufixo = {}) {
    // Empty parts are dropped, so with no group and no suffix the name is just the label's text.
    // simplified() joins a two-line label into one line: "BaudRate\r\nrecomendado 9600" names its
    // field "BaudRate recomendado 9600".
    rotulo->setBuddy(campo);
    QStringList partes{grupo, rotulo->text().simplified(), sufixo};
    partes.removeAll(QString());
    campo->setAccessibleName(partes.join(' '));
}

// A row of a grid: a label and its field, in the order they stand.
void linhaRotulada(QGridLayout* g, int linha, QLabel* rotulo, QWidget* campo, const QString& grupo,
                   bool campoAntes = false) {
    // With campoAntes the field takes column 0 and its label column 1, for rows where the value
    // stands before its caption.
    g->addWidget(campoAntes ? campo : static_cast<QWidget*>(rotulo), linha, 0);
    g->addWidget(campoAntes ? static_cast<QWidget*>(rotulo) : campo, linha, 1);
    rotula(rotulo, campo, grupo);
}

// Only the Text role changes, so the background and every other color keep the widget's palette.
void corTexto(QWidget* w, const QColor& c, bool negrito = false) {
    QPalette p = w->palette();
    p.setColor(QPalette::Text, c);
    w->setPalette(p);
    if (negrito) {
        QFont f = w->font();
        f.setBold(true);
        w->setFont(f);
    }
}
}

TForm1::TForm1(Aplicacao& app, QWidget* parent) : QWidget(parent), app_(app), op_(this) {
    instalaNomesDasListas();  // before any list is asked for its name
    setObjectName(c::Form1);
    setWindowTitle(QStringLiteral("Vexmar KV-4620 - Principal            ModBus RTU "));
    montaPaginas();
    resize(980, 600);
    // Runs after every page exists, so it reaches each line edit montaPaginas built, the port
    // combo's own edit line included.
    for (QLineEdit* e : findChildren<QLineEdit*>())
        e->setMinimumWidth(90);
    connect(&app_.lista, &ListaServos::mudou, this, &TForm1::sincronizaLista);
    // A change made while the model is being written is ignored. A change from the operator marks
    // the click as having changed something, so the clicked signal that follows does not run it a
    // second time.
    connect(lista_, &QListWidget::itemSelectionChanged, this, [this] {
        if (sincronizando_)
            return;
        cliqueMudou_ = true;
        cliqueNaLista();
    });
    // Every click in the list rebuilds the selection, also one that leaves
    // it as it was (that one raises no change of the selection).
    connect(lista_, &QListWidget::clicked, this, [this] {
        // The viewport filter clears cliqueMudou_ on each press, so it is still false here only
        // when that press changed no item.
        if (!cliqueMudou_)
            cliqueNaLista();
    });
}

// Copies the widget's selection and current row into app_.lista. sincronizando_ is set meanwhile,
// so a mudou raised by defineSelecao skips sincronizaLista and the widget is not rewritten under
// the click. ListBox1Click is emitted only once the model holds the new selection.
void TForm1::cliqueNaLista() {
    QVector<bool> sel(lista_->count());
    for (int i = 0; i < lista_->count(); ++i)
        sel[i] = lista_->item(i)->isSelected();
    sincronizando_ = true;
    app_.lista.defineSelecao(sel, lista_->currentRow());
    sincronizando_ = false;
    emit ListBox1Click();
}

// Rebuilds the items only when the count differs. Otherwise it replaces only the texts that
// changed and sets each item's selection from the model. The widget's signals are blocked, so none
// of this comes back through the selection handler.
void TForm1::sincronizaLista() {
    if (sincronizando_)
        return;
    sincronizando_ = true;
    const QSignalBlocker b(lista_);
    const ListaServos& lista = app_.lista;
    const int n = lista.quantidade();
    if (lista_->count() != n) {
        lista_->clear();
        for (int i = 0; i < n; ++i)
            lista_->addItem(lista.rotulo(i));
    }
    for (int i = 0; i < n; ++i) {
        if (lista_->item(i)->text() != lista.rotulo(i))
            lista_->item(i)->setText(lista.rotulo(i));
        lista_->item(i)->setSelected(lista.selecionado(i));
    }
    // NoUpdate moves the current row without touching the selection just copied from the model. An
    // atual() of -1 leaves no current row.
    lista_->setCurrentRow(app_.lista.atual(), QItemSelectionModel::NoUpdate);
    sincronizando_ = false;
}

void TForm1::montaPaginas() {
    auto* raiz = new QHBoxLayout(this);
    auto* esquerda = new QVBoxLayout;
    raiz->addLayout(esquerda, 1);

    // Built in the order of the layout, which is the keyboard's tab order:
    // the pages, the status lines, then the right column.
    paginas_ = cria<QTabWidget>(this, c::PageControl1);
    paginas_->tabBar()->setAccessibleName(QStringLiteral("Paginas"));
    esquerda->addWidget(paginas_, 1);
    paginas_->addTab(paginaConfigurar(), "Configurar");
    paginas_->addTab(paginaAdmin(), "Admin");
    paginas_->addTab(paginaColetar(), "Coletar");
    paginas_->addTab(paginaParcial(), "Parcial");
    paginas_->addTab(paginaResultData(), "ResultData");
    paginas_->addTab(paginaManut(), "Manut");
    paginas_->addTab(paginaFalhas(), "Falhas");
    paginas_->setCurrentIndex(3);  // Parcial is shown at start
    // Ctrl+Tab and Ctrl+Shift+Tab turn the pages from any control of the
    // window (the tab widget alone turns them only from inside the pages).
    const auto vira = [this](int passo) {
        // Steps from the current page by passo, wrapping at both ends and skipping disabled pages.
        // With 7 pages, a step of -1 from page 0 gives ((0 - 1) % 7 + 7) % 7 = 6. When every other
        // page is disabled, nothing changes.
        const int n = paginas_->count();
        for (int k = 1, i = paginas_->currentIndex(); k < n; ++k) {
            const int j = ((i + passo * k) % n + n) % n;
            if (paginas_->isTabEnabled(j)) {
                paginas_->setCurrentIndex(j);
                return;
            }
        }
    };
    auto* seguinte = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this);
    connect(seguinte, &QShortcut::activated, this, [vira] { vira(1); });
    auto* anterior = new QShortcut(this);
    // Shift+Tab may arrive as Key_Backtab or as Key_Tab with Shift, so both forms are bound.
    anterior->setKeys({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
                       QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab)});
    connect(anterior, &QShortcut::activated, this, [vira] { vira(-1); });

    // Status lines: commands rewrite the labels, so each field keeps the
    // name of its form caption.
    auto* status = new QGridLayout;
    struct Linha { const char* rot; const char* texto; const char* ed; };
    const Linha linhasStatus[] = {
        {c::Label1, "Info1", c::Edit1}, {c::Label2, "Info2", c::Edit2}, {c::Label3, "Info3", c::Edit3}};
    for (int n = 0; n < 3; ++n) {
        auto* l = rotulo(this, linhasStatus[n].rot, linhasStatus[n].texto);
        l->setMinimumWidth(170);  // commands write labels such as "Endereco Atribuido = "
        linhaRotulada(status, n, l, cria<QLineEdit>(this, linhasStatus[n].ed), {});
    }
    esquerda->addLayout(status);

    auto* direita = new QVBoxLayout;
    raiz->addLayout(direita);
    direita->addWidget(botao(this, c::btAbout, "Sobre"));
    lista_ = cria<QListWidget>(this, c::ListBox1);
    // Extended selection lets several servos be chosen with Shift and Ctrl; cliqueNaLista passes
    // them to the model as one vector.
    lista_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lista_->setSortingEnabled(false);
    // Presses on the viewport reach eventFilter, which clears cliqueMudou_ before the view handles
    // the click.
    lista_->viewport()->installEventFilter(this);
    direita->addWidget(lista_, 1);
    auto* legenda = rotulo(this, c::Label5, "Selecionar Maquinas");
    rotula(legenda, lista_);
    direita->addWidget(legenda);
    direita->addWidget(botao(this, c::Button20, "Sair"));
}

QWidget* TForm1::paginaConfigurar() {
    auto* p = cria<QWidget>(paginas_, c::TabSheet1);
    auto* g = new QGridLayout(p);
    g->addWidget(botao(p, c::Button1, "Atualiza Data e Hora"), 0, 0);
    g->addWidget(botao(p, c::Button10, "ler Relogio"), 0, 1);
    g->addWidget(botao(p, c::Button12, "Mudar Endereco"), 1, 0);
    g->addWidget(botao(p, c::Button13, "Caminho BD"), 1, 1);
    g->addWidget(botao(p, c::Button14, "Selecionar Porta"), 2, 0);
    auto* portas = cria<QComboBox>(p, c::ComComboBox1);
    portas->setEnabled(false);
    portas->setAccessibleName(QStringLiteral("Porta"));
    // A port may be typed in full: a bus behind a network gateway has no entry in the list.
    portas->setEditable(true);
    // Typed text is never added as an item: it stays in the edit line, and eventFilter reports it
    // on Enter.
    portas->setInsertPolicy(QComboBox::NoInsert);
    portas->lineEdit()->setPlaceholderText(QStringLiteral("tcp://HOST:PORTA ou mbtcp://HOST"));
    portas->setToolTip(QStringLiteral("Escolha a porta serial ou digite o endereco de um conversor de rede "
                                      "(tcp://HOST:PORTA, mbtcp://HOST:PORTA) e tecle Enter"));
    // The combo's own edit line is kept so eventFilter can recognise Enter typed into it.
    campoPorta_ = portas->lineEdit();
    campoPorta_->installEventFilter(this);
    g->addWidget(portas, 2, 1);
    auto* baud = cria<QComboBox>(p, c::ComComboBaud);
    baud->addItems(listaVelocidades());
    // Starts at index 7 of listaVelocidades; reordering that list changes the starting speed.
    baud->setCurrentIndex(7);
    linhaRotulada(g, 3, rotulo(p, c::Label6, "BaudRate\r\nrecomendado 9600"), baud, {});
    g->addWidget(caixa(p, c::CheckBox1, "Horario Verao"), 4, 0);
    g->addWidget(caixa(p, c::ckbComunicacaoRapida, "Comunicacao rapida",
                       linhas({"Cada pedido termina assim que a resposta do servo chega.",
                               "Desmarcada: esperas fixas em cada pedido."})),
                 5, 0);
    auto* gb = grupo(p, c::GroupBox4, "Paridade");
    auto* v = new QVBoxLayout(gb);
    auto* r1 = cria<QRadioButton>(gb, c::RadioButton1);
    r1->setText("Sem Paridade");
    auto* r2 = cria<QRadioButton>(gb, c::RadioButton2);
    r2->setText("Impar");
    r2->setToolTip("Recomendado: nao use paridade");
    auto* r3 = cria<QRadioButton>(gb, c::RadioButton3);
    r3->setText("Par");
    r3->setToolTip("Recomendado nao usar paridade");
    v->addWidget(r1);
    v->addWidget(r2);
    v->addWidget(r3);
    // The parity group spans rows 4 and 5 of column 1, beside the two check boxes.
    g->addWidget(gb, 4, 1, 2, 1);
    // State of the forwarding to the central database (one line, read only).
    auto* central = rotulo(p, c::lbBancoCentral, "Banco central: desligado");
    central->setWordWrap(true);
    central->setTextInteractionFlags(Qt::TextSelectableByMouse);
    g->addWidget(central, 6, 0, 1, 2);
    // The empty row below the last control takes the spare height, keeping the controls at the top
    // of the page.
    g->setRowStretch(7, 1);
    return p;
}

QWidget* TForm1::paginaAdmin() {
    auto* p = cria<QWidget>(paginas_, c::TabSheet2);
    auto* g = new QGridLayout(p);
    g->addWidget(botao(p, c::Button17, "Abrir Coleta Turnos",
                       linhas({"Programar horarios de coleta automatica",
                               "por turno ou periodo."})),
                 0, 0);
    auto* wdt = grupo(p, c::GroupBox9, "WDT");
    auto* gw = new QGridLayout(wdt);
    // Fields inside a group are named with the group's title first, so this field is announced as
    // "WDT horimetro".
    linhaRotulada(gw, 0, rotulo(wdt, c::Label23, "horimetro"),
                  campo(wdt, c::teWdtHorim, "0",
                        linhas({"Tempo em segundos que indicara falha na",
                                "operacao do horimetro (max. 65535 s)"})),
                  wdt->title());
    linhaRotulada(gw, 1, rotulo(wdt, c::Label24, "Contador"),
                  campo(wdt, c::teWdtCount, "0",
                        linhas({"Tempo em segundos que indica falha no",
                                "Contador de Eventos (max. 65535 s)"})),
                  wdt->title());
    gw->addWidget(botao(wdt, c::btWdt, "Enviar",
                        linhas({"Maior tempo em segundos para ser considerado",
                                "como falha no sinal do horimetro e do contador.",
                                "Deixar em zero desabilita o WDT(cao de guarda)."})),
                  2, 0);
    gw->addWidget(botao(wdt, c::btWdtLer, "Ler"), 2, 1);
    g->addWidget(wdt, 1, 0);

    auto* servo = grupo(p, c::GroupBox1, "Servo");
    auto* gs = new QVBoxLayout(servo);
    gs->addWidget(botao(servo, c::Button4, "Bytes no Datalogger"));
    gs->addWidget(botao(servo, c::btRstDataLogger, "Limpa DataLogger"));
    g->addWidget(servo, 1, 1);

    auto* edicao = grupo(p, c::GroupBox2, "Edicao");
    auto* ge = new QVBoxLayout(edicao);
    ge->addWidget(botao(edicao, c::btAddMaq, "Nova Maquina",
                        "Para adicionar novo nome na lista ao lado"));
    ge->addWidget(botao(edicao, c::btApagaMaq, "Apagar Maq",
                        linhas({"Retirar nome da lista somente se",
                                "o servo for retirado. Se nao for o ultimo",
                                "da lista, pode ser necessario alterar endereco",
                                "dos servos. Pode deixar nomes falsos na lista.",
                                "Note que a lista tem o endereco dos servos",
                                "sequencialmente, 1, 2, 3... etc."})));
    ge->addWidget(botao(edicao, c::btAlterar, "Alterar"));
    g->addWidget(edicao, 2, 0);

    auto* col = new QVBoxLayout;
    col->addWidget(botao(p, c::btDelTabelas, "Deletar Todas Tabelas",
                         linhas({"Nao usar este botao.",
                                 "Apagara todos os seus dados. Deve usar somente",
                                 "apos instalacao, teste ou aprendizagem.",
                                 "Os servos deverao estar ligados com a entrada",
                                 "do horimetro desligada (nivel zero)."})));
    col->addWidget(botao(p, c::btRstHorim, "Resetar Horimetro",
                         linhas({"Reinicializa o horimetro interno de cada servo(hardware).",
                                 "Pode-se selecionar o endereco zero (para todos servos).",
                                 "Nao altera a tabela do banco de dados."})));
    col->addWidget(botao(p, c::Button15, "Deletar Log"));
    g->addLayout(col, 2, 1);
    g->setRowStretch(3, 1);
    return p;
}

QWidget* TForm1::paginaColetar() {
    auto* p = cria<QWidget>(paginas_, c::TabSheet3);
    auto* g = new QGridLayout(p);
    auto* barra = cria<QProgressBar>(p, c::ProgressBar1);
    // The range is 0 to 100 with no text shown; values outside that range are ignored by the bar.
    barra->setRange(0, 100);
    barra->setValue(0);
    barra->setTextVisible(false);
    g->addWidget(barra, 0, 0, 1, 2);
    g->addWidget(botao(p, c::Button3, "Coletar Dados"), 1, 0);
    g->addWidget(botao(p, c::Button7, "Bd Tabela (abrir) "), 1, 1);
    g->addWidget(botao(p, c::Button5, "Abrir Log"), 2, 0);
    g->addWidget(caixa(p, c::ckbAtualizaContador, "Autaliza Contador",
                       linhas({"Atualiza Contador de Peças.",
                               "Caixa Marcada:  A cada coleta.",
                               "Caixa Desmarcada: A cada evento do horimetro on/off."})),
                 2, 1);
    g->setRowStretch(3, 1);
    return p;
}

QWidget* TForm1::paginaParcial() {
    auto* p = cria<QWidget>(paginas_, c::TabSheet4);
    p->setContextMenuPolicy(Qt::NoContextMenu);
    auto* g = new QGridLayout(p);
    auto* cont = grupo(p, c::GroupBox3, "Contador Pecas");
    auto* gc = new QHBoxLayout(cont);
    gc->addWidget(botao(cont, c::Button16, "Alterar Pcs", "Use para zerar ou alterar."));
    auto* pecas = campo(cont, c::Edit5, "Pecas");
    // This field has no label of its own, so the group's title names it.
    pecas->setAccessibleName(cont->title());
    gc->addWidget(pecas);
    gc->addWidget(botao(cont, c::btAtualizaPecas, "Atualizar"));
    g->addWidget(cont, 0, 0, 1, 2);

    auto* hor = grupo(p, c::GroupBox5, "Horimetro");
    auto* gh = new QGridLayout(hor);
    linhaRotulada(gh, 0, rotulo(hor, c::Label10, "H:M:S trabalho"), campo(hor, c::Edit6, "00:00:00"),
                  hor->title());
    linhaRotulada(gh, 1, rotulo(hor, c::Label11, "H:M:S Parado"), campo(hor, c::Edit7, "00:00:00"),
                  hor->title());
    linhaRotulada(gh, 2, rotulo(hor, c::Label12, "H:M:S Energizado"), campo(hor, c::Edit8, "00:00:00"),
                  hor->title());
    // teData is created with the page as parent but placed in the Horimetro group's grid, and
    // adding it to that layout reparents it into the group.
    linhaRotulada(gh, 3, rotulo(hor, c::Label15, "partida"),
                  campo(p, c::teData, "data",
                        linhas({"Data e Hora que foi reinicializado ",
                                "informada pelo computador pessoal."})),
                  hor->title());
    g->addWidget(hor, 1, 0);
    auto* col = new QVBoxLayout;
    col->addWidget(botao(p, c::btLeHorim, "Horimetro",
                         linhas({"Apresenta os tempos trabalhados",
                                 "desde a data e hora da partida."})));
    col->addWidget(caixa(p, c::CheckBox2, "1/100 h"));
    auto* onoff = grupo(p, c::GroupBox6, "Horimetro on/off");
    auto* go = new QGridLayout(onoff);
    linhaRotulada(go, 0, rotulo(onoff, c::Label13, "Hon"), campo(onoff, c::Edit9, "0"), onoff->title(), true);
    linhaRotulada(go, 1, rotulo(onoff, c::Label14, "Energizado"), campo(onoff, c::Edit10, "0"),
                  onoff->title(), true);
    col->addWidget(onoff);
    g->addLayout(col, 1, 1);
    g->setRowStretch(2, 1);
    return p;
}

QWidget* TForm1::paginaResultData() {
    auto* p = cria<QWidget>(paginas_, c::TabSheet5);
    auto* g = new QGridLayout(p);
    g->addWidget(rotulo(p, c::Label22, "Invervalo Data->"), 0, 0);
    // Date edits start empty: their lowest date shows as a blank.
    struct Data { const char* rot; const char* texto; const char* nome; };
    // Both date fields are EditorData, so they start blank and take typed digits as described in
    // that class.
    const Data datas[] = {{c::Label4, "Data Inicial", c::DtEditIni}, {c::Label7, "Data Final", c::DtEditFim}};
    for (int i = 0; i < 2; ++i) {
        auto* l = rotulo(p, datas[i].rot, datas[i].texto);
        auto* d = cria<EditorData>(p, datas[i].nome);
        g->addWidget(l, i, 1);
        g->addWidget(d, i, 2);
        rotula(l, d);
    }
    g->addWidget(botao(p, c::btResultFaixa, "Resultado",
                       linhas({"Informa o tempo trabalhado pelo intervalo",
                               "das datas. Esse intervalo deve estar na tabela",
                               "horimetro do banco de dados. ",
                               "Atualize a Coleta de Dados."})),
                 1, 0);
    auto* milesimos = rotulo(p, c::Label8, "1/1000h");
    auto* sexa = rotulo(p, c::Label9, "h:m");
    g->addWidget(milesimos, 2, 1);
    g->addWidget(sexa, 2, 2);
    struct Linha { const char* rot; const char* nr; const char* ed; const char* sexa; };
    const Linha ls[] = {{c::Label27, "T.Trabalhado", c::teTrabalhado, c::teTrabalhoSexa},
                        {c::Label28, "T.Parado", c::teParado, c::teParadoSexa},
                        {c::Label21, "T. Energizado", c::teEnergizado, c::teEnergizadoSexa},
                        {c::Label26, "T.Desligado", c::teTDesligado, c::teTDesligadoSexa}};
    // Rows 0 to 2 hold the dates, the button and the column captions, so the time rows start at 3.
    int r = 3;
    for (const Linha& l : ls) {
        auto* rot = rotulo(p, l.rot, l.nr);
        auto* ed = campo(p, l.ed, "");
        auto* ems = campo(p, l.sexa, "");
        g->addWidget(rot, r, 0);
        g->addWidget(ed, r, 1);
        g->addWidget(ems, r, 2);
        // Two fields per row: the column caption tells them apart.
        rotula(rot, ems, {}, sexa->text());
        // For T.Parado the two fields are announced as "T.Parado h:m" and "T.Parado 1/1000h".
        rotula(rot, ed, {}, milesimos->text());
        ++r;
    }
    // Colors are set after the loop, finding each field again by its name through controle.
    corTexto(controle(c::teTrabalhado), QColor(0, 79, 0), true);
    corTexto(controle(c::teTrabalhoSexa), QColor(0, 72, 0));
    corTexto(controle(c::teParado), Qt::red);
    corTexto(controle(c::teParadoSexa), Qt::red);
    corTexto(controle(c::teEnergizado), Qt::blue);
    corTexto(controle(c::teEnergizadoSexa), Qt::blue);
    // The check box has no text of its own; the label beside it carries the text and names the
    // box.
    auto* ateAgora = caixa(p, c::CheckBox3, "");
    auto* rotAteAgora = rotulo(p, c::Label20, "Ate agora");
    g->addWidget(ateAgora, r, 0);
    g->addWidget(rotAteAgora, r, 1);
    rotula(rotAteAgora, ateAgora);
    ++r;
    g->addWidget(botao(p, c::Button19, "Total Pecas"), r, 0);
    auto* pecas = campo(p, c::tePecas, "");
    // The Total Pecas button stands in the same row, so the field gets a name of its own to tell
    // it from the button.
    pecas->setAccessibleName(QStringLiteral("Total Pecas (valor)"));
    g->addWidget(pecas, r, 1);
    ++r;
    auto* exportar = botao(p, c::btExportaFiguras, "Exportar",
                           linhas({"Grava num arquivo .csv ou .xlsx as horas e as pecas",
                                   "de cada servo selecionado, dia a dia no intervalo",
                                   "das datas, e o total de cada servo no intervalo."}));
    exportar->setAccessibleName(QStringLiteral("Exportar figuras por dia"));
    g->addWidget(exportar, r, 0);
    auto* graficos = botao(p, c::btGraficos, "Graficos",
                           linhas({"Mostra em graficos as horas por dia, a linha do tempo",
                                   "dos estados e as pecas por dia dos servos selecionados",
                                   "no intervalo das datas, com a tabela das figuras."}));
    graficos->setAccessibleName(QStringLiteral("Abrir graficos"));
    g->addWidget(graficos, r, 1);
    // Enabled while the figures of many servos are read for the first time.
    auto* cancela = botao(p, c::btCancelaCalculo, "Cancelar",
                          linhas({"Interrompe a primeira leitura da tabela para",
                                  "as figuras de varios servos."}));
    cancela->setAccessibleName(QStringLiteral("Cancelar calculo"));
    cancela->setEnabled(false);
    g->addWidget(cancela, r, 2);
    ++r;
    g->addWidget(caixa(p, c::ckbCsvBruto, "CSV bruto (textos exatos)",
                       linhas({"Grava os textos do CSV exatamente como estao. Sem esta marca,",
                               "um texto que comeca com = + - @ recebe um apostrofo na frente,",
                               "para que a planilha o mostre em vez de executa-lo."})),
                 r, 0, 1, 2);
    g->setRowStretch(r + 1, 1);
    return p;
}

QWidget* TForm1::paginaManut() {
    auto* p = cria<QWidget>(paginas_, c::TabSheet6);
    p->setContextMenuPolicy(Qt::NoContextMenu);
    auto* g = new QGridLayout(p);
    auto* tot = grupo(p, c::GroupBox7, "Totalizacao");
    auto* gt = new QGridLayout(tot);
    // These rows put the value before its caption and name it with the group title, as in
    // "Totalizacao Trabalhado".
    linhaRotulada(gt, 0, rotulo(tot, c::Label17, "Trabalhado"), campo(tot, c::edTotOn, "TotalOn"), tot->title(),
                  true);
    linhaRotulada(gt, 1, rotulo(tot, c::Label18, "Parado"), campo(tot, c::edTotOff, "TotalOff"), tot->title(), true);
    linhaRotulada(gt, 2, rotulo(tot, c::Label19, "Energizado"), campo(tot, c::edTotLin, "TotalLinha"), tot->title(),
                  true);
    gt->addWidget(rotulo(tot, c::Label16, "1/1000 horas"), 3, 0);
    g->addWidget(tot, 0, 0);
    auto* man = grupo(p, c::GroupBox8, "Manutencao");
    auto* gm = new QVBoxLayout(man);
    gm->addWidget(botao(man, c::btAddManu, "Adicionar Servo"));
    gm->addWidget(botao(man, c::BtManut, "Adm.Manutencao",
                        linhas({"Adicionar servos. Reinicializar periodo.",
                                "Editar nomes de manutencao.",
                                "Abre somente se o servo estiver ativo."})));
    gm->addWidget(botao(man, c::btAtualizaMan, "Relatorio Todos"));
    g->addWidget(man, 0, 1);
    g->setRowStretch(1, 1);
    return p;
}

QWidget* TForm1::paginaFalhas() {
    auto* p = cria<QWidget>(paginas_, c::TabSheet7);
    auto* g = new QGridLayout(p);
    auto* est = grupo(p, c::GroupBox10, "Estado dos Servos");
    auto* ge = new QVBoxLayout(est);
    ge->addWidget(botao(est, c::btVerificaFalha, "Verificar Falhas",
                        "Coleta Falhas geradas somente apos estouro do WDT(cao de guarda)"));
    ge->addWidget(botao(est, c::btAbrirFrmFalha, "Abrir Falhas",
                        linhas({"Somente abre formulario de falhas sem coletar", "dados."})));
    g->addWidget(est, 0, 0);
    auto* inter = grupo(p, c::GroupBox11, "Coleta por Intervalo");
    auto* gi = new QGridLayout(inter);
    auto* te = campo(inter, c::teFalhas, "",
                     linhas({"Verificar Funcionamento das Maquinas.",
                             "1- Selecione os servos na lista. ",
                             "2- Entre com o intervalo de tempo em minutos",
                             "3- Selecionte o tipo de aviso, somente tela ou som.",
                             "4- Clique no botao \"Ativar\"",
                             "Para fazer parar o som feche a janela de aviso."}));
    QPalette pal = te->palette();
    // Only the Base role is changed, so the minutes field starts with Falhas::CorInativa as its
    // background.
    pal.setColor(QPalette::Base, Falhas::CorInativa);
    te->setPalette(pal);
    linhaRotulada(gi, 0, rotulo(inter, c::Label25, "Miniutos"), te, inter->title(), true);
    gi->addWidget(caixa(inter, c::ckbSinalPopup, "Sinalizar falha na tela"), 1, 0, 1, 2);
    gi->addWidget(caixa(inter, c::ckbSom, "Ativar som"), 2, 0, 1, 2);
    gi->addWidget(botao(inter, c::btFalhas, "Ativar"), 3, 0);
    g->addWidget(inter, 0, 1);
    g->setRowStretch(1, 1);
    return p;
}

// Each click runs through executaHandler with op_. f is copied into the connection, so it lives as
// long as the button.
void TForm1::aoClicar(const QString& nome, std::function<void()> f) {
    auto* b = controle<QAbstractButton>(nome);
    connect(b, &QAbstractButton::clicked, this, [this, f] { executaHandler(op_, f); });
}

// For handlers that must run on the press itself, before the control reacts to it. The handler is
// stored by widget and run from eventFilter on a mouse press and from teclaNoControle on keys;
// when neither consumes the event, the control still gets it afterwards.
void TForm1::aoPressionar(const QString& nome, std::function<void()> f) {
    QWidget* w = controle(nome);
    pressionar_.insert(w, std::move(f));
    w->installEventFilter(this);
}

void TForm1::aoEscolher(const QString& nome, std::function<void(int)> f) {
    auto* cb = controle<QComboBox>(nome);
    // activated follows only the operator's choice, or an explicit emit such as the one in
    // eventFilter for a typed port. f is called with the chosen index inside the handler wrapper.
    connect(cb, &QComboBox::activated, this, [this, f](int i) { executaHandler(op_, [&] { f(i); }); });
}

void TForm1::aoMudar(const QString& nome, std::function<void()> f) {
    auto* cb = controle<QCheckBox>(nome);
    // toggled fires on every state change, including those the program makes; aoOperadorMudar is
    // for handlers that must follow only the operator.
    connect(cb, &QCheckBox::toggled, this, [this, f] { executaHandler(op_, f); });
}

void TForm1::aoOperadorMudar(const QString& nome, std::function<void()> f) {
    // `clicked` follows every state change the operator makes and none made
    // by the program (start-up ticking the box must not rewrite the file).
    auto* cb = controle<QCheckBox>(nome);
    connect(cb, &QCheckBox::clicked, this, [this, f] { executaHandler(op_, f); });
}

// One filter serves three kinds of target, tested in this order: the list's viewport, the port's
// edit line, then the controls registered with aoPressionar, whose key presses also pass through
// here.
bool TForm1::eventFilter(QObject* o, QEvent* e) {
    // Every click in the list rebuilds the selection, also one that leaves
    // it as it was (that one changes no item, so it raises no change).
    if (o == lista_->viewport()) {
        // The press only clears the flag; the event goes on to the view.
        if (e->type() == QEvent::MouseButtonPress)
            cliqueMudou_ = false;
        return QWidget::eventFilter(o, e);
    }
    if (o == campoPorta_ && e->type() == QEvent::KeyPress) {
        // Enter in the port field chooses the port written there, and nothing
        // else: it must not reach the window's default button (a collection).
        const int tecla = static_cast<QKeyEvent*>(e)->key();
        if (tecla != Qt::Key_Return && tecla != Qt::Key_Enter)
            return QWidget::eventFilter(o, e);
        auto* portas = static_cast<QComboBox*>(campoPorta_->parentWidget());
        // The trimmed text is looked up among the items. A match becomes the current port and is
        // announced through activated, as if chosen from the list; any other text goes out
        // untrimmed in PortaDigitada.
        if (const int i = portas->findText(campoPorta_->text().trimmed()); i >= 0) {
            portas->setCurrentIndex(i);
            emit portas->activated(i);
        } else {
            emit PortaDigitada(campoPorta_->text());
        }
        return true;
    }
    // Any other key press on a filtered object goes to teclaNoControle, and to the base filter
    // only when that one does not take it.
    if (e->type() == QEvent::KeyPress)
        return teclaNoControle(o, static_cast<QKeyEvent*>(e)) || QWidget::eventFilter(o, e);
    if (e->type() == QEvent::MouseButtonPress) {
        auto it = pressionar_.find(o);
        if (it != pressionar_.end()) {
            // The count of dialogs shown is compared across the handler to learn whether the
            // handler asked the operator something.
            const int antes = op_.dialogosMostrados();
            executaHandler(op_, it.value());
            // A dialog took the mouse release: the control must not stay held
            // down waiting for it, nor toggle after the handler set its state.
            if (op_.dialogosMostrados() != antes) {
                if (auto* b = qobject_cast<QAbstractButton*>(o))
                    b->setDown(false);
                return true;
            }
        }
    }
    return QWidget::eventFilter(o, e);
}

// The keys that change a control (Space on a box or an option, arrows between
// options) run what a press of the mouse on it runs: the same question, and No
// keeps the state. True when the key was taken.
bool TForm1::teclaNoControle(QObject* o, QKeyEvent* k) {
    auto* b = qobject_cast<QAbstractButton*>(o);
    // Only plain, non-repeated key presses on buttons are handled, and keypad keys still count as
    // plain; holding Space therefore runs the handler once.
    if (!b || k->isAutoRepeat() || (k->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    QAbstractButton* alvo = nullptr;
    if (k->key() == Qt::Key_Space) {
        alvo = b;
    } else if (qobject_cast<QRadioButton*>(b) && b->parentWidget()) {
        // Down and Right move to the next option, Up and Left to the previous one, among the
        // enabled and visible radio buttons that are direct children of the same parent.
        const int passo = k->key() == Qt::Key_Down || k->key() == Qt::Key_Right ? 1
                          : k->key() == Qt::Key_Up || k->key() == Qt::Key_Left  ? -1
                                                                                 : 0;
        if (passo == 0)
            return false;
        QList<QRadioButton*> opcoes;
        for (auto* r : b->parentWidget()->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
            if (r->isEnabled() && r->isVisible())
                opcoes << r;
        // With three options and b at index 2, Down gives i = 3, so the key is taken and nothing
        // changes.
        const qsizetype i = opcoes.indexOf(b) + passo;
        if (i < 0 || i >= opcoes.size())
            return true;  // the first or last option: nothing further
        alvo = opcoes[i];
    }
    const auto it = alvo ? pressionar_.find(alvo) : pressionar_.end();
    // A target with no registered handler leaves the key to the control's own handling.
    if (it == pressionar_.end())
        return false;
    const int antes = op_.dialogosMostrados();
    executaHandler(op_, it.value());
    if (op_.dialogosMostrados() != antes) {
        // Asked: the handler set the states, as after a press of the mouse;
        // the focus follows the option when it was taken.
        if (alvo != b && alvo->isChecked())
            alvo->setFocus(Qt::TabFocusReason);
        return true;
    }
    if (alvo == b)
        return false;  // Space goes on as usual
    // No dialog was shown. The handler has already run, and click() then checks the option and
    // emits its signals without a press passing through the filter again.
    alvo->setFocus(Qt::TabFocusReason);
    alvo->click();
    return true;
}

void TForm1::keyPressEvent(QKeyEvent* e) {
    // Enter runs the default button unless a button has the focus; Esc the cancel button.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // Keys reach here only when no child took them. With no push button focused, Enter clicks
        // Button3 ("Coletar Dados") and Esc clicks Button7, both found by name on each key.
        if (auto* b = qobject_cast<QPushButton*>(focusWidget()))
            b->click();
        else
            controle<QPushButton>(c::Button3)->click();
        return;
    }
    if (e->key() == Qt::Key_Escape) {
        controle<QPushButton>(c::Button7)->click();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TForm1::closeEvent(QCloseEvent* e) {
    // Closing the main window closes every other window and ends the event loop, so no secondary
    // window keeps the program running.
    e->accept();
    QApplication::closeAllWindows();
    QApplication::quit();
}
