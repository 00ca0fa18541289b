#pragma once
// A date field in the regional form (dd/MM/yyyy) that may stand empty: its
// lowest date shows as a blank. Digits typed into the blank fill day, month
// and year (12122026 gives 12/12/2026), and its calendar opens at the
// field's date, or at today's when the field is blank. F4 and Alt+Down open
// it; arrows walk it, Enter takes the day, Esc closes it without a change.
#include <QDateEdit>

class EditorData : public QDateEdit {
    Q_OBJECT
public:
    explicit EditorData(QWidget* parent = nullptr);
    bool vazio() const { return date() == minimumDate(); }
    // Opens the calendar (F4, Alt+Down), focused for the arrow keys.
    void abreCalendario();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    // Tab leaves the field at once (it would walk day, month and year first);
    // a separator typed in the field still moves to its next part.
    bool focusNextPrevChild(bool proximo) override {
        return naTecla_ ? QDateEdit::focusNextPrevChild(proximo) : QWidget::focusNextPrevChild(proximo);
    }
    void focusOutEvent(QFocusEvent* e) override;

private:
    // Digits typed since the blank; null when not typing into a blank.
    QString digitados_;
    QDate anterior_;  // the value before the typing began
    bool naTecla_ = false;  // inside a key typed into the field
};
