#pragma once
// Operator interface for tests: records every control change and dialog,
// and answers questions and inputs from a script. It stands for one window,
// whose control names it is given (core/controles.h): a name that window
// does not have fails the running test.
#include "core/controles.h"
#include "core/operador.h"

#include <QHash>
#include <QSet>
#include <QList>
#include <deque>

struct Dialogo {
    enum Tipo { Mensagem, Pergunta, Entrada, Arquivo } tipo;
    QString texto;  // message or question text; for an input, the prompt; for a file, the initial name
    QString titulo;
    Botoes botoes = Botoes::OkCancelar;
    Icone icone = Icone::Nenhum;
};

// A database failure's message names the file and the cause before the
// step's own coded text and SQLite's text after it: the step's text alone,
// or the whole text of any other message.
QString textoDoPasso(const QString& mensagem);
QStringList textosDosPassos(const QStringList& mensagens);

class OperadorGravador : public Operador {
public:
    explicit OperadorGravador(ListaControles controles);

    void define(const QString& controle, const char* propriedade, const QVariant& valor) override;
    QVariant valor(const QString& controle, const char* propriedade) const override;
    void defineCor(const QString& controle, const QColor& cor) override;
    void defineCorTexto(const QString& controle, const QColor& cor) override;
    void defineFoco(const QString& controle) override { foco = confere(controle); }
    void defineItens(const QString& controle, const QStringList& itens) override;
    QStringList itens(const QString& controle) const override;

    void mensagem(const QString& texto, const QString& titulo, Icone icone) override;
    Resposta pergunta(const QString& texto, Botoes botoes, const QString& titulo, Resposta padrao,
                      Icone icone) override;
    std::optional<QString> entrada(const QString& titulo, const QString& prompt,
                                   const QString& inicial) override;
    std::optional<ArquivoEscolhido> arquivoParaGravar(const QString& titulo, const QString& inicial,
                                                     const QStringList& filtros) override;
    bool atualizaTelaAteCancelar(const QString& controle) override;
    void progresso(int atual, int maximo) override;
    void progressoFalhou(bool falhou) override { progressoEmFalha = falhou; }

    // Script: answers taken in order. With none left, a question is answered
    // Cancelar (Nao for Yes/No boxes) and an input is cancelled.
    std::deque<Resposta> respostas;
    std::deque<std::optional<QString>> entradas;
    // Answers of save dialogs (none left: cancelled), and the filters the last one offered.
    std::deque<std::optional<ArquivoEscolhido>> arquivos;
    QStringList filtrosOferecidos;
    // The stop button is pressed at this call of atualizaTelaAteCancelar
    // (1 = the first); 0: never. `atualizacoes` counts the calls.
    int cancelaNaAtualizacao = 0;
    int atualizacoes = 0;

    QList<Dialogo> dialogos;
    QStringList mensagens() const;  // texts of every dialog, in order
    QStringList avisos() const;     // texts of the message boxes only, in order
    QHash<QString, QColor> cores, coresTexto;
    QString foco;
    // The last progress shown ("progresso=atual/maximo" in historico).
    int progressoAtual = 0, progressoMaximo = 0;
    bool progressoEmFalha = false;
    // Every write, in order, as "controle.propriedade=valor".
    QStringList historico;

private:
    const QString& confere(const QString& controle) const;

    QSet<QString> controles_;
    QHash<QString, QVariant> props_;
    QHash<QString, QStringList> itens_;
};
