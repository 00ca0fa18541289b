/*
 * Carries out the Admin "delete all tables" command. After two confirmations, five tables are
 * emptied in a fixed order, two with a delete statement and three row by row, and the first
 * failure shows its own E-code message and stops the rest. Then the broadcast entry is made
 * current, Geral is opened, and the hour-meter and datalogger resets run.
 */
#include "collection/apaga_tabelas.h"

#include "collection/coleta.h"
#include "commands/comandos.h"
#include "aplicacao.h"
#include "database/erro_banco.h"

namespace {
// A maintenance table, row by row; a failed apply drops the deletions so
// they are not written later when the handle closes.
void EsvaziaLinhaALinha(Tabela& t) {
    // An empty table is left alone, and nothing is applied.
    if (t.quantidade() == 0)
        return;
    try {
        while (!t.vazia()) {
            // Deleting the first row until none remain needs no row positions that shift during
            // deletion.
            t.primeiro();
            t.exclui();
        }
        t.aplica();
    } catch (...) {
        // Pending deletions are only dropped on a handle that is still open.
        if (t.ativa())
            t.descartaPendentes();
        // Rethrown so esvazia shows the table's E-code message.
        throw;
    }
}

// Runs one emptying; false (after the table's message) when it failed.
template <class F>
bool esvazia(Operador& ui, const QString& falha, F&& f) {
    try {
        f();
        return true;
    } catch (const std::exception& e) {
        ui.mensagem(MensagemBanco(falha, e));
        return false;
    }
}
}  // namespace

bool EsvaziaTabela(Tabela& t, const QString& apaga, const QString& seleciona) {
    if (t.quantidade() == 0)
        return false;
    try {
        // The handle must be closed before its statement changes; opening it with the delete
        // statement runs the deletion, then it is reopened on the select.
        t.fecha();
        t.defineSql(apaga);
        t.abre();
        t.fecha();
        t.defineSql(seleciona);
        t.abre();
    } catch (...) {
        // Open again on its rows: a closed handle would fail every later use.
        t.defineSql(seleciona);
        try {
            t.fecha();
            t.abre();
        } catch (const std::exception&) {
        }
        throw;
    }
    return true;
}

void btDelTabelasClick(Aplicacao& app) {
    Operador& ui = app.ui();
    Banco& b = app.banco;
    ui.mensagem(QStringLiteral("Mantenha todos os servos que serão limpos ligados. Desligue os que "
                               "nao devem ser limpos"));
    // Any answer other than Ok cancels; so does the second, warning-level question.
    if (ui.pergunta(QStringLiteral("Tem certeza que quer apagar todos as tabelas ?"),
                    Botoes::OkCancelar, {}, Resposta::Ok) != Resposta::Ok)
        return;
    if (ui.pergunta(QStringLiteral("Ultima chance para cancelar o apagamento de todas as tabelas. "
                                   "OK apagara as tabelas."),
                    Botoes::OkCancelar, {}, Resposta::Ok, Icone::Aviso) != Resposta::Ok)
        return;

    // EsvaziaTabela's false for an already empty table still counts as success.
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
            b.dsetFalhas.abre();
            EsvaziaTabela(b.dsetFalhas, QStringLiteral("DELETE FROM tbFalhas"),
                          QStringLiteral("SELECT * FROM tbFalhas"));
        }))
        return;
    ui.mensagem(QStringLiteral("Todas as tabelas foram apagadas."));

    // Every servo: the broadcast entry alone, current.
    app.lista.tornaAtual(0);
    VerificaSelecao(app.lista, app.selecao, ui);
    ui.mensagem(QStringLiteral("Limpe e sincronize os servos. Note que todos os servos foram "
                               "selecionados. W010"));

    // The resets below are skipped when Geral cannot be opened.
    try {
        b.dsetGeral.abre();
    } catch (const std::exception& e) {
        ui.mensagem(MensagemBanco(QStringLiteral("Nao foi possivel abrir tabela Geral. E012"), e));
        return;
    }
    // Each asks its own confirmations for address zero.
    btRstHorimClick(app);
    btRstDataLoggerClick(app);
}
