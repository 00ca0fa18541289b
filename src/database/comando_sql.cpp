/*
 * Runs single statements outside the table handles. It also empties a handle's table by opening
 * the handle on a delete, then reopening it on its select.
 */
#include "database/comando_sql.h"

#include "database/tabela.h"
#include "database/tabela_fonte.h"

#include <memory>

using namespace tabela_interno;

void ExecutaComando(const QString& arquivo, const QString& sql, const QVariantList& parametros) {
    sqlite3* bruto = nullptr;
    const int rc = abreConexao(arquivo, &bruto);
    // The connection is closed on every exit, including the throws below and any from Comando.
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(bruto, sqlite3_close_v2);
    if (rc != SQLITE_OK)
        throw ErroTabela(QStringLiteral("%1: %2").arg(arquivo, erroSqlite(db.get())),
                         db ? sqlite3_extended_errcode(db.get()) : rc, arquivo);
    // Waits up to 3 s for a lock held by another connection before failing.
    sqlite3_busy_timeout(db.get(), 3000);
    Comando c(db.get(), sql);
    for (int i = 0; i < parametros.size(); ++i)
        c.liga(i + 1, parametros[i]);
    // Steps until the statement is done; any rows it returns are dropped.
    while (c.passo()) {
    }
}

bool EsvaziaTabela(Tabela& t, const QString& apaga, const QString& seleciona) {
    if (t.quantidade() == 0)
        return false;
    try {
        t.fecha();
        // The delete runs when the handle is opened with it as its query text; the select then
        // reloads the rows.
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
