// Table handle over a small copy of the installed database.
#include "collection/tabela.h"
#include "dir_teste.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;

namespace {
QStringList nomes(Tabela& t, const QString& coluna) {
    QStringList r;
    for (t.primeiro(); !t.fim(); t.proximo())
        r << t.texto(coluna);
    return r;
}

struct TabelaTeste : ::testing::Test {
    DirTeste dir;
    Tabela geral{"Geral", "Endereco", true};
    void SetUp() override {
        geral.defineDiretorioBase(dir.caminho());
        geral.defineArquivo("dados/KV4620.sqlite");
        geral.abre();
    }
};
}

TEST_F(TabelaTeste, WalksInstalledRowsInKeyOrder) {
    EXPECT_EQ(geral.quantidade(), 5);
    EXPECT_THAT(nomes(geral, "nomeservo"),
                ElementsAre("Tx_Todas", "Prensa 01", "Torno CNC", "Injetora 03", "Fresadora"));
}

TEST_F(TabelaTeste, AppendedRowIsVisibleAtOnceAndStoredByApply) {
    geral.adiciona();
    geral.define("Endereco", 7);
    geral.define("NomeServo", "Nova");
    geral.posta();
    EXPECT_EQ(geral.quantidade(), 6);
    EXPECT_EQ(nomes(geral, "NomeServo").last(), "Nova");
    geral.aplica();
    Tabela outra{"Geral", "Endereco", false};
    outra.defineArquivo(dir.dados("KV4620.sqlite"));
    outra.abre();
    ASSERT_TRUE(outra.localiza(7));
    EXPECT_EQ(outra.texto("NomeServo"), "Nova");
}
