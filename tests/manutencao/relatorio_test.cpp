// The overdue list's printed report: the template read at every print, the
// rows of ManSinal, and the PDF the operator saves from the preview.
#include "maintenance/gui/frmsinal.h"
#include "maintenance/relatorio.h"
#include "plano_teste.h"

#include <QProcess>
#include <QPrinter>
#include <QTextDocument>
#include <gtest/gtest.h>

// Gets the PDF's text from pdftotext. -layout keeps each table row on one line so a row can be
// matched whole. If pdftotext has not finished within 20 s, the result is an empty string and the
// checks fail.
QString textoPdf(const QString& caminho) {
    QProcess p;
    p.start("pdftotext", {"-layout", caminho, "-"});
    if (!p.waitForFinished(20000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

namespace {
// ManSinal as a report run leaves it: two overdue items, one of a servo
// whose name could be taken for markup.
void doisVencidos(Plano& p) {
    // Servo 2 reads 1103.557 h. The oil change (period 100, start 1000.3) is past due and the
    // grease (5000 from 0) is not. Its name holds markup that must print as literal text.
    p.noPlano(2, 1103.557, 0, "Torno <b>CNC</b> & cia");
    p.item(2, "Troca de oleo", 100, 1000.3);
    p.item(2, "Graxa", 5000, 0);
    SinalizaVencidas(p.app);
    // SinalizaVencidas runs again after servo 4 joins the plan, so its filter is flagged in the
    // same ManSinal.
    p.noPlano(4, 300);
    p.item(4, "Filtro de ar", 20, 280);
    SinalizaVencidas(p.app);
}
}  // namespace

TEST(Relatorio, PrintedPdfHoldsTheOverdueRowsAndTheSameRowsOnASecondPrint) {
    Plano p;
    doisVencidos(p);
    const QString pdf = p.dir.caminho() + "/rel.pdf";
    // Two prints from the same state must give the same rows. The old PDF is removed first so that
    // a save that writes nothing cannot pass on the earlier file.
    for (int vez = 0; vez < 2; ++vez) {
        QFile::remove(pdf);
        btRelatorioClick(p.app, p.ui, [&](QTextDocument& d) { ASSERT_TRUE(GravaPdf(d, pdf)); });
        const QString texto = textoPdf(pdf);
        EXPECT_TRUE(texto.contains("Lista de Manutencao vencida")) << texto.toStdString();
        EXPECT_TRUE(texto.contains("22/05/2024 14:30:45")) << texto.toStdString();
        const QStringList linhas = texto.split('\n');
        auto linhaCom = [&](const QString& s) {
            for (const QString& l : linhas)
                if (l.contains(s))
                    return l.simplified();
            return QString();
        };
        // Period, start, hours worked since, hours past due, hours left.
        EXPECT_EQ(linhaCom("Troca de oleo"), "2 Torno <b>CNC</b> & cia Troca de oleo 100 1000,3 103,25 3,25 -3,25");
        // 300 - 280 = 20 hours worked, exactly the 20 h period. Past due and left are both 0, yet
        // the item is listed.
        EXPECT_EQ(linhaCom("Filtro de ar"), "4 Fresadora Filtro de ar 20 280 20 0 0");
        EXPECT_LT(texto.indexOf("Troca de oleo"), texto.indexOf("Filtro de ar"));  // most overdue first
        EXPECT_FALSE(texto.contains("Graxa"));
    }
    EXPECT_TRUE(p.ui.dialogos.isEmpty());
}

TEST(Relatorio, EveryPageOfALongReportRepeatsTheTitleAndHeadingsMostOverdueFirst) {
    Plano p;
    p.noPlano(1, 1000);
    for (int k = 1; k <= 100; ++k)
        p.item(1, QStringLiteral("Item %1").arg(k, 3, 10, QChar('0')), 100, 900 - k);  // k hours past due
    SinalizaVencidas(p.app);
    const QString pdf = p.dir.caminho() + "/longo.pdf";
    btRelatorioClick(p.app, p.ui, [&](QTextDocument& d) { ASSERT_TRUE(GravaPdf(d, pdf)); });
    // pdftotext ends each page with a form feed, so splitting on it gives one string per page.
    const QStringList paginas = textoPdf(pdf).split('\f', Qt::SkipEmptyParts);
    ASSERT_GE(paginas.size(), 2);
    for (const QString& pagina : paginas) {
        // A page holding only whitespace has no title or headings to check.
        if (pagina.trimmed().isEmpty())
            continue;
        EXPECT_TRUE(pagina.contains("Lista de Manutencao vencida")) << pagina.toStdString();
        EXPECT_TRUE(pagina.contains("Restante (h)")) << pagina.toStdString();
        // Each heading whole: a column too narrow for it breaks it inside a word ("Ender" over "eco").
        for (const char* titulo : {"Endereco", "Servo", "Manutencao", "Periodo", "Inicio", "Trabalhadas",
                                   "Vencida", "Restante"})
            EXPECT_TRUE(pagina.contains(titulo)) << titulo << "\n" << pagina.toStdString();
    }
    const QString todo = paginas.join(QString());
    // With the most overdue first, item numbers fall across the whole report: 100 before 050
    // before 001.
    EXPECT_LT(todo.indexOf("Item 100"), todo.indexOf("Item 050"));
    EXPECT_LT(todo.indexOf("Item 050"), todo.indexOf("Item 001"));
}

TEST(Relatorio, HeadingsStayWholeBesideLongNames) {
    Plano p;
    // Both the servo name and the item name are long enough to crowd the narrow numeric columns.
    p.noPlano(1, 90000, 0, "Prensa hidraulica de estampagem de 400 toneladas - linha 2");
    p.item(1, "Troca do oleo do redutor principal e dos filtros de retorno", 100, 1000);
    SinalizaVencidas(p.app);
    // As saved from the preview (landscape), and on a printer left in portrait.
    for (const bool deitada : {true, false}) {
        const QString pdf = p.dir.caminho() + "/nomes.pdf";
        btRelatorioClick(p.app, p.ui, [&](QTextDocument& d) {
            if (deitada) {
                ASSERT_TRUE(GravaPdf(d, pdf));
                return;
            }
            // Portrait A4 at high resolution through QPrinter, writing PDF to the same path as the
            // landscape save.
            QPrinter impressora(QPrinter::HighResolution);
            impressora.setOutputFormat(QPrinter::PdfFormat);
            impressora.setOutputFileName(pdf);
            impressora.setPageSize(QPageSize(QPageSize::A4));
            impressora.setPageOrientation(QPageLayout::Portrait);
            d.print(&impressora);
        });
        const QString texto = textoPdf(pdf);
        // Whole words (a heading may wrap between them).
        for (const char* titulo : {"Endereco", "Servo", "Manutencao", "Periodo", "Inicio", "Trabalhadas", "Vencida",
                                   "Restante"})
            EXPECT_TRUE(texto.contains(titulo)) << deitada << " " << titulo << "\n" << texto.toStdString();
    }
}

TEST(Relatorio, EmptyListPreviewsTheTemplateWithoutRows) {
    Plano p;
    QString texto;
    // The preview callback only keeps the document's plain text, so this case writes no PDF.
    btRelatorioClick(p.app, p.ui, [&](QTextDocument& d) { texto = d.toPlainText(); });
    EXPECT_TRUE(texto.contains("0 item(ns)")) << texto.toStdString();
    EXPECT_TRUE(texto.contains("Restante (h)"));
}

TEST(Relatorio, MissingTemplateOrTableGivesE054AndABrokenTemplateItsOwnErrorWithNoPreview) {
    Plano p;
    int previas = 0;
    auto previa = [&](QTextDocument&) { ++previas; };
    const QString e054 = "Arquivo de relatorio inexistente ou falha no banco de dados. E054";

    // Three failures in turn: the template file removed, then a template whose {{#linhas}} section
    // is never closed, then a valid template over a database file that does not exist.
    QFile::remove(p.dir.dados("Manu_Rel.lrf"));
    btRelatorioClick(p.app, p.ui, previa);
    p.dir.escreve("Manu_Rel.lrf", "<table>{{#linhas}}<tr><td>{{Manutencao}}</td></tr></table>");
    btRelatorioClick(p.app, p.ui, previa);
    p.dir.escreve("Manu_Rel.lrf", "{{titulo}}");
    p.app.banco.dsetRel.defineArquivo("dados/nenhum.sqlite");
    btRelatorioClick(p.app, p.ui, previa);

    // A failing print must never reach the preview callback.
    EXPECT_EQ(previas, 0);
    ASSERT_EQ(p.ui.dialogos.size(), 3);
    EXPECT_EQ(p.ui.dialogos[0].texto, e054);
    EXPECT_NE(p.ui.dialogos[1].texto, e054);
    EXPECT_TRUE(p.ui.dialogos[1].texto.contains("linhas")) << p.ui.dialogos[1].texto.toStdString();
    // The database failure arrives wrapped in a step message, and textoDoPasso takes the E054 text
    // out of it.
    EXPECT_EQ(textoDoPasso(p.ui.dialogos[2].texto), e054);
}
