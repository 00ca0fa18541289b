#pragma once
// Helpers of the database tests: handles on a test copy of the installed
// database, and reads of the file that bypass the handle.
#include "database/tabela.h"
#include "dir_teste.h"

#include <memory>
#include <sqlite3.h>

inline std::unique_ptr<Tabela> abreTabela(const DirTeste& dir, const QString& tabela,
                                          const QString& chave, bool grava = false) {
    auto t = std::make_unique<Tabela>(tabela, chave, grava);
    t->defineArquivo(dir.dados("KV4620.sqlite"));
    t->abre();
    return t;
}

// Runs SQL on the file itself; returns the first column of every row, "NULL" for null.
inline QStringList noArquivo(const DirTeste& dir, const QString& sql) {
    QStringList r;
    sqlite3* db = nullptr;
    sqlite3_open_v2(dir.dados("KV4620.sqlite").toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &s, nullptr) == SQLITE_OK) {
        while (sqlite3_step(s) == SQLITE_ROW)
            r << (sqlite3_column_type(s, 0) == SQLITE_NULL
                      ? QStringLiteral("NULL")
                      : QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))));
    } else {
        r << QStringLiteral("ERRO: ") + QString::fromUtf8(sqlite3_errmsg(db));
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return r;
}

inline QStringList coluna(Tabela& t, const QString& nome) {
    QStringList r;
    for (t.primeiro(); !t.fim(); t.proximo())
        r << t.texto(nome);
    return r;
}
