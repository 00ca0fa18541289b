// kv4620 grafico as a user runs it: the built program, with no window, on a
// working folder whose table was collected from the fake bus.
#include "barramento_falso.h"
#include "collection/coleta.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
struct Saida {
    int status = -1;
    QString saida, erro;
};

// Runs the built binary with "grafico" put before `args`, waits up to two minutes, and returns the
// exit code with the decoded standard output and error text. A crash or a run still going after
// the timeout gives status -1, so any check for 0 or 2 then fails.
Saida Executa(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(KV_BINARY_DIR "/kv4620"), QStringList{"grafico"} + args);
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// Gets a PDF's text from the pdftotext tool, written to standard output by the "-" argument. If
// the tool is missing or takes over 30 s, the text is empty and every `contains` check on it
// fails.
QString textoPdf(const QString& arquivo) {
    QProcess p;
    p.start("pdftotext", {arquivo, "-"});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}
}  // namespace

TEST(ComandoGrafico, DrawsEachChartOfACollectedTableIntoAPngAndAPdf) {
    BancadaFalsa b;
    b.app.banco.SqlDset1.abre();
    b.seleciona({1, 2, 3});
    // Collects from the fake bus into the table, so the command's working folder holds rows. The
    // count guard makes sure the charts have data to draw.
    Button3Click(b.app);
    ASSERT_GT(b.app.banco.SqlDset1.quantidade(), 20);
    QTemporaryDir pasta;
    // These options are shared by the drawing runs: the folder, a week's range and servos 1 to 3
    // written as "1-3".
    const QStringList comuns{"--dados", b.dir.caminho(), "--de",     "16/05/2024",
                             "--ate",   "22/05/2024",    "--servos", "1-3"};
    const struct {
        const char* tipo;
        const char* titulo;
    } tipos[] = {{"dias", "Horas por dia"}, {"linha-do-tempo", "Linha do tempo"}, {"pecas", "Pecas por dia"}};
    for (const auto& t : tipos) {
        SCOPED_TRACE(t.tipo);
        const QString png = pasta.filePath(QString(t.tipo) + ".png"), pdf = pasta.filePath(QString(t.tipo) + ".pdf");
        // Each chart type is written twice, and the file's extension picks PNG or PDF. Both runs
        // must exit 0 and print the path they wrote.
        for (const QString& arquivo : {png, pdf}) {
            const Saida r = Executa(comuns + QStringList{"--tipo", t.tipo, "--saida", arquivo});
            EXPECT_EQ(r.status, 0) << r.erro.toStdString();
            EXPECT_EQ(r.saida.trimmed(), "Grafico gravado em " + arquivo + ".");
        }
        const QImage imagem(png);
        // 1200 x 800 is the size the command draws the PNG at.
        EXPECT_EQ(imagem.size(), QSize(1200, 800));
        const QString texto = textoPdf(pdf);
        // The PDF's text carries the title followed by the range, and the name of a servo from the
        // list.
        EXPECT_TRUE(texto.contains(QString(t.titulo) + ", de 16/05/2024 a 22/05/2024")) << texto.toStdString();
        EXPECT_TRUE(texto.contains("Prensa 01")) << texto.toStdString();
    }
    // One day of the timeline, and the sum of the servos.
    const QString um = pasta.filePath("dia.pdf");
    // --dia narrows the timeline to one day inside the range, so its title names only that day.
    EXPECT_EQ(Executa(comuns + QStringList{"--tipo", "linha-do-tempo", "--dia", "21/05/2024", "--saida", um}).status,
              0);
    EXPECT_TRUE(textoPdf(um).contains("Linha do tempo, 21/05/2024"));
    const QString soma = pasta.filePath("soma.pdf");
    EXPECT_EQ(Executa(comuns + QStringList{"--tipo", "pecas", "--somados", "--saida", soma}).status, 0);
    EXPECT_TRUE(textoPdf(soma).contains("Soma dos servos"));

    // A range without rows: the chart says so, and so does the command.
    const QString vazio = pasta.filePath("vazio.png");
    // A January range has no rows, yet the run still exits 0 and writes an image; the notice goes
    // to standard error.
    const Saida r = Executa({"--dados", b.dir.caminho(), "--de", "01/01/2024", "--ate", "31/01/2024", "--tipo", "dias",
                             "--saida", vazio});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.erro.contains("Nenhum dado dos servos selecionados de 01/01/2024 a 31/01/2024."))
        << r.erro.toStdString();
    EXPECT_FALSE(QImage(vazio).isNull());
}

TEST(ComandoGrafico, WrongArgumentsAreRefusedWithUsageStatusAndWriteNothing) {
    DirTeste dir;
    QTemporaryDir pasta;
    // This range is valid on its own. Each case adds or changes one thing: an unknown type, an
    // extension other than png or pdf, no --saida, a --dia outside the range, and a range whose
    // start is after its end.
    const QStringList faixa{"--dados", dir.caminho(), "--de", "20/05/2024", "--ate", "21/05/2024"};
    const struct {
        QStringList args;
        const char* erro;
    } casos[] = {
        {faixa + QStringList{"--tipo", "barras", "--saida", pasta.filePath("a.png")}, "Tipo de grafico desconhecido"},
        {faixa + QStringList{"--tipo", "dias", "--saida", pasta.filePath("a.jpg")}, "W095"},
        {faixa + QStringList{"--tipo", "dias"}, "Falta --saida"},
        {faixa + QStringList{"--tipo", "linha-do-tempo", "--dia", "22/05/2024", "--saida", pasta.filePath("a.png")},
         "fora da faixa"},
        {QStringList{"--dados", dir.caminho(), "--de", "21/05/2024", "--ate", "20/05/2024", "--tipo", "dias", "--saida",
                     pasta.filePath("a.png")},
         "E066"},
    };
    for (const auto& c : casos) {
        const Saida r = Executa(c.args);
        // Every refused case must exit with status 2 and mention its message or code on standard
        // error.
        EXPECT_EQ(r.status, 2) << c.erro;
        EXPECT_TRUE(r.erro.contains(c.erro)) << r.erro.toStdString();
    }
    // Checked after all the cases, so none of the refused runs left a file behind.
    EXPECT_TRUE(QDir(pasta.path()).isEmpty());
}
