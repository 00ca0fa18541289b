// Openings of the handles at start-up and "Caminho BD".
#include "banco_teste.h"

#include "aplicacao.h"
#include "core/controles_form1.h"
#include "database/abertura.h"
#include "database/caminho_bd.h"
#include "gravador.h"

#include <QFile>
#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {
// Expected message texts. The missing-table cases below show which opening gives which: E026 for
// Geral, E053 for tbHorimetro, E052 for both maintenance tables, and E055 after E052 only when
// ManSinal is gone.
const QString E026 = "falha no banco de dados KV4625.sqlite. E026";
const QString E053 = "Verifique se o banco de dados esta no diretorio correto ou se esta aberto. E053";
const QString E052 = "Verifique se o banco de dados esta no diretorio correto ou se esta aberto. E052";
const QString E055 = "Verifique o caminho informado para o banco de dados. E055";
const QString Pergunta = "Voce quer informar alteracao do caminho do banco de dados?";
const QString W037 = "Nada a fazer: Caminho anterior mantido. W037";
const QString E014 = "Diretorio \\dados ou arquivo \\dados\\Konfg.txt nao encontrado. E014";
const QString E015 = "Diretorio banco de dados nao encontrado. Entrar com o caminho correto. E015";

// Each test gets a fresh directory, a recorder of the dialogs on the Form1 controls, and an
// application rooted in that directory.
struct BancoApp : ::testing::Test {
    DirTeste dir;
    OperadorGravador ui{controles::Form1::todos};
    Aplicacao app{dir.caminho()};
    BancoApp() {
        app.principal = &ui;
        // Set before any opening, because AbreHorimetro opens SqlDset1 on this path.
        app.cfg.CaminhoBD = "dados/KV4620.sqlite";
    }
    // The openings in start-up order.
    void abreTudo() {
        AbreGeral(app);
        AbreHorimetro(app);
        AbreManutencao(app);
        AbreRelatorio(app);
    }
    QString caminhoGuardado() const {
        for (const QString& l : QString::fromUtf8(dir.le("KV4620Konfg.txt")).split("\r\n"))
            if (l.startsWith("Caminho="))
                return l.mid(8);
        return "<none>";
    }
};
}

// Every opening succeeds with no message; only dsetFalhas stays closed until its first use, and
// dsetGeral holds 5 rows in the default file.
TEST_F(BancoApp, StartUpOpensEveryHandleButTheFailuresOne) {
    abreTudo();
    EXPECT_THAT(ui.mensagens(), IsEmpty());
    Banco& b = app.banco;
    for (Tabela* t : {&b.SqlDset1, &b.dsetGeral, &b.SQL3DsManut, &b.SQL3dsTempo, &b.dsetManSinal, &b.dsetRel})
        EXPECT_TRUE(t->ativa()) << t->tabela().toStdString();
    EXPECT_FALSE(b.dsetFalhas.ativa());
    EXPECT_EQ(b.dsetGeral.quantidade(), 5);
    b.dsetFalhas.abre();  // at first use, on the default file
    EXPECT_TRUE(b.dsetFalhas.vazia());
}

TEST_F(BancoApp, MissingTableGivesItsOpenersMessageAndStartUpGoesOn) {
    const struct {
        const char* tabela;
        QStringList mensagens;
    } casos[] = {
        {"Geral", {E026}},
        {"tbHorimetro", {E053}},
        {"ManTempo", {E052}},
        {"ManSinal", {E052, E055}},
    };
    // Each case drops one table from its own fresh database and runs the four openings in start-up
    // order. A failing opening gives its message and the later openings still run.
    for (const auto& c : casos) {
        DirTeste d;
        noArquivo(d, QString("DROP TABLE %1").arg(c.tabela));
        OperadorGravador u{controles::Form1::todos};
        Aplicacao a{d.caminho()};
        a.principal = &u;
        a.cfg.CaminhoBD = "dados/KV4620.sqlite";
        AbreGeral(a);
        AbreHorimetro(a);
        AbreManutencao(a);
        AbreRelatorio(a);
        EXPECT_EQ(textosDosPassos(u.mensagens()), c.mensagens) << c.tabela;
        // Only the handle on the dropped table goes inactive; dsetRel depends on ManSinal.
        EXPECT_EQ(a.banco.dsetGeral.ativa(), QString(c.tabela) != "Geral") << c.tabela;
        EXPECT_EQ(a.banco.SqlDset1.ativa(), QString(c.tabela) != "tbHorimetro") << c.tabela;
        EXPECT_EQ(a.banco.dsetRel.ativa(), QString(c.tabela) != "ManSinal") << c.tabela;
        if (a.banco.SqlDset1.ativa()) {
            // The record table of the test database starts with no rows.
            EXPECT_EQ(a.banco.SqlDset1.quantidade(), 0);
        }
    }
}

// The path names a file that does not exist: only SqlDset1 fails, with E053, while the other
// handles stay on the default file.
TEST_F(BancoApp, OnlyTheCollectedRecordsFollowTheConfiguredPath) {
    app.cfg.CaminhoBD = "dados/outro.sqlite";
    abreTudo();
    EXPECT_THAT(textosDosPassos(ui.mensagens()), ElementsAre(E053));
    EXPECT_FALSE(app.banco.SqlDset1.ativa());
    EXPECT_TRUE(app.banco.dsetGeral.ativa());
    EXPECT_TRUE(app.banco.dsetRel.ativa());
    // A failed opening does not create the missing database file.
    EXPECT_FALSE(QFile::exists(dir.dados("outro.sqlite")));
}

TEST_F(BancoApp, CaminhoBdWithNoEntryKeepsThePreviousPath) {
    abreTudo();
    // An empty answer and a cancelled input (no value) both end in W037. The path is unchanged in
    // the fields, the configuration file and the open handle.
    for (std::optional<QString> entrada : {std::optional<QString>(""), std::optional<QString>()}) {
        ui.dialogos.clear();
        ui.respostas = {Resposta::Ok};
        ui.entradas = {entrada};
        Button13Click(app);
        // Three dialogs in order: the question, the input box, then W037.
        ASSERT_EQ(ui.dialogos.size(), 3);
        EXPECT_EQ(ui.dialogos[0].texto, Pergunta);
        EXPECT_EQ(ui.dialogos[1].titulo, "Caminho do Banco de Dados");
        EXPECT_EQ(ui.dialogos[1].texto, "Ex: C:\\Vexmar\\dados\\KV4620.sqlite ou \\\\Servidor\\KV4620.sqlite");
        EXPECT_EQ(ui.dialogos[2].texto, W037);
        EXPECT_EQ(ui.texto("Edit1"), "dados/KV4620.sqlite");
        EXPECT_EQ(ui.texto("Label1"), "B.D. Endereco ");
        EXPECT_EQ(ui.texto("Label2"), "Caminho do BD atual");
        EXPECT_EQ(ui.texto("Edit2"), "dados/KV4620.sqlite");
        EXPECT_EQ(caminhoGuardado(), "dados/KV4620.sqlite");
        EXPECT_TRUE(app.banco.SqlDset1.ativa());
        EXPECT_EQ(app.banco.SqlDset1.arquivo(), "dados/KV4620.sqlite");
    }
    ui.dialogos.clear();
    // No answer is queued, so the question is not accepted: only it is shown, and Edit2 ends
    // empty.
    Button13Click(app);  // Cancel at the question
    EXPECT_THAT(ui.mensagens(), ElementsAre(Pergunta));
    EXPECT_EQ(ui.texto("Edit2"), "");
}

// A path to a missing file is still stored in the configuration file and in cfg, and E015 is the
// last message. SqlDset1 closes and dsetGeral is untouched.
TEST_F(BancoApp, CaminhoBdStoresAPathWithNoDatabaseThenOpensAGoodOne) {
    abreTudo();
    ui.respostas = {Resposta::Ok};
    ui.entradas = {QString("dados\\nao_ha.sqlite")};
    Button13Click(app);
    EXPECT_EQ(textoDoPasso(ui.mensagens().last()), E015);
    EXPECT_EQ(caminhoGuardado(), "dados\\nao_ha.sqlite");
    EXPECT_EQ(app.cfg.CaminhoBD, "dados\\nao_ha.sqlite");
    EXPECT_EQ(ui.texto("Label2"), "Caminho Atual BD");
    EXPECT_EQ(ui.texto("Edit2"), "dados\\nao_ha.sqlite");
    EXPECT_FALSE(app.banco.SqlDset1.ativa());
    EXPECT_TRUE(app.banco.dsetGeral.ativa());

    // A restart opens the stored path and fails the same way.
    {
        OperadorGravador u{controles::Form1::todos};
        Aplicacao outra{dir.caminho()};
        outra.principal = &u;
        // A second application reads the stored path, and AbreHorimetro alone fails again with
        // E053.
        outra.cfg.CaminhoBD = caminhoGuardado();
        AbreHorimetro(outra);
        EXPECT_THAT(textosDosPassos(u.mensagens()), ElementsAre(E053));
    }

    // A copy of the default database gives a path to a valid file.
    ASSERT_TRUE(QFile::copy(dir.dados("KV4620.sqlite"), dir.dados("servidor.sqlite")));
    ui.dialogos.clear();
    ui.respostas = {Resposta::Ok};
    ui.entradas = {dir.dados("servidor.sqlite")};
    Button13Click(app);
    EXPECT_EQ(ui.mensagens().size(), 2);
    // Edit1 shows the path in use before the change, here the missing one stored earlier.
    EXPECT_EQ(ui.texto("Edit1"), "dados\\nao_ha.sqlite");
    ASSERT_TRUE(app.banco.SqlDset1.ativa());
    EXPECT_EQ(app.banco.SqlDset1.caminhoArquivo(), dir.dados("servidor.sqlite"));
}

// With the configuration file removed, the button stops after the question with E014. The
// configured path and the open handle stay as they were.
TEST_F(BancoApp, CaminhoBdWithoutConfigurationFileGivesE014) {
    abreTudo();
    QFile::remove(dir.dados("KV4620Konfg.txt"));
    ui.respostas = {Resposta::Ok};
    ui.entradas = {QString("x.sqlite")};
    Button13Click(app);
    EXPECT_THAT(ui.mensagens(), ElementsAre(Pergunta, E014));
    EXPECT_TRUE(app.banco.SqlDset1.ativa());
    EXPECT_EQ(app.cfg.CaminhoBD, "dados/KV4620.sqlite");
}
