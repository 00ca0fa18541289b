#include "database/abertura.h"

#include "core/configuracao.h"
#include "core/operador.h"
#include "database/banco.h"
#include "database/erro_banco.h"
#include "database/tabela.h"

#include <initializer_list>

namespace {
// The first exception stops the loop. Every handle of the group, including those already opened,
// is then marked reabreAoUsar.
bool abre(const ContextoBanco& ctx, std::initializer_list<Tabela*> tabelas, const QString& falha) {
    try {
        for (Tabela* t : tabelas)
            t->abre();
        return true;
    } catch (const std::exception& e) {
        for (Tabela* t : tabelas)
            t->reabreAoUsar();
        ctx.ui().mensagem(MensagemBanco(falha, e));
        return false;
    }
}
}

bool AbreGeral(const ContextoBanco& ctx) {
    return abre(ctx, {&ctx.banco.dsetGeral},
                QStringLiteral("falha no banco de dados KV4625.sqlite. E026"));
}

bool AbreHorimetro(const ContextoBanco& ctx) {
    // The file is set before opening, so the configured path is the one opened.
    ctx.banco.SqlDset1.defineArquivo(ctx.cfg.CaminhoBD);
    if (!abre(ctx, {&ctx.banco.SqlDset1},
              QStringLiteral("Verifique se o banco de dados esta no diretorio correto ou se esta "
                             "aberto. E053")))
        return false;
    // The counter refresh finds a servo's newest row through it (made once,
    // on the first opening of a file without it: seconds on a large table,
    // so the main window says what it is doing meanwhile).
    Tabela& t = ctx.banco.SqlDset1;
    bool falta = false;
    try {
        // The check runs only when the handle has no query text of its own. It looks for an index
        // whose first column is Endereco. Any failure of the check leaves falta false: nothing is
        // shown, but criaIndice below still runs.
        falta = t.sql().isEmpty() &&
                t.consulta({QStringLiteral("SELECT 1 FROM pragma_index_list(?1) AS l, pragma_index_info(l.name) AS i "
                                           "WHERE i.seqno = 0 AND i.name = 'Endereco' COLLATE NOCASE"),
                            {t.tabela()}})
                    .isEmpty();
    } catch (const std::exception&) {
    }
    Operador& ui = ctx.ui();
    const QString rotulo = ui.texto(QStringLiteral("Label1")), texto = ui.texto(QStringLiteral("Edit1"));
    if (falta) {
        ui.linha(1, QStringLiteral("Preparando o arquivo:"),
                 QStringLiteral("indice por servo de %1 (so na primeira abertura)").arg(t.arquivo()));
        ui.atualizaTela();
    }
    // This runs on every opening. The status text appears only when the index was found missing.
    t.criaIndice(QStringLiteral("Endereco"));
    if (falta)
        ui.linha(1, rotulo, texto);
    return true;
}

bool AbreManutencao(const ContextoBanco& ctx) {
    Banco& b = ctx.banco;
    return abre(ctx, {&b.SQL3DsManut, &b.SQL3dsTempo, &b.dsetManSinal},
                QStringLiteral("Verifique se o banco de dados esta no diretorio correto ou se esta "
                               "aberto. E052"));
}

bool AbreRelatorio(const ContextoBanco& ctx) {
    return abre(ctx, {&ctx.banco.dsetRel},
                QStringLiteral("Verifique o caminho informado para o banco de dados. E055"));
}
