#pragma once
// The operator interface over the controls of one Qt window.
#include "core/operador.h"

#include <QList>
#include <QSet>

class QWidget;

// The controls of a window: its descendant widgets, leaving out the windows it
// owns (secondary windows are its children too) and their controls.
QList<QWidget*> controlesDaJanela(const QWidget* janela);

// The icon of a message by the code that ends it: E and digits an error,
// W and digits a warning or instruction, none information.
Icone iconeDoCodigo(const QString& texto);

class JanelaOperador : public Operador {
public:
    explicit JanelaOperador(QWidget* janela) : janela_(janela) {}

    void define(const QString& controle, const char* propriedade, const QVariant& valor) override;
    QVariant valor(const QString& controle, const char* propriedade) const override;
    void defineCor(const QString& controle, const QColor& cor) override;
    void defineCorTexto(const QString& controle, const QColor& cor) override;
    void defineFoco(const QString& controle) override;
    void defineItens(const QString& controle, const QStringList& itens) override;
    QStringList itens(const QString& controle) const override;

    void mensagem(const QString& texto, const QString& titulo, Icone icone) override;
    Resposta pergunta(const QString& texto, Botoes botoes, const QString& titulo, Resposta padrao,
                      Icone icone) override;
    std::optional<QString> entrada(const QString& titulo, const QString& prompt,
                                   const QString& inicial) override;
    std::optional<ArquivoEscolhido> arquivoParaGravar(const QString& titulo, const QString& inicial,
                                                     const QStringList& filtros) override;
    void atualizaTela() override;
    bool atualizaTelaAteCancelar(const QString& controle) override;
    void progresso(int atual, int maximo) override;
    void progressoFalhou(bool falhou) override;

    QWidget* controle(const QString& nome) const;  // throws ErroGeral when missing
    // Modal dialogs shown so far (a press handler that showed one took the mouse release).
    int dialogosMostrados() const { return dialogos_; }

private:
    QWidget* janela_;
    int dialogos_ = 0;
    QSet<QString> ligados_, cancelados_;  // stop buttons heard, and those pressed
};
