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
// Each local file has an identity of its own (a random id made with its
// bookkeeping table), and the central database records which file an origin
// belongs to: a second file under one origin (two buses with one Origem=, a
// replaced file, Caminho= changed) is refused (E086) instead of having its
// rows taken for "sent before". A key hit whose row differs is refused alike.
//
// A row the central database cannot take (a hand-edited value out of its
// column's range) is held back alone, named, and offered again every pass.
//
// Nothing waits for the central database without a bound: connection,
// statements and locks have time limits, and a stop asked from another
// thread ends a pass within a fraction of a second.
//
// Off unless the configuration file has BancoCentral= (a libpq connection
// string without the password: that comes from ~/.pgpass or PGPASSWORD).
#include <QList>
#include <QString>
#include <QByteArray>
#include <QStringList>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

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
// Run before the program's tables are opened. False with `erro`; `ocupado`
// tells a file locked by another program (worth trying again later).
bool PreparaLocal(const QString& arquivoLocal, QString* erro, bool* ocupado = nullptr);

struct Contagem {
    QString tabela;
    qint64 enviadas = 0;   // rows this pass stored centrally (not the ones found there already)
    qint64 esperando = 0;  // rows still not in the central database
    qint64 retidas = 0;    // rows the central database refused, held back
};
struct Passo {
    bool ok = false;
    // The central database holds other rows under this origin: forwarding
    // stays stopped until the operator settles it (E086 in `erro`).
    bool conflito = false;
    QString erro;  // Portuguese, without the password
    QList<Contagem> contagens;
    // Each row held back, named with the server's reason (W099).
    QStringList retidas;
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
    // Bounds: connecting (unless the connection string or PGCONNECT_TIMEOUT
    // says otherwise) and any one answer of the server.
    int limiteConexaoMs = 10000;
    int limiteRespostaMs = 90000;
    // Set from any thread: the pass under way ends at once (the central
    // database rolls back what it had not committed).
    std::atomic<bool> parar{false};
    // Tests: runs after a batch's central commit, before the local mark.
    std::function<void(const QString& tabela)> aposCommit;

    // What the central database says this file is, in messages.
    QString descricaoLocal() const;

private:
    struct Copia;
    struct Resposta;
    struct Lote;
    bool conecta(QString* erro);
    bool abreLocal(QString* erro);
    void desconecta();
    bool criaEsquema(QString* erro);
    bool confereOrigem(QString* erro, bool* conflito);
    bool aguarda(bool escrita, QString* erro);
    bool manda(QString* erro);
    Resposta roda(const QByteArray& sql, const std::vector<QByteArray>& parametros = {});
    Resposta resultados();
    void desfaz();
    Copia copia(const char* tabela, const char* colunas, const std::string& dados, bool direto,
                const char* conflito);
    bool envia(const QString& tabela, Lote& l, bool direto, QString* erro, bool* conflito);
    bool enviaLinhas(const QString& tabela, const QByteArray& sql, qint64 parametro, bool direto, Contagem& c,
                     QStringList& retidas, QString* erro, bool* conflito, qint64* lidas);
    bool enviaTabela(const QString& tabela, Contagem& c, QStringList& retidas, QString* erro, bool* conflito);
    bool enviaGeral(qint64* enviadas, QStringList& retidas, QString* erro);
    qint64 marca(const QString& tabela);
    bool guardaLote(const QString& tabela, const Lote& l, bool avancaMarca, QString* erro);

    Config config_;
    QString arquivo_;
    pg_conn* pg_ = nullptr;
    sqlite3* db_ = nullptr;
    bool esquema_ = false;
    bool origemConferida_ = false;
    QString identidade_;
    qint64 prazo_ = 0;
};

// Start-up of a program: reads the keys of `arquivoConfig` and prepares the
// local file. The configuration when forwarding is on; nullopt when off or
// refused (E082, E083 said through `ui`).
std::optional<Config> Inicia(const QString& arquivoConfig, const QString& dirTrabalho, const QString& arquivoLocal,
                             Operador& ui);

// The central tables, the function horas_por_dia(de, ate) and the view of
// the same name (the whole history), as created at the first connection.
QString EsquemaCentral();
// The local file's identity (made by PreparaLocal); empty when it has none yet.
QString IdentidadeLocal(const QString& arquivoLocal);
}  // namespace Central
