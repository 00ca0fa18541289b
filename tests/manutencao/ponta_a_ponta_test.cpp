// End to end: the plan against kv4620-sim through the real port, from adding
// the servos to the printed list of overdue items.
#include "maintenance/gui/frmsinal.h"
#include "maintenance/relatorio.h"
#include "plano_teste.h"
#include "ponta_a_ponta.h"

#include "core/regional.h"

#include <QRegularExpression>
#include <QTextDocument>
#include <gtest/gtest.h>

TEST(ManutencaoPontaAPonta, TwoServosInThePlanTheirOverdueItemsListedAndPrinted) {
    // Starts the simulator as a separate process with two servos, seed 5, a fixed start moment and
    // acceleration 0. The application then talks through the real port at the path the simulator
    // reports.
    SimuladorProcesso s({"--servos", "2", "--semente", "5", "--inicio", "22/05/2024 14:30:45", "--aceleracao", "0"});
    ASSERT_TRUE(s.caminho.startsWith("/dev/")) << s.caminho.toStdString();
    ProgramaReal p(s.caminho);
    p.app.cfg.IndiceBaud = 7;
    Aplicacao& app = p.app;
    JanelasFalsas j;
    ASSERT_TRUE(AbreManutencao(app));
    ASSERT_TRUE(AbreRelatorio(app));

    // Servos 1 and 2 both go into the plan before any item is added to them.
    for (int a : {1, 2}) {
        p.seleciona(a);
        btAddManuClick(app);
    }
    novoItem(app, 1, "Troca de oleo", 0, 0);  // due at any reading
    // This 1e6 item is the one that must stay out of both ManSinal and the printed list.
    novoItem(app, 1, "Revisao geral", 1e6, 0);
    novoItem(app, 2, "Filtro", 0, 0);

    // Reading each servo's hour meter opens the maintenance window.
    for (int a : {1, 2}) {
        p.seleciona(a);
        BtManutClick(app, j);
        ASSERT_TRUE(j.visivel) << a << " " << p.ui.texto("edTotOn").toStdString();
        // edTotOn shows the hour meter just read, and Regional::lerNumero reads it in the regional
        // number format.
        EXPECT_GT(Regional::lerNumero(p.ui.texto("edTotOn"), nullptr), 0) << a;
        BtManutClick(app, j);
    }

    // One update flags the due items of both servos. The signal window is shown once, and ManSinal
    // lists name=address in plan order.
    btAtualizaManClick(app, j);
    EXPECT_EQ(j.sinalMostrado, 1);
    EXPECT_EQ(noArquivo(app, "ManSinal", "Endereco"), (QStringList{"Troca de oleo=1", "Filtro=2"}));

    const QString pdf = p.dir.caminho() + "/relatorio.pdf";
    btRelatorioClick(app, p.ui, [&](QTextDocument& d) { GravaPdf(d, pdf); });
    const QString texto = textoPdf(pdf);
    // pdftotext -layout pads the columns with spaces, so " +" matches the gap between the address,
    // the servo name and the item.
    EXPECT_TRUE(texto.contains(QRegularExpression("1 +Prensa 01 +Troca de oleo"))) << texto.toStdString();
    EXPECT_TRUE(texto.contains(QRegularExpression("2 +Torno CNC +Filtro"))) << texto.toStdString();
    EXPECT_FALSE(texto.contains("Revisao geral"));
    // Any message shown to the operator during the whole run fails the test.
    EXPECT_TRUE(p.ui.mensagens().isEmpty()) << p.ui.mensagens().join('|').toStdString();
}
