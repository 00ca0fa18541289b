#pragma once
// Direct access to a database file for the viewer's tests: fills tables and
// counts rows behind the program's handles.
#include <QString>
#include <QStringList>
#include <sqlite3.h>
#include <stdexcept>

inline void executaSql(const QString& arquivo, const QString& sql) {
    sqlite3* db = nullptr;
    if (sqlite3_open(arquivo.toUtf8().constData(), &db) != SQLITE_OK)
        throw std::runtime_error("open");
    char* erro = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &erro);
    const std::string msg = erro ? erro : "";
    sqlite3_free(erro);
    sqlite3_close(db);
    if (rc != SQLITE_OK)
        throw std::runtime_error(msg);
}

inline long long contaLinhas(const QString& arquivo, const QString& tabela) {
    sqlite3* db = nullptr;
    sqlite3_open(arquivo.toUtf8().constData(), &db);
    sqlite3_stmt* s = nullptr;
    long long n = -1;
    if (sqlite3_prepare_v2(db, ("SELECT count(*) FROM " + tabela).toUtf8().constData(), -1, &s,
                           nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW)
        n = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    sqlite3_close(db);
    return n;
}

// One event row of tbHorimetro; `tipo` is the column holding the time.
inline QString eventoSql(int endereco, const QString& tipo, const QString& hora,
                         const QString& data = QStringLiteral("22/05/2024")) {
    return QStringLiteral("INSERT INTO tbHorimetro (Endereco, NomeServo, Contador, DATATX, HORATX, "
                          "DataLin, %1) VALUES ('%2', 'Servo %2', 120, '22/05/2024', '14:30:45', "
                          "'%3', '%4');")
        .arg(tipo)
        .arg(endereco)
        .arg(data, hora);
}
