/*
 * Adds two accessibility pieces that Qt lacks: an accessible interface for QComboBox, handed to Qt
 * through a factory, and a key filter for secondary windows. Qt asks the factory when it looks up
 * an object's interface. The factory answers only for combo box widgets and returns null
 * otherwise, so Qt's own interfaces apply to everything else. ListaAcessivel exposes the list's
 * current value both as its Value text and through a read-only text interface. TeclasJanela acts
 * only on key presses that reach the window it is parented to.
 */
#include "core/gui/acessibilidade.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

namespace {
// A drop-down list as Qt shows it, but named by its accessible name, and its
// current value read as text (a screen reader reads a list's value there).
class ListaAcessivel : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ListaAcessivel(QComboBox* c) : QAccessibleWidget(c, QAccessible::ComboBox) {}

    // Qt asks for each interface type through this cast. The text interface is this object itself;
    // every other type goes to the widget's base.
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // The value as read-only text: no selection, the caret at its end.
    QString valor() const { return lista()->isEditable() ? lista()->lineEdit()->text() : lista()->currentText(); }
    // Selection and caret changes are accepted and ignored, because the text is read-only and
    // never has a selection.
    void selection(int, int* inicio, int* fim) const override { *inicio = *fim = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return int(valor().size()); }
    void setCursorPosition(int) override {}
    // Offsets are clamped into the value, and a negative end means the value's end. For the value
    // "COM3", text(1, -1) gives "OM3", and text(3, 1) gives "" because the end is raised to the
    // start.
    QString text(int inicio, int fim) const override {
        const QString v = valor();
        inicio = std::clamp(inicio, 0, int(v.size()));
        fim = fim < 0 ? int(v.size()) : std::clamp(fim, inicio, int(v.size()));
        return v.mid(inicio, fim - inicio);
    }
    // The value is one short piece: every boundary gives it whole.
    QString textBeforeOffset(int, QAccessible::TextBoundaryType, int* inicio, int* fim) const override {
        *inicio = *fim = -1;
        return {};
    }
    // Nothing lies after the single piece either, so the offsets are -1 and the text is empty.
    QString textAfterOffset(int, QAccessible::TextBoundaryType, int* inicio, int* fim) const override {
        *inicio = *fim = -1;
        return {};
    }
    QString textAtOffset(int, QAccessible::TextBoundaryType, int* inicio, int* fim) const override {
        *inicio = 0;
        *fim = int(valor().size());
        return valor();
    }
    int characterCount() const override { return int(valor().size()); }
    // No on-screen geometry is given per character: an empty rectangle, and -1 for any point.
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    // No attributes, reported as spanning the whole value.
    QString attributes(int, int* inicio, int* fim) const override {
        *inicio = 0;
        *fim = int(valor().size());
        return {};
    }

    // Only fabrica builds this interface, and only for a QComboBox, so the widget is always one.
    QComboBox* lista() const { return static_cast<QComboBox*>(widget()); }

    // Value always reads the current text. Name is the accessible name that was set, or the value
    // when none was set, so an unnamed list still announces something.
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return valor();
        if (t == QAccessible::Name) {
            const QString nome = QAccessibleWidget::text(t);
            return nome.isEmpty() ? valor() : nome;
        }
        return QAccessibleWidget::text(t);
    }

    // Open or closed is read from the popup view's visibility on each call, so the state follows
    // the list without listening to it.
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        const bool aberta = lista()->view()->isVisible();
        s.expandable = true;
        s.expanded = aberta;
        s.collapsed = !aberta;
        s.editable = lista()->isEditable();
        return s;
    }

    // Children: the popup's list, then the entry of an editable list.
    int childCount() const override { return lista()->isEditable() ? 2 : 1; }
    // Index 0 is the popup view, and index 1 is the line edit only on an editable list; any other
    // index gives null, which matches childCount and indexOfChild.
    QAccessibleInterface* child(int i) const override {
        if (i == 0)
            return QAccessible::queryAccessibleInterface(lista()->view());
        if (i == 1 && lista()->isEditable())
            return QAccessible::queryAccessibleInterface(lista()->lineEdit());
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface* c) const override {
        if (c && c->object() == lista()->view())
            return 0;
        if (c && lista()->isEditable() && c->object() == lista()->lineEdit())
            return 1;
        return -1;
    }

    QStringList actionNames() const override {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }
    // Either of the two actions toggles the popup: it hides the popup when shown and shows it
    // otherwise.
    void doAction(const QString& acao) override {
        if (acao == showMenuAction() || acao == pressAction()) {
            if (lista()->view()->isVisible())
                lista()->hidePopup();
            else
                lista()->showPopup();
            return;
        }
        QAccessibleWidget::doAction(acao);
    }
};

// Only an object that is a widget and reported as QComboBox gets the interface; null lets Qt's
// other factories and its own interfaces answer.
QAccessibleInterface* fabrica(const QString& classe, QObject* o) {
    if (classe == QLatin1String("QComboBox") && o && o->isWidgetType())
        return new ListaAcessivel(static_cast<QComboBox*>(o));
    return nullptr;
}

class TeclasJanela : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        // Keys that reach the window itself are those no control took.
        auto* janela = static_cast<QWidget*>(parent());
        // Events for other objects, and events other than key presses, pass untouched.
        if (o != janela || e->type() != QEvent::KeyPress)
            return false;
        auto* k = static_cast<QKeyEvent*>(e);
        // Esc alone closes the window; with any modifier the key goes on.
        if (k->key() == Qt::Key_Escape && k->modifiers() == Qt::NoModifier) {
            janela->close();
            return true;
        }
        // Enter clicks the focused push button when it is enabled; with a disabled button, or the
        // focus elsewhere, the key goes on.
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)
            if (auto* b = qobject_cast<QPushButton*>(janela->focusWidget()); b && b->isEnabled()) {
                b->click();
                return true;
            }
        return false;
    }
};
}  // namespace

// The function-local static runs the installation once, however many windows call this.
void instalaNomesDasListas() {
    // Factories installed last are asked first, so ours comes before Qt's.
    static const bool instalada = [] {
        QAccessible::installFactory(fabrica);
        return true;
    }();
    (void)instalada;
}

// The filter is created as a child of the window, so Qt deletes it with the window.
void teclasDaJanela(QWidget* janela) { janela->installEventFilter(new TeclasJanela(janela)); }
