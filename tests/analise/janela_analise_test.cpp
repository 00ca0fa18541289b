// Wiring of the page ResultData: the date edits, "Resultado", "Ate agora" and "Total Pecas".
#include "analise_teste.h"
#include "janelas_teste.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
struct JanelaAnalise : JanelasTeste {
    QString texto(const char* nome) { return w<QLineEdit>(nome)->text(); }
    void data(const char* edit, const QDate& d) { w<QDateEdit>(edit)->setDate(d); }
    // Clicks a button, closing and collecting every message box it shows.
    QStringList clica(const char* nome) {
        QStringList vistas;
        QTimer t;
        QObject::connect(&t, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                vistas << box->text();
                box->accept();
            }
        });
        t.start(5);
        w<QAbstractButton>(nome)->click();
        return vistas;
    }
};
}  // namespace

TEST(JanelaAnalise, ResultadoAteAgoraAndTotalPecasRunFromThePage) {
    JanelaAnalise f;
    Tabela& t = f.app.banco.SqlDset1;
    ASSERT_TRUE(t.ativa());
    for (const auto& [tipo, hora] : {std::pair{"Hon", "08:00:00"}, std::pair{"Hoff", "10:15:00"}}) {
        t.adiciona();
        t.define("Endereco", "1");
        t.define("Contador", 77);
        t.define("DataLin", "21/05/2024");
        t.define(tipo, hora);
        t.posta();
    }
    t.aplica();
    f.app.lista.tornaAtual(1);
    VerificaSelecao(f.app.lista, f.app.selecao, f.app.ui());

    // Date edits start empty: each computation asks for the first day.
    EXPECT_EQ(f.clica("btResultFaixa"), QStringList({"Entre com a data inicial. W063", "Entre com a data inicial. W065",
                                                     "Entre com a data inicial. W061"}));

    f.data("DtEditIni", QDate(2024, 5, 21));
    f.data("DtEditFim", QDate(2024, 5, 21));
    EXPECT_TRUE(f.clica("btResultFaixa").isEmpty());
    EXPECT_EQ(f.texto("teTrabalhado"), "2,250");
    EXPECT_EQ(f.texto("teTrabalhoSexa"), "2:15");
    EXPECT_EQ(f.texto("teParado"), "8,000");  // from midnight; nothing is known after the stop
    EXPECT_EQ(f.texto("Edit1"), "21/05/2024  10:15:00 Parado");
    EXPECT_EQ(f.texto("tePecas"), "77");

    // Ticking the box recomputes the worked time alone and names the moment.
    auto* caixa = f.w<QCheckBox>("CheckBox3");
    caixa->click();
    EXPECT_TRUE(caixa->isChecked());
    EXPECT_EQ(f.w<QLabel>("Label20")->text(), "Ate 22/05/2024 14:30:45");
    EXPECT_EQ(f.w<QLabel>("Label2")->text(), "Total Trabalhado 1/1000 h");

    // "Resultado" clears it again; "Total Pecas" alone writes its own lines.
    f.clica("btResultFaixa");
    EXPECT_FALSE(caixa->isChecked());
    EXPECT_EQ(f.w<QLabel>("Label20")->text(), "Ate agora");
    f.w<QLineEdit>("tePecas")->clear();
    f.clica("Button19");
    EXPECT_EQ(f.texto("tePecas"), "77");
}
