// "Deletar Todas Tabelas": order, stop at a failing table, confirmations.
#include "banco_teste.h"
#include "barramento_falso.h"
#include "commands/apaga_tabelas.h"
#include "database/abertura.h"

#include <QFile>
#include <gmock/gmock.h>

using ::testing::ElementsAre;

namespace {
const QString Aviso = QStringLiteral(
    "Mantenha todos os servos que serão limpos ligados. Desligue os que nao devem ser limpos");
const QString Pergunta1 = QStringLiteral("Tem certeza que quer apagar todos as tabelas ?");
const QString Pergunta2 = QStringLiteral(
    "Ultima chance para cancelar o apagamento de todas as tabelas. OK apagara as tabelas.");
const QString Apagadas = QStringLiteral("Todas as tabelas foram apagadas.");
const QString W010 = QStringLiteral(
    "Limpe e sincronize os servos. Note que todos os servos foram selecionados. W010");

// The order in which the tables are emptied, and also the order of the counts from contagens.
const QStringList Tabelas{"tbHorimetro", "Manutencao", "ManTempo", "ManSinal", "tbFalhas"};

struct Bancada {
    BancadaFalsa b;
    // The default database file in the test dir. CaminhoBD below points the collected rows at this
    // same file unless a test changes it.
    QString padrao = b.dir.dados("KV4620.sqlite");

    Bancada() { b.app.cfg.CaminhoBD = QStringLiteral("dados/KV4620.sqlite"); }

    void preenche(const QString& arquivo) {
        // Three rows, the 3 that the cancel and failure cases expect to find left in tbHorimetro.
        executaSql(arquivo, eventoSql(1, "HLinOn", "07:00:00") + eventoSql(1, "Hon", "07:05:00") +
                                eventoSql(3, "HLinOff", "18:00:00"));
    }
    void preencheManutencaoEFalhas() {
        // Rows 2, 3, 1 and 1 in Manutencao, ManTempo, ManSinal and tbFalhas: the counts after
        // tbHorimetro in the untouched cases.
        executaSql(padrao,
                   "INSERT INTO Manutencao (Endereco, NomeServo, TotOn) VALUES (1, 'Prensa 01', 10), "
                   "(2, 'Torno CNC', 20);"
                   "INSERT INTO ManTempo (Endereco, Manutencao, Periodo) VALUES (1, 'Oleo', 100), "
                   "(1, 'Filtro', 200), (2, 'Correia', 300);"
                   "INSERT INTO ManSinal (Endereco, NomeServo, Manutencao) VALUES (1, 'Prensa 01', 'Oleo');"
                   "INSERT INTO tbFalhas (Endereco, NomeServo, Estado_Servo) VALUES (2, 'Torno CNC', 'ok');");
    }
    // An ASSERT in a void helper only returns from the helper, so the test itself goes on after a
    // failed opening.
    void abreComoNoInicio() {
        ASSERT_TRUE(AbreGeral(b.app));
        ASSERT_TRUE(AbreHorimetro(b.app));
        ASSERT_TRUE(AbreManutencao(b.app));
    }
    QList<long long> contagens(const QString& arquivoHorimetro) {
        // tbHorimetro is counted in the given file; the other four are always counted in padrao.
        QList<long long> r{contaLinhas(arquivoHorimetro, "tbHorimetro")};
        for (const QString& t : Tabelas.mid(1))
            r << contaLinhas(padrao, t);
        return r;
    }
    void confirma() { b.ui.respostas = {Resposta::Ok, Resposta::Ok}; }
};
}  // namespace

TEST(DeleteAllTables, EmptiesEveryTableButGeralAndSelectsTheBroadcastEntry) {
    Bancada f;
    auto& b = f.b;
    const QString& padrao = f.padrao;
    f.preenche(padrao);
    f.preencheManutencaoEFalhas();
    f.abreComoNoInicio();
    // Servos 2 and 3 are selected first, so the test can see the selection move to entry 0.
    b.seleciona({2, 3});
    f.confirma();
    btDelTabelasClick(b.app);

    EXPECT_THAT(f.contagens(padrao), ElementsAre(0, 0, 0, 0, 0));
    EXPECT_EQ(contaLinhas(padrao, "Geral"), 5);
    // After the deletion, each handle is open again on its now empty table instead of left closed.
    for (Tabela* t : {&b.app.banco.SqlDset1, &b.app.banco.SQL3DsManut, &b.app.banco.SQL3dsTempo,
                      &b.app.banco.dsetManSinal, &b.app.banco.dsetFalhas}) {
        EXPECT_TRUE(t->ativa()) << t->tabela().toStdString();
        EXPECT_EQ(t->quantidade(), 0) << t->tabela().toStdString();
    }
    // Later openings read the tables again, not the delete statements.
    EXPECT_EQ(b.app.banco.SqlDset1.sql(), "SELECT * FROM tbHorimetro");
    EXPECT_EQ(b.app.banco.dsetFalhas.sql(), "SELECT * FROM tbFalhas");

    EXPECT_EQ(b.app.lista.atual(), 0);
    for (int i = 0; i < b.app.lista.quantidade(); ++i)
        EXPECT_EQ(b.app.lista.selecionado(i), i == 0) << i;
    EXPECT_EQ(b.app.selecao.TextoSelecao, "0");
    EXPECT_EQ(b.app.selecao.atual(), 0);

    const QStringList m = b.ui.mensagens();
    // Asserted first so that mid(0, 5) compares five real entries; the reset step adds more after
    // them.
    ASSERT_GE(m.size(), 5);
    EXPECT_EQ(m.mid(0, 5), (QStringList{Aviso, Pergunta1, Pergunta2, Apagadas, W010}));
    // The last chance is a warning; the first question an ordinary one.
    EXPECT_EQ(b.ui.dialogos[1].icone, Icone::Pergunta);
    EXPECT_EQ(b.ui.dialogos[2].icone, Icone::Aviso);
}

TEST(DeleteAllTables, WithEveryTableEmptyNoStatementRunsAndTheResetStillFollows) {
    Bancada f;
    auto& b = f.b;
    f.abreComoNoInicio();
    f.confirma();
    btDelTabelasClick(b.app);
    // An empty sql() shows no delete statement was ever set on the handle; in the first test it
    // ends as the SELECT.
    EXPECT_TRUE(b.app.banco.SqlDset1.sql().isEmpty());
    EXPECT_TRUE(b.app.banco.dsetFalhas.sql().isEmpty());
    EXPECT_TRUE(b.app.banco.dsetFalhas.ativa());
    // Even with nothing deleted, the done message and W010 are followed by the address-zero reset
    // question, which the exhausted script refuses.
    EXPECT_THAT(b.ui.mensagens().mid(3, 3),
                ElementsAre(Apagadas, W010,
                            "CUIDADO. Ressetar todos os servos da rede (endereco zero selecionado) ?"));
    EXPECT_EQ(b.app.selecao.TextoSelecao, "0");
}

TEST(DeleteAllTables, CancelAtEitherQuestionTouchesNothing) {
    // Cancel at the first question, then Ok followed by Cancel at the second.
    for (const auto& respostas : {std::deque<Resposta>{Resposta::Cancelar},
                                  std::deque<Resposta>{Resposta::Ok, Resposta::Cancelar}}) {
        Bancada outro;
        outro.preenche(outro.padrao);
        outro.preencheManutencaoEFalhas();
        outro.abreComoNoInicio();
        outro.b.ui.respostas = respostas;
        btDelTabelasClick(outro.b.app);
        EXPECT_THAT(outro.contagens(outro.padrao), ElementsAre(3, 2, 3, 1, 1));
        // One message more than the answers used: the warning, then one per question.
        EXPECT_EQ(outro.b.ui.mensagens().size(), int(respostas.size()) + 1);
        EXPECT_EQ(outro.b.app.selecao.TextoSelecao, "1");  // still servo 1
        // Cancelling also skips the servo reset, so nothing reaches the bus.
        EXPECT_TRUE(outro.b.bus->escritos.isEmpty());
    }
}

TEST(DeleteAllTables, AFailingTableStopsTheSequenceThere) {
    struct Caso {
        const char* tabela;
        const char* erro;
        QList<long long> depois;  // tbHorimetro, Manutencao, ManTempo, ManSinal, tbFalhas
    };
    // Each case blocks one table. The tables before it in the order end at 0, that table and later
    // ones keep their rows, and the error code names that table.
    const Caso casos[] = {
        {"tbHorimetro", "Nao foi possivel apagar tabela Coleta de Dados. E007", {3, 2, 3, 1, 1}},
        {"Manutencao", "Nao foi possivel apagar tabela Manutencao. E008", {0, 2, 3, 1, 1}},
        {"ManTempo", "Nao foi possivel apagar tabela Tempo de Manutencao. E009", {0, 0, 3, 1, 1}},
        {"ManSinal", "Nao foi possivel apagar tabela Sinal. E010", {0, 0, 0, 1, 1}},
        {"tbFalhas", "Nao foi possivel apagar tabela Falhas. E011", {0, 0, 0, 0, 1}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.tabela);
        Bancada f;
        f.preenche(f.padrao);
        f.preencheManutencaoEFalhas();
        // The trigger makes SQLite abort any DELETE on that table, so the step fails.
        executaSql(f.padrao, QStringLiteral("CREATE TRIGGER trava BEFORE DELETE ON %1 BEGIN "
                                            "SELECT RAISE(ABORT, 'travada'); END;")
                                 .arg(c.tabela));
        f.abreComoNoInicio();
        f.b.seleciona({2});
        f.confirma();
        btDelTabelasClick(f.b.app);
        EXPECT_EQ(f.contagens(f.padrao), c.depois);
        EXPECT_EQ(textoDoPasso(f.b.ui.mensagens().last()), c.erro);
        EXPECT_FALSE(f.b.ui.mensagens().contains(Apagadas));
        // The selection stays on servo 2, because the move to entry 0 happens only after success.
        EXPECT_EQ(f.b.app.selecao.TextoSelecao, "2");
        EXPECT_TRUE(f.b.bus->escritos.isEmpty());
        // A collected-rows table whose emptying failed is open again on its rows.
        const std::pair<const char*, Tabela*> abertas[] = {{"tbHorimetro", &f.b.app.banco.SqlDset1},
                                                           {"tbFalhas", &f.b.app.banco.dsetFalhas}};
        for (const auto& [nome, t] : abertas)
            if (QString::fromLatin1(c.tabela) == QLatin1String(nome)) {
                EXPECT_TRUE(t->ativa());
                // The row count kept in the failing table, e.g. 3 when tbHorimetro fails.
                EXPECT_EQ(t->quantidade(), nome == QLatin1String("tbHorimetro") ? c.depois[0] : c.depois[4]);
            }
        // Once the table could be written again, no later opening or closing
        // of its handle deletes what the operator was told was kept.
        executaSql(f.padrao, "DROP TRIGGER trava");
        // With the trigger gone, a delete statement still held by a handle would empty the table
        // on reopening or closing; the counts below must not change.
        for (Tabela* t : {&f.b.app.banco.SqlDset1, &f.b.app.banco.dsetFalhas}) {
            EXPECT_FALSE(t->sql().startsWith("DELETE"));
            t->fecha();
            t->abre();
        }
        // Closing the three maintenance handles does the same check on their tables.
        f.b.app.banco.SQL3DsManut.fecha();
        f.b.app.banco.SQL3dsTempo.fecha();
        f.b.app.banco.dsetManSinal.fecha();
        EXPECT_EQ(f.contagens(f.padrao), c.depois);
    }
}

TEST(DeleteAllTables, CollectedRowsInAnotherFileAreEmptiedThereOnly) {
    Bancada f;
    auto& b = f.b;
    const QString& padrao = f.padrao;
    const QString outro = b.dir.dados("outro.sqlite");
    // Copied before any rows are added, so both files start from the same schema and then each
    // gets the same three rows.
    ASSERT_TRUE(QFile::copy(padrao, outro));
    f.preenche(padrao);
    f.preenche(outro);
    f.preencheManutencaoEFalhas();
    // Only outro's tbHorimetro should be emptied; padrao keeps its 3 rows.
    b.app.cfg.CaminhoBD = outro;
    f.abreComoNoInicio();
    f.confirma();
    btDelTabelasClick(b.app);
    EXPECT_THAT(f.contagens(outro), ElementsAre(0, 0, 0, 0, 0));
    EXPECT_EQ(contaLinhas(padrao, "tbHorimetro"), 3);
}

TEST(DeleteAllTables, GeralThatCannotBeOpenedStopsBeforeTheServos) {
    Bancada f;
    auto& b = f.b;
    const QString& padrao = f.padrao;
    f.preenche(padrao);
    f.abreComoNoInicio();
    // Geral is closed and pointed at a missing file, so reopening it fails.
    b.app.banco.dsetGeral.fecha();
    b.app.banco.dsetGeral.defineArquivo("dados/nao_existe.sqlite");
    f.confirma();
    btDelTabelasClick(b.app);
    // tbHorimetro is already empty: Geral fails after the tables are cleared but before any servo
    // is written.
    EXPECT_EQ(contaLinhas(padrao, "tbHorimetro"), 0);
    EXPECT_EQ(textoDoPasso(b.ui.mensagens().last()), "Nao foi possivel abrir tabela Geral. E012");
    EXPECT_TRUE(b.bus->escritos.isEmpty());
}

TEST(DeleteAllTables, ThenResetsHourMetersAndDataloggersOfAllServosThroughAddressZero) {
    Bancada f;
    f.abreComoNoInicio();
    BancadaFalsa& b = f.b;
    // Syncs the fake bus so servo 2 has datalogger entries and powered-on time before the reset.
    b.bus->sincroniza();
    ASSERT_FALSE(b.servo(2).datalogger().isEmpty());
    ASSERT_GT(b.servo(2).energizadoMs(), 0);
    // The tables, then each handler's own two questions for address zero.
    b.ui.respostas = {Resposta::Ok, Resposta::Ok, Resposta::Sim, Resposta::Sim, Resposta::Sim,
                      Resposta::Sim};
    btDelTabelasClick(b.app);
    // Every scripted answer must be used; on failure all dialog texts are printed.
    EXPECT_EQ(b.ui.respostas.size(), 0u) << b.ui.mensagens().join('\n').toStdString();
    for (int a = 1; a <= 4; ++a) {
        EXPECT_LT(b.servo(a).energizadoMs(), 1000) << a;
        EXPECT_LT(b.servo(a).datalogger().size(), 8) << a;
    }
    // Geral keeps every servo, and the reset stamped the broadcast row.
    EXPECT_EQ(contaLinhas(f.padrao, "Geral"), 5);
    ASSERT_TRUE(b.app.banco.dsetGeral.localiza(0));
    EXPECT_FALSE(b.app.banco.dsetGeral.nulo("ParcReset"));
}

TEST(DeleteAllTables, RefusingTheServoQuestionsLeavesTheServosAsTheyWere) {
    Bancada f;
    f.preenche(f.padrao);
    f.abreComoNoInicio();
    // Both table questions get Ok, then Nao and Cancelar refuse the two address-zero questions.
    f.b.ui.respostas = {Resposta::Ok, Resposta::Ok, Resposta::Nao, Resposta::Cancelar};
    btDelTabelasClick(f.b.app);
    // The table deletion stands even though the servo reset was refused.
    EXPECT_EQ(contaLinhas(f.padrao, "tbHorimetro"), 0);
    EXPECT_TRUE(f.b.bus->escritos.isEmpty());
    EXPECT_EQ(f.b.ui.dialogos.last().tipo, Dialogo::Pergunta);
}
