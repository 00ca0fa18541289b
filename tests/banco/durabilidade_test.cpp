// An apply cut short by a crash leaves the file as it was before the apply.
#include "banco_teste.h"
#include "filho.h"

#include <QFile>
#include <cstdio>
#include <gmock/gmock.h>

namespace {
constexpr int Linhas = 40000;

// The child's part: posts many rows and applies them, saying on stdout when
// the apply starts.
void aplicaNoFilho(const QString& arquivo) {
    Tabela t("tbHorimetro", "id", false);
    t.defineArquivo(arquivo);
    t.abre();
    for (int i = 0; i < Linhas; ++i) {
        t.adiciona();
        t.define("Endereco", "1");
        t.define("DataLin", "01/01/2024");
        t.define("Hon", "08:00:00");
        t.posta();
    }
    std::fputs("aplicando\n", stdout);
    std::fflush(stdout);
    t.aplica();
}
}  // namespace

TEST(Durabilidade, KilledDuringApplyLeavesTheFileBeforeOrAfter) {
    // The test runs itself again as the child that gets killed.
    const QString noFilho = qEnvironmentVariable("KV_ARQUIVO_FILHO");
    if (!noFilho.isEmpty()) {
        aplicaNoFilho(noFilho);
        return;
    }
    DirTeste dir;
    // A moment into the apply, so that it is cut halfway.
    ASSERT_TRUE(MataFilhoNaMarca({{"KV_ARQUIVO_FILHO", dir.dados("KV4620.sqlite")}}, "aplicando", 40)
                    .contains("aplicando"));

    const bool quebrado = QFile::exists(dir.dados("KV4620.sqlite-journal"));
    const QString n = noArquivo(dir, "SELECT count(*) FROM tbHorimetro").value(0);
    if (quebrado)
        EXPECT_EQ(n, "0");  // the rollback journal undid the half-written apply
    else
        EXPECT_TRUE(n == "0" || n == QString::number(Linhas)) << n.toStdString();
    EXPECT_EQ(noArquivo(dir, "PRAGMA integrity_check"), QStringList{"ok"});
    auto t = abreTabela(dir, "tbHorimetro", "id");
    EXPECT_EQ(t->quantidade(), n.toLongLong());
}
