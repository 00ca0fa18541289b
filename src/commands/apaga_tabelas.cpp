/*
 * Runs the Admin command that empties every table except Geral and then resets the hour meters and
 * dataloggers through the broadcast address. Two confirmations come first. The tables are then
 * emptied one at a time through esvazia, which turns a thrown error into that table's message and
 * stops the sequence, so the tables after a failed one stay untouched. Coleta and Falhas are
 * cleared with a DELETE statement, and the three maintenance tables row by row, with the deletions
 * applied once at the end. The broadcast entry is then made current, and the two reset commands
 * run on it, each asking its own questions.
 */
#include "commands/apaga_tabelas.h"

#include "collection/coleta.h"
#include "collection/estado_coleta.h"
#include "commands/comandos.h"
#include "core/configuracao.h"
#include "core/lista_servos.h"
#include "core/operador.h"
#include "core/selecao.h"
#include "database/banco.h"
#include "database/comando_sql.h"
#include "database/erro_banco.h"
#include "link/leituras.h"
#include "maintenance/manutencao.h"

namespace {
// A maintenance table, row by row; a failed apply drops the deletions so
// they are not written later when the handle closes.
void EsvaziaLinhaALinha(Tabela& t) {
    // An empty table returns before the try, so nothing is applied for it.
    if (t.quantidade() == 0)
        return;
    try {
        // Each pass moves to the first row and deletes it, so the loop ends only when no rows are
        // left. Nothing is written until aplica.
        while (!t.vazia()) {
            t.primeiro();
            t.exclui();
        }
        t.aplica();
    } catch (...) {
        // Pending deletions are dropped only on a handle that is still active. The error is then
        // rethrown for esvazia to report.
        if (t.ativa())
            t.descartaPendentes();
        throw;
    }
}

// Runs one emptying; false (after the table's message) when it failed.
template <class F>
bool esvazia(Operador& ui, const QString& falha, F&& f) {
    try {
        // Only std::exception is caught here, so any other thrown type passes through and ends the
        // whole command.
        f();
        return true;
    } catch (const std::exception& e) {
        ui.mensagem(MensagemBanco(falha, e));
        return false;
    }
}
}  // namespace


void btDelTabelasClick(const ContextoComandos& ctx) {
    Operador& ui = ctx.ui();
    Banco& b = ctx.banco;
    ui.mensagem(QStringLiteral("Mantenha todos os servos que serão limpos ligados. Desligue os que "
                               "nao devem ser limpos"));
    if (ui.pergunta(QStringLiteral("Tem certeza que quer apagar todos as tabelas ?"),
                    Botoes::OkCancelar, {}, Resposta::Ok) != Resposta::Ok)
        return;
    if (ui.pergunta(QStringLiteral("Ultima chance para cancelar o apagamento de todas as tabelas. "
                                   "OK apagara as tabelas."),
                    Botoes::OkCancelar, {}, Resposta::Ok, Icone::Aviso) != Resposta::Ok)
        return;

    // A failure here returns before the maintenance tables, leaving them and every servo
    // untouched.
    if (!esvazia(ui, QStringLiteral("Nao foi possivel apagar tabela Coleta de Dados. E007"), [&] {
            EsvaziaTabela(b.SqlDset1, QStringLiteral("DELETE FROM tbHorimetro"),
                          QStringLiteral("SELECT * FROM tbHorimetro"));
        }))
        return;
    if (!esvazia(ui, QStringLiteral("Nao foi possivel apagar tabela Manutencao. E008"),
                 [&] { EsvaziaLinhaALinha(b.SQL3DsManut); }))
        return;
    if (!esvazia(ui, QStringLiteral("Nao foi possivel apagar tabela Tempo de Manutencao. E009"),
                 [&] { EsvaziaLinhaALinha(b.SQL3dsTempo); }))
        return;
    if (!esvazia(ui, QStringLiteral("Nao foi possivel apagar tabela Sinal. E010"),
                 [&] { EsvaziaLinhaALinha(b.dsetManSinal); }))
        return;
    if (!esvazia(ui, QStringLiteral("Nao foi possivel apagar tabela Falhas. E011"), [&] {
            // Falhas is opened explicitly before being emptied, which the other tables here do not
            // do.
            b.dsetFalhas.abre();
            EsvaziaTabela(b.dsetFalhas, QStringLiteral("DELETE FROM tbFalhas"),
                          QStringLiteral("SELECT * FROM tbFalhas"));
        }))
        return;
    ui.mensagem(QStringLiteral("Todas as tabelas foram apagadas."));

    // Every servo: the broadcast entry alone, current.
    ctx.lista.tornaAtual(0);
    // The selection is checked again after the broadcast entry becomes current, so the resets
    // below act on address 0.
    VerificaSelecao(ctx.lista, ctx.selecao, ui);
    ui.mensagem(QStringLiteral("Limpe e sincronize os servos. Note que todos os servos foram "
                               "selecionados. W010"));

    // Geral is opened before the resets. If that fails, the command stops with the tables already
    // empty and no servo reset.
    try {
        b.dsetGeral.abre();
    } catch (const std::exception& e) {
        ui.mensagem(MensagemBanco(QStringLiteral("Nao foi possivel abrir tabela Geral. E012"), e));
        return;
    }
    // Each asks its own confirmations for address zero.
    btRstHorimClick(ctx);
    btRstDataLoggerClick(ctx);
}
