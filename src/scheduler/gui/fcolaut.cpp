/*
 * Builds the scheduler window and sends each of its Qt events into the FColAut handlers, each one
 * run through executaHandler on the window's JanelaOperador. The constructor lays out the
 * controls, creates Timer1 and lets EstadoAgenda switch it through aoMudarTimer1, points
 * agenda.janela at the operator, connects the handlers, and only then runs FormCreate, which loads
 * the stored schedule. Handlers reach controls by object name through Operador, so every control
 * is named from controles::FColAut or the Agenda name helpers. Edit6 and the reset check box get
 * an event filter instead of signals, and the destructor unhooks the agenda from the window.
 */
#include "scheduler/gui/fcolaut.h"

#include "aplicacao.h"
#include "core/regional.h"
#include "scheduler/agenda.h"
#include "scheduler/controles_fcolaut.h"
#include "scheduler/selecoes.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace c = controles::FColAut;

namespace {
// Index: slot number.
const char* const BotoesSalvar[] = {nullptr, c::Button1, c::Button3, c::Button5, c::Button7, c::Button9};
const char* const BotoesColetar[] = {nullptr, c::Button2, c::Button4, c::Button6, c::Button8, c::Button10};
// Only the four shifts have a "Turno n" label under their list; the period is titled by its group
// box, so this table stops at index 4.
const char* const RotulosTurno[] = {nullptr, c::Label1, c::Label2, c::Label3, c::Label4};

// Creates a widget owned by pai, so Qt deletes it with its parent, and names it so lookups by name
// find it. The text is set only for widget types that have setText (labels, buttons, line edits,
// check boxes); this is decided at compile time by the requires expression, so QFrame, QListWidget
// and QGroupBox compile without it. An empty dica clears the tooltip.
template <class W>
W* novo(QWidget* pai, const QString& nome, const QString& texto = {}, const QString& dica = {}) {
    auto* w = new W(pai);
    w->setObjectName(nome);
    if constexpr (requires { w->setText(texto); })
        w->setText(texto);
    w->setToolTip(dica);
    return w;
}

QLineEdit* campoHora(QWidget* pai, const QString& nome, const QString& texto, const QString& dica = {}) {
    auto* e = novo<QLineEdit>(pai, nome, texto, dica);
    // Eight characters is exactly "hh:mm:ss".
    e->setMaxLength(8);
    e->setMaximumWidth(90);
    return e;
}

// Read-only list of the servos stored for slot n. The selection itself is made in the main window,
// so clicking or focusing an entry here is disabled. The object name comes from
// Agenda::listaNomes(n) so that PreencheListaTurno fills this list.
QListWidget* listaNomes(QWidget* pai, int n) {
    auto* l = novo<QListWidget>(pai, Agenda::listaNomes(n));
    l->setSelectionMode(QAbstractItemView::NoSelection);
    l->setFocusPolicy(Qt::NoFocus);
    l->setMinimumHeight(110);
    return l;
}

// What the scheduler did and will do for slot n.
QLabel* situacao(QWidget* pai, int n) {
    // Word wrap is on because the text holds both the last and the next collection.
    auto* l = novo<QLabel>(pai, Agenda::campoSituacao(n));
    l->setWordWrap(true);
    l->setAccessibleName(n == EstadoAgenda::SlotPeriodo ? QStringLiteral("Situacao P1")
                                                        : QStringLiteral("Situacao Turno %1").arg(n));
    return l;
}

// Converts the table entries into names for lookup; valid for n from 1 to 5, since index 0 of the
// tables is null.
QString botaoSalvar(int n) { return QLatin1String(BotoesSalvar[n]); }
QString botaoColetar(int n) { return QLatin1String(BotoesColetar[n]); }
}  // namespace

CampoData::CampoData(QWidget* parent) : EditorData(parent) {
    setDisplayFormat(Regional::formatoData);
    setCalendarPopup(true);
    // The minimum date stands for the empty field.
    setSpecialValueText(QStringLiteral(" "));
    setDate(QDate::currentDate());
}

// Example: a field at its minimum date gives "", while any other date gives its regional text.
QString CampoData::texto() const { return date() == minimumDate() ? QString() : Regional::data(date()); }

// A text Regional::lerData cannot read gives an invalid date, which is stored as the blank minimum
// date. So a stored empty DataColeta comes back as an empty field.
void CampoData::defineTexto(const QString& t) {
    const QDate d = Regional::lerData(t);
    setDate(d.isValid() ? d : minimumDate());
}

TFColAut::TFColAut(Aplicacao& app, QWidget* parent)
    : QWidget(parent, Qt::Window), app_(app), op_(this) {
    setObjectName(c::FColAut);
    setWindowTitle(QStringLiteral("Vexmar KV-4620 - Coleta Automatica"));
    // Must run before ligaHandlers, which finds each control by its name.
    montaControles();

    timer_ = new QTimer(this);
    timer_->setObjectName("Timer1");
    // One tick per second matches EstadoAgenda::ultimoTique, which holds whole seconds.
    timer_->setInterval(1000);
    EstadoAgenda& ag = app_.agenda;
    // Set before FormCreate runs, because every handler reaches the window's controls through
    // agenda.ui().
    ag.janela = &op_;
    ag.aoMudarTimer1 = [this](bool liga) {
        if (!liga)
            timer_->stop();
        else if (!timer_->isActive())
            timer_->start();
    };
    ligaHandlers();
    // Runs last, once the controls, the timer and the agenda's pointers all exist.
    executa([this] { FColAut::FormCreate(app_); });
}

TFColAut::~TFColAut() {
    // The application outlives the window: nothing may call into it any more.
    app_.agenda.aoMudarTimer1 = nullptr;
    // Cleared only when the pointer is still this window's operator, so a pointer set by another
    // window is kept.
    if (app_.agenda.janela == &op_)
        app_.agenda.janela = nullptr;
}

// The single path every handler lambda in this file takes into the handler code.
void TFColAut::executa(const std::function<void()>& f) { executaHandler(op_, f); }

void TFColAut::montaControles() {
    auto* raiz = new QVBoxLayout(this);

    // Shifts, on a lowered silver panel.
    auto* turnos = novo<QFrame>(this, c::Panel1);
    // A sunken panel with a silver (192, 192, 192) background sets the shifts apart from the
    // period group.
    turnos->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    turnos->setAutoFillBackground(true);
    QPalette p = turnos->palette();
    p.setColor(QPalette::Window, QColor(192, 192, 192));
    turnos->setPalette(p);
    auto* gt = new QGridLayout(turnos);
    gt->addWidget(novo<QLabel>(turnos, c::Label13, QStringLiteral("Coleta Automatica por Turno")), 0, 0, 1, 4);
    // One column per shift; rows 1 to 7 hold the list, label, save button, collect button, time
    // field, enable box and status. The local c below shadows the c:: namespace alias inside the
    // loop, so control names in the loop come from the tables and Agenda helpers instead.
    for (int n = 1; n <= 4; ++n) {
        const int c = n - 1;
        const bool dicas = n == 1;  // only shift 1 carries hints
        auto* lista = listaNomes(turnos, n);
        auto* rotulo = novo<QLabel>(turnos, RotulosTurno[n], QStringLiteral("Turno %1").arg(n));
        rotulo->setBuddy(lista);
        lista->setAccessibleName(rotulo->text());
        gt->addWidget(lista, 1, c);
        gt->addWidget(rotulo, 2, c);
        gt->addWidget(novo<QPushButton>(turnos, botaoSalvar(n), QStringLiteral("Salvar Selecao T%1").arg(n),
                                        dicas ? QStringLiteral("Selecione os servos no formulario Principal em "
                                                               "Selecionar Maquinas.\r\nClique aqui para salvar "
                                                               "essa selecao para coleta automatica.")
                                              : QString()),
                      3, c);
        gt->addWidget(novo<QPushButton>(turnos, botaoColetar(n), QStringLiteral("Coletar T%1").arg(n),
                                        dicas ? QStringLiteral("Coleta Manual do turno 1") : QString()),
                      4, c);
        // The initial text, such as "Edit1", is not a time of day: lerHorario rejects it, so a
        // shift whose time was never typed cannot be enabled.
        auto* horario = campoHora(turnos, Agenda::campoHorario(n), QStringLiteral("Edit%1").arg(n),
                                dicas ? QStringLiteral("Coloque aqui o horario, para coletar os dados "
                                                       "automaticamente\r\ndo turno 1.")
                                      : QString());
        horario->setAccessibleName(QStringLiteral("Horario Turno %1").arg(n));
        gt->addWidget(horario, 5, c);
        gt->addWidget(novo<QCheckBox>(turnos, Agenda::caixa(n), QStringLiteral("Habilitar T%1").arg(n),
                                      dicas ? QStringLiteral("Marque para coletar automaticamente turno 1,\r\nno "
                                                             "horario definido acima.")
                                            : QString()),
                      6, c);
        gt->addWidget(situacao(turnos, n), 7, c);
    }
    raiz->addWidget(turnos);

    // The period.
    auto* periodo = novo<QGroupBox>(this, c::GroupBox1);
    periodo->setTitle(QStringLiteral("Coleta por Periodo"));
    auto* gp = new QGridLayout(periodo);
    auto* data = new CampoData(periodo);
    data->setObjectName(c::DtDataColeta);
    // Each label is paired with its field and given a row; linha ends at 5, which places the
    // status label under all of them.
    const struct {
        const char* rotulo;
        const char* texto;
        QWidget* campo;
    } campos[] = {
        {c::Label5, "Data da Coleta", data},
        {c::Label6, "Inicio", campoHora(periodo, c::Edit5, {}, QStringLiteral("Horario que inicia a primeira coleta do dia."))},
        {c::Label7, "Periodo",
         campoHora(periodo, c::Edit6, QStringLiteral("00:00:00"),
                   QStringLiteral("Periodo : Intervalo de tempo no qual havera a\r\ncoleta de dados automaticamente. "
                                  "Exemplo coletar\r\na cada uma hora e meia ->  01:30:00 . "))},
        {c::Label8, "Proxima Coleta", campoHora(periodo, c::Edit7, {}, QStringLiteral("A proxima coleta ocorrera nesta hora."))},
        {c::Label9, "Fim",
         campoHora(periodo, c::Edit8, {},
                   QStringLiteral("Nao coleta a partir deste horario.\r\nReinicia automaticamente no horario "
                                  "\"Inicio\"."))},
    };
    int linha = 0;
    for (const auto& k : campos) {
        auto* rotulo = novo<QLabel>(periodo, QLatin1String(k.rotulo), QLatin1String(k.texto));
        rotulo->setBuddy(k.campo);
        gp->addWidget(rotulo, linha, 0);
        gp->addWidget(k.campo, linha++, 1);
    }
    auto* servosPeriodo = listaNomes(periodo, 5);
    servosPeriodo->setAccessibleName(QStringLiteral("Servos do Periodo"));
    // The period's servo list spans all five field rows in column 2.
    gp->addWidget(servosPeriodo, 0, 2, linha, 1);
    gp->addWidget(novo<QPushButton>(periodo, botaoSalvar(5), QStringLiteral("Salvar Selecao P1")), 0, 3);
    gp->addWidget(novo<QPushButton>(periodo, botaoColetar(5), QStringLiteral("Coletar P1"),
                                    QStringLiteral("Coleta Manual do Periodo 1")),
                  1, 3);
    gp->addWidget(novo<QCheckBox>(periodo, Agenda::caixa(5), QStringLiteral("Habilitar P1")), 2, 3);
    // The status line goes under the five field rows and spans all four columns.
    gp->addWidget(situacao(periodo, 5), linha, 0, 1, 4);
    raiz->addWidget(periodo);

    // Counter reset and status.
    auto* pe = new QHBoxLayout;
    auto* reset = new QVBoxLayout;
    reset->addWidget(novo<QLabel>(this, c::Label10, QStringLiteral("Contador Pecas")));
    reset->addWidget(novo<QCheckBox>(this, c::ckbHabilitaReset, QStringLiteral("Habilita Reset"),
                                     QStringLiteral("Reseta automaticamente apos coletar periodo ou turnos.")));
    pe->addLayout(reset);
    pe->addStretch(1);
    auto* status = new QGridLayout;
    status->addWidget(novo<QLabel>(this, c::Label11, QStringLiteral("Status Coleta")), 0, 0, 1, 2);
    auto* shape = novo<QFrame>(this, c::Shape1);
    shape->setFrameStyle(QFrame::Box | QFrame::Plain);
    shape->setFixedSize(24, 16);
    status->addWidget(shape, 1, 0);
    status->addWidget(novo<QLabel>(this, c::Label12, QStringLiteral("Desativada")), 1, 1);
    pe->addLayout(status);
    raiz->addLayout(pe);
}

void TFColAut::ligaHandlers() {
    // n is captured by value, so each lambda keeps its own slot number.
    for (int n = 1; n <= EstadoAgenda::QtdSlots; ++n) {
        connect(qobject_cast<QPushButton*>(op_.controle(botaoSalvar(n))), &QPushButton::clicked, this,
                [this, n] { executa([this, n] { FColAut::SalvarSelecaoClick(app_, n); }); });
        connect(qobject_cast<QPushButton*>(op_.controle(botaoColetar(n))), &QPushButton::clicked, this,
                [this, n] { executa([this, n] { FColAut::ColetarClick(app_, n); }); });
        // toggled, unlike clicked, is also emitted when the box's state is changed from code.
        connect(qobject_cast<QCheckBox*>(op_.controle(Agenda::caixa(n))), &QCheckBox::toggled, this,
                [this, n] { executa([this, n] { FColAut::CheckBoxChange(app_, n); }); });
    }
    // Only these two controls are filtered, so the else branch of eventFilter only ever sees
    // ckbHabilitaReset.
    for (const char* nome : {c::Edit6, c::ckbHabilitaReset})
        op_.controle(QLatin1String(nome))->installEventFilter(this);
    connect(timer_, &QTimer::timeout, this, [this] { executa([this] { Timer1Timer(app_); }); });
}

// On Edit6, losing focus recalculates the next collection and a key release may reset it. On the
// reset box, a left press is handled before the box toggles.
bool TFColAut::eventFilter(QObject* o, QEvent* e) {
    if (o->objectName() == QLatin1String(c::Edit6)) {
        if (e->type() == QEvent::FocusOut)
            executa([this] { FColAut::Edit6Exit(app_); });
        else if (e->type() == QEvent::KeyRelease)
            executa([this] { FColAut::Edit6KeyUp(app_); });
    } else if (e->type() == QEvent::MouseButtonPress &&
               static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        // Runs before the box changes its own state. A dialog that took the
        // mouse release leaves the box as it was.
        auto* principal = dynamic_cast<JanelaOperador*>(app_.principal);
        // Example: if 3 dialogs had been shown before the press and the handler shows another, the
        // count becomes 4 and differs from 3. The press is then swallowed, so the box keeps its
        // state.
        const int antes = principal ? principal->dialogosMostrados() : 0;
        executa([this] { FColAut::ckbHabilitaResetMouseDown(app_); });
        if (principal && principal->dialogosMostrados() != antes) {
            // Swallowing the press alone could leave the box drawn as pressed; this clears that
            // before the event is stopped.
            static_cast<QCheckBox*>(o)->setDown(false);
            return true;
        }
    }
    return QWidget::eventFilter(o, e);
}

void TFColAut::closeEvent(QCloseEvent* e) {
    // fechada lets the main window set its button caption back to "Abrir".
    e->accept();  // FormClose: hidden, not destroyed; the schedule goes on
    emit fechada();
}

void TFColAut::changeEvent(QEvent* e) {
    // Runs only while the window is still visible, so a deactivation that comes from hiding the
    // window does not save.
    if (e->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible())
        executa([this] { FColAut::FormDeactivate(app_); });
    QWidget::changeEvent(e);
}
