#pragma once
// The main window: every control of the seven pages with its name, caption
// and hint. Subsystems attach their handlers by control name.
#include "core/gui/janela_operador.h"

#include <QWidget>
#include <functional>

class QLineEdit;
class QListWidget;
class QTabWidget;
struct Aplicacao;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(Aplicacao& app, QWidget* parent = nullptr);

    JanelaOperador& operador() { return op_; }
    QWidget* controle(const QString& nome) const { return op_.controle(nome); }
    template <class T>
    T* controle(const QString& nome) const { return qobject_cast<T*>(op_.controle(nome)); }

    // Handler wiring; every handler runs under the general error report.
    void aoClicar(const QString& nome, std::function<void()> f);
    // Mouse press on a tick box or option button: runs before the control
    // changes its own state.
    void aoPressionar(const QString& nome, std::function<void()> f);
    // A choice made by the operator in a drop-down list (not programmatic).
    void aoEscolher(const QString& nome, std::function<void(int)> f);
    // Any change of a tick box's state.
    void aoMudar(const QString& nome, std::function<void()> f);
    // A tick box's state changed by the operator (mouse anywhere on it, double
    // click, Space, mnemonic); runs after the change, not for programmatic ones.
    void aoOperadorMudar(const QString& nome, std::function<void()> f);

    // The servo list widget mirrors app.lista.
    QListWidget* listBox() const { return lista_; }

signals:
    void ListBox1Click();
    // Enter in the port list's field with a name that is not in the list.
    void PortaDigitada(const QString& texto);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool teclaNoControle(QObject* o, QKeyEvent* k);
    void closeEvent(QCloseEvent* e) override;

private:
    void montaPaginas();
    // One builder per page, in tab order; each returns its page.
    QWidget* paginaConfigurar();
    QWidget* paginaAdmin();
    QWidget* paginaColetar();
    QWidget* paginaParcial();
    QWidget* paginaResultData();
    QWidget* paginaManut();
    QWidget* paginaFalhas();
    void sincronizaLista();
    void cliqueNaLista();  // the list's selection into app.lista, then ListBox1Click

    Aplicacao& app_;
    JanelaOperador op_;
    QTabWidget* paginas_ = nullptr;
    QListWidget* lista_ = nullptr;
    QLineEdit* campoPorta_ = nullptr;
    bool sincronizando_ = false;
    bool cliqueMudou_ = false;  // the click under way changed the selection
    QHash<QObject*, std::function<void()>> pressionar_;
};
