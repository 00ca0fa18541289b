// The main window as the operator meets it: every control with its name,
// kind, caption and hint; names for screen readers; the keyboard; the size.
#include "analysis/gui/frmgraficos.h"
#include "core/gui/janela_operador.h"
#include "janelas_teste.h"
#include "collection/gui/fdatabase.h"
#include "core/gui/visor_log.h"
#include "failures/gui/frmfalhas.h"
#include "maintenance/gui/frmmanut.h"
#include "maintenance/gui/frmsinal.h"
#include "scheduler/agenda.h"
#include "scheduler/gui/fcolaut.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QCalendarWidget>
#include <QDialog>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
// Joins the lines with CR LF, the separator every multi-line caption and hint below uses, so that
// exact comparisons with toolTip() and text() match: {"a", "b"} gives "a\r\nb".
QString linhas(const QStringList& l) { return l.join("\r\n"); }

// Caption of a button, tick box or group, text of a label, edit or drop-down.
QString textoDe(const QWidget* w) {
    // The casts are tried in turn and the first match gives the text. Any other kind, such as the
    // list, the tab widget or the progress bar, yields an empty string, which is why their rows in
    // Controles expect an empty caption.
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return b->text();
    if (auto* l = qobject_cast<const QLabel*>(w))
        return l->text();
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return e->text();
    if (auto* g = qobject_cast<const QGroupBox*>(w))
        return g->title();
    if (auto* c = qobject_cast<const QComboBox*>(w))
        return c->currentText();
    // Trimmed because a date field holding its minimum date shows blank text, which the date tests
    // below rely on.
    if (auto* d = qobject_cast<const QDateEdit*>(w))
        return d->text().trimmed();
    return {};
}

// One expected control: nome is the object name passed to form.controle(); tipo is a class name
// checked with inherits(), so a subclass also passes; texto is compared with textoDe(); dica must
// equal toolTip() exactly, and an empty dica means the control must have no hint at all.
struct Controle {
    const char* nome;
    const char* tipo;
    QString texto;
    QString dica;
};

// The hint of btApagaMaq, held apart from the table only because of its length; it is built by
// linhas() like the other multi-line hints.
const QString DicaApagaMaq = linhas({"Retirar nome da lista somente se", "o servo for retirado. Se nao for o ultimo",
                                     "da lista, pode ser necessario alterar endereco",
                                     "dos servos. Pode deixar nomes falsos na lista.",
                                     "Note que a lista tem o endereco dos servos",
                                     "sequencialmente, 1, 2, 3... etc."});

// Every control of the window with its kind, caption or initial text and hint.
const Controle Controles[] = {
    {"ListBox1", "QListWidget", "", ""},
    {"Label5", "QLabel", "Selecionar Maquinas", ""},
    {"Label1", "QLabel", "Info1", ""},
    {"Edit1", "QLineEdit", "", ""},
    {"Label2", "QLabel", "Info2", ""},
    {"Edit2", "QLineEdit", "", ""},
    {"Label3", "QLabel", "Info3", ""},
    {"Edit3", "QLineEdit", "", ""},
    {"Button20", "QPushButton", "Sair", ""},
    {"btAbout", "QPushButton", "Sobre", ""},
    {"PageControl1", "QTabWidget", "", ""},
    // Configurar
    {"Button1", "QPushButton", "Atualiza Data e Hora", ""},
    {"Button10", "QPushButton", "ler Relogio", ""},
    {"Button12", "QPushButton", "Mudar Endereco", ""},
    {"Button13", "QPushButton", "Caminho BD", ""},
    {"Button14", "QPushButton", "Selecionar Porta", ""},
    {"ComComboBox1", "QComboBox", "",
     "Escolha a porta serial ou digite o endereco de um conversor de rede (tcp://HOST:PORTA, mbtcp://HOST:PORTA) e "
     "tecle Enter"},
    {"Label6", "QLabel", "BaudRate\r\nrecomendado 9600", ""},
    {"ComComboBaud", "QComboBox", "9600", ""},
    {"CheckBox1", "QCheckBox", "Horario Verao", ""},
    {"ckbComunicacaoRapida", "QCheckBox", "Comunicacao rapida",
     linhas({"Cada pedido termina assim que a resposta do servo chega.",
             "Desmarcada: esperas fixas em cada pedido."})},
    {"GroupBox4", "QGroupBox", "Paridade", ""},
    {"RadioButton1", "QRadioButton", "Sem Paridade", ""},
    {"RadioButton2", "QRadioButton", "Impar", "Recomendado: nao use paridade"},
    {"RadioButton3", "QRadioButton", "Par", "Recomendado nao usar paridade"},
    // Admin
    {"Button17", "QPushButton", "Abrir Coleta Turnos",
     linhas({"Programar horarios de coleta automatica", "por turno ou periodo."})},
    {"GroupBox9", "QGroupBox", "WDT", ""},
    {"Label23", "QLabel", "horimetro", ""},
    {"teWdtHorim", "QLineEdit", "0",
     linhas({"Tempo em segundos que indicara falha na", "operacao do horimetro (max. 65535 s)"})},
    {"Label24", "QLabel", "Contador", ""},
    {"teWdtCount", "QLineEdit", "0",
     linhas({"Tempo em segundos que indica falha no", "Contador de Eventos (max. 65535 s)"})},
    {"btWdt", "QPushButton", "Enviar",
     linhas({"Maior tempo em segundos para ser considerado", "como falha no sinal do horimetro e do contador.",
             "Deixar em zero desabilita o WDT(cao de guarda)."})},
    {"btWdtLer", "QPushButton", "Ler", ""},
    {"GroupBox1", "QGroupBox", "Servo", ""},
    {"Button4", "QPushButton", "Bytes no Datalogger", ""},
    {"btRstDataLogger", "QPushButton", "Limpa DataLogger", ""},
    {"GroupBox2", "QGroupBox", "Edicao", ""},
    {"btAddMaq", "QPushButton", "Nova Maquina", "Para adicionar novo nome na lista ao lado"},
    {"btApagaMaq", "QPushButton", "Apagar Maq", DicaApagaMaq},
    {"btAlterar", "QPushButton", "Alterar", ""},
    {"btDelTabelas", "QPushButton", "Deletar Todas Tabelas",
     linhas({"Nao usar este botao.", "Apagara todos os seus dados. Deve usar somente",
             "apos instalacao, teste ou aprendizagem.", "Os servos deverao estar ligados com a entrada",
             "do horimetro desligada (nivel zero)."})},
    {"btRstHorim", "QPushButton", "Resetar Horimetro",
     linhas({"Reinicializa o horimetro interno de cada servo(hardware).",
             "Pode-se selecionar o endereco zero (para todos servos).", "Nao altera a tabela do banco de dados."})},
    {"Button15", "QPushButton", "Deletar Log", ""},
    // Coletar
    {"ProgressBar1", "QProgressBar", "", ""},
    {"Button3", "QPushButton", "Coletar Dados", ""},
    {"Button7", "QPushButton", "Bd Tabela (abrir) ", ""},
    {"Button5", "QPushButton", "Abrir Log", ""},
    {"ckbAtualizaContador", "QCheckBox", "Autaliza Contador",
     linhas({"Atualiza Contador de Peças.", "Caixa Marcada:  A cada coleta.",
             "Caixa Desmarcada: A cada evento do horimetro on/off."})},
    // Parcial
    {"GroupBox3", "QGroupBox", "Contador Pecas", ""},
    {"Button16", "QPushButton", "Alterar Pcs", "Use para zerar ou alterar."},
    {"Edit5", "QLineEdit", "Pecas", ""},
    {"btAtualizaPecas", "QPushButton", "Atualizar", ""},
    {"GroupBox5", "QGroupBox", "Horimetro", ""},
    {"btLeHorim", "QPushButton", "Horimetro",
     linhas({"Apresenta os tempos trabalhados", "desde a data e hora da partida."})},
    {"Label10", "QLabel", "H:M:S trabalho", ""},
    {"Edit6", "QLineEdit", "00:00:00", ""},
    {"Label11", "QLabel", "H:M:S Parado", ""},
    {"Edit7", "QLineEdit", "00:00:00", ""},
    {"Label12", "QLabel", "H:M:S Energizado", ""},
    {"Edit8", "QLineEdit", "00:00:00", ""},
    {"Label15", "QLabel", "partida", ""},
    {"CheckBox2", "QCheckBox", "1/100 h", ""},
    {"teData", "QLineEdit", "data",
     linhas({"Data e Hora que foi reinicializado ", "informada pelo computador pessoal."})},
    {"GroupBox6", "QGroupBox", "Horimetro on/off", ""},
    {"Edit9", "QLineEdit", "0", ""},
    {"Label13", "QLabel", "Hon", ""},
    {"Edit10", "QLineEdit", "0", ""},
    {"Label14", "QLabel", "Energizado", ""},
    // ResultData
    {"Label22", "QLabel", "Invervalo Data->", ""},
    {"DtEditIni", "QDateEdit", "", ""},
    {"Label4", "QLabel", "Data Inicial", ""},
    {"DtEditFim", "QDateEdit", "", ""},
    {"Label7", "QLabel", "Data Final", ""},
    {"btResultFaixa", "QPushButton", "Resultado",
     linhas({"Informa o tempo trabalhado pelo intervalo", "das datas. Esse intervalo deve estar na tabela",
             "horimetro do banco de dados. ", "Atualize a Coleta de Dados."})},
    {"Label8", "QLabel", "1/1000h", ""},
    {"Label9", "QLabel", "h:m", ""},
    {"Label27", "QLabel", "T.Trabalhado", ""},
    {"teTrabalhado", "QLineEdit", "", ""},
    {"teTrabalhoSexa", "QLineEdit", "", ""},
    {"Label28", "QLabel", "T.Parado", ""},
    {"teParado", "QLineEdit", "", ""},
    {"teParadoSexa", "QLineEdit", "", ""},
    {"Label21", "QLabel", "T. Energizado", ""},
    {"teEnergizado", "QLineEdit", "", ""},
    {"teEnergizadoSexa", "QLineEdit", "", ""},
    {"Label26", "QLabel", "T.Desligado", ""},
    {"teTDesligado", "QLineEdit", "", ""},
    {"teTDesligadoSexa", "QLineEdit", "", ""},
    {"CheckBox3", "QCheckBox", "", ""},
    {"Label20", "QLabel", "Ate agora", ""},
    {"Button19", "QPushButton", "Total Pecas", ""},
    {"tePecas", "QLineEdit", "", ""},
    {"btExportaFiguras", "QPushButton", "Exportar",
     linhas({"Grava num arquivo .csv ou .xlsx as horas e as pecas", "de cada servo selecionado, dia a dia no intervalo",
             "das datas, e o total de cada servo no intervalo."})},
    {"btGraficos", "QPushButton", "Graficos",
     linhas({"Mostra em graficos as horas por dia, a linha do tempo",
             "dos estados e as pecas por dia dos servos selecionados",
             "no intervalo das datas, com a tabela das figuras."})},
    {"btCancelaCalculo", "QPushButton", "Cancelar",
     linhas({"Interrompe a primeira leitura da tabela para", "as figuras de varios servos."})},
    // Manut
    {"GroupBox7", "QGroupBox", "Totalizacao", ""},
    {"edTotOn", "QLineEdit", "TotalOn", ""},
    {"Label17", "QLabel", "Trabalhado", ""},
    {"edTotOff", "QLineEdit", "TotalOff", ""},
    {"Label18", "QLabel", "Parado", ""},
    {"edTotLin", "QLineEdit", "TotalLinha", ""},
    {"Label19", "QLabel", "Energizado", ""},
    {"Label16", "QLabel", "1/1000 horas", ""},
    {"GroupBox8", "QGroupBox", "Manutencao", ""},
    {"btAddManu", "QPushButton", "Adicionar Servo", ""},
    {"BtManut", "QPushButton", "Adm.Manutencao",
     linhas({"Adicionar servos. Reinicializar periodo.", "Editar nomes de manutencao.",
             "Abre somente se o servo estiver ativo."})},
    {"btAtualizaMan", "QPushButton", "Relatorio Todos", ""},
    // Falhas
    {"GroupBox10", "QGroupBox", "Estado dos Servos", ""},
    {"btVerificaFalha", "QPushButton", "Verificar Falhas",
     "Coleta Falhas geradas somente apos estouro do WDT(cao de guarda)"},
    {"btAbrirFrmFalha", "QPushButton", "Abrir Falhas",
     linhas({"Somente abre formulario de falhas sem coletar", "dados."})},
    {"GroupBox11", "QGroupBox", "Coleta por Intervalo", ""},
    {"teFalhas", "QLineEdit", "",
     linhas({"Verificar Funcionamento das Maquinas.", "1- Selecione os servos na lista. ",
             "2- Entre com o intervalo de tempo em minutos", "3- Selecionte o tipo de aviso, somente tela ou som.",
             "4- Clique no botao \"Ativar\"", "Para fazer parar o som feche a janela de aviso."})},
    {"Label25", "QLabel", "Miniutos", ""},
    {"ckbSinalPopup", "QCheckBox", "Sinalizar falha na tela", ""},
    {"ckbSom", "QCheckBox", "Ativar som", ""},
    {"btFalhas", "QPushButton", "Ativar", ""},
};

// What the pages hold, in tab order: where each control above stands.
const char* const Paginas[][2] = {{"TabSheet1", "Configurar"}, {"TabSheet2", "Admin"},   {"TabSheet3", "Coletar"},
                                  {"TabSheet4", "Parcial"},    {"TabSheet5", "ResultData"}, {"TabSheet6", "Manut"},
                                  {"TabSheet7", "Falhas"}};

// A control counts as interactive only if it can take focus and is one of the listed kinds.
// Labels, group boxes and progress bars are never counted, and a button with Qt::NoFocus is left
// out too.
bool interativo(const QWidget* w) {
    return w->focusPolicy() != Qt::NoFocus &&
           (qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
            qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
            qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QTabBar*>(w) ||
            qobject_cast<const QPlainTextEdit*>(w));
}

// Yields an empty string when the widget has no accessibility interface, so confereNomes then
// reports that control as unnamed.
QString nomeAcessivel(QWidget* w) {
    QAccessibleInterface* i = QAccessible::queryAccessibleInterface(w);
    return i ? i->text(QAccessible::Name) : QString();
}

// Interactive controls of a window or page, inner parts of composite
// controls (a date edit's line edit, a list's scroll bars) left out.
QList<QWidget*> interativos(QWidget* raiz) {
    QList<QWidget*> out;
    // findChildren is recursive, so the result holds every descendant in creation order, including
    // the windows the form owns and the widgets inside them.
    for (QWidget* w : raiz->findChildren<QWidget*>()) {
        const QWidget* pai = w->parentWidget();
        // Only the direct parent is checked: the line edit inside a date edit, the viewport of a
        // list and the arrow buttons of a tab bar are parts of one control, not controls of their
        // own.
        const bool parte = pai && (qobject_cast<const QAbstractSpinBox*>(pai) ||
                                   qobject_cast<const QComboBox*>(pai) || pai->inherits("QAbstractScrollArea") ||
                                   qobject_cast<const QTabBar*>(pai) || pai->inherits("QScrollBar"));
        // isWindow() drops a top-level window that is a child of raiz, and the window() comparison
        // drops the widgets inside such a window, since for a page raiz->window() is the main
        // form.
        if (!parte && !w->isWindow() && w->window() == raiz->window() && interativo(w))
            out << w;
    }
    return out;
}
// Each control has a name of its own among the controls given.
void confereNomes(QWidget* grupo, const QList<QWidget*>& ws) {
    // Names are only compared within one group, so two pages may reuse the same accessible name.
    QHash<QString, QString> nomes;  // accessible name -> control
    for (QWidget* w : ws) {
        const QString nome = nomeAcessivel(w);
        // Every failure message shows the group, the object name and the class of the control
        // being checked.
        SCOPED_TRACE((grupo->objectName() + " / " + w->objectName() + " " + w->metaObject()->className())
                         .toStdString());
        EXPECT_FALSE(nome.trimmed().isEmpty());
        EXPECT_FALSE(nomes.contains(nome)) << nome.toStdString() << " also names " << nomes[nome].toStdString();
        // On a duplicate the later control replaces the earlier one in the map, so a third use of
        // the name is reported against the second control.
        nomes.insert(nome, w->objectName());
    }
}
}  // namespace

TEST(MainWindowContents, EveryControlHasItsNameKindCaptionAndHint) {
    // Each test builds its own set of windows, so no state carries over from one test to the next.
    JanelasTeste f;
    TForm1& form = *f.j.Form1;
    for (const Controle& c : Controles) {
        SCOPED_TRACE(c.nome);
        QWidget* w = nullptr;
        // ASSERT stops the whole test at the first name that throws, so later rows are not checked
        // once one lookup fails.
        ASSERT_NO_THROW(w = form.controle(c.nome));
        EXPECT_TRUE(w->inherits(c.tipo)) << w->metaObject()->className();
        // The port list's current text depends on the serial ports present on the machine at
        // start-up, so only its hint is compared.
        if (QString(c.nome) != "ComComboBox1") {  // the port found at start-up
            EXPECT_EQ(textoDe(w), c.texto);
        }
        // Compared even when dica is empty, so an unexpected hint fails as well as a wrong one.
        EXPECT_EQ(w->toolTip(), c.dica);
    }
    // Caption as the window manager shows it: no application name appended.
    EXPECT_EQ(form.windowTitle(), "Vexmar KV-4620 - Principal            ModBus RTU ");
    // With the display name equal to the application name, Qt has nothing extra to append to
    // window titles.
    EXPECT_TRUE(QGuiApplication::applicationDisplayName() == QGuiApplication::applicationName());
    auto* paginas = f.w<QTabWidget>("PageControl1");
    // Index i walks the seven rows of Paginas: tab i must hold the page with that object name and
    // show that tab caption.
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(paginas->widget(i)->objectName(), Paginas[i][0]);
        EXPECT_EQ(paginas->tabText(i), Paginas[i][1]);
    }
    // Colours of the result fields and of the failure interval.
    const QColor verde(0, 79, 0), verdeSexa(0, 72, 0);
    EXPECT_EQ(f.w<QLineEdit>("teTrabalhado")->palette().color(QPalette::Text), verde);
    EXPECT_TRUE(f.w<QLineEdit>("teTrabalhado")->font().bold());
    EXPECT_EQ(f.w<QLineEdit>("teTrabalhoSexa")->palette().color(QPalette::Text), verdeSexa);
    for (const char* n : {"teParado", "teParadoSexa"})
        EXPECT_EQ(f.w<QLineEdit>(n)->palette().color(QPalette::Text), QColor(Qt::red));
    for (const char* n : {"teEnergizado", "teEnergizadoSexa"})
        EXPECT_EQ(f.w<QLineEdit>(n)->palette().color(QPalette::Text), QColor(Qt::blue));
    // Base is the background of the field, not its text colour.
    EXPECT_EQ(f.w<QLineEdit>("teFalhas")->palette().color(QPalette::Base), QColor(0xD3, 0xD3, 0xD3));
    EXPECT_FALSE(f.w<QCheckBox>("CheckBox1")->isChecked());
    // The start date begins at its minimum date, which the date tests show as an empty field.
    EXPECT_EQ(f.w<QDateEdit>("DtEditIni")->date(), f.w<QDateEdit>("DtEditIni")->minimumDate());
}

// Only the Parcial and Manut pages are required to show no context menu on a right click.
TEST(MainWindowContents, RightClickOnParcialAndManutShowsNoMenu) {
    JanelasTeste f;
    for (const char* pagina : {"TabSheet4", "TabSheet6"})
        EXPECT_EQ(f.w<QWidget>(pagina)->contextMenuPolicy(), Qt::NoContextMenu) << pagina;
}

TEST(Accessibility, EveryInteractiveControlHasItsOwnNameOnItsPage) {
    JanelasTeste f;
    TForm1& form = *f.j.Form1;
    // The main window page by page (with the controls around the pages),
    // then each other window.
    QList<QWidget*> grupos;
    // Groups are checked one by one: each page first, then the form itself, then each window the
    // form owns.
    auto* paginas = f.w<QTabWidget>("PageControl1");
    for (int i = 0; i < paginas->count(); ++i)
        grupos << paginas->widget(i);
    grupos << &form;
    // Direct children only: the top-level windows whose parent is the form.
    for (QWidget* w : form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->isWindow())
            grupos << w;
    for (QWidget* grupo : grupos) {
        QList<QWidget*> ws = interativos(grupo);
        // The form's own round keeps only the controls outside the pages, such as the servo list,
        // Edit1 to Edit3, Sair, Sobre and the tab bar, because each page was already checked as
        // its own group.
        if (grupo == &form)  // the pages have their own round
            ws.erase(std::remove_if(ws.begin(), ws.end(), [&](QWidget* w) {
                         for (int i = 0; i < paginas->count(); ++i)
                             if (paginas->widget(i)->isAncestorOf(w))
                                 return true;
                         return false;
                     }),
                     ws.end());
        confereNomes(grupo, ws);
    }
    // Names drawn from labels and group captions.
    const QPair<const char*, const char*> esperados[] = {
        {"Edit1", "Info1"},
        {"Edit3", "Info3"},
        {"ListBox1", "Selecionar Maquinas"},
        {"teWdtHorim", "WDT horimetro"},
        {"Edit6", "Horimetro H:M:S trabalho"},
        {"Edit9", "Horimetro on/off Hon"},
        {"edTotOn", "Totalizacao Trabalhado"},
        {"teTrabalhado", "T.Trabalhado 1/1000h"},
        {"teTrabalhoSexa", "T.Trabalhado h:m"},
        {"DtEditIni", "Data Inicial"},
        {"CheckBox3", "Ate agora"},
        {"ckbComunicacaoRapida", "Comunicacao rapida"},
        {"teFalhas", "Coleta por Intervalo Miniutos"},
        // Drop-down lists by what they are, not by the value they show.
        {"ComComboBaud", "BaudRate recomendado 9600"},
        {"ComComboBox1", "Porta"},
    };
    // form.controle() result is used directly, so every name in the table must exist in the form.
    for (const auto& [controle, nome] : esperados)
        EXPECT_EQ(nomeAcessivel(form.controle(controle)), nome) << controle;
    // Every list tells its current value, also as text (what a screen reader reads of a list), the
    // charts' type too.
    auto listas = form.findChildren<QComboBox*>();
    listas += f.j.frmGraficos->findChildren<QComboBox*>();
    // Guards that the charts' type list is among those checked, by its accessible name.
    ASSERT_TRUE(std::any_of(listas.begin(), listas.end(),
                            [](QComboBox* l) { return l->accessibleName() == "Tipo de grafico"; }));
    for (auto* lista : listas) {
        SCOPED_TRACE(lista->objectName().toStdString());
        // A list with no items, such as a port list on a machine without serial ports, gets one so
        // that it has a current value to report.
        if (lista->count() == 0)
            lista->addItem("ttyUSB0");
        QAccessibleInterface* i = QAccessible::queryAccessibleInterface(lista);
        // ASSERT ends the test if a list lacks the text interface, since the checks below
        // dereference it.
        ASSERT_TRUE(i && i->textInterface());
        EXPECT_EQ(i->text(QAccessible::Value), lista->currentText());
        // The whole text, from offset 0 to the character count, must be the current value, not
        // only the value property.
        EXPECT_EQ(i->textInterface()->text(0, i->textInterface()->characterCount()), lista->currentText());
        EXPECT_FALSE(lista->currentText().isEmpty());
    }
    auto* baud = f.w<QComboBox>("ComComboBaud");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(baud)->textInterface()->text(0, -1), "9600");
    // Each of the four shift lists of FColAut, found by the object name Agenda::listaNomes gives
    // for n, must be named "Turno n".
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(nomeAcessivel(f.j.FColAut->operador().controle(Agenda::listaNomes(n))), QString("Turno %1").arg(n));
    // These two buttons are named by what they do, which differs from their captions "Exportar"
    // and "Graficos".
    EXPECT_EQ(nomeAcessivel(form.controle("btExportaFiguras")), "Exportar figuras por dia");
    EXPECT_EQ(nomeAcessivel(form.controle("btGraficos")), "Abrir graficos");
    // The viewer's export: each field named, the buttons by what they do.
    const QPair<const char*, const char*> doVisor[] = {
        {"DtExpIni", "Exportar de"},
        {"DtExpFim", "Exportar ate"},
        {"ckbExpSelecionados", "Somente servos selecionados"},
        {"btExportar", "Exportar tabela"},
        {"pbExportar", "Progresso da exportacao"},
        {"btCancelaExportar", "Cancelar exportacao"},
    };
    for (const auto& [controle, nome] : doVisor)
        EXPECT_EQ(nomeAcessivel(f.j.FDataBase->operador().controle(controle)), nome) << controle;
    // The viewer's export button carries a two-line hint joined with CR LF.
    EXPECT_EQ(f.j.FDataBase->operador().controle("btExportar")->toolTip(),
              linhas({"Grava a tabela num arquivo .csv ou .xlsx: toda, ou somente",
                      "as linhas das datas e dos servos escolhidos."}));
}

// A modal dialog as the operator meets it: the callback runs while it is open.
void comDialogo(const std::function<void(QDialog*)>& confere, const std::function<void()>& abre) {
    // Set by the timer callback, so a dialog that never opened shows up as visto still false after
    // abre() returns.
    bool visto = false;
    // The zero timer is queued before abre(), so it fires inside the modal dialog's own event loop
    // once the dialog is running.
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // A failing ASSERT here returns only from this lambda, leaving visto false.
        ASSERT_TRUE(d);
        visto = true;
        confere(d);
        // Rejecting ends the dialog's loop, which lets abre() return.
        d->reject();
    });
    // Blocks while the dialog is modal; the timer callback runs during this call.
    abre();
    EXPECT_TRUE(visto);
}

TEST(Accessibility, TheOneLineInputAndTheReportPreviewNameEachControl) {
    JanelasTeste f;
    // The one-line input: all its controls must have distinct names, and its edit must take the
    // first argument, the prompt, as its name.
    comDialogo(
        [](QDialog* d) {
            confereNomes(d, interativos(d));
            EXPECT_EQ(nomeAcessivel(d->findChild<QLineEdit*>()), "Entre com o novo nome");
        },
        [&] { f.j.Form1->operador().entrada("Entre com o novo nome", "Nome a alterar marcado", "1"); });
    // The document must outlive the preview, which is opened with no parent window.
    QTextDocument doc;
    doc.setPlainText("Relatorio");
    comDialogo(
        [](QDialog* d) {
            const QList<QWidget*> ws = interativos(d);
            confereNomes(d, ws);
            // The preview must contain at least one line edit and one drop-down list, and they
            // fall under the name check above.
            for (const char* tipo : {"QLineEdit", "QComboBox"})
                EXPECT_TRUE(std::any_of(ws.begin(), ws.end(), [&](QWidget* w) { return w->inherits(tipo); })) << tipo;
        },
        [&] { MostraPrevia(doc, nullptr); });
}

// Shown and active, as the operator has it: focus moves only in an active window.
static bool MostraAtiva(QWidget& janela) {
    // Focus moves and key clicks need an active window; qWaitForWindowActive returns false if
    // activation does not come in time, and the caller asserts on it.
    janela.show();
    janela.activateWindow();
    return QTest::qWaitForWindowActive(&janela);
}

TEST(Keyboard, TabReachesEveryControlOfEachPageInLayoutOrder) {
    JanelasTeste f;
    TForm1& form = *f.j.Form1;
    ASSERT_TRUE(MostraAtiva(form));
    auto* paginas = f.w<QTabWidget>("PageControl1");
    for (int i = 0; i < paginas->count(); ++i) {
        SCOPED_TRACE(Paginas[i][1]);
        // Showing the page makes its controls visible, which both the expected list and Tab depend
        // on.
        paginas->setCurrentIndex(i);
        QList<QWidget*> naPagina;
        // Expected stops are the page's interactive controls in creation order.
        for (QWidget* w : interativos(paginas->widget(i))) {
            // Tab enters a group of option buttons once; arrows move inside it.
            const bool outraOpcao = qobject_cast<QRadioButton*>(w) && !naPagina.isEmpty() &&
                                    qobject_cast<QRadioButton*>(naPagina.last()) &&
                                    naPagina.last()->parentWidget() == w->parentWidget();
            // Disabled and hidden controls are skipped because Tab skips them; of a run of option
            // buttons sharing a parent only the first is kept, e.g. RadioButton1 stands for
            // RadioButton1 to RadioButton3 of GroupBox4.
            if (w->isEnabled() && w->isVisible() && !outraOpcao)
                naPagina << w;
        }
        // Starting on the tab bar makes the first Tab enter the page.
        paginas->tabBar()->setFocus();
        QList<QWidget*> visitados;
        // One press more than there are expected stops: an extra control reached inside the page
        // shows up as a mismatch, while leaving the page ends the walk.
        for (int k = 0; k <= naPagina.size(); ++k) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* foco = QApplication::focusWidget();
            // Also true when no widget has focus, since isAncestorOf(nullptr) is false.
            if (!paginas->widget(i)->isAncestorOf(foco))
                break;  // left the page
            visitados << foco;
        }
        // Every control was reached, in the order the page was built.
        EXPECT_EQ(visitados, naPagina);
    }
}

TEST(MainWindowContents, SobreShowsTheAboutBoxAndChangesNothing) {
    JanelasTeste f;
    TForm1& form = *f.j.Form1;
    form.show();
    const QString antes = f.w<QLineEdit>("Edit1")->text();
    QString titulo, texto;
    int botoes = 0;
    QMessageBox::Icon icone = QMessageBox::NoIcon;
    // Queued before the click so that it runs inside the about box's loop; if no message box is
    // open the values keep their defaults and the checks below fail.
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            titulo = box->windowTitle();
            texto = box->text();
            botoes = int(box->buttons().size());
            icone = box->icon();
            // Accepting closes the box, which lets click() return.
            box->accept();
        }
    });
    f.w<QPushButton>("btAbout")->click();
    EXPECT_EQ(titulo, "Vexmar KV-4620 ModBus RTU RS-485");
    // The text must be five lines separated by CR LF.
    EXPECT_EQ(texto.split("\r\n").size(), 5);
    EXPECT_EQ(botoes, 1);
    EXPECT_EQ(icone, QMessageBox::Information);
    // The about box must leave the fields unchanged; nothing in this test selects a page, so index
    // 3, Parcial, is the page the window must still show afterwards.
    EXPECT_EQ(f.w<QLineEdit>("Edit1")->text(), antes);
    EXPECT_EQ(f.w<QTabWidget>("PageControl1")->currentIndex(), 3);
}

TEST(Keyboard, EscShowsAndHidesTheTableViewer) {
    JanelasTeste f;
    TForm1& form = *f.j.Form1;
    ASSERT_TRUE(MostraAtiva(form));
    // Esc on the main window must open the table viewer and switch Button7's caption from "Bd
    // Tabela (abrir) " to "Bd Tabela (fechar)".
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_TRUE(reinterpret_cast<QWidget*>(f.j.FDataBase)->isVisible());
    EXPECT_EQ(f.w<QPushButton>("Button7")->text(), "Bd Tabela (fechar)");
}

TEST(ServoList, AClickThatKeepsTheSelectionStillRebuildsIt) {
    JanelasTeste f;
    TForm1& form = *f.j.Form1;
    form.show();
    auto* lista = form.listBox();
    // Centre of the second row of the servo list, clicked twice at the same point.
    const QPoint ponto = lista->visualItemRect(lista->item(1)).center();
    QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, ponto);
    // The first click must select that servo and write " * 1" into Edit3.
    ASSERT_EQ(f.w<QLineEdit>("Edit3")->text(), " * 1");
    // Overwriting Edit3 makes the second click's effect visible: the selection does not change,
    // yet Edit3 and the selection text must be rebuilt.
    f.w<QLineEdit>("Edit3")->setText("outra coisa");
    QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, ponto);
    EXPECT_EQ(f.w<QLineEdit>("Edit3")->text(), " * 1");
    EXPECT_EQ(f.app.selecao.TextoSelecao, "1");
}

TEST(MainWindowContents, At800By600EveryPageFitsAndIsSavedAsAnImage) {
    JanelasTeste f;
    TForm1& form = *f.j.Form1;
    form.resize(800, 600);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // The window's minimum size hint must fit 800 by 600, and the resize must not be enlarged by
    // the layout.
    EXPECT_LE(form.minimumSizeHint().width(), 800);
    EXPECT_LE(form.minimumSizeHint().height(), 600);
    EXPECT_EQ(form.size(), QSize(800, 600));
    // Screenshots go under the build directory given at compile time; mkpath creates the folder if
    // it is missing.
    const QString pasta = KV_BINARY_DIR "/artifacts/janelas";
    QDir().mkpath(pasta);
    auto* paginas = f.w<QTabWidget>("PageControl1");
    for (int i = 0; i < paginas->count(); ++i) {
        SCOPED_TRACE(Paginas[i][1]);
        paginas->setCurrentIndex(i);
        // Lets the layout settle after the page switch before geometry is read.
        QApplication::processEvents();
        for (QWidget* w : form.findChildren<QWidget*>()) {
            // Hidden controls, such as those of the other pages, windows, unnamed widgets and Qt's
            // internal "qt_" parts are not checked.
            if (!w->isVisible() || w->isWindow() || w->objectName().isEmpty() || w->objectName().startsWith("qt_"))
                continue;
            // The control's rectangle in form coordinates must lie wholly inside the form.
            const QRect r(w->mapTo(&form, QPoint(0, 0)), w->size());
            EXPECT_TRUE(form.rect().contains(r)) << w->objectName().toStdString();
            // A button or label narrower than its minimum size hint would cut its caption.
            if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLabel*>(w)) {
                EXPECT_GE(w->width(), w->minimumSizeHint().width()) << w->objectName().toStdString();
            }
        }
        // One image per page, e.g. principal-1-Configurar.png for the first tab.
        form.grab().save(QString("%1/principal-%2-%3.png").arg(pasta).arg(i + 1).arg(Paginas[i][1]));
    }
    // Each window the form owns is also shown at 800 by 600, saved under its object name and
    // hidden again.
    for (QWidget* w : form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->isWindow()) {
            w->resize(800, 600);
            w->show();
            QApplication::processEvents();
            w->grab().save(QString("%1/%2.png").arg(pasta, w->objectName()));
            w->hide();
        }
}

TEST(MessageBoxes, TheIconFollowsTheCodeThatEndsTheMessage) {
    // The cases show the rule: a trailing code starting with W gives a warning, one starting with
    // E an error, also with a letter after the digits, no space before it or a space after it;
    // text with no such code, even with digits, gives information.
    const QPair<QString, Icone> casos[] = {
        {"Selecione uma maquina. W003", Icone::Aviso},
        {"Nao foi possivel apagar tabela Falhas. E011", Icone::Erro},
        {"Falha ao gravar E060A", Icone::Erro},
        {"Verifique o numero.W17", Icone::Aviso},
        {"Alteracao nao concludia.E006 ", Icone::Erro},
        {"Tx Rx OK", Icone::Informacao},
        {"Servo 12", Icone::Informacao},
    };
    for (const auto& [texto, icone] : casos)
        EXPECT_EQ(iconeDoCodigo(texto), icone) << texto.toStdString();
}

TEST(Dates, TypedDigitsFillAnEmptyDateField) {
    JanelasTeste f;
    TForm1& form = *f.j.Form1;
    form.show();
    // Index 4 is ResultData, the page holding both date fields.
    f.w<QTabWidget>("PageControl1")->setCurrentIndex(4);
    // The scheduled date of FColAut must be a CampoData; qobject_cast gives null otherwise, which
    // the ASSERT catches.
    auto* agendada = qobject_cast<CampoData*>(f.j.FColAut->operador().controle("DtDataColeta"));
    ASSERT_TRUE(agendada);
    // Empties the scheduled date field so that it starts blank like the others.
    agendada->defineTexto("");
    const struct {
        QDateEdit* campo;
        const char* digitado;
        QString texto;
    } casos[] = {
        {f.w<QDateEdit>("DtEditIni"), "12122026", "12/12/2026"},
        {f.w<QDateEdit>("DtEditFim"), "31012025", "31/01/2025"},
        {f.w<QDateEdit>("DtEditIni"), "29022024", "29/02/2024"},
        {f.w<QDateEdit>("DtEditFim"), "01/03/2026", "01/03/2026"},
        {agendada, "01022026", "01/02/2026"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.digitado);
        // Setting the minimum date empties the field, which the ASSERT confirms before typing.
        c.campo->setDate(c.campo->minimumDate());
        ASSERT_EQ(c.campo->text().trimmed(), "");
        c.campo->setFocus();
        QTest::keyClicks(c.campo, c.digitado);
        EXPECT_EQ(c.campo->text(), c.texto);
        // The shown text must also be the stored date, read back in the dd/MM/yyyy form.
        EXPECT_EQ(c.campo->date(), QDate::fromString(c.texto, "dd/MM/yyyy"));
    }
    EXPECT_EQ(agendada->texto(), "01/02/2026");

    // A day that does not exist is refused: the field stays as it was and says why; the other field is untouched.
    auto* ini = f.w<QDateEdit>("DtEditIni");
    auto* fim = f.w<QDateEdit>("DtEditFim");
    // Start empty with the end date set, so a refused start date can be told apart from a change
    // to the other field.
    ini->setDate(ini->minimumDate());
    fim->setDate(QDate(2026, 3, 5));
    ini->setFocus();
    // 31/02/2026 does not exist: the field must stay empty at its minimum date and its hint must
    // name the refused date.
    QTest::keyClicks(ini, "31022026");
    EXPECT_EQ(ini->text().trimmed(), "");
    EXPECT_EQ(ini->date(), ini->minimumDate());
    EXPECT_EQ(ini->toolTip(), "Data inexistente: 31/02/2026");
    EXPECT_EQ(fim->date(), QDate(2026, 3, 5));
    // Typing a valid date into the same field, with no reset in between, must be accepted and
    // clear the hint.
    QTest::keyClicks(ini, "28022026");
    EXPECT_EQ(ini->date(), QDate(2026, 2, 28));
    EXPECT_EQ(ini->toolTip(), "");
}

TEST(Dates, TheCalendarOfAnEmptyFieldOpensAtTodayAndEscKeepsItEmpty) {
    JanelasTeste f;
    TForm1& form = *f.j.Form1;
    form.show();
    f.w<QTabWidget>("PageControl1")->setCurrentIndex(4);
    auto* campo = f.w<QDateEdit>("DtEditIni");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // The arrow at the right end opens the calendar.
    QTest::mouseClick(campo, Qt::LeftButton, {}, QPoint(campo->width() - 6, campo->height() / 2));
    QCalendarWidget* cal = campo->calendarWidget();
    ASSERT_TRUE(cal->isVisible());
    const QDate hoje = QDate::currentDate();
    // An empty field holds its minimum date, yet its calendar must open on today, shown at today's
    // month and year.
    EXPECT_EQ(cal->selectedDate(), hoje);
    EXPECT_EQ(cal->yearShown(), hoje.year());
    EXPECT_EQ(cal->monthShown(), hoje.month());
    QTest::keyClick(cal, Qt::Key_Escape);
    EXPECT_FALSE(cal->isVisible());
    // Esc closes the calendar without taking today as the field's date.
    EXPECT_EQ(campo->date(), campo->minimumDate());
    // A field with a date opens its calendar at that date.
    campo->setDate(QDate(2025, 3, 14));
    QTest::mouseClick(campo, Qt::LeftButton, {}, QPoint(campo->width() - 6, campo->height() / 2));
    ASSERT_TRUE(cal->isVisible());
    EXPECT_EQ(cal->selectedDate(), QDate(2025, 3, 14));
    // Closes the popup before the windows are torn down.
    QTest::keyClick(cal, Qt::Key_Escape);
}

namespace {
// Interactive controls in the order the window's layouts hold them.
void ordemDoLayout(QLayout* l, QList<QWidget*>& out) {
    // Walks the layout items in their order: an interactive widget is taken if enabled and visible
    // and is not entered; any other widget with a layout, such as a group box, is entered; a
    // nested layout is entered. Widgets not held by any layout are not collected.
    for (int i = 0; i < l->count(); ++i) {
        QLayoutItem* item = l->itemAt(i);
        if (QWidget* w = item->widget()) {
            if (interativo(w)) {
                if (w->isEnabled() && w->isVisible())
                    out << w;
            } else if (w->layout()) {
                ordemDoLayout(w->layout(), out);
            }
        } else if (QLayout* sub = item->layout()) {
            ordemDoLayout(sub, out);
        }
    }
}

QList<QWidget*> janelasSecundarias(const Janelas& j) {
    // The seven secondary windows walked by the keyboard tests below.
    return {j.visorLog, j.FDataBase, j.FColAut, j.FrmManut, j.frmSinal, j.frmFalhas, j.frmGraficos};
}

void mostraAtiva(QWidget* w) {
    w->show();
    // Raised as well as activated so that key clicks reach this window and not one in front of it.
    w->raise();
    w->activateWindow();
    // A failing ASSERT here ends only this helper, so the test carries on with the next steps.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w)) << w->objectName().toStdString();
}
}  // namespace

TEST(Keyboard, TabWalksEachSecondaryWindowInLayoutOrderAndComesBack) {
    JanelasTeste f;
    for (QWidget* janela : janelasSecundarias(f.j)) {
        SCOPED_TRACE(janela->objectName().toStdString());
        mostraAtiva(janela);
        QList<QWidget*> esperados;
        ordemDoLayout(janela->layout(), esperados);
        // Checked before first() is used on the list.
        ASSERT_FALSE(esperados.isEmpty());
        esperados.first()->setFocus();
        // setFocus may take effect only once the window is active, so this waits until focus has
        // arrived.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == esperados.first(); }));
        QList<QWidget*> visitados{QApplication::focusWidget()};
        // One Tab fewer than there are stops, since the first stop was reached by setFocus.
        for (int k = 1; k < esperados.size(); ++k) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visitados << QApplication::focusWidget();
        }
        EXPECT_EQ(visitados, esperados);
        // One more Tab after the last control must wrap to the first, so focus circles inside the
        // window.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), esperados.first());  // round the window, not out of it
        janela->hide();
    }
}

TEST(Keyboard, EscClosesEachSecondaryWindowAndEnterClicksTheFocusedButton) {
    JanelasTeste f;
    for (QWidget* janela : janelasSecundarias(f.j)) {
        SCOPED_TRACE(janela->objectName().toStdString());
        mostraAtiva(janela);
        QList<QWidget*> ws;
        ordemDoLayout(janela->layout(), ws);
        // Focus sits on a control so that Esc is sent where the operator's key would go, not to
        // the window itself.
        ws.first()->setFocus();
        QTest::keyClick(ws.first(), Qt::Key_Escape);
        EXPECT_FALSE(janela->isVisible());
    }
    // Enter on a focused button clicks it: "Fechar" of the overdue list.
    QWidget* sinal = f.j.frmSinal;
    mostraAtiva(sinal);
    // The overdue list's close button: Return on it while focused must click it and close the
    // window.
    auto* fechar = sinal->findChild<QPushButton*>("btFecharRel");
    fechar->setFocus();
    QTest::keyClick(fechar, Qt::Key_Return);
    EXPECT_FALSE(sinal->isVisible());
}

TEST(Keyboard, SpaceAndArrowsOnTheSettingsAskAsAClickAndNoKeepsTheState) {
    JanelasTeste f;
    TForm1& form = *f.j.Form1;
    ASSERT_TRUE(MostraAtiva(form));
    f.w<QTabWidget>("PageControl1")->setCurrentWidget(f.w<QWidget>("TabSheet1"));
    // The saved configuration byte must be unchanged once both questions are answered No.
    const uint8_t config = f.app.cfg.Config;
    // Answers the question the key brings up with No, and keeps its text.
    const auto naoA = [](QString* pergunta) {
        QTimer::singleShot(0, [pergunta] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                *pergunta = box->text();
                for (QAbstractButton* b : box->buttons())
                    if (box->buttonRole(b) == QMessageBox::NoRole)
                        b->click();
            }
        });
    };
    auto* verao = f.w<QCheckBox>("CheckBox1");
    const bool marcada = verao->isChecked();
    verao->setFocus();
    QString pergunta;
    naoA(&pergunta);
    // Space on the summer-time tick box must ask for confirmation as a click does, and the No
    // answer must leave the box as it was.
    QTest::keyClick(verao, Qt::Key_Space);
    EXPECT_EQ(pergunta, "Modificar configuracao horario de verao ?  Sera alterado em todos os Servos.");
    EXPECT_EQ(verao->isChecked(), marcada);

    auto* sem = f.w<QRadioButton>("RadioButton1");
    ASSERT_TRUE(sem->isChecked());
    sem->setFocus();
    pergunta.clear();
    naoA(&pergunta);
    // Down on the checked "Sem Paridade" would move the choice to "Impar"; it must raise the
    // parity question, and No must keep the first option checked and the second unchecked.
    QTest::keyClick(sem, Qt::Key_Down);
    EXPECT_TRUE(pergunta.startsWith("Recomendamos NAO usar paridade.")) << pergunta.toStdString();
    EXPECT_TRUE(sem->isChecked());
    EXPECT_FALSE(f.w<QRadioButton>("RadioButton2")->isChecked());
    EXPECT_EQ(f.app.cfg.Config, config);
}

TEST(Keyboard, EscOnTheLogWindowPutsTheButtonBackAsItsOwnClickDoes) {
    JanelasTeste f;
    TForm1& form = *f.j.Form1;
    form.show();
    auto* botao = f.w<QPushButton>("Button5");
    // Button5 opens the log viewer and switches its caption to "Fechar Log".
    botao->click();
    auto* visor = reinterpret_cast<QWidget*>(f.j.visorLog);
    ASSERT_TRUE(visor->isVisible());
    ASSERT_EQ(botao->text(), "Fechar Log");
    visor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(visor));
    // Esc closes the viewer from inside it and must restore the button's caption as the button's
    // own close does.
    QTest::keyClick(visor, Qt::Key_Escape);
    EXPECT_FALSE(visor->isVisible());
    EXPECT_EQ(botao->text(), "Abrir Log");
    // One click opens it again, as after its own closing.
    botao->click();
    EXPECT_TRUE(visor->isVisible());
    EXPECT_EQ(botao->text(), "Fechar Log");
    botao->click();
    EXPECT_FALSE(visor->isVisible());
    EXPECT_EQ(botao->text(), "Abrir Log");
}

TEST(Keyboard, CtrlTabMovesBetweenThePagesInTheirOrderFromAnyControl) {
    JanelasTeste f;
    TForm1& form = *f.j.Form1;
    ASSERT_TRUE(MostraAtiva(form));
    auto* paginas = f.w<QTabWidget>("PageControl1");
    const int n = paginas->count();
    // From the page's tab and from the servo list beside the pages.
    for (QWidget* foco : {static_cast<QWidget*>(paginas->tabBar()), static_cast<QWidget*>(form.listBox())}) {
        for (int i = 0; i < n; ++i) {
            SCOPED_TRACE(std::string(Paginas[i][1]) + " " + foco->metaObject()->className());
            paginas->setCurrentIndex(i);
            foco->setFocus();
            // Ctrl+Tab moves to the next page and wraps: from the last page, index 6, it goes to
            // 0.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
            EXPECT_EQ(paginas->currentIndex(), (i + 1) % n);
            // Ctrl+Shift+Backtab must return to the page the step started from, e.g. from 0 back
            // to 6 after a wrap.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
            EXPECT_EQ(paginas->currentIndex(), i);
        }
    }
}

TEST(Dates, ASeparatorTypedInAnActiveWindowStaysInTheField) {
    JanelasTeste f;
    TForm1& form = *f.j.Form1;
    ASSERT_TRUE(MostraAtiva(form));
    f.w<QTabWidget>("PageControl1")->setCurrentIndex(4);
    auto* ini = f.w<QDateEdit>("DtEditIni");
    auto* fim = f.w<QDateEdit>("DtEditFim");
    // The '/' of the main keys and of the keypad.
    for (const auto mod : {Qt::NoModifier, Qt::KeypadModifier}) {
        SCOPED_TRACE(int(mod));
        ini->setDate(ini->minimumDate());
        fim->setDate(QDate(2026, 3, 5));
        ini->setFocus();
        // Digits are typed as text, while each slash is sent as a key with the modifier under
        // test.
        for (const char* parte : {"01", "/", "03", "/", "2026"}) {
            if (QString(parte) == "/")
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Slash, mod);
            else
                QTest::keyClicks(QApplication::focusWidget(), parte);
        }
        // The slash must stay in this field as a separator: the full date is shown, the end date
        // is untouched and focus has not moved on.
        EXPECT_EQ(ini->text(), "01/03/2026");
        EXPECT_EQ(fim->date(), QDate(2026, 3, 5));
        EXPECT_EQ(QApplication::focusWidget(), ini);
    }
}
