// Adding, removing and renaming servos: the list, the machine list file and Geral.
#include "aplicacao.h"
#include "core/controles_form1.h"
#include "core/edicao_lista.h"
#include "database/abertura.h"
#include "dir_teste.h"
#include "gravador.h"

#include <QDir>
#include <QFile>
#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {
// The installed list and Geral: 0 Tx_Todas, 1 Prensa 01, 2 Torno CNC,
// 3 Injetora 03, 4 Fresadora.
struct Edicao {
    // Each Edicao has its own folder with the installed files; g is the application's own Geral
    // table, the one the handlers edit.
    DirTeste dir;
    OperadorGravador ui{controles::Form1::todos};
    Aplicacao app{dir.caminho()};
    Tabela& g = app.banco.dsetGeral;
    Edicao() {
        app.principal = &ui;
        recarregaLista();
        // EXPECT is used so that a failed open shows in every test.
        EXPECT_TRUE(AbreGeral(app));
    }
    // Reads the file again, as a restart would.
    void recarregaLista() { app.lista.carrega(app.arquivo(Aplicacao::ArquivoMaquinas)); }
    // Geral as the file holds it, "Endereco:NomeServo" in key order.
    QStringList geral() const {
        // A second table on the same file, so geral() shows what reached disk, not what g holds.
        Tabela t(QStringLiteral("Geral"), QStringLiteral("Endereco"), false);
        t.defineArquivo(dir.dados("KV4620.sqlite"));
        t.abre();
        QStringList r;
        for (t.primeiro(); !t.fim(); t.proximo())
            r << t.texto("Endereco") + ':' + t.texto("NomeServo");
        return r;
    }
    // Edits the row at that address if there is one and adds it otherwise, then writes it to the
    // file.
    void defineGeral(int endereco, const QString& nome) {
        if (g.localiza(endereco))
            g.edita();
        else
            g.adiciona();
        g.define("Endereco", endereco);
        g.define("NomeServo", nome);
        g.posta();
        g.aplica();
    }
    QByteArray arquivo() const { return dir.le(Aplicacao::ArquivoMaquinas); }
    // The machine list can no longer be replaced.
    void travaArquivo() {
        QFile::remove(app.arquivo(Aplicacao::ArquivoMaquinas));
        QDir().mkpath(app.arquivo(Aplicacao::ArquivoMaquinas));
    }
    // The folder as messages show it, with native separators.
    QString dados() const { return QDir::toNativeSeparators(dir.caminho()) + QDir::separator() + "dados"; }
    // Message boxes only, in order.
    QStringList avisos() const { return ui.avisos(); }
};

// The installed Geral and file, used to show that a step changed nothing.
const QStringList Instalada{"0:Tx_Todas", "1:Prensa 01", "2:Torno CNC", "3:Injetora 03", "4:Fresadora"};
const QByteArray ArquivoInstalado = "Tx_Todas\r\nPrensa 01\r\nTorno CNC\r\nInjetora 03\r\nFresadora\r\n";
const QString E018 = "Verifique se o banco de dados KV4620.sqlite esta no local recomendado. E018";
const QString E006 = "Verifique o caminho do banco de dados. Alteracao nao concludia. E006";
}  // namespace

TEST(NovaMaquina, AddsTheNameAtItsPositionInTheListTheFileAndGeral) {
    struct Caso {
        QStringList lista;
        QString linhaGeral;
        QByteArray arquivo;
    };
    const Caso casos[] = {
        // Empty list: the first name takes the broadcast position 0.
        {{}, "0:Nova", "Nova\r\n"},
        {{"Tx_Todas", "Prensa", "Torno"}, "3:Nova", "Tx_Todas\r\nPrensa\r\nTorno\r\nNova\r\n"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.linhaGeral.toStdString());
        Edicao e;
        e.app.lista.defineNomes(c.lista);
        // Geral rows from the list's size up to 4 are deleted, so Geral matches the list; for the
        // empty list that means all five.
        for (int k = int(c.lista.size()); k < 5; ++k)
            if (e.g.localiza(k))
                e.g.exclui();
        e.g.aplica();
        e.ui.entradas = {QString("Nova")};
        // Each add asks once, with the title "entre com o NOME" and an empty default.
        btAddMaqClick(e.app);
        ASSERT_EQ(e.ui.dialogos.size(), 1);
        EXPECT_EQ(e.ui.dialogos[0].titulo, "entre com o NOME");
        EXPECT_EQ(e.ui.dialogos[0].texto, "");
        EXPECT_EQ(e.app.lista.nomes().last(), "Nova");
        EXPECT_EQ(e.arquivo(), c.arquivo);
        EXPECT_EQ(e.geral().last(), c.linhaGeral);
        // Geral has exactly one row more.
        EXPECT_EQ(e.g.quantidade(), c.lista.size() + 1);
    }
}

TEST(NovaMaquina, CancelOrAnEmptyNameChangesNothing) {
    // No value stands for Cancel, and "" stands for OK on an empty field.
    for (const std::optional<QString>& resposta : {std::optional<QString>(), std::optional<QString>("")}) {
        Edicao e;
        e.ui.entradas = {resposta};
        btAddMaqClick(e.app);
        EXPECT_EQ(e.app.lista.quantidade(), 5);
        EXPECT_EQ(e.arquivo(), ArquivoInstalado);
        EXPECT_EQ(e.geral(), Instalada);
        EXPECT_THAT(e.avisos(), IsEmpty());
    }
}

TEST(NovaMaquina, APositionWhoseGeralRowIsStillThereTakesTheNewName) {
    // A list shortened by hand (or by an older version) leaves Geral holding
    // the new name's position: the row takes the name, the file is written.
    Edicao e;
    // remove() moves the later names up, leaving four names on file while Geral still holds rows 0
    // to 4.
    e.app.lista.remove(2);
    e.app.lista.grava(e.app.arquivo(Aplicacao::ArquivoMaquinas));
    e.ui.entradas = {QString("Nova")};
    // The new position is 4, where Geral still has Fresadora's row, so that row takes the new name
    // and no row is added.
    btAddMaqClick(e.app);
    EXPECT_THAT(e.avisos(), IsEmpty());
    EXPECT_EQ(e.arquivo(), "Tx_Todas\r\nPrensa 01\r\nInjetora 03\r\nFresadora\r\nNova\r\n");
    EXPECT_FALSE(e.g.pendentes());
    EXPECT_EQ(e.geral(), (QStringList{"0:Tx_Todas", "1:Prensa 01", "2:Torno CNC", "3:Injetora 03", "4:Nova"}));
    // Another add works the same way, and everything survives a restart.
    e.ui.entradas = {QString("Outra")};
    // Position 5 has no row, so this add inserts one.
    btAddMaqClick(e.app);
    e.recarregaLista();
    EXPECT_EQ(e.app.lista.nomes(), (QStringList{"Tx_Todas", "Prensa 01", "Injetora 03", "Fresadora", "Nova", "Outra"}));
    EXPECT_EQ(e.geral().last(), "5:Outra");
}

TEST(NovaMaquina, AFailureShowsItsCodeAndKeepsWhatTheTableSays) {
    // Geral cannot be written: E018, the file is not written, nothing stays pending.
    {
        Edicao e;
        // With Geral closed the row cannot be written: E018 is shown and the file stays as
        // installed.
        e.g.fecha();
        e.ui.entradas = {QString("Nova")};
        btAddMaqClick(e.app);
        EXPECT_THAT(textosDosPassos(e.avisos()), ElementsAre(E018));
        EXPECT_EQ(e.arquivo(), ArquivoInstalado);
        EXPECT_FALSE(e.g.pendentes());
        EXPECT_EQ(e.geral(), Instalada);
    }
    // The file cannot be written: E019, the row is in Geral.
    {
        Edicao e;
        // Here the row is written before the file write fails, so 5:Nova stays in Geral alongside
        // E019.
        e.travaArquivo();
        e.ui.entradas = {QString("Nova")};
        btAddMaqClick(e.app);
        EXPECT_THAT(e.avisos(), ElementsAre("Novo servo nao foi salvo. Verifique se o arquivo makina.txt esta em " +
                                            e.dados() + ". E019"));
        EXPECT_EQ(e.geral().last(), "5:Nova");
    }
}

TEST(ApagarMaq, RemovesTheCurrentEntryAndOnlyItsGeralRow) {
    Edicao e;
    e.app.lista.defineAtual(2);
    e.ui.respostas = {Resposta::Sim};
    btApagaMaqClick(e.app);
    ASSERT_EQ(e.ui.dialogos.size(), 1);
    // The question names the address freed and says the other servos keep theirs; Yes, No and
    // Cancel are offered.
    EXPECT_EQ(e.ui.dialogos[0].texto,
              "Deletar nome da lista?\nO endereco 2 (Torno CNC) fica livre; os outros servos mantem seus enderecos.");
    EXPECT_EQ(e.ui.dialogos[0].botoes, Botoes::SimNaoCancelar);
    // Every other servo keeps its address: position 2 is a free slot.
    EXPECT_EQ(e.app.lista.nomes(), (QStringList{"Tx_Todas", "Prensa 01", "", "Injetora 03", "Fresadora"}));
    EXPECT_TRUE(e.app.lista.livre(2));
    EXPECT_EQ(e.app.lista.rotulo(2), ListaServos::TextoLivre);
    // The freed position becomes an empty line, so the later lines keep their positions.
    EXPECT_EQ(e.arquivo(), "Tx_Todas\r\nPrensa 01\r\n\r\nInjetora 03\r\nFresadora\r\n");
    EXPECT_EQ(e.geral(), (QStringList{"0:Tx_Todas", "1:Prensa 01", "3:Injetora 03", "4:Fresadora"}));
    // Geral is open on all its rows with its own select: opening it again
    // deletes nothing more.
    EXPECT_TRUE(e.g.ativa());
    // An empty select means g reads every row, which is 4 after the delete.
    EXPECT_EQ(e.g.sql(), "");
    EXPECT_EQ(e.g.quantidade(), 4);
    // Putting row 2 back, then closing and reopening, must show 5 rows.
    e.defineGeral(2, "De volta");
    e.g.fecha();
    e.g.abre();
    EXPECT_EQ(e.g.quantidade(), 5);
}

TEST(ApagarMaq, TheLastEntryShortensTheListAndAFreedSlotCanBeFilledAgain) {
    Edicao e;
    e.app.lista.defineAtual(3);
    e.ui.respostas = {Resposta::Sim};
    btApagaMaqClick(e.app);  // 3 becomes free
    e.app.lista.defineAtual(4);
    e.ui.respostas = {Resposta::Sim};
    btApagaMaqClick(e.app);  // the last: the list ends at 2, the free slot before it goes too
    EXPECT_EQ(e.ui.dialogos.last().texto, "Deletar nome da lista?\nO endereco 4 (Fresadora) sai do fim da lista.");
    // Removing position 4 also drops the free slot 3 before it, leaving three lines.
    EXPECT_EQ(e.arquivo(), "Tx_Todas\r\nPrensa 01\r\nTorno CNC\r\n");

    // Free 1: no entry is current afterwards, so "Alterar" renames nobody.
    e.app.lista.defineAtual(1);
    e.ui.respostas = {Resposta::Sim};
    btApagaMaqClick(e.app);
    // Freeing the current entry leaves no entry current.
    EXPECT_EQ(e.app.lista.atual(), -1);
    btAlterarClick(e.app);
    EXPECT_THAT(e.avisos(), ElementsAre("Nada foi selecionado. W009"));
    // The operator picks the free slot and fills it with "Nova Maquina".
    e.ui.dialogos.clear();
    // With the free slot current, the add fills position 1 instead of appending at 3.
    e.app.lista.defineAtual(1);
    e.ui.entradas = {QString("Prensa Nova")};
    btAddMaqClick(e.app);
    EXPECT_THAT(e.avisos(), IsEmpty());
    e.recarregaLista();
    EXPECT_EQ(e.app.lista.nomes(), (QStringList{"Tx_Todas", "Prensa Nova", "Torno CNC"}));
    EXPECT_EQ(e.geral(), (QStringList{"0:Tx_Todas", "1:Prensa Nova", "2:Torno CNC"}));
}

TEST(ApagarMaq, StopsWithoutChangingAnything) {
    struct Caso {
        const char* nome;
        int atual;
        Resposta resposta;
        QStringList avisos;
    };
    // No and Cancel stop silently; the broadcast entry 0 refuses with W047 even after Yes; with no
    // current entry nothing happens.
    const Caso casos[] = {
        {"No", 2, Resposta::Nao, {}},
        {"Cancel", 2, Resposta::Cancelar, {}},
        {"broadcast entry", 0, Resposta::Sim,
         {"Este item nao pode ser retirado (Broadcasting - Todos Servos). W047"}},
        {"no current entry", -1, Resposta::Sim, {}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        Edicao e;
        e.app.lista.defineAtual(c.atual);
        e.ui.respostas = {c.resposta};
        btApagaMaqClick(e.app);
        EXPECT_EQ(e.avisos(), c.avisos);
        EXPECT_EQ(e.app.lista.quantidade(), 5);
        EXPECT_EQ(e.arquivo(), ArquivoInstalado);
        // Each case leaves the list, the file and Geral as installed.
        EXPECT_EQ(e.geral(), Instalada);
    }
}

TEST(ApagarMaq, AFileThatCannotBeWrittenLeavesGeralAlone) {
    Edicao e;
    e.travaArquivo();
    e.app.lista.defineAtual(4);
    e.ui.respostas = {Resposta::Sim};
    btApagaMaqClick(e.app);
    EXPECT_THAT(e.avisos(), ElementsAre("Novo servo nao foi salvo. Verifique se o arquivo makina.txt esta em " +
                                        e.dados() + ". E020"));
    // Not removed: the list stays as its file has it.
    EXPECT_EQ(e.app.lista.quantidade(), 5);
    EXPECT_EQ(e.app.lista.nome(4), "Fresadora");
    // Geral keeps row 4 because on a delete the file is written first, the reverse of an add.
    EXPECT_EQ(e.geral(), Instalada);
}

TEST(Alterar, RenamesTheRowOfItsOwnPositionEvenWhenAnotherServoHasTheSameName) {
    // Servos 1 and 3 carry the same name: renaming servo 3 renames row 3 only.
    Edicao e;
    e.dir.escreve(Aplicacao::ArquivoMaquinas, "Tx_Todas\r\nPrensa\r\nTorno CNC\r\nPrensa\r\nFresadora\r\n");
    e.recarregaLista();
    // Servos 1 and 3 share the same name, both on file and in Geral.
    e.defineGeral(1, "Prensa");
    e.defineGeral(3, "Prensa");
    e.app.lista.defineAtual(3);
    e.ui.entradas = {QString("Prensa B")};
    btAlterarClick(e.app);
    ASSERT_EQ(e.ui.dialogos.size(), 1);
    EXPECT_EQ(e.ui.dialogos[0].titulo, "Entre com o novo nome");
    EXPECT_EQ(e.ui.dialogos[0].texto, "Nome a alterar marcado");
    EXPECT_EQ(e.app.lista.nome(3), "Prensa B");
    EXPECT_EQ(e.arquivo(), "Tx_Todas\r\nPrensa\r\nTorno CNC\r\nPrensa B\r\nFresadora\r\n");
    // g stays open after the rename.
    EXPECT_EQ(e.geral(), (QStringList{"0:Tx_Todas", "1:Prensa", "2:Torno CNC", "3:Prensa B", "4:Fresadora"}));
    EXPECT_TRUE(e.g.ativa());
}

TEST(Alterar, CancelWritesTheUnchangedNameAgain) {
    Edicao e;
    // The file uses LF line ends only.
    e.dir.escreve(Aplicacao::ArquivoMaquinas, "Tx_Todas\nPrensa 01\nTorno CNC\nInjetora 03\nFresadora\n");
    e.recarregaLista();
    e.app.lista.defineAtual(2);
    e.ui.entradas = {std::nullopt};
    btAlterarClick(e.app);
    EXPECT_THAT(e.avisos(), IsEmpty());
    EXPECT_EQ(e.arquivo(), ArquivoInstalado);  // written again, with CR LF
    EXPECT_EQ(e.geral(), Instalada);
}

TEST(Alterar, RefusalsAndFailuresShowTheirCodes) {
    struct Caso {
        const char* nome;
        int atual;
        bool travaArquivo;
        bool fechaGeral;
        QString aviso;  // %1: the dados folder
        QString nomeNaLista;
        QByteArray arquivo;
    };
    // W008 and W009 refuse before any change. A locked file gives E005 with "Novo" already in the
    // list, and a closed Geral gives E006 after the file was written. In every row, Geral keeps
    // its installed names.
    const Caso casos[] = {
        {"broadcast entry", 0, false, false, "Endereco BroadCast. Nao modificar. Selecione outro servo. W008",
         "Torno CNC", ArquivoInstalado},
        {"no current entry", -1, false, false, "Nada foi selecionado. W009", "Torno CNC", ArquivoInstalado},
        {"file not written", 2, true, false,
         "Novo nome do servo nao foi salvo. Verifique se o arquivo makina.txt esta em %1. E005", "Novo",
         QByteArray()},
        {"database failure", 2, false, true, E006, "Novo",
         "Tx_Todas\r\nPrensa 01\r\nNovo\r\nInjetora 03\r\nFresadora\r\n"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        Edicao e;
        if (c.travaArquivo)
            e.travaArquivo();
        if (c.fechaGeral)
            e.g.fecha();
        e.app.lista.defineAtual(c.atual);
        e.ui.entradas = {QString("Novo")};
        btAlterarClick(e.app);
        // %1 is filled with the dados folder only where the message has one.
        EXPECT_THAT(e.avisos(), ElementsAre(c.aviso.contains("%1") ? c.aviso.arg(e.dados()) : c.aviso));
        EXPECT_EQ(e.app.lista.nome(2), c.nomeNaLista);
        // A locked file reads as empty bytes.
        EXPECT_EQ(e.arquivo(), c.arquivo);
        EXPECT_EQ(e.geral(), Instalada);
    }
}
