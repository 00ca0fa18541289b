// Database failures told to the operator: the file, what failed, the step's
// code, then SQLite's text; on real database files.
#include "aplicacao.h"
#include "core/controles_form1.h"
#include "core/edicao_lista.h"
#include "database/abertura.h"
#include "database/erro_banco.h"
#include "dir_teste.h"
#include "gravador.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

namespace {
const QString E018 = QStringLiteral("Verifique se o banco de dados KV4620.sqlite esta no local recomendado. E018");
const QString E026 = QStringLiteral("falha no banco de dados KV4625.sqlite. E026");

// Every new connection of this process may not grow its file: a full disk.
int discoCheio(sqlite3* db, char**, const sqlite3_api_routines*) {
    // SQLite raises a max_page_count below the current page count up to that count, so the
    // connection can still read and rewrite existing pages, but any write that needs a new page
    // fails with SQLITE_FULL.
    sqlite3_exec(db, "PRAGMA max_page_count = 1", nullptr, nullptr, nullptr);  // never below the file's size
    // Returning SQLITE_OK lets the connection finish opening; a nonzero return here would make the
    // open itself fail rather than only the writes.
    return SQLITE_OK;
}

// Each case builds its own Trabalho: a fresh data directory, an application over it, and a
// recording operator as its main window. Members are initialised in declaration order, so dir
// exists before app reads dir.caminho().
struct Trabalho {
    DirTeste dir;
    OperadorGravador ui{controles::Form1::todos};
    Aplicacao app{dir.caminho()};
    // A raw connection that the application does not know about; it stays null unless a test opens
    // it, and sqlite3_close on null does nothing.
    sqlite3* outro = nullptr;  // another program on the same file
    Trabalho() {
        // The tests read their warnings from ui, so principal must point at it before any step
        // runs.
        app.principal = &ui;
        // btAddMaqClick and lista.quantidade() later work on this loaded machine list.
        app.lista.carrega(app.arquivo(Aplicacao::ArquivoMaquinas));
    }
    ~Trabalho() {
        // Closing the other connection releases any lock it holds. Cancelling the extension keeps
        // later connections writable; cancelling one that was never registered does nothing.
        sqlite3_close(outro);
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(discoCheio));
    }
    QString banco() const { return dir.dados("KV4620.sqlite"); }
    void trava() {
        sqlite3_open_v2(banco().toUtf8().constData(), &outro, SQLITE_OPEN_READWRITE, nullptr);
        // BEGIN IMMEDIATE takes the write lock at once: the application can still read, but its
        // first write gets SQLITE_BUSY. The ASSERT returns only from trava, not from the calling
        // test.
        ASSERT_EQ(sqlite3_exec(outro, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    QStringList avisos() const { return ui.avisos(); }
};
}  // namespace

TEST(ErroBanco, TheOperatorIsToldTheFileAndWhatFailedWithTheStepsCode) {
    struct Caso {
        const char* nome;
        std::function<void(Trabalho&)> prepara;  // after Geral opened
        std::function<void(Trabalho&)> passo;
        QString causa;  // %1: the database file
        QString textoPasso;
        QString sqlite;  // part of SQLite's text
    };
    const auto novaMaquina = [](Trabalho& t) {
        // The new row cannot fit in the pages the file already has, so the capped connection must
        // grow the file.
        t.ui.entradas = {QString(20000, 'N')};  // a name larger than a page
        btAddMaqClick(t.app);
    };
    // The return value of AbreGeral is ignored; only the warning it leaves is checked.
    const auto abreGeral = [](Trabalho& t) { AbreGeral(t.app); };
    const Caso casos[] = {
        {"locked by another program", [](Trabalho& t) { t.trava(); }, novaMaquina,
         "Banco de dados %1 bloqueado por outro programa: feche-o e tente de novo.", E018, "locked"},
        {"read-only file",
         [](Trabalho& t) {
             ::chmod(QFile::encodeName(t.banco()).constData(), 0444);
             // A connection opened before the chmod keeps its write access, so the handle is
             // closed and opened again to see the file as read-only.
             t.app.banco.dsetGeral.fecha();
             t.app.banco.dsetGeral.abre();
         },
         novaMaquina, "Banco de dados %1 somente leitura: nada foi gravado.", E018, "readonly"},
        {"disk full",
         [](Trabalho& t) {
             // An auto extension only runs for connections opened after it is registered, hence
             // the reopen of dsetGeral right after.
             sqlite3_auto_extension(reinterpret_cast<void (*)()>(discoCheio));
             t.app.banco.dsetGeral.fecha();
             t.app.banco.dsetGeral.abre();
         },
         novaMaquina, "Banco de dados %1: disco cheio, nada foi gravado.", E018, "full"},
        {"missing file",
         [](Trabalho& t) {
             t.app.banco.dsetGeral.fecha();
             // The handle is closed first, so nothing holds the file when it is removed and the
             // next AbreGeral must open it from nothing.
             QFile::remove(t.banco());
         },
         abreGeral,
         "Banco de dados %1 nao pode ser aberto: arquivo ou diretorio inexistente ou sem permissao.", E026,
         "unable to open"},
        {"not a database",
         [](Trabalho& t) {
             t.app.banco.dsetGeral.fecha();
             // Eight kilobytes of 'x' have no SQLite header, so the open reports "file is not a
             // database".
             t.dir.escreve("KV4620.sqlite", QByteArray(8192, 'x'));
         },
         abreGeral, "Banco de dados %1 danificado ou nao e um banco de dados.", E026, "not a database"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        Trabalho t;
        // Geral must open cleanly first, so the warning counted below comes only from prepara and
        // passo.
        ASSERT_TRUE(AbreGeral(t.app));
        c.prepara(t);
        c.passo(t);
        const QStringList avisos = t.avisos();
        // A report is one warning of three CRLF-separated lines: the cause with the file's path,
        // the step's text, and SQLite's own text in parentheses.
        ASSERT_EQ(avisos.size(), 1);
        const QStringList linhas = avisos[0].split("\r\n");
        ASSERT_EQ(linhas.size(), 3) << avisos[0].toStdString();
        // The expected path is made absolute and uses native separators, so it matches whatever
        // the working directory or platform.
        EXPECT_EQ(linhas[0], c.causa.arg(QDir::toNativeSeparators(QFileInfo(t.banco()).absoluteFilePath())));
        EXPECT_EQ(linhas[1], c.textoPasso);
        EXPECT_TRUE(linhas[2].startsWith('(') && linhas[2].contains(c.sqlite)) << linhas[2].toStdString();
    }
}

// Errors that did not come from SQLite leave the step's text as it is, and MotivoBanco gives their
// what() unchanged.
TEST(ErroBanco, AFailureThatIsNotTheDatabasesKeepsTheStepsTextAlone) {
    EXPECT_EQ(MensagemBanco(E018, std::runtime_error("x")), E018);
    EXPECT_EQ(MensagemBanco(E018, ErroTabela(QStringLiteral("Campo X nao encontrado"))), E018);
    EXPECT_EQ(MotivoBanco(std::runtime_error("sem resposta")), "sem resposta");
    // Extended codes count by their primary code: the shared-cache lock is a lock, a moved
    // database is read-only, and a write I/O error has no named cause.
    const struct {
        int codigo;
        CausaBanco causa;
    } codigos[] = {{SQLITE_BUSY, CausaBanco::Bloqueado},        {SQLITE_LOCKED_SHAREDCACHE, CausaBanco::Bloqueado},
                   {SQLITE_READONLY_DBMOVED, CausaBanco::SomenteLeitura}, {SQLITE_FULL, CausaBanco::DiscoCheio},
                   {SQLITE_CANTOPEN, CausaBanco::NaoAbre},        {SQLITE_IOERR_WRITE, CausaBanco::Outra}};
    for (const auto& c : codigos)
        EXPECT_EQ(causaBanco(c.codigo), c.causa) << c.codigo;
}

TEST(ErroBanco, TheGeneralReportNamesTheFileAndTheCauseBeforeTheHandlesText) {
    Trabalho t;
    ASSERT_TRUE(AbreGeral(t.app));
    t.trava();
    Tabela& g = t.app.banco.dsetGeral;
    // executaHandler runs the body the way an event handler would, so an escaping exception
    // becomes exactly one warning. The ASSERT inside leaves only the lambda.
    executaHandler(t.ui, [&] {
        ASSERT_TRUE(g.localiza(1));
        g.edita();
        g.define("NomeServo", "Outro");
        g.posta();
        // The write meets the lock taken by trava and throws out of the handler.
        g.aplica();
    });
    executaHandler(t.ui, [] { throw ErroGeral(QStringLiteral("Campo X nao encontrado")); });
    const QStringList avisos = t.avisos();
    ASSERT_EQ(avisos.size(), 2);
    const QStringList linhas = avisos[0].split("\r\n");
    // Two lines, not three: a report from a handler has no step text between the cause and
    // SQLite's text.
    ASSERT_EQ(linhas.size(), 2) << avisos[0].toStdString();
    EXPECT_EQ(linhas[0], QStringLiteral("Banco de dados %1 bloqueado por outro programa: feche-o e tente de novo.")
                             .arg(QDir::toNativeSeparators(QFileInfo(t.banco()).absoluteFilePath())));
    EXPECT_TRUE(linhas[1].startsWith('(') && linhas[1].contains("locked")) << linhas[1].toStdString();
    EXPECT_EQ(avisos[1], "Campo X nao encontrado");
}

TEST(ErroBanco, ADatabaseLockedAtStartIsOpenedAgainAtItsNextUse) {
    Trabalho t;
    sqlite3_open_v2(t.banco().toUtf8().constData(), &t.outro, SQLITE_OPEN_READWRITE, nullptr);
    // In rollback-journal mode an exclusive lock keeps out readers too, so even opening Geral
    // fails while this transaction is open.
    ASSERT_EQ(sqlite3_exec(t.outro, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(t.outro, "UPDATE Geral SET NomeServo = NomeServo", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_FALSE(AbreGeral(t.app));
    ASSERT_EQ(t.avisos().size(), 1);
    EXPECT_TRUE(t.avisos()[0].contains("bloqueado")) << t.avisos()[0].toStdString();
    // A failure at start-up carries the opening step's text, E026.
    EXPECT_TRUE(t.avisos()[0].contains(E026));

    // Still locked: the next use says so again, with the cause.
    t.ui.entradas = {QString("Nova")};
    // Geral is still closed, so adding a machine tries to open it again and meets the same lock:
    // one more warning.
    btAddMaqClick(t.app);
    ASSERT_EQ(t.avisos().size(), 2);
    EXPECT_TRUE(t.avisos()[1].contains("bloqueado")) << t.avisos()[1].toStdString();

    // Freed: the next use opens Geral and stores the row, no restart needed.
    ASSERT_EQ(sqlite3_exec(t.outro, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    t.ui.entradas = {QString("Outra")};
    btAddMaqClick(t.app);
    // The count stays at two, so the second add raised no warning.
    EXPECT_EQ(t.avisos().size(), 2);
    Tabela& g = t.app.banco.dsetGeral;
    EXPECT_TRUE(g.ativa());
    // The new machine's key is its index in the machine list, so the last index finds the row just
    // stored.
    ASSERT_TRUE(g.localiza(t.app.lista.quantidade() - 1));
    EXPECT_EQ(g.texto("NomeServo"), "Outra");
}
