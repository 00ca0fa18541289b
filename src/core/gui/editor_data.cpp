#include "core/gui/editor_data.h"

#include "core/regional.h"

#include <QCalendarWidget>
#include <QKeyEvent>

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
    if (vazio() && t.size() == 1 && t.at(0).isDigit() && !isReadOnly()) {
        setDate(QDate::currentDate());
        setCurrentSection(QDateTimeEdit::DaySection);
        setSelectedSection(QDateTimeEdit::DaySection);
    }
    QDateEdit::keyPressEvent(e);
}

bool EditorData::eventFilter(QObject* o, QEvent* e) {
    // The popup is given the field's date just before it shows; a blank
    // field would open it at the lowest date (September 1752).
    if (o == calendarWidget() && e->type() == QEvent::Show && vazio()) {
        auto* c = calendarWidget();
        c->setSelectedDate(QDate::currentDate());
        c->setCurrentPage(QDate::currentDate().year(), QDate::currentDate().month());
    }
    return QDateEdit::eventFilter(o, e);
}
