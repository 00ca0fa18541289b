// A collection built from its own parts, as a program without a window does:
// no application object, a recording operator, the fake bus and a real file.
#include "barramento_falso.h"
#include "coleta_teste.h"
#include "collection/coleta.h"
#include "collection/estado_coleta.h"
#include "core/configuracao.h"
#include "core/controles_form1.h"
#include "core/lista_servos.h"
#include "core/selecao.h"
#include "database/banco.h"

#include <gmock/gmock.h>

TEST(ColetaSemAplicacao, TheSelectedServosAreCollectedThroughTheCollectionsOwnContext) {
    DirTeste dir;
    sim::OpcoesModelo opcoes = OpcoesTeste();
    opcoes.aceleracao = 0;
    auto relogioVirtual = std::make_unique<RelogioVirtual>();
    relogioVirtual->define(opcoes.inicio);
    auto barramento = std::make_unique<BarramentoFalso>(*relogioVirtual, opcoes);
    BarramentoFalso& bus = *barramento;
    std::unique_ptr<Relogio> relogio = std::move(relogioVirtual);
    std::unique_ptr<PortaSerial> porta = std::move(barramento);

    OperadorGravador ui{controles::Form1::todos};
    ListaServos lista;
    ASSERT_TRUE(lista.carrega(dir.dados(QStringLiteral("KV4620makina.txt"))));
    QVector<bool> marcados(lista.quantidade(), false);
    marcados[1] = marcados[3] = true;
    lista.defineSelecao(marcados, 1);
    Selecao selecao;
    VerificaSelecao(lista, selecao, ui);

    EstadoLink link;
    EstadoComandos leituras;
    EstadoColeta coleta;
    Configuracao cfg;
    Banco banco;
    banco.defineDiretorio(dir.caminho());
    banco.SqlDset1.abre();

    const QStringList esperadas1 = Esperadas(bus.modelo.servo(1)->eventos());
    const QStringList esperadas3 = Esperadas(bus.modelo.servo(3)->eventos());
    ASSERT_FALSE(esperadas1.isEmpty());

    const ContextoColeta ctx(ContextoBarramento(porta, relogio, link, leituras, dir.dados(QStringLiteral("KV_4620Log.txt")),
                                                lista, selecao, ui),
                             coleta, banco, cfg, dir.dados(QStringLiteral("KV4620Konfg.txt")));
    ColetaDatalogger(ctx);

    EXPECT_EQ(Eventos(banco.SqlDset1, 1), esperadas1);
    EXPECT_EQ(Eventos(banco.SqlDset1, 3), esperadas3);
    EXPECT_TRUE(bus.modelo.servo(1)->datalogger().isEmpty());
    EXPECT_TRUE(bus.modelo.servo(3)->datalogger().isEmpty());
    EXPECT_EQ(ui.texto("Edit1"), "Recebidos OK ");
    EXPECT_THAT(ui.mensagens(), testing::IsEmpty());
}

// A servo taken out of the list leaves its position free: the servos after it
// keep their addresses, and their rows their own names.
TEST(ListaComPosicaoLivre, TheNextServosRowsKeepTheirOwnNameAndAddress) {
    sim::OpcoesModelo opcoes = OpcoesTeste();
    opcoes.aceleracao = 0;
    BancadaFalsa b(opcoes);
    b.app.banco.SqlDset1.abre();
    const QString nome3 = b.app.lista.nome(3);
    const QStringList esperadas3 = Esperadas(b.servo(3).eventos());
    b.app.lista.libera(2);
    b.seleciona({2, 3});
    EXPECT_EQ(b.app.selecao.TextoSelecao, "3");  // the free position is skipped

    Button3Click(b.app);

    Tabela& t = b.app.banco.SqlDset1;
    EXPECT_EQ(Eventos(t, 3), esperadas3);
    EXPECT_THAT(Eventos(t, 2), testing::IsEmpty());
    for (t.primeiro(); !t.fim(); t.proximo())
        EXPECT_EQ(t.texto("NomeServo"), nome3);
    EXPECT_FALSE(b.servo(2).eventos().isEmpty());  // device 2 was not asked
}
