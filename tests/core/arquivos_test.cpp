// Saving the operator's files (configuration, machine list): read-only files,
// symbolic links, bytes of untouched lines, interrupted saves.
#include "aplicacao.h"
#include "core/arquivos.h"
#include "core/configuracao.h"
#include "core/controles_form1.h"
#include "core/edicao_lista.h"
#include "database/abertura.h"
#include "dir_teste.h"
#include "gravador.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// dir is declared before app, so app is built on a folder that already exists; the constructor
// points app.principal at the recorder, so every message box a save shows lands in avisos().
struct Trabalho {
    DirTeste dir;
    OperadorGravador ui{controles::Form1::todos};
    Aplicacao app{dir.caminho()};
    Trabalho() { app.principal = &ui; }
    QStringList avisos() const { return ui.avisos(); }
};

// Every file under the working folder, with its kind, to see strays.
QStringList arvore(const QString& raiz) {
    QStringList r;
    const QDir d(raiz);
    // Hidden and system entries are listed too, so a dot-named temporary file shows up; a symbolic
    // link gets "@" after its name, so a link that was replaced by a plain file changes the
    // listing.
    for (const QFileInfo& f : d.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        r << f.fileName() + (f.isSymLink() ? "@" : "");
        // Linked folders are listed but not entered. Nested names read like "dados/KV4620.sqlite"
        // and come in QDir's default name order, so two snapshots can be compared as lists.
        if (f.isDir() && !f.isSymLink())
            for (const QString& s : arvore(f.filePath()))
                r << f.fileName() + '/' + s;
    }
    return r;
}

// stat() follows links, so a link gives the mode of its final target; a missing file gives 0 from
// the zero-filled struct.
mode_t modo(const QString& p) {
    struct stat st {};
    ::stat(QFile::encodeName(p).constData(), &st);
    // The 07777 mask drops the file-type bits, so a file set to 0640 compares as 0640.
    return st.st_mode & 07777;
}

// One save path under test: the file it writes, the bytes before and after, the warning a refused
// save shows, and the action that performs the save.
struct Escritor {
    const char* nome;
    QString arquivo;
    QByteArray antes;      // bytes the untouched lines must keep
    QByteArray depois;     // after a successful save
    QString falha;         // message of a failed save
    std::function<void(Trabalho&)> grava;
};

// In each writer, antes and depois differ in one line only: ContadorColeta=0 becomes 1, and the
// third name becomes "Novo". Every other line, including those with non-UTF-8 bytes or no '=',
// must come back byte for byte. Only the machine-list warning has a %1.
const Escritor escritores[] = {
    {"configuration", Aplicacao::ArquivoConfiguracao,
     "Caminho=dados/KV4620.sqlite\r\nObs=Produ\xe7\xe3o\r\nPSerial=0\r\nContadorColeta=0\r\n"
     "Config=0\r\nLixo=\xff\xfe\x80\r\nsem igual \xc3\r\n",
     "Caminho=dados/KV4620.sqlite\r\nObs=Produ\xe7\xe3o\r\nPSerial=0\r\nContadorColeta=1\r\n"
     "Config=0\r\nLixo=\xff\xfe\x80\r\nsem igual \xc3\r\n",
     "Arquivo nao se encontra no diretorio /dados ou esta em uso por outro protrama. E033",
     [](Trabalho& t) { GravaConfig(t.app.ui(), t.app.arquivo(Aplicacao::ArquivoConfiguracao), "1", "ContadorColeta"); }},
    {"machine list", Aplicacao::ArquivoMaquinas,
     "Tx_Todas\r\nPrensa \xe7\r\nTorno\r\nInjetora \xff\xfe\r\nFresadora \xe2\x82\r\n",
     "Tx_Todas\r\nPrensa \xe7\r\nNovo\r\nInjetora \xff\xfe\r\nFresadora \xe2\x82\r\n",
     "Novo nome do servo nao foi salvo. Verifique se o arquivo makina.txt esta em %1. E005",
     [](Trabalho& t) {
         // Alterar needs the list loaded and Geral open; position 2 is the line that depois
         // changes, and "Novo" is the answer given to the input dialog.
         t.app.lista.carrega(t.app.arquivo(Aplicacao::ArquivoMaquinas));
         AbreGeral(t.app);
         t.app.lista.defineAtual(2);
         t.ui.entradas = {QString("Novo")};
         btAlterarClick(t.app);
     }},
};
}  // namespace

TEST(ArquivosDoOperador, SavesKeepUntouchedBytesFollowLinksAndRefuseReadOnlyFiles) {
    // When grava is false, the real file must keep antes and exactly one warning must appear.
    struct Caso {
        const char* nome;
        // Prepares the file at `p` holding `bytes`; returns the path the
        // bytes really live at.
        std::function<QString(const QString& p, const QByteArray& bytes)> prepara;
        bool grava;
    };
    const auto escreve = [](const QString& p, const QByteArray& b) {
        QFile f(p);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(b);
    };
    const Caso casos[] = {
        {"plain file, non-UTF-8 lines", [&](const QString& p, const QByteArray& b) { escreve(p, b); return p; },
         true},
        {"permissions kept",
         [&](const QString& p, const QByteArray& b) {
             // A chosen mode that the save must leave as it found it.
             escreve(p, b);
             ::chmod(QFile::encodeName(p).constData(), 0640);
             return p;
         },
         true},
        {"read-only file",
         [&](const QString& p, const QByteArray& b) {
             // With 0444 the save must fail and show its warning, not replace the file.
             escreve(p, b);
             ::chmod(QFile::encodeName(p).constData(), 0444);
             return p;
         },
         false},
        {"relative link to another folder",
         [&](const QString& p, const QByteArray& b) {
             // "../outro" starts from the dados folder, so the target lies outside it, and the
             // link text is relative to the link's own folder.
             QDir(QFileInfo(p).path()).mkpath("../outro");
             const QString alvo = QFileInfo(p).path() + "/../outro/real.txt";
             escreve(alvo, b);
             // symlink() does not replace an existing path, so the prepared file is removed first.
             QFile::remove(p);
             ::symlink("../outro/real.txt", QFile::encodeName(p).constData());
             return alvo;
         },
         true},
        {"chain of links",
         [&](const QString& p, const QByteArray& b) {
             const QString alvo = QFileInfo(p).path() + "/fim.txt";
             escreve(alvo, b);
             QFile::remove(p);
             // Two hops, p to p.meio to fim.txt; both links must stay exactly as they are.
             QFile::link(alvo, p + ".meio");
             QFile::link(p + ".meio", p);
             return alvo;
         },
         true},
        {"link to a read-only file",
         [&](const QString& p, const QByteArray& b) {
             const QString alvo = QFileInfo(p).path() + "/fim.txt";
             escreve(alvo, b);
             ::chmod(QFile::encodeName(alvo).constData(), 0444);
             QFile::remove(p);
             // The target is 0444, so the save must refuse as it does for a plain read-only file,
             // not swap the link for a new writable file.
             QFile::link(alvo, p);
             return alvo;
         },
         false},
    };
    // 2 writers times 6 cases gives 12 runs, each in its own folder.
    for (const Escritor& e : escritores)
        for (const Caso& c : casos) {
            SCOPED_TRACE(std::string(e.nome) + ": " + c.nome);
            Trabalho t;
            const QString p = t.dir.dados(e.arquivo);
            const QString real = c.prepara(p, e.antes);
            // What the save must keep is recorded first: whether p is a link, the link text, the
            // real file's mode and the whole tree.
            const bool link = QFileInfo(p).isSymLink();
            const QString alvoLink = QFileInfo(p).symLinkTarget();
            const mode_t m = modo(real);
            const QStringList arquivos = arvore(t.dir.caminho());
            e.grava(t);
            QFile f(real);
            f.open(QIODevice::ReadOnly);
            EXPECT_EQ(f.readAll(), c.grava ? e.depois : e.antes);
            // A refusal shows exactly one box, with %1 filled by the native path of the dados
            // folder.
            EXPECT_EQ(t.avisos(),
                      c.grava ? QStringList()
                              : QStringList{QString(e.falha).arg(QDir::toNativeSeparators(t.dir.caminho()) +
                                                                 QDir::separator() + "dados")});
            // p is still a link with the same text, so the save wrote through it.
            EXPECT_EQ(QFileInfo(p).isSymLink(), link);
            EXPECT_EQ(QFileInfo(p).symLinkTarget(), alvoLink);
            EXPECT_EQ(modo(real), m);
            EXPECT_EQ(arvore(t.dir.caminho()), arquivos);  // no temporary file left
        }
}

TEST(ArquivosDoOperador, AnInterruptedSaveLeavesNeitherHalfAFileNorATemporaryOne) {
    DirTeste dir;
    const QString p = dir.dados(Aplicacao::ArquivoConfiguracao);
    const QByteArray antes = dir.le(Aplicacao::ArquivoConfiguracao);
    const QStringList arquivos = arvore(dir.caminho());
    // The save runs in a child process so that its death by signal does not end the test program;
    // only the parent asserts.
    const pid_t filho = ::fork();
    ASSERT_GE(filho, 0);
    if (filho == 0) {
        // The save dies half-way, as on a crash: the size limit's signal
        // ends the process in the middle of the write.
        rlimit sem{0, 0};
        ::setrlimit(RLIMIT_CORE, &sem);
        // A write past 256 bytes raises SIGXFSZ, whose default action ends the process; core dumps
        // were turned off just before.
        rlimit limite{256, 256};
        ::setrlimit(RLIMIT_FSIZE, &limite);
        ::signal(SIGXFSZ, SIG_DFL);
        ArquivoConfig c;
        c.carrega(p);
        // 4096 characters push the content far past 256 bytes, so the limit is crossed during the
        // write.
        c.define("Grande", QString(4096, 'x'));
        c.salva(p);
        ::_exit(0);
    }
    int estado = 0;
    ASSERT_EQ(::waitpid(filho, &estado, 0), filho);
    // A normal exit would mean the save returned and was never interrupted.
    ASSERT_TRUE(WIFSIGNALED(estado));
    EXPECT_EQ(WTERMSIG(estado), SIGXFSZ);
    EXPECT_EQ(dir.le(Aplicacao::ArquivoConfiguracao), antes);
    EXPECT_EQ(arvore(dir.caminho()), arquivos);
}

TEST(ArquivosDoOperador, ANameTheOperatorDidNotChangeKeepsItsBytes) {
    Trabalho t;
    const QByteArray lista = "Tx_Todas\r\nPrensa \xe7\r\nTorno\r\n";
    t.dir.escreve(Aplicacao::ArquivoMaquinas, lista);
    ASSERT_TRUE(t.app.lista.carrega(t.app.arquivo(Aplicacao::ArquivoMaquinas)));
    // A rename to the same name must not re-encode that line.
    t.app.lista.renomeia(1, t.app.lista.nome(1));  // a cancelled rename
    t.app.lista.acrescenta(QStringLiteral("Furadeira Ç"));
    ASSERT_TRUE(t.app.lista.grava(t.app.arquivo(Aplicacao::ArquivoMaquinas)));
    // The appended name goes out as UTF-8, while the older lines keep their bytes.
    EXPECT_EQ(t.dir.le(Aplicacao::ArquivoMaquinas), lista + "Furadeira \xc3\x87\r\n");
    // remove() drops the line and moves the later names up.
    t.app.lista.remove(1);
    ASSERT_TRUE(t.app.lista.grava(t.app.arquivo(Aplicacao::ArquivoMaquinas)));
    EXPECT_EQ(t.dir.le(Aplicacao::ArquivoMaquinas), "Tx_Todas\r\nTorno\r\nFuradeira \xc3\x87\r\n");
}

TEST(ArquivosDoOperador, FilesOfTheOlderWindowsProgramAreReadAsWindows1252) {
    Trabalho t;
    // "Prensa Hidráulica" and "Café – Linha 2" as Windows-1252 wrote them;
    // a UTF-8 line in the same file stays UTF-8.
    t.dir.escreve(Aplicacao::ArquivoMaquinas, "Tx_Todas\r\nPrensa Hidr\xe1ulica\r\nCaf\xe9 \x96 Linha 2\r\nFuradeira \xc3\x87\r\n");
    // Lines are decoded one by one, so the two legacy lines and the UTF-8 line all read as
    // expected.
    ASSERT_TRUE(t.app.lista.carrega(t.app.arquivo(Aplicacao::ArquivoMaquinas)));
    EXPECT_EQ(t.app.lista.nome(1), QStringLiteral("Prensa Hidráulica"));
    EXPECT_EQ(t.app.lista.nome(2), QStringLiteral("Café – Linha 2"));
    EXPECT_EQ(t.app.lista.nome(3), QStringLiteral("Furadeira Ç"));

    QByteArray cfg = t.dir.le(Aplicacao::ArquivoConfiguracao);
    // Only the value after "Caminho=" gets a legacy-encoded prefix.
    cfg.replace("Caminho=", "Caminho=C:\\Produ\xe7\xe3o\\");
    t.dir.escreve(Aplicacao::ArquivoConfiguracao, cfg);
    ArquivoConfig arquivo;
    ASSERT_TRUE(arquivo.carrega(t.app.arquivo(Aplicacao::ArquivoConfiguracao)));
    EXPECT_TRUE(arquivo.valor("Caminho").startsWith(QStringLiteral("C:\\Produção\\")));
}
