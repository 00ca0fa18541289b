#pragma once
// Pieces shared by the benchmark programs: an operator that shows nothing,
// memory figures from /proc, a large tbHorimetro, and the printed figure lines.
#include "core/operador.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sqlite3.h>
#include <ctime>
#include <string>
#include <vector>

namespace bench {

// Keeps the values written to controls (a routine may read them back),
// prints messages to stderr and answers every question "no".
class SemTela : public Operador {
public:
    void define(const QString& c, const char* p, const QVariant& v) override { valores_[c + p] = v; }
    QVariant valor(const QString& c, const char* p) const override { return valores_.value(c + p); }
    void defineCor(const QString&, const QColor&) override {}
    void defineCorTexto(const QString&, const QColor&) override {}
    void defineFoco(const QString&) override {}
    void defineItens(const QString&, const QStringList&) override {}
    QStringList itens(const QString&) const override { return {}; }
    void mensagem(const QString& t, const QString&, Icone) override {
        std::fprintf(stderr, "%s\n", qPrintable(t));
    }
    Resposta pergunta(const QString&, Botoes b, const QString&, Resposta, Icone) override {
        return b == Botoes::OkCancelar ? Resposta::Cancelar : Resposta::Nao;
    }
    std::optional<QString> entrada(const QString&, const QString&, const QString&) override { return {}; }

private:
    QHash<QString, QVariant> valores_;
};

// A field of /proc/self/status in kB (VmRSS, VmHWM), -1 when missing.
inline long kbStatus(const char* campo) {
    std::ifstream f("/proc/self/status");
    std::string linha;
    const std::string chave = std::string(campo) + ":";
    while (std::getline(f, linha))
        if (linha.rfind(chave, 0) == 0)
            return std::stol(linha.substr(chave.size()));
    return -1;
}

// Resets the peak resident size so the next peak is this phase's own.
inline void zeraPico() {
    std::ofstream f("/proc/self/clear_refs");
    f << "5";
}

// A writable copy of the installed database in `dir`; empty (and said on
// stderr) when the build has not made it.
inline QString copiaBancoInstalado(const QString& dir) {
    const QString arquivo = QDir(dir).filePath(QStringLiteral("KV4620.sqlite"));
    if (!QFile::copy(QStringLiteral(KV_BINARY_DIR "/share/dados/KV4620.sqlite"), arquivo)) {
        std::fprintf(stderr, "missing the installed database (build the target kv_dados)\n");
        return {};
    }
    QFile(arquivo).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return arquivo;
}

// Opens the file for a bulk insert in one transaction (no syncing) and
// prepares `sql`; null when either fails (nothing left open).
inline sqlite3_stmt* abreInsercao(const QString& caminho, const char* sql, sqlite3** db) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_open_v2(caminho.toUtf8().constData(), db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
        sqlite3_exec(*db, "PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(*db, sql, -1, &s, nullptr) == SQLITE_OK)
        return s;
    sqlite3_close(*db);
    *db = nullptr;
    return nullptr;
}

// Appends n rows of every kind to tbHorimetro, servos 1 to 20, dates spread
// over years, straight through SQLite.
inline bool preencheHorimetro(const QString& caminho, qint64 n) {
    sqlite3* db = nullptr;
    sqlite3_stmt* s = abreInsercao(caminho,
                                   "INSERT INTO tbHorimetro (Endereco, NomeServo, Contador, DATATX, HORATX, DataLin, "
                                   "Hon, Hoff, HLinOn, HLinOff, ContHor) VALUES (?,?,?,?,?,?,?,?,?,?,?)",
                                   &db);
    if (!s)
        return false;
    bool ok = true;
    for (qint64 i = 0; i < n && ok; ++i) {
        const std::string end = std::to_string(int(i % 20) + 1);
        const std::string nome = "Servo " + end;
        char data[16], hora[16];
        std::snprintf(data, sizeof data, "%02d/%02d/20%02d", int(i / 700 % 28) + 1,
                      int(i / 20000 % 12) + 1, 20 + int(i / 240000 % 10));
        std::snprintf(hora, sizeof hora, "%02d:%02d:%02d", int(i / 3600 % 24), int(i / 60 % 60),
                      int(i % 60));
        sqlite3_bind_text(s, 1, end.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 2, nome.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(s, 3, 1000 + i);
        sqlite3_bind_text(s, 4, "22/05/2024", -1, SQLITE_STATIC);
        sqlite3_bind_text(s, 5, "14:30:45", -1, SQLITE_STATIC);
        sqlite3_bind_text(s, 6, data, -1, SQLITE_TRANSIENT);
        const int tipo = int(i / 20 % 4);  // runs of 20 rows per kind
        for (int k = 0; k < 4; ++k) {
            if (k == tipo)
                sqlite3_bind_text(s, 7 + k, hora, -1, SQLITE_TRANSIENT);
            else
                sqlite3_bind_null(s, 7 + k);
        }
        if (tipo == 1)
            sqlite3_bind_int64(s, 11, i % 50 + 1);
        else
            sqlite3_bind_null(s, 11);
        ok = sqlite3_step(s) == SQLITE_DONE;
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// Copies the installed file dados/<nome> into <dir>/dados, writable; the
// copy's path, or empty (with the reason on stderr) when it is missing.
inline QString copiaDados(const QString& dir, const QString& nome) {
    QDir(dir).mkpath(QStringLiteral("dados"));
    const QString origem = QStringLiteral(KV_BINARY_DIR "/share/dados/") + nome;
    const QString copia = dir + QStringLiteral("/dados/") + nome;
    if (!QFile::copy(origem, copia)) {
        std::fprintf(stderr, "missing %s (build the target kv_dados)\n", qPrintable(origem));
        return {};
    }
    QFile(copia).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return copia;
}

// One printed figure, with its goal when it has one.
inline void linha(const char* oque, double valor, const char* unidade, double meta = 0) {
    if (meta > 0)
        std::printf("%-48s %10.2f %-3s (goal < %.0f %s) %s\n", oque, valor, unidade, meta, unidade,
                    valor < meta ? "ok" : "MISSED");
    else
        std::printf("%-48s %10.2f %s\n", oque, valor, unidade);
}

// CPU time of this thread, ms: what the work costs when the machine is busy.
inline double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Rows of a table as SQLite stores them, for the plain loop to store again.
struct LinhasGravadas {
    struct Valor {
        int tipo = SQLITE_NULL;
        sqlite3_int64 i = 0;
        double d = 0;
        std::string s;
    };
    std::string colunas, parametros;  // "a, b, c" and "?, ?, ?" (no key column)
    std::vector<std::vector<Valor>> linhas;
};

// The rows of `tabela` after rowid `apos`, every column but the rowid key.
inline LinhasGravadas leGravadas(const QString& arquivo, const char* tabela, sqlite3_int64 apos = 0) {
    LinhasGravadas r;
    sqlite3* db = nullptr;
    sqlite3_open_v2(arquivo.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    const std::string sql = std::string("SELECT * FROM ") + tabela + " WHERE rowid > ? ORDER BY rowid";
    sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
    sqlite3_bind_int64(s, 1, apos);
    const int n = sqlite3_column_count(s);
    for (int c = 1; c < n; ++c) {
        r.colunas += std::string(c > 1 ? ", " : "") + sqlite3_column_name(s, c);
        r.parametros += c > 1 ? ", ?" : "?";
    }
    while (sqlite3_step(s) == SQLITE_ROW) {
        std::vector<LinhasGravadas::Valor> l(size_t(n - 1));
        for (int c = 1; c < n; ++c) {
            auto& v = l[size_t(c - 1)];
            v.tipo = sqlite3_column_type(s, c);
            if (v.tipo == SQLITE_INTEGER)
                v.i = sqlite3_column_int64(s, c);
            else if (v.tipo == SQLITE_FLOAT)
                v.d = sqlite3_column_double(s, c);
            else if (v.tipo != SQLITE_NULL)
                v.s = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
        }
        r.linhas.push_back(std::move(l));
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return r;
}

struct Tempo {
    double ms = 0, cpu = 0;
};

// The baseline: one prepared insert statement over the SQLite C API storing
// the rows in one transaction, with the table handle's durability settings.
inline Tempo lacoSimples(const QString& arquivo, const char* tabela, const LinhasGravadas& l) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(arquivo.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    timespec t0{};
    clock_gettime(CLOCK_MONOTONIC, &t0);
    const double c0 = cpuMs();
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* s = nullptr;
    const std::string sql =
        std::string("INSERT INTO ") + tabela + " (" + l.colunas + ") VALUES (" + l.parametros + ")";
    sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
    for (const auto& linha : l.linhas) {
        for (size_t c = 0; c < linha.size(); ++c) {
            const auto& v = linha[c];
            const int p = int(c) + 1;
            switch (v.tipo) {
            case SQLITE_INTEGER: sqlite3_bind_int64(s, p, v.i); break;
            case SQLITE_FLOAT: sqlite3_bind_double(s, p, v.d); break;
            case SQLITE_NULL: sqlite3_bind_null(s, p); break;
            default: sqlite3_bind_text(s, p, v.s.data(), int(v.s.size()), SQLITE_STATIC); break;
            }
        }
        sqlite3_step(s);
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    Tempo r;
    r.cpu = cpuMs() - c0;
    timespec t1{};
    clock_gettime(CLOCK_MONOTONIC, &t1);
    r.ms = (t1.tv_sec - t0.tv_sec) * 1e3 + (t1.tv_nsec - t0.tv_nsec) / 1e6;
    sqlite3_close(db);
    return r;
}

// Runs SQL on a file through its own connection.
inline void executaSql(const QString& arquivo, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(arquivo.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

inline double mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// A goal stated as a ratio against the baseline measured in the same run.
inline void razao(const char* oque, double valor, double base, double meta) {
    const double r = base > 0 ? valor / base : 0;
    std::printf("%-48s %8.2f ms / %8.2f ms = %5.2f x (goal < %.2f x) %s\n", oque, valor, base, r, meta,
                r < meta ? "ok" : "MISSED");
}

}  // namespace bench
