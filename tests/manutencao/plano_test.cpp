// The maintenance plan's routines and handlers on the fake bus.
#include "database/comando_sql.h"
#include "plano_teste.h"

#include <gtest/gtest.h>

namespace {
// The title every question dialog of the maintenance window must carry.
const QString Atencao = "ATENCAO";
}

// TempoRestante works out periodo - (totOn - tempoIni) and truncates it to hundredths toward zero.
// For example, 250 - 199.757 = 50.243 gives 50.24, and -3.257 gives -3.25, not -3.26.
TEST(TempoRestante, TruncatesToHundredthsTowardZero) {
    struct Caso {
        double periodo, totOn, tempoIni, resta;
    };
    const Caso casos[] = {
        {250, 1200.257, 1000.5, 50.24},    // 50.243
        {100, 1100.3, 1000.3, 0},          // exactly due
        {100, 1103.557, 1000.3, -3.25},    // 3.257 past due
        {250, 1200.257, 1200.257, 250},    // just restarted
        {0.3, 0, 0, 0.3},                  // 0.29999... is still 0.3
    };
    for (const Caso& c : casos)
        EXPECT_DOUBLE_EQ(TempoRestante(c.periodo, c.totOn, c.tempoIni), c.resta) << c.periodo << " " << c.totOn;
    // An item counts as due at zero or below.
    EXPECT_TRUE(Vencida(0.0));
    EXPECT_TRUE(Vencida(-3.25));
    EXPECT_TRUE(Vencida(QVariant()));  // an empty value reads as 0
    EXPECT_FALSE(Vencida(0.01));
}

// Only servo 1's items get a remaining time. Filtro comes to 199.757 - 199.757 = 0, and servo 2's
// item is left blank because servo 1 is the current row.
TEST(Plano, RemainingTimeIsStoredForTheCurrentServosItemsAndOverdueOnesAreListed) {
    Plano p;
    p.noPlano(1, 1200.257, 0, "Prensa antiga");
    p.item(1, "Oleo", 250, 1000.5);
    p.item(1, "Filtro", 199.757, 1000.5);  // exactly due
    p.item(1, "Correia", 196.5, 1000.5);    // 3.257 past due
    p.noPlano(2, 10);
    p.item(2, "Outro", 1, 0);
    ASSERT_TRUE(p.manut().localiza(1));

    CalculaTempoRestante(p.app);
    // The stored file writes numbers with a comma as decimal separator.
    EXPECT_EQ(p.noArquivo("ManTempo", "TempoRes"),
              (QStringList{"Oleo=50,24", "Filtro=0", "Correia=-3,25", "Outro="}));

    // Only items at zero or below are listed. Outro, whose time is blank, is not.
    SinalizaVencidas(p.app);
    EXPECT_EQ(p.noArquivo("ManSinal", "TempoRes"), (QStringList{"Filtro=0", "Correia=-3,25"}));
    // Periodo carries when the period started; the name is the plan's, not the list's.
    EXPECT_EQ(p.noArquivo("ManSinal", "Periodo"), (QStringList{"Filtro=1000,5", "Correia=1000,5"}));
    EXPECT_EQ(p.noArquivo("ManSinal", "NomeServo"),
              (QStringList{"Filtro=Prensa antiga", "Correia=Prensa antiga"}));
    EXPECT_EQ(p.noArquivo("ManSinal", "Endereco"), (QStringList{"Filtro=1", "Correia=1"}));

    // The list is cleared and the change is then applied, so the file ends up with no rows.
    LimpaManSinal(p.app);
    p.sinal().aplica();
    EXPECT_TRUE(p.noArquivo("ManSinal", "TempoRes").isEmpty());
}

TEST(AdicionarServo, ChecksTheSelectionAndRefusesAServoAlreadyInThePlan) {
    Plano p;
    // The cases are no selection (W015), the row with address zero (W016), and then the same servo
    // added twice (W17). Only the first of these adds a row.
    p.seleciona({});
    btAddManuClick(p.app);
    p.seleciona({0});
    btAddManuClick(p.app);
    p.seleciona({2});
    btAddManuClick(p.app);
    btAddManuClick(p.app);
    EXPECT_EQ(p.ui.mensagens(), (QStringList{"Selecione uma maquina. W015",
                                             "Endereco zero nao e valido para esta operacao. W016",
                                             "Este servo ja esta selecionado, selecione outro. W17"}));
    EXPECT_EQ(p.noArquivo("Manutencao", "NomeServo", "Endereco"), QStringList{"2=Torno CNC"});
}

TEST(AdicionarServo, AddsOneRowPerSelectedServoAndTheFirstTotalisationTakesTheWholeMeter) {
    Plano p;
    p.seleciona({3, 1, 2});
    btAddManuClick(p.app);
    // The names appear in list order, but the stored rows come back ordered by address.
    EXPECT_EQ(p.ui.texto("Edit1"), "Prensa 01, Torno CNC, Injetora 03 foi selecionada com sucesso.");
    EXPECT_EQ(p.noArquivo("Manutencao", "NomeServo", "Endereco"),
              (QStringList{"1=Prensa 01", "2=Torno CNC", "3=Injetora 03"}));
    EXPECT_TRUE(p.ui.mensagens().isEmpty());
    // A servo already in the plan is said; the others are added.
    p.seleciona({2, 4});
    btAddManuClick(p.app);
    EXPECT_EQ(p.ui.mensagens(), QStringList{"Este servo ja esta selecionado, selecione outro. W17"});
    EXPECT_EQ(p.noArquivo("Manutencao", "NomeServo", "Endereco").last(), "4=Fresadora");

    p.seleciona({3});
    // A meter reply of 812 h 15 min gives 812.25 and 900 h 30 min gives 900.5. Only the selected
    // servo's blank totals take the whole reading.
    respondePor(p, 3, respostaHorimetro(3, {812, 15, 0}, {2, 0, 0}, {900, 30, 0}));
    BtManutClick(p.app, p.j);
    EXPECT_TRUE(p.j.visivel);
    EXPECT_EQ(p.noArquivo("Manutencao", "TotOn", "Endereco"), (QStringList{"1=", "2=", "3=812,25", "4="}));
    EXPECT_EQ(p.noArquivo("Manutencao", "TotLin", "Endereco"), (QStringList{"1=", "2=", "3=900,5", "4="}));
}

TEST(AdmManutencao, ChecksTheEntryShowsZerosOnAFailedReadAndTogglesTheWindow) {
    Plano p;
    p.noPlano(1, 100, 0);
    p.item(1, "Oleo", 50, 90);
    // The selection is cleared with no current row, which gives W018. Selecting the row with
    // address zero then gives W019.
    p.app.lista.defineSelecao(QVector<bool>(p.app.lista.quantidade(), false), -1);
    BtManutClick(p.app, p.j);
    p.seleciona({0});
    BtManutClick(p.app, p.j);
    EXPECT_EQ(p.ui.mensagens(), (QStringList{"Para ver manutencao, selecione um e somente um Servo. W018",
                                             "Endereco ZERO, nao e valido.Selecione um Servo. W019"}));

    p.seleciona({1});
    p.servo(1).falha.tipo = sim::TipoFalha::SemResposta;
    // When the servo is silent the window stays shut, the error flags are reset to 0, and the
    // three total fields show zero time.
    BtManutClick(p.app, p.j);
    EXPECT_FALSE(p.j.visivel);
    EXPECT_EQ(p.app.link.FlagsErro, 0);
    for (const char* c : {"edTotOn", "edTotOff", "edTotLin"})
        EXPECT_EQ(p.ui.texto(c), "00:00:00");

    p.servo(1).falha.tipo = sim::TipoFalha::Nenhuma;
    respondePor(p, 1, respostaHorimetro(1, {10, 0, 0}, {}, {}));
    BtManutClick(p.app, p.j);
    EXPECT_TRUE(p.j.visivel);
    EXPECT_EQ(p.ui.texto("BtManut"), "Manut(fechar)");
    // Totalised (100 + 10), then the items' hours left: 50 - (110 - 90).
    EXPECT_EQ(p.noArquivo("ManTempo", "TempoRes"), QStringList{"Oleo=30"});

    // A second click with the window open closes it and restores the caption.
    BtManutClick(p.app, p.j);
    EXPECT_FALSE(p.j.visivel);
    EXPECT_EQ(p.ui.texto("BtManut"), "Manut(abrir)");
}

TEST(RelatorioTodos, EmptyPlanEmptiesTheListAndShowsIt) {
    Plano p;
    // A stale row is stored first so the report must empty the list file.
    p.sinal().adiciona();
    p.sinal().define("Manutencao", "velho");
    p.sinal().posta();
    p.sinal().aplica();
    btAtualizaManClick(p.app, p.j);
    EXPECT_TRUE(p.noArquivo("ManSinal", "TempoRes").isEmpty());
    EXPECT_TRUE(p.sinal().vazia());
    // Even an empty list is shown once, and the total fields show their headings.
    EXPECT_EQ(p.j.sinalMostrado, 1);
    EXPECT_EQ(p.ui.texto("edTotOn"), "Total On");
    EXPECT_EQ(p.ui.texto("edTotLin"), "Total Linha");
}

TEST(RelatorioTodos, ListsOverdueItemsOfEveryServoASilentOneOnItsStoredTotals) {
    Plano p;
    p.noPlano(2, 500, 0);
    p.item(2, "Graxa", 100, 450);    // 50 left
    // Rolamento has 40 - (500 - 450) = -10 hours left.
    p.item(2, "Rolamento", 40, 450); // overdue
    p.noPlano(3, 300, 0);
    p.item(3, "Filtro", 20, 280);    // due once totalised with the stored 300
    respondePor(p, 2, respostaHorimetro(2, {0, 0, 0}, {}, {}));  // no progress: totals stay 500
    p.servo(3).falha.tipo = sim::TipoFalha::SemResposta;
    p.seleciona({1, 4});

    btAtualizaManClick(p.app, p.j);
    EXPECT_EQ(p.noArquivo("ManSinal", "Endereco"), (QStringList{"Rolamento=2", "Filtro=3"}));
    EXPECT_EQ(p.noArquivo("Manutencao", "TotOn", "Endereco"), (QStringList{"2=500", "3=300"}));
    EXPECT_EQ(p.j.sinalMostrado, 1);
    // The list table is reloaded, so it holds the two overdue rows the window shows.
    EXPECT_EQ(p.sinal().quantidade(), 2);  // reloaded for the list window
    EXPECT_EQ(p.app.link.FlagsErro, 0);
    // The selection is left on the last servo of the run.
    EXPECT_EQ(p.app.lista.atual(), 3);
    EXPECT_EQ(p.app.selecao.TextoSelecao, "3");
    EXPECT_EQ(p.app.selecao.QtdSelecionados, 1);
    EXPECT_EQ(p.app.selecao.IndiceSelecao, 1);
    // The run consumes the operator's multi-selection and leaves one servo selected.
    EXPECT_FALSE(p.app.lista.selecionado(1) || p.app.lista.selecionado(4));
}

TEST(RelatorioTodos, AStoredValueThatIsNoNumberIsNamedWithItsTableColumnAndServo) {
    Plano p;
    p.noPlano(2, 500, 0);
    p.item(2, "Graxa", 100, 450);
    // The table is closed while the file is changed behind it and then reopened, so it reads the
    // text 'cem' where a number belongs.
    p.itens().fecha();
    ExecutaComando(p.dir.dados("KV4620.sqlite"), "UPDATE ManTempo SET Periodo = 'cem' WHERE Endereco = 2", {});
    p.itens().abre();
    p.seleciona({2});
    // executaHandler collects the warning the handler raises.
    executaHandler(p.ui, [&] { btAtualizaManClick(p.app, p.j); });
    ASSERT_FALSE(p.ui.avisos().isEmpty());
    EXPECT_TRUE(p.ui.avisos().last().startsWith(
        "Valor invalido no plano de manutencao: tabela ManTempo, coluna Periodo, servo 2 ("))
        << p.ui.avisos().last().toStdString();
}

TEST(RelatorioTodos, APlanRowWithNoListEntryIsReportedAndTheOthersStillListed) {
    Plano p;
    // Address 40 has no entry in the servo list. It is reported, and the report still lists servo
    // 2's due item and ends the selection on it.
    p.noPlano(40, 500, 0, "Sumida");
    p.item(40, "Oleo", 1, 0);
    p.noPlano(2, 500, 0);
    p.item(2, "Graxa", 1, 0);
    btAtualizaManClick(p.app, p.j);
    EXPECT_EQ(p.ui.mensagens(), QStringList{"Servo 40 do plano de manutencao nao existe na lista de servos."});
    EXPECT_EQ(p.noArquivo("ManSinal", "Endereco"), QStringList{"Graxa=2"});
    EXPECT_EQ(p.j.sinalMostrado, 1);
    EXPECT_EQ(p.app.selecao.TextoSelecao, "2");
}

TEST(JanelaManutencao, QuestionsAreTitledAtencaoWithNoAsDefaultAndNoChangesNothing) {
    Plano p;
    p.noPlano(1, 100);
    p.item(1, "Oleo", 50, 10);
    // No answers are queued, so each handler asks its one question and changes nothing. The item's
    // start, the servo's total and the grid's read-only state all stay as they were.
    for (auto h : {btManuEditClick, btSalvaManuClick, btGravarClick, btDelManutClick, btDeletarServoClick})
        h(p.app, p.j);
    ASSERT_EQ(p.j.ui.dialogos.size(), 5);
    for (const Dialogo& d : p.j.ui.dialogos) {
        EXPECT_EQ(d.titulo, Atencao);
        EXPECT_EQ(d.botoes, Botoes::SimNao);
    }
    EXPECT_EQ(p.j.ui.dialogos[0].texto, "Acrescentar ou modificar dados manutencao, na tabela ao lado?");
    EXPECT_EQ(p.noArquivo("ManTempo", "TempoIni"), QStringList{"Oleo=10"});
    EXPECT_EQ(p.noArquivo("Manutencao", "TotOn", "Endereco"), QStringList{"1=100"});
    EXPECT_FALSE(p.j.ui.historico.join(' ').contains("somenteLeitura"));
}

// Restarting sets the current item's start to the servo's total 1200.257, so its remaining time is
// its whole period of 100. Oleo keeps its start and gets 50.24. The grid is locked again and the
// window stays open.
TEST(JanelaManutencao, ReiniciarRestartsTheCurrentItemsPeriod) {
    Plano p;
    p.noPlano(1, 1200.257);
    p.item(1, "Oleo", 250, 1000.5);
    p.item(1, "Filtro", 100, 1000.5);
    p.itens().primeiro();
    p.itens().proximo();  // the operator's cursor on Filtro
    p.j.visivel = true;
    p.j.ui.respostas = {Resposta::Sim};
    btGravarClick(p.app, p.j);
    EXPECT_EQ(p.noArquivo("ManTempo", "TempoIni"), (QStringList{"Oleo=1000,5", "Filtro=1200,257"}));
    EXPECT_EQ(p.noArquivo("ManTempo", "TempoRes"), (QStringList{"Oleo=50,24", "Filtro=100"}));
    EXPECT_EQ(p.j.ui.valor("DBGManute", "somenteLeitura"), true);
    EXPECT_TRUE(p.j.visivel);
}

TEST(JanelaManutencao, AddEditSaveAndDelete) {
    Plano p;
    p.noPlano(1, 100);
    p.j.ui.respostas = {Resposta::Sim};
    // After a yes, editing unlocks the items grid.
    btManuEditClick(p.app, p.j);
    EXPECT_EQ(p.j.ui.valor("DBGManute", "somenteLeitura"), false);

    btAddManutClick(p.app, p.j);
    EXPECT_EQ(p.j.ui.dialogos.size(), 1);  // Add asks nothing
    Tabela& t = p.itens();
    ASSERT_EQ(t.quantidade(), 1);
    // The servo's address and its present total as the start: not overdue at once.
    EXPECT_EQ(t.inteiro("Endereco"), 1);
    EXPECT_EQ(t.real("TempoIni"), p.manut().real("TotOn"));
    t.edita();  // what the operator types in the grid
    t.define("Manutencao", "Oleo");
    t.define("Periodo", 50);
    p.j.ui.respostas = {Resposta::Sim};
    btSalvaManuClick(p.app, p.j);
    EXPECT_EQ(p.j.ui.valor("DBGManute", "somenteLeitura"), true);
    EXPECT_EQ(p.noArquivo("ManTempo", "Periodo"), QStringList{"Oleo=50"});

    // Filtro is stored directly, and the cursor is then put back on Oleo so that only Oleo is
    // deleted.
    p.item(1, "Filtro", 10, 0);
    ASSERT_TRUE(t.localiza("Manutencao", "Oleo"));
    p.j.ui.respostas = {Resposta::Sim};
    btDelManutClick(p.app, p.j);
    EXPECT_EQ(p.noArquivo("ManTempo", "Periodo"), QStringList{"Filtro=10"});
}

TEST(JanelaManutencao, AnItemWithoutANumberForItsPeriodIsNotSavedHalfMade) {
    Plano p;
    p.noPlano(1, 100);
    p.j.ui.respostas = {Resposta::Sim};
    btManuEditClick(p.app, p.j);
    btAddManutClick(p.app, p.j);
    Tabela& t = p.itens();
    t.edita();
    // Without a number for the period, saving warns with W083. Nothing is written and no edit is
    // left pending.
    t.define("Manutencao", "Oleo");  // the period left blank (or refused by the grid)
    p.j.ui.respostas = {Resposta::Sim};
    btSalvaManuClick(p.app, p.j);
    EXPECT_EQ(p.j.ui.avisos().last(),
              "Periodo e Tempo Inicial do item devem ser numeros (Periodo maior que zero). Item nao salvo. W083");
    EXPECT_TRUE(p.noArquivo("ManTempo", "Periodo").isEmpty());
    EXPECT_FALSE(t.pendentes());
}

TEST(JanelaManutencao, SaveAndRestartWithNoItemsAddNothing) {
    Plano p;
    p.noPlano(1, 100);
    // Two answers are queued, one for each question.
    p.j.ui.respostas = {Resposta::Sim, Resposta::Sim};
    btSalvaManuClick(p.app, p.j);
    btGravarClick(p.app, p.j);
    EXPECT_TRUE(p.noArquivo("ManTempo", "Periodo").isEmpty());
}

TEST(JanelaManutencao, DeletarServoRemovesTheServoAndItsItemsOrEveryItemWhenThePlanIsEmpty) {
    Plano p;
    p.noPlano(1, 100);
    p.item(1, "Oleo", 50, 10);
    p.item(1, "Filtro", 50, 10);
    p.noPlano(2, 100);
    p.item(2, "Graxa", 50, 10);
    ASSERT_TRUE(p.manut().localiza(1));
    p.j.ui.respostas = {Resposta::Sim};
    // Deleting the current servo removes its plan row and both of its items, and leaves servo 2
    // untouched.
    btDeletarServoClick(p.app, p.j);
    EXPECT_EQ(p.noArquivo("Manutencao", "TotOn", "Endereco"), QStringList{"2=100"});
    EXPECT_EQ(p.noArquivo("ManTempo", "Endereco"), QStringList{"Graxa=2"});

    // Items left behind by a plan emptied elsewhere: the grid shows them all.
    Plano q;
    // With no plan rows at all, the items of addresses 1 and 7 are all deleted.
    q.item(1, "Oleo", 50, 10);
    q.item(7, "Graxa", 50, 10);
    q.j.ui.respostas = {Resposta::Sim};
    btDeletarServoClick(q.app, q.j);
    EXPECT_TRUE(q.noArquivo("ManTempo", "Endereco").isEmpty());
    EXPECT_TRUE(q.noArquivo("Manutencao", "Endereco", "Endereco").isEmpty());
}

TEST(JanelaManutencao, AnUnsavedItemIsDroppedWhenAnotherServoIsChosen) {
    Plano p;
    p.noPlano(1, 100);
    p.noPlano(2, 100);
    p.item(2, "Graxa", 50, 10);
    ASSERT_TRUE(p.manut().localiza(1));
    btAddManutClick(p.app, p.j);
    Tabela& t = p.itens();
    t.edita();
    t.define("Endereco", 1);
    t.define("Manutencao", "Nunca salvo");
    // The row is posted but not applied, so it exists only in memory.
    t.posta();
    ASSERT_TRUE(t.pendentes());

    ASSERT_TRUE(p.manut().localiza(2));
    // Moving to another servo discards the unapplied row. Servo 1 then shows no items, and the
    // file keeps only Graxa.
    EXPECT_FALSE(t.pendentes());
    ASSERT_EQ(t.quantidade(), 1);
    EXPECT_EQ(t.texto("Manutencao"), "Graxa");
    ASSERT_TRUE(p.manut().localiza(1));
    EXPECT_TRUE(t.vazia());
    EXPECT_EQ(p.noArquivo("ManTempo", "Endereco"), QStringList{"Graxa=2"});
}

TEST(JanelaManutencao, ItemsThatCannotFollowTheirServoAreReportedNotThrownFromTheMove) {
    Plano p;
    p.noPlano(1, 100);
    p.noPlano(2, 100);
    QStringList falhas;
    QObject::connect(&p.itens(), &Tabela::falhaAoSeguir, [&](const QString& e) { falhas << e; });
    // Renaming the database file makes the items table fail when it follows the plan's cursor.
    ASSERT_TRUE(QFile::rename(p.dir.dados("KV4620.sqlite"), p.dir.dados("outro.sqlite")));
    // The move still completes without throwing, and the error reaches falhaAoSeguir with SQLite's
    // "unable to open" text.
    EXPECT_NO_THROW(p.manut().primeiro());
    ASSERT_EQ(falhas.size(), 1);
    EXPECT_TRUE(falhas[0].contains("unable to open")) << falhas[0].toStdString();
    EXPECT_EQ(p.manut().inteiro("Endereco"), 1);
}
