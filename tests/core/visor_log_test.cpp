/*
 * Tests the log viewer's line model and its window. LinhasLog::carrega reads at most a byte limit
 * from the end of a log file and starts at a whole line; when it cuts the file, it first shows a
 * header row that names the file. VisorLogJanela opens a file through that model and lands
 * scrolled to the last line. Selected rows copy to the clipboard as text. Each case rewrites the
 * same file in a test folder and then loads it into a fresh model, so no case sees another's
 * content.
 */
#include "core/gui/visor_log.h"
#include "dir_teste.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QListView>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// Collects every row's display text in model order, so a whole load compares in one assertion.
QStringList mostradas(const LinhasLog& m) {
    QStringList l;
    for (int i = 0; i < m.rowCount(); ++i)
        l << m.data(m.index(i)).toString();
    return l;
}
}

TEST(VisorLog, ShowsTheEndOfALargeLogFromALineStartAndSaysWhereTheRestIs) {
    DirTeste dir;
    const QString log = dir.dados("KV_4620Log.txt");
    const struct {
        const char* caso;
        QByteArray conteudo;
        qint64 limite;
        QStringList linhas;  // after the header line, when one is expected
        bool cabecalho;
    } casos[] = {
        {"small log whole", "a\r\n\r\nb\r\n", 100, {"a", "", "b"}, false},
        {"last line without a line end", "a\r\nb", 100, {"a", "b"}, false},
        {"cut inside a line", "linha 1\r\nlinha 2\r\nlinha 3\r\n", 12, {"linha 3"}, true},
        {"cut right after a line end", "linha 1\r\nlinha 2\r\n", 9, {"linha 2"}, true},
        {"cut between CR and LF", "linha 1\r\nlinha 2\r\n", 10, {"linha 2"}, true},
        {"LF and CR line ends", "um\ndois\rtres\n", 10, {"dois", "tres"}, true},
        {"cut UTF-8 line skipped", "Ma\xc3\xa7\xc3\xa3 \xc3\xa7\r\nfim\r\n", 9, {"fim"}, true},
        {"one endless line shows its end", "abcdefghij", 4, {"ghij"}, true},
        {"empty log", "", 10, {}, false},
    };
    for (const auto& c : casos) {
        dir.escreve("KV_4620Log.txt", c.conteudo);
        LinhasLog m;
        m.carrega(log, c.limite);
        QStringList l = mostradas(m);
        // When the load was cut, the header comes first and is taken off before comparing, so only
        // the file's own lines remain for the expected list.
        if (c.cabecalho) {
            ASSERT_FALSE(l.isEmpty()) << c.caso;
            const QString primeira = l.takeFirst();
            EXPECT_TRUE(primeira.contains("linhas anteriores")) << c.caso;
            EXPECT_TRUE(primeira.contains(QDir::toNativeSeparators(log))) << c.caso;
        }
        EXPECT_EQ(l, c.linhas) << c.caso;
    }
    // A file that does not exist loads as an empty model, with no header row.
    LinhasLog m;
    m.carrega(dir.dados("nao_existe.txt"), 10);
    EXPECT_EQ(m.rowCount(), 0);
}

TEST(VisorLog, WindowOpensOnALogLargerThanItReadsAtItsLastLine) {
    DirTeste dir;
    QByteArray grande;
    // Each line is more than 40 bytes, so the log grows past 300000 bytes, three times the
    // 100000-byte limit set below, and must be cut.
    for (int i = 0; grande.size() < 300000; ++i)
        grande += QByteArray::number(i) + " Servo 1 Erro de CRC 01/01/2024 10:00:00\r\n";
    dir.escreve("KV_4620Log.txt", grande);
    VisorLogJanela v;
    v.defineLimite(100000);
    v.abre(dir.dados("KV_4620Log.txt"));
    const LinhasLog& m = v.linhas();
    // Trimming drops the final CR LF, so section -1 gives the text after the last line break: the
    // file's last line.
    const QString ultima = QString::fromUtf8(grande).trimmed().section("\r\n", -1);
    EXPECT_TRUE(m.linha(0).startsWith("... As linhas anteriores"));
    EXPECT_EQ(m.linha(m.rowCount() - 1), ultima);
    // With lines over 40 bytes, reading at most 100000 bytes gives fewer than 2500 lines, plus the
    // header.
    EXPECT_LT(m.rowCount(), 100000 / 40 + 2);
    auto* vista = v.findChild<QListView*>("TextoLog");
    // Lets the view lay out and scroll before its rectangles are checked.
    QCoreApplication::processEvents();
    // The last row must lie inside the viewport, which shows that the window opened scrolled to
    // the end.
    EXPECT_TRUE(vista->visualRect(m.index(m.rowCount() - 1)).intersects(vista->viewport()->rect()));

    // The selected lines copy as text.
    vista->selectionModel()->select(m.index(m.rowCount() - 2), QItemSelectionModel::Select);
    vista->selectionModel()->select(m.index(m.rowCount() - 1), QItemSelectionModel::Select);
    QTest::keyClick(vista, Qt::Key_C, Qt::ControlModifier);
    // Ctrl+C copies the selected rows in order, joined by a single LF.
    EXPECT_EQ(QApplication::clipboard()->text(), m.linha(m.rowCount() - 2) + '\n' + ultima);
}
