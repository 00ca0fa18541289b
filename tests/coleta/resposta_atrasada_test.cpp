// A servo that answers late on a long cable: its late replies must never be
// taken for its neighbour's, in either pacing.
#include "barramento_falso.h"
#include "collection/coleta.h"
#include "coleta_teste.h"

#include <QFile>
#include <gmock/gmock.h>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {
sim::OpcoesModelo Parado() {
    sim::OpcoesModelo o = OpcoesTeste();
    o.aceleracao = 0;
    return o;
}
}  // namespace

class ServoAtrasado : public ::testing::TestWithParam<std::tuple<bool, int>> {};

TEST_P(ServoAtrasado, TheNextServoIsCollectedWholeAndTheLateOneIsTheOneBlamed) {
    const auto [rapido, atraso] = GetParam();
    BancadaFalsa b(Parado());
    Aplicacao& app = b.app;
    app.link.ComunicacaoRapida = rapido;
    app.banco.SqlDset1.abre();
    b.servo(2).falha.atrasoMs = atraso;
    const QStringList esperadas3 = Esperadas(b.servo(3).eventos());
    ASSERT_FALSE(esperadas3.isEmpty());
    b.seleciona({2, 3});

    Button3Click(app);

    const QStringList linhas3 = Eventos(app.banco.SqlDset1, 3);
    EXPECT_EQ(linhas3.size(), esperadas3.size());
    EXPECT_TRUE(linhas3 == esperadas3);
    EXPECT_TRUE(b.servo(3).datalogger().isEmpty());
    const QString log = QString::fromLatin1(b.dir.le(Aplicacao::ArquivoLog));
    if (atraso <= 250) {
        // Within the guard after its failure: the late reply never reaches servo 3's windows.
        EXPECT_THAT(log.toStdString(), Not(HasSubstr("de outro endereco")));
        EXPECT_THAT(log.toStdString(), Not(HasSubstr(b.app.lista.nome(3).toStdString())));
    }
    // The run ends telling which servo failed, not "Recebidos OK" alone.
    EXPECT_EQ(b.ui.texto("Edit1"), "Falha na coleta");
    EXPECT_EQ(b.ui.texto("Label2"), "Servos com falha");
    EXPECT_EQ(b.ui.texto("Edit2"), "2");
}

INSTANTIATE_TEST_SUITE_P(AmbosRitmos, ServoAtrasado,
                         ::testing::Combine(::testing::Bool(), ::testing::Values(75, 100, 250, 400, 550, 700)));
