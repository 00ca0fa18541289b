#include "core/gui/editor_data.h"

#include "core/regional.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QToolTip>

EditorData::EditorData(QWidget* parent) : QDateEdit(parent) {
    setDisplayFormat(Regional::formatoData);
    setCalendarPopup(true);
    setSpecialValueText(QStringLiteral(" "));
    setDate(minimumDate());
    auto* c = calendarWidget();
    c->installEventFilter(this);
    // The calendar's parts, named for a screen reader by what they are.
    c->setAccessibleName(QStringLiteral("Calendario"));
    const struct {
        const char* parte;
        const char* nome;
    } partes[] = {{"qt_calendar_prevmonth", "Mes anterior"}, {"qt_calendar_nextmonth", "Proximo mes"},
                  {"qt_calendar_monthbutton", "Mes"},        {"qt_calendar_yearbutton", "Ano"},
                  {"qt_calendar_yearedit", "Ano do calendario"}, {"qt_calendar_calendarview", "Dias do mes"},
                  {"qt_calendar_navigationbar", "Navegacao do calendario"}};
    for (const auto& p : partes)
        if (auto* w = c->findChild<QWidget*>(QLatin1String(p.parte)))
            w->setAccessibleName(QString::fromLatin1(p.nome));
}

void EditorData::abreCalendario() {
    if (!isEnabled() || isReadOnly())
        return;
    // The popup has no opening call of its own: a press on its arrow opens it,
    // as a click of the mouse does.
    QStyleOptionComboBox opcao;
    opcao.initFrom(this);
    opcao.editable = true;
    opcao.subControls = QStyle::SC_All;
    const QRect seta = style()->subControlRect(QStyle::CC_ComboBox, &opcao, QStyle::SC_ComboBoxArrow, this);
    const QPointF ponto = seta.isValid() ? QPointF(seta.center()) : QPointF(width() - 4, height() / 2.0);
    QMouseEvent aperta(QEvent::MouseButtonPress, ponto, mapToGlobal(ponto), Qt::LeftButton, Qt::LeftButton,
                       Qt::NoModifier);
    mousePressEvent(&aperta);
    QMouseEvent solta(QEvent::MouseButtonRelease, ponto, mapToGlobal(ponto), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
    mouseReleaseEvent(&solta);
    if (calendarWidget()->isVisible())
        calendarWidget()->setFocus();
}

void EditorData::keyPressEvent(QKeyEvent* e) {
    // F4 and Alt+Down open the calendar, as in every date field of the system.
    if (e->key() == Qt::Key_F4 || (e->key() == Qt::Key_Down && (e->modifiers() & Qt::AltModifier))) {
        abreCalendario();
        e->accept();
        return;
    }
    // The blank has no sections to type into: show a date first (today's),
    // its day selected, so the digits replace it section by section.
    const QString t = e->text();
    const bool digito = t.size() == 1 && t.at(0).isDigit();
    if (vazio() && digito && !isReadOnly()) {
        anterior_ = date();
        setDate(QDate::currentDate());
        setCurrentSection(QDateTimeEdit::DaySection);
        setSelectedSection(QDateTimeEdit::DaySection);
        digitados_ = QStringLiteral("");
    }
    if (!digitados_.isNull() && !digito && t != QStringLiteral("/"))
        digitados_ = QString();
    // The field's own key handling moves between its parts through
    // focusNextPrevChild (a typed '/'): that must not leave the field.
    naTecla_ = e->key() != Qt::Key_Tab && e->key() != Qt::Key_Backtab;
    QDateEdit::keyPressEvent(e);
    naTecla_ = false;
    if (digitados_.isNull() || !digito)
        return;
    // Typed whole, the date is taken as typed: section by section the day
    // is cut to the month shown meanwhile (29 in a February of today's year).
    digitados_ += t;
    if (digitados_.size() == 8) {
        const QDate d = QDate::fromString(digitados_, QStringLiteral("ddMMyyyy"));
        if (d.isValid() && d >= minimumDate() && d <= maximumDate()) {
            setDate(d);
            setToolTip(QString());
            setAccessibleDescription(QString());
        } else {
            // A day that does not exist (31/02) is refused, not cut to the
            // month's last: the field keeps what it had and says why.
            const QString aviso = QStringLiteral("Data inexistente: %1/%2/%3")
                                      .arg(digitados_.left(2), digitados_.mid(2, 2), digitados_.mid(4));
            setDate(anterior_);
            setToolTip(aviso);
            setAccessibleDescription(aviso);
            QToolTip::showText(mapToGlobal(rect().bottomLeft()), aviso, this);
        }
        digitados_ = QString();
    }
}

void EditorData::focusOutEvent(QFocusEvent* e) {
    digitados_ = QString();
    QDateEdit::focusOutEvent(e);
}

bool EditorData::eventFilter(QObject* o, QEvent* e) {
    // The popup is given the field's date just before it shows; a blank
    // field would open it at the lowest date (September 1752).
    if (o == calendarWidget() && e->type() == QEvent::Show && vazio()) {
        auto* c = calendarWidget();
        // Quietly: a selection signal would give the field this date, and
        // Esc would then restore it instead of the blank.
        const QSignalBlocker quieto(c);
        c->setSelectedDate(QDate::currentDate());
        c->setCurrentPage(QDate::currentDate().year(), QDate::currentDate().month());
    }
    return QDateEdit::eventFilter(o, e);
}
