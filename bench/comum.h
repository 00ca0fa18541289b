#pragma once
// Pieces shared by the benchmark programs: an operator that shows nothing,
// memory figures from /proc, a large tbHorimetro, and the printed figure lines.
#include "core/operador.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QString>
#include <cstdio>
#include <fstream>
#include <sqlite3.h>
#include <string>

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

// Appends n rows of every kind to tbHorimetro, servos 1 to 20, dates spread
// over years, straight through SQLite.
inline bool preencheHorimetro(const QString& caminho, qint64 n) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(caminho.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return false;
    sqlite3_exec(db, "PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO tbHorimetro (Endereco, NomeServo, Contador, DATATX, HORATX, DataLin, "
                       "Hon, Hoff, HLinOn, HLinOff, ContHor) VALUES (?,?,?,?,?,?,?,?,?,?,?)",
                       -1, &s, nullptr);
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

}  // namespace bench
