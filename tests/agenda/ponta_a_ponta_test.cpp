// End to end: the program with its built-in simulated bus on the real port
// and real time; a shift due a few seconds ahead collects by itself.
#include "aplicacao.h"
#include "core/gui/form1.h"
#include "core/gui/janelas.h"
#include "core/regional.h"
#include "dir_teste.h"
#include "lib/simulador_embutido.h"
#include "link/fabrica.h"
#include "scheduler/gui/fcolaut.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

TEST(PontaAPontaAgenda, AShiftDueSecondsAheadCollectsTheSimulatedBusByItself) {
    DirTeste dir;
    QObject dono;
    const QString porta = IniciaSimuladorEmbutido(2, &dono);
    ASSERT_FALSE(porta.isEmpty());
    Aplicacao app(dir.caminho());
    app.porta = CriaPortaReal();
    app.relogio = CriaRelogioReal();
    app.listaPortas = [porta] { return QStringList{porta}; };
    Janelas j = CriaJanelas(app);
    ASSERT_EQ(app.porta->nome(), porta);

    // The operator selects servos 1 and 2, stores them as shift 1 due in 3 s
    // and enables it; then selects servo 2 alone for their own work.
    QVector<bool> sel(app.lista.quantidade(), false);
    sel[1] = sel[2] = true;
    app.lista.defineSelecao(sel, 1);
    VerificaSelecao(app.lista, app.selecao, app.ui());
    JanelaOperador& ui = j.FColAut->operador();
    const QDateTime devido = QDateTime::currentDateTime().addSecs(3);
    if (devido.time() < QTime(0, 0, 10))
        GTEST_SKIP() << "too close to midnight";
    ui.escreve("Edit1", Regional::hora(devido.time()));
    qobject_cast<QPushButton*>(ui.controle("Button1"))->click();
    qobject_cast<QCheckBox*>(ui.controle("CheckBox1"))->click();
    ASSERT_TRUE(j.FColAut->Timer1()->isActive());
    sel[1] = false;
    app.lista.defineSelecao(sel, 2);
    VerificaSelecao(app.lista, app.selecao, app.ui());

    Tabela& t = app.banco.SqlDset1;
    const auto linhasDe = [&t](int endereco) {
        int n = 0;
        for (t.primeiro(); !t.fim(); t.proximo())
            n += t.texto("Endereco") == QString::number(endereco);
        return n;
    };
    const bool coletou = QTest::qWaitFor([&] { return linhasDe(1) > 0 && linhasDe(2) > 0; }, 30000);
    EXPECT_TRUE(coletou);
    EXPECT_GE(QDateTime::currentDateTime(), devido);
    EXPECT_EQ(app.selecao.QtdSelecionados, 1);
    EXPECT_EQ(app.selecao.atual(), 2);
    EXPECT_EQ(app.link.FlagsErro, 0);
    delete j.Form1;
}
