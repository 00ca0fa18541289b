#pragma once
// What a routine may show or ask: the controls of one window, by objectName,
// and the modal dialogs. Qt windows implement it; tests use a recorder.
#include <QColor>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <stdexcept>

enum class Resposta { Ok, Cancelar, Sim, Nao };

// Buttons of a question box. Only Sim or Ok goes on.
enum class Botoes { OkCancelar, SimNaoCancelar, SimNao, SimCancelar };

// Nenhum on a message: the window takes the icon from the message's code.
enum class Icone { Nenhum, Informacao, Aviso, Erro, Pergunta };

// A file chosen in a save dialog, and which of the dialog's filters was chosen.
struct ArquivoEscolhido {
    QString caminho;
    int filtro = 0;
};

class Operador {
public:
    virtual ~Operador() = default;

    // Control properties. `propriedade` is a Qt property name ("text",
    // "checked", "enabled", "value", "maximum", "currentIndex", ...).
    virtual void define(const QString& controle, const char* propriedade, const QVariant& valor) = 0;
    virtual QVariant valor(const QString& controle, const char* propriedade) const = 0;
    // Background colour of an edit (invalid colour: back to the default).
    virtual void defineCor(const QString& controle, const QColor& cor) = 0;
    // Text colour (bar colour for a progress bar). Invalid colour: the default.
    virtual void defineCorTexto(const QString& controle, const QColor& cor) = 0;
    virtual void defineFoco(const QString& controle) = 0;
    // Items of a list or drop-down list.
    virtual void defineItens(const QString& controle, const QStringList& itens) = 0;
    virtual QStringList itens(const QString& controle) const = 0;

    // Modal dialogs.
    virtual void mensagem(const QString& texto, const QString& titulo = {}, Icone icone = Icone::Nenhum) = 0;
    virtual Resposta pergunta(const QString& texto, Botoes botoes, const QString& titulo = {},
                              Resposta padrao = Resposta::Sim, Icone icone = Icone::Pergunta) = 0;
    // One-line input; nullopt when cancelled.
    virtual std::optional<QString> entrada(const QString& titulo, const QString& prompt,
                                           const QString& inicial) = 0;

    // Save dialog starting at `inicial`, with filters such as "Excel (*.xlsx)";
    // nullopt when cancelled (a window without dialogs cancels).
    virtual std::optional<ArquivoEscolhido> arquivoParaGravar(const QString& titulo, const QString& inicial,
                                                             const QStringList& filtros) {
        (void)titulo, (void)inicial, (void)filtros;
        return std::nullopt;
    }

    // Let the window repaint while a routine works (no user input is taken).
    virtual void atualizaTela() {}
    // The same, but clicks and keys on the button `controle` go through, so
    // the operator can stop the work: true once that button has been pressed.
    virtual bool atualizaTelaAteCancelar(const QString& controle) {
        (void)controle;
        atualizaTela();
        return false;
    }

    // Progress of a long run (the main window's bar): `atual` of `maximo`
    // done, and whether a step of it has failed (the bar turns red). A window
    // without a bar shows nothing.
    virtual void progresso(int atual, int maximo) { (void)atual, (void)maximo; }
    virtual void progressoFalhou(bool falhou) { (void)falhou; }

    // Shorthands.
    void escreve(const QString& controle, const QString& texto) { define(controle, "text", texto); }
    QString texto(const QString& controle) const { return valor(controle, "text").toString(); }
    void marca(const QString& controle, bool marcado) { define(controle, "checked", marcado); }
    bool marcado(const QString& controle) const { return valor(controle, "checked").toBool(); }
    // Status line n (1..3) of the main window: label and edit.
    void linha(int n, const QString& rotulo, const QString& texto) {
        escreve(QStringLiteral("Label%1").arg(n), rotulo);
        escreve(QStringLiteral("Edit%1").arg(n), texto);
    }
};

// An unguarded step failed: the handler ends and the application's general
// error report shows the text (see executaHandler).
struct ErroGeral : std::runtime_error {
    using std::runtime_error::runtime_error;
    explicit ErroGeral(const QString& texto) : std::runtime_error(texto.toStdString()) {}
    // What the report shows: the text, unless the failure can say more.
    virtual QString textoOperador() const { return QString::fromUtf8(what()); }
};

// The serial port itself failed in the middle of a command (a USB adapter
// pulled): a run that walks several servos ends, the servo on the bus keeps
// its events, and the port is closed so the next command opens it anew.
struct ErroPorta : ErroGeral {
    using ErroGeral::ErroGeral;
};
// What the operator is told of it.
inline QString textoFalhaDaPorta(const QString& falha) {
    return falha + QStringLiteral(": o comando parou e os dados ficam nos servos. Verifique o conversor e a porta. "
                                  "E084");
}

// Runs a handler; an exception that escapes it is the general error report.
template <class F>
void executaHandler(Operador& ui, F&& f) {
    try {
        f();
    } catch (const ErroPorta& e) {
        ui.mensagem(textoFalhaDaPorta(e.textoOperador()));
    } catch (const ErroGeral& e) {
        ui.mensagem(e.textoOperador(), {}, Icone::Erro);
    } catch (const std::exception& e) {
        ui.mensagem(QString::fromUtf8(e.what()), {}, Icone::Erro);
    }
}
