#pragma once
// The operator edge of a program without a window: controls are values kept
// in memory (the routines read back what they wrote, as from a window),
// messages go to standard error, and a question is refused with a clear
// line unless the program confirms it beforehand; never a dialog.
#include "core/operador.h"

#include <QHash>
#include <functional>

class OperadorTerminal : public Operador {
public:
    void define(const QString& controle, const char* propriedade, const QVariant& valor) override;
    QVariant valor(const QString& controle, const char* propriedade) const override;
    void defineCor(const QString&, const QColor&) override {}
    void defineCorTexto(const QString&, const QColor&) override {}
    void defineFoco(const QString&) override {}
    void defineItens(const QString& controle, const QStringList& itens) override { itens_[controle] = itens; }
    QStringList itens(const QString& controle) const override { return itens_.value(controle); }

    void mensagem(const QString& texto, const QString& titulo, Icone icone) override;
    Resposta pergunta(const QString& texto, Botoes botoes, const QString& titulo, Resposta padrao,
                      Icone icone) override;
    std::optional<QString> entrada(const QString& titulo, const QString& prompt, const QString& inicial) override;
    void progresso(int atual, int maximo) override;

    // Questions answered yes; else each is refused.
    bool confirma = false;
    bool recusou = false;
    // Hears every message, after it is printed (a command keeps them per servo).
    std::function<void(const QString&)> aoMostrar;
    // Hears each status line (1..3) the routines write: its label and text.
    std::function<void(const QString&)> aoEscreverLinha;
    // Hears the progress bar.
    std::function<void(int, int)> aoProgredir;
    // No output at all (a second operator whose texts the main one says).
    bool calado = false;

private:
    QHash<QString, QHash<QByteArray, QVariant>> valores_;
    QHash<QString, QStringList> itens_;
};

// Writes a line to standard error / standard output, in UTF-8, flushed.
void Erro(const QString& linha);
void Saida(const QString& linha);
// The first failure to write standard output (an errno), 0 when none.
int ErroDaSaida();
// A result written to standard output by other means failed with errno `e`.
void MarcaErroDaSaida(int e);
