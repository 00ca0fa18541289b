// Wiring: the windows open their handles at start-up and "Caminho BD" runs
// from the main window.
#include "aplicacao.h"
#include "core/gui/form1.h"
#include "core/gui/janelas.h"
#include "dir_teste.h"
#include "porta_teste.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

// A recording port, a virtual clock and a fixed port list let CriaJanelas run without any serial
// hardware.
TEST(JanelaBanco, StartUpOpensTheHandlesAndCaminhoBdAsksFirst) {
    DirTeste dir;
    Aplicacao app{dir.caminho()};
    app.porta = std::make_unique<PortaGravadora>();
    app.relogio = std::make_unique<RelogioVirtual>();
    app.listaPortas = [] { return QStringList{"/dev/ttyUSB0"}; };
    Janelas j = CriaJanelas(app);
    Banco& b = app.banco;
    // Every one of these six handles must already be open once CriaJanelas returns.
    for (Tabela* t : {&b.dsetGeral, &b.SqlDset1, &b.SQL3DsManut, &b.SQL3dsTempo, &b.dsetManSinal, &b.dsetRel})
        EXPECT_TRUE(t->ativa()) << t->tabela().toStdString();
    EXPECT_EQ(b.SqlDset1.arquivo(), "dados/KV4620.sqlite");  // CaminhoBD of the installed file

    QString pergunta;
    // click() blocks inside the message box's own event loop, so this zero-delay timer fires while
    // the box is showing; it records the question and rejects it, answering no.
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            pergunta = box->text();
            box->reject();
        }
    });
    j.Form1->controle<QPushButton>("Button13")->click();
    EXPECT_EQ(pergunta, "Voce quer informar alteracao do caminho do banco de dados?");
    // Because the answer was no, Edit1 and Label1 keep the values set at start-up.
    EXPECT_EQ(j.Form1->controle<QLineEdit>("Edit1")->text(), "dados/KV4620.sqlite");
    EXPECT_EQ(j.Form1->controle<QLabel>("Label1")->text(), "B.D. Endereco ");
    delete j.Form1;
}
