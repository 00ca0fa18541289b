#pragma once
// The scheduler window: the four shifts and the period with their stored
// servos, the counter-reset option and the status of Timer1. Created hidden
// at start-up (its creation loads the schedule); closing it hides it and the
// schedule goes on.
#include "core/gui/editor_data.h"
#include "core/gui/janela_operador.h"

#include <QDateEdit>
#include <functional>
#include <QWidget>

class QTimer;
struct Aplicacao;

// A date field that can also be empty, as a stored DataColeta may be; its
// text is read and written in the regional form.
class CampoData : public EditorData {
    Q_OBJECT
    Q_PROPERTY(QString text READ texto WRITE defineTexto)
public:
    explicit CampoData(QWidget* parent = nullptr);
    QString texto() const;
    void defineTexto(const QString& t);
};

class TFColAut : public QWidget {
    Q_OBJECT
public:
    explicit TFColAut(Aplicacao& app, QWidget* parent = nullptr);
    ~TFColAut() override;

    JanelaOperador& operador() { return op_; }
    QTimer* Timer1() const { return timer_; }

signals:
    // The close box hid the window (FormClose).
    void fechada();

protected:
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void montaControles();
    void ligaHandlers();
    void executa(const std::function<void()>& f);

    Aplicacao& app_;
    JanelaOperador op_;
    QTimer* timer_ = nullptr;
};
