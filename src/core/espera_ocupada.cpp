#include "core/espera_ocupada.h"

#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

namespace {
int profundidade = 0;
bool cursorOcupado = false;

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

class Descarta : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) override {
        return entradaDoOperador(e) && !QGuiApplication::modalWindow();
    }
};

Descarta* filtro() {
    static Descarta* f = new Descarta;
    return f;
}

bool comJanelas() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

// One wait: the filter is on while any wait runs.
class Ocupado {
public:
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
void atualiza() {
    if (!QCoreApplication::instance())
        return;
    Ocupado o;
    QCoreApplication::processEvents();
}

void espera(int ms) {
    if (ms <= 0 || !QCoreApplication::instance())
        return;
    Ocupado o;
    QEventLoop laco;
    QTimer::singleShot(ms, Qt::PreciseTimer, &laco, &QEventLoop::quit);
    laco.exec();
}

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
