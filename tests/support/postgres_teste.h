#pragma once
// A throwaway PostgreSQL server of the distribution's package: initdb into a
// temporary folder, started on a Unix socket only (no TCP port), as an
// unprivileged user when the tests run as root, stopped and removed at the end.
// The superuser `postgres` logs in with the password `Senha`.
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class PostgresTemporario {
public:
    // `duravel`: fsync and full page writes as a production server has them
    // (a benchmark's durable figure); off otherwise, for speed.
    explicit PostgresTemporario(bool duravel = false);
    ~PostgresTemporario();
    bool ok() const { return ok_; }
    QString erro;

    static inline const QString Senha = QStringLiteral("kv-teste-4620");
    // libpq connection string without the password.
    QString conexao() const;

    bool para();
    bool inicia();
    // One value of a query (first row, first column), empty on failure; in
    // the database `banco` when given.
    QString consulta(const QString& sql, const QString& banco = {}) const;
    bool executa(const QString& sql, const QString& banco = {}) const;

private:
    bool roda(const QString& programa, const QStringList& args, QString* saida = nullptr);
    QTemporaryDir base_;
    QString bin_, dados_;
    int porta_ = 0;
    bool ok_ = false;
    bool root_ = false;
    bool duravel_ = false;
};
