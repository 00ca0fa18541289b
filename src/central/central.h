#pragma once
// Store and forward to a central PostgreSQL: the rows of tbHorimetro and
// tbFalhas, and the servo names of Geral, go to central tables of the same
// names tagged with this bus's origin and their local id, exactly once.
//
// The central commit comes first, the local mark (tbCentral: per table the
// highest id the central database holds) after it: a forward cut anywhere
// sends some rows again, and the central key (origem, id_local) ignores
// them. Local ids are never reused (the tables keep an AUTOINCREMENT
// sequence), so a row stored after "Apagar Dados" is never taken for an
// older one. Emptying a local table is not forwarded: the central database
// is the history.
//
// Off unless the configuration file has BancoCentral= (a libpq connection
// string without the password: that comes from ~/.pgpass or PGPASSWORD).
#include <QList>
#include <QString>
#include <functional>
#include <string>

#include <optional>

class ArquivoConfig;
class Operador;
struct pg_conn;
struct sqlite3;

namespace Central {
struct Config {
    QString conexao;  // libpq connection string, never a password in it
    QString origem;   // this PC's or bus's name
    bool ligado() const { return !conexao.isEmpty(); }
};

// The keys BancoCentral= and Origem= (default: host name and working
// folder). A connection string that holds a password is refused: `erro`
// says so (without the password) and the forwarding stays off.
Config LeConfig(const ArquivoConfig& cfg, const QString& dirTrabalho, QString* erro);
// The connection string with any password taken out, for messages.
QString semSenha(const QString& conexao);

// The local side: the bookkeeping table and sequences that never go back.
// Run before the program's tables are opened. False with `erro`.
bool PreparaLocal(const QString& arquivoLocal, QString* erro);

struct Contagem {
    QString tabela;
    qint64 enviadas = 0;   // rows this pass confirmed
    qint64 esperando = 0;  // rows still not in the central database
};
struct Passo {
    bool ok = false;
    QString erro;  // Portuguese, without the password
    QList<Contagem> contagens;
    qint64 esperando() const;
};

// One forwarding connection pair (local SQLite, central PostgreSQL), used
// from one thread at a time.
class Encaminhador {
public:
    Encaminhador(Config config, QString arquivoLocal);
    ~Encaminhador();
    Encaminhador(const Encaminhador&) = delete;
    Encaminhador& operator=(const Encaminhador&) = delete;

    // Forwards every row not yet confirmed, in batches; stops at the first failure.
    Passo encaminha();
    // Rows waiting per table, from the local file alone.
    QList<Contagem> esperando();

    // Rows per batch.
    int lote = 100000;
    // Tests: runs after a batch's central commit, before the local mark.
    std::function<void(const QString& tabela)> aposCommit;

private:
    bool conecta(QString* erro);
    bool abreLocal(QString* erro);
    void desconecta();
    bool criaEsquema(QString* erro);
    bool enviaLote(const QString& tabela, qint64* enviadas, bool* fim, QString* erro);
    bool enviaGeral(qint64* enviadas, QString* erro);
    // One batch in one transaction; `direto`: COPY into the table itself
    // (Repetida: a row of it is there already, nothing was stored).
    enum class Copia { Ok, Repetida, Falhou };
    // `conflito`: what the skipping copy does with a row already there.
    Copia copia(const char* tabela, const char* colunas, const std::string& dados, bool direto, QString* erro,
                const char* conflito = "DO NOTHING");
    qint64 marca(const QString& tabela);
    bool defineMarca(const QString& tabela, qint64 id, QString* erro);

    Config config_;
    QString arquivo_;
    pg_conn* pg_ = nullptr;
    sqlite3* db_ = nullptr;
    bool esquema_ = false;
};

// Start-up of a program: reads the keys of `arquivoConfig` and prepares the
// local file. The configuration when forwarding is on; nullopt when off or
// refused (E082, E083 said through `ui`).
std::optional<Config> Inicia(const QString& arquivoConfig, const QString& dirTrabalho, const QString& arquivoLocal,
                             Operador& ui);

// The central tables and the view, as created at the first connection.
QString EsquemaCentral();
}  // namespace Central
