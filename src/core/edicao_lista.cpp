#include "core/edicao_lista.h"

#include "core/lista_servos.h"
#include "core/operador.h"
#include "database/comando_sql.h"
#include "database/erro_banco.h"
#include "database/tabela.h"

#include <QDir>

#include <exception>

namespace {
QString dirDados(const ContextoLista& ctx) {
    return QDir::toNativeSeparators(ctx.dirTrabalho) + QDir::separator() + QStringLiteral("dados");
}

bool gravaLista(const ContextoLista& ctx) { return ctx.lista.grava(ctx.arquivoMaquinas); }

// A failed change must not stay pending in the handle: Geral writes its
// pending rows when it is closed, and the message says nothing was stored.
void descarta(Tabela& g) {
    if (!g.ativa())
        return;
    if (g.estado() == Tabela::Estado::Editando || g.estado() == Tabela::Estado::Inserindo)
        g.cancela();
    g.descartaPendentes();
}

void aplicaEReabre(Tabela& g) {
    g.posta();
    g.aplica();
    g.fecha();
    g.abre();
}

// The servo's row of Geral takes the name; a position without a row gets one.
void gravaNomeGeral(Tabela& g, int endereco, const QString& nome) {
    if (g.localiza(endereco)) {
        g.edita();
    } else {
        g.adiciona();
        g.define(QStringLiteral("Endereco"), endereco);
    }
    g.define(QStringLiteral("NomeServo"), nome);
    aplicaEReabre(g);
}
}  // namespace

void btAddMaqClick(const ContextoLista& ctx) {
    Operador& ui = ctx.ui();
    const QString nome = ui.entrada(QStringLiteral("entre com o NOME"), {}, {}).value_or(QString());
    if (nome.isEmpty())
        return;
    // A free position chosen in the list takes the new servo; otherwise it
    // goes at the end.
    const int atual = ctx.lista.atual();
    const int endereco = ctx.lista.livre(atual) ? atual : ctx.lista.quantidade();
    if (endereco == atual)
        ctx.lista.renomeia(atual, nome);
    else
        ctx.lista.acrescenta(nome);
    Tabela& g = ctx.geral;
    try {
        gravaNomeGeral(g, endereco, nome);
    } catch (const std::exception& e) {
        descarta(g);
        ui.mensagem(MensagemBanco(
            QStringLiteral("Verifique se o banco de dados KV4620.sqlite esta no local recomendado. E018"), e));
        return;
    }
    if (!gravaLista(ctx))
        ui.mensagem(QStringLiteral("Novo servo nao foi salvo. Verifique se o arquivo makina.txt esta em %1. E019")
                        .arg(dirDados(ctx)));
}

void btApagaMaqClick(const ContextoLista& ctx) {
    Operador& ui = ctx.ui();
    const int p = ctx.lista.atual();
    // Addresses never move: the question says what the removal frees.
    QString pergunta = QStringLiteral("Deletar nome da lista?");
    if (p > 0 && p < ctx.lista.quantidade())
        pergunta += p < ctx.lista.quantidade() - 1
                        ? QStringLiteral("\nO endereco %1 (%2) fica livre; os outros servos mantem seus enderecos.")
                              .arg(p)
                              .arg(ctx.lista.rotulo(p))
                        : QStringLiteral("\nO endereco %1 (%2) sai do fim da lista.").arg(p).arg(ctx.lista.rotulo(p));
    if (ui.pergunta(pergunta, Botoes::SimNaoCancelar) != Resposta::Sim)
        return;
    if (p == 0) {
        ui.mensagem(QStringLiteral("Este item nao pode ser retirado (Broadcasting - Todos Servos). W047"));
        return;
    }
    if (p < 0 || p >= ctx.lista.quantidade())
        return;
    const ListaServos::Entradas antes = ctx.lista.entradas();
    ctx.lista.libera(p);
    if (!gravaLista(ctx)) {
        // Not removed: the list stays as its file still has it.
        ctx.lista.restaura(antes);
        ctx.lista.defineAtual(p);
        ui.mensagem(QStringLiteral("Novo servo nao foi salvo. Verifique se o arquivo makina.txt esta em %1. E020")
                        .arg(dirDados(ctx)));
        return;
    }
    // No entry is current, as at start: a rename or removal right after must
    // not fall on another servo.
    QVector<bool> marcados(ctx.lista.quantidade());
    for (int i = 0; i < marcados.size(); ++i)
        marcados[i] = ctx.lista.selecionado(i);
    ctx.lista.defineSelecao(marcados, -1);
    Tabela& g = ctx.geral;
    g.fecha();
    std::exception_ptr falha;
    try {
        ExecutaComando(g.caminhoArquivo(), QStringLiteral("Delete from Geral where Endereco =?"), {p});
    } catch (...) {
        falha = std::current_exception();
    }
    g.abre();
    if (falha)
        std::rethrow_exception(falha);
}

void btAlterarClick(const ContextoLista& ctx) {
    Operador& ui = ctx.ui();
    const int p = ctx.lista.atual();
    if (p == 0) {
        ui.mensagem(QStringLiteral("Endereco BroadCast. Nao modificar. Selecione outro servo. W008"));
        return;
    }
    if (p < 0 || p >= ctx.lista.quantidade()) {
        ui.mensagem(QStringLiteral("Nada foi selecionado. W009"));
        return;
    }
    const QString antigo = ctx.lista.nome(p);
    const QString novo = ui.entrada(QStringLiteral("Entre com o novo nome"),
                                    QStringLiteral("Nome a alterar marcado"), antigo)
                             .value_or(antigo);
    ctx.lista.renomeia(p, novo);
    if (!gravaLista(ctx)) {
        ui.mensagem(QStringLiteral("Novo nome do servo nao foi salvo. Verifique se o arquivo makina.txt "
                                   "esta em %1. E005")
                        .arg(dirDados(ctx)));
        return;
    }
    // Addresses never move, so the servo's row is the one of its position.
    Tabela& g = ctx.geral;
    try {
        gravaNomeGeral(g, p, novo);
    } catch (const std::exception& e) {
        descarta(g);
        ui.mensagem(MensagemBanco(
            QStringLiteral("Verifique o caminho do banco de dados. Alteracao nao concludia. E006"), e));
    }
}
