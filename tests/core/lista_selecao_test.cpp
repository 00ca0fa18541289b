#include "core/lista_servos.h"
#include "core/selecao.h"
#include "dir_teste.h"
#include "core/controles_form1.h"
#include "gravador.h"

#include <gtest/gtest.h>

namespace {
// Names are set first and replace the whole list; only then is each given index marked selected.
void preenche(ListaServos& l, const QStringList& nomes, std::initializer_list<int> selecionados) {
    l.defineNomes(nomes);
    for (int i : selecionados)
        l.defineSelecionado(i, true);
}
}

TEST(MachineList, ReadsAnyLineEndAndNoEntryAfterTheLastLineEnd) {
    struct Caso {
        QByteArray arquivo;
        QStringList nomes;
    };
    // The cases accept CRLF, lone LF and lone CR. Blank lines stay as empty names, and a final
    // line end closes the last entry without adding one, so "Tx_Todas\r\n\n" gives two names. An
    // empty file gives none, and UTF-8 names survive.
    const Caso casos[] = {
        {"Tx_Todas\r\nPrensa\r\nTorno\r\n", {"Tx_Todas", "Prensa", "Torno"}},
        {"Tx_Todas\nPrensa\rTorno", {"Tx_Todas", "Prensa", "Torno"}},
        {"Tx_Todas\r\n\r\nTorno\n", {"Tx_Todas", "", "Torno"}},
        {"Tx_Todas\r\n\n", {"Tx_Todas", ""}},
        {"", {}},
        {"Tx_Todas\r\nPrensa Açúcar ✓\r\n", {"Tx_Todas", "Prensa Açúcar ✓"}},
    };
    DirTeste dir;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.arquivo.toStdString());
        dir.escreve("m.txt", c.arquivo);
        ListaServos l;
        ASSERT_TRUE(l.carrega(dir.dados("m.txt")));
        EXPECT_EQ(l.nomes(), c.nomes);
    }
    ListaServos l;
    // A file that does not exist makes `carrega` return false.
    EXPECT_FALSE(l.carrega(dir.dados("nao_existe.txt")));
}

TEST(MachineList, WritesEveryEntryWithCrLfByteForByte) {
    DirTeste dir;
    ListaServos l;
    l.defineNomes({"Tx_Todas", "", "Prensa Açúcar"});
    ASSERT_TRUE(l.grava(dir.dados("m.txt")));
    // Each entry, the empty one and the last one included, ends in CRLF, and ç and ú are written
    // as two-byte UTF-8.
    EXPECT_EQ(dir.le("m.txt"), QByteArray("Tx_Todas\r\n\r\nPrensa A\xc3\xa7\xc3\xba" "car\r\n"));
    ListaServos relida;
    // Reading the file back must give the same names, so writing and reading are inverse.
    relida.carrega(dir.dados("m.txt"));
    EXPECT_EQ(relida.nomes(), l.nomes());
}

TEST(VerificaSelecao, BuildsAddressesTextAndStatusLine) {
    struct Caso {
        std::initializer_list<int> selecionados;
        int qtd;
        QString texto;
        QString edit3;
    };
    QStringList nomes;
    // 130 names give room for address 123.
    for (int i = 0; i < 130; ++i)
        nomes << QString("M%1").arg(i);
    // The text joins addresses with no separator, so {1,23} and {123} both give "123" and only the
    // count tells them apart.
    const Caso casos[] = {
        {{1, 2}, 2, "12", " * 1 * 2"},
        {{1, 3}, 2, "13", " * 1 * 3"},
        {{1, 23}, 2, "123", " * 1 * 23"},
        {{123}, 1, "123", " * 123"},
        {{0}, 1, "0", " * 0"},
        {{}, 0, "", ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.texto.toStdString());
        ListaServos l;
        preenche(l, nomes, c.selecionados);
        Selecao s;
        OperadorGravador ui{controles::Form1::todos};
        VerificaSelecao(l, s, ui);
        EXPECT_EQ(s.QtdSelecionados, c.qtd);
        EXPECT_EQ(s.TextoSelecao, c.texto);
        // `IndiceSelecao` is 1 in every case, even with nothing selected, and the addresses are
        // stored from index 1.
        EXPECT_EQ(s.IndiceSelecao, 1);
        EXPECT_EQ(ui.texto("Edit3"), c.edit3);
        EXPECT_EQ(ui.texto("Label3"), "Enderecos Selecionados");
        int i = 1;
        for (int a : c.selecionados)
            EXPECT_EQ(s.EnderecosSelecionados[i++], a);
        if (c.qtd > 0) {
            // The current address is the first selected one.
            EXPECT_EQ(s.atual(), *c.selecionados.begin());
        }
        EXPECT_TRUE(ui.dialogos.isEmpty());
    }
}

TEST(VerificaSelecao, BroadcastWithOthersShowsW053AndClearsEverything) {
    ListaServos l;
    // Entry 0 and entry 2 are selected together.
    preenche(l, {"Tx_Todas", "Prensa", "Torno"}, {0, 2});
    Selecao s;
    OperadorGravador ui{controles::Form1::todos};
    VerificaSelecao(l, s, ui);
    EXPECT_EQ(ui.mensagens(),
              QStringList{"Endereco zero nao pode ser selecionado com outros enderecos. Selecione "
                          "novamente sem o endereco zero. W053"});
    EXPECT_EQ(s.QtdSelecionados, 0);
    EXPECT_EQ(s.TextoSelecao, "");
    EXPECT_EQ(ui.texto("Edit3"), "");
    // The refusal also clears the selection of every entry in the list.
    for (int i = 0; i < l.quantidade(); ++i)
        EXPECT_FALSE(l.selecionado(i));
}

TEST(ServoList, MakingAnEntryCurrentSelectsItAloneAndMissingEntryFails) {
    ListaServos l;
    preenche(l, {"Tx_Todas", "Prensa", "Torno"}, {1, 2});
    // Making entry 0 current selects it alone, dropping entries 1 and 2.
    EXPECT_TRUE(l.tornaAtual(0));
    EXPECT_TRUE(l.selecionado(0));
    EXPECT_FALSE(l.selecionado(1));
    EXPECT_FALSE(l.selecionado(2));
    EXPECT_EQ(l.atual(), 0);
    // Index 3 is past the three entries, so it fails; `nome` of an absent index gives an empty
    // name.
    EXPECT_FALSE(l.tornaAtual(3));
    EXPECT_EQ(l.nome(7), "");
}
