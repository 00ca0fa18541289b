/*
 * Keeps the event loop running while the bus works and drops operator input meanwhile. Each public
 * call puts an Ocupado on the stack. The first of several nested ones installs the Descarta filter
 * on the application and sets the wait cursor. The last one removes the filter and queues the
 * cursor's restoration. The nesting count, the cursor flag and the allowed control are shared by
 * the whole file, and the filter reads them on every event.
 */
#include "core/espera_ocupada.h"

#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWindow>

namespace {
// Number of Ocupado objects alive; 0 means no wait is running and the filter is off.
int profundidade = 0;
// True while this file holds an override cursor, so the cursor is pushed once and restored once
// however many waits follow each other.
bool cursorOcupado = false;
QPointer<QObject> permitido;  // the one control that takes input during a wait

// Shortcut events always count as operator input. The other listed types count only when
// spontaneous, so events the program posts or sends itself still get through: a synthesised click,
// or a close called in code.
bool entradaDoOperador(const QEvent* e) {
    switch (e->type()) {
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::Close:  // the close box would end the program mid-transaction
        return e->spontaneous();
    default:
        return false;
    }
}

// Walks up the parent chain from o: true when o is the allowed control or lies anywhere inside it.
bool dentroDoPermitido(const QObject* o) {
    for (; o; o = o->parent())
        if (o == permitido)
            return true;
    return false;
}

class Descarta : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override {
        // Anything that is not operator input passes, and so does everything while a modal window
        // is open, so a dialog raised during the wait can be answered.
        if (!entradaDoOperador(e) || QGuiApplication::modalWindow())
            return false;
        // The window hands a click or key on to its control, which is judged then.
        if (permitido && o->isWindowType() && e->type() != QEvent::Close)
            return false;
        // Operator input is swallowed unless an allowed control is set and the target is that
        // control or lies inside it.
        return !(permitido && dentroDoPermitido(o));
    }
};

// One filter for the whole run, created on first use and kept, so install and remove always refer
// to the same object.
Descarta* filtro() {
    static Descarta* f = new Descarta;
    return f;
}

// The cursor calls need a QGuiApplication; under a plain QCoreApplication only the filter is used.
bool comJanelas() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

// One wait: the filter is on while any wait runs.
class Ocupado {
public:
    // Only the outermost wait installs the filter and sets the cursor; nested waits just count.
    // The cursor flag is tested too: a restoration queued by an earlier wait may not have run yet,
    // and then the cursor is still set.
    Ocupado() {
        if (profundidade++ > 0)
            return;
        QCoreApplication::instance()->installEventFilter(filtro());
        if (comJanelas() && !cursorOcupado) {
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
            cursorOcupado = true;
        }
    }
    ~Ocupado() {
        if (--profundidade > 0)
            return;
        QCoreApplication::instance()->removeEventFilter(filtro());
        // The cursor comes back only when no wait follows at once: the
        // next wait of the operation would run this first.
        QTimer::singleShot(0, [] {
            // Tested again when the queued call runs: a wait begun in between leaves profundidade
            // above 0, and the cursor stays.
            if (profundidade == 0 && cursorOcupado) {
                QGuiApplication::restoreOverrideCursor();
                cursorOcupado = false;
            }
        });
    }
    Ocupado(const Ocupado&) = delete;
    Ocupado& operator=(const Ocupado&) = delete;
};
}  // namespace

namespace espera_ocupada {
// Without an application object there is no loop to run, so the call does nothing.
void atualiza() {
    if (!QCoreApplication::instance())
        return;
    Ocupado o;
    QCoreApplication::processEvents();
}

void atualizaPermitindo(QObject* p) {
    if (!QCoreApplication::instance())
        return;
    Ocupado o;
    // The previous allowed control is kept and put back afterwards, so a nested call naming
    // another control does not leave its own in place.
    const QPointer<QObject> antes = permitido;
    permitido = p;
    QCoreApplication::processEvents();
    permitido = antes;
}

void espera(int ms) {
    // A wait of zero or less returns at once without running any events.
    if (ms <= 0 || !QCoreApplication::instance())
        return;
    Ocupado o;
    QEventLoop laco;
    QTimer::singleShot(ms, Qt::PreciseTimer, &laco, &QEventLoop::quit);
    laco.exec();
}

// pronto is tested first, so a condition that already holds returns true even with ms of 0 or no
// application. Otherwise a 1 ms precise timer retests it inside a local loop, and a single-shot
// timer ends the loop at ms. The last pronto() catches a condition that turned true after the
// final test.
bool esperaAte(int ms, const std::function<bool()>& pronto) {
    if (pronto())
        return true;
    if (ms <= 0 || !QCoreApplication::instance())
        return false;
    Ocupado o;
    QEventLoop laco;
    bool pronta = false;
    QTimer teste;
    teste.setTimerType(Qt::PreciseTimer);
    QObject::connect(&teste, &QTimer::timeout, &laco, [&] {
        if (pronto()) {
            pronta = true;
            laco.quit();
        }
    });
    teste.start(1);
    QTimer::singleShot(ms, Qt::PreciseTimer, &laco, &QEventLoop::quit);
    laco.exec();
    return pronta || pronto();
}
}  // namespace espera_ocupada
