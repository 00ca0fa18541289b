#include "core/gui/editor_data.h"

#include "core/regional.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QSignalBlocker>

EditorData::EditorData(QWidget* parent) : QDateEdit(parent) {
    setDisplayFormat(Regional::formatoData);
    setCalendarPopup(true);
    setSpecialValueText(QStringLiteral(" "));
    setDate(minimumDate());
    calendarWidget()->installEventFilter(this);
}

void EditorData::keyPressEvent(QKeyEvent* e) {
    // The blank has no sections to type into: show a date first (today's),
    // its day selected, so the digits replace it section by section.
    const QString t = e->text();
    const bool digito = t.size() == 1 && t.at(0).isDigit();
    if (vazio() && digito && !isReadOnly()) {
        setDate(QDate::currentDate());
        setCurrentSection(QDateTimeEdit::DaySection);
        setSelectedSection(QDateTimeEdit::DaySection);
        digitados_ = QStringLiteral("");
    }
    if (!digitados_.isNull() && !digito && t != QStringLiteral("/"))
        digitados_ = QString();
    QDateEdit::keyPressEvent(e);
    if (digitados_.isNull() || !digito)
        return;
    // Typed whole, the date is taken as typed: section by section the day
    // is cut to the month shown meanwhile (29 in a February of today's year).
    digitados_ += t;
    if (digitados_.size() == 8) {
        const QDate d = QDate::fromString(digitados_, QStringLiteral("ddMMyyyy"));
        if (d.isValid() && d >= minimumDate() && d <= maximumDate())
            setDate(d);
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
