// The failure check on the fake bus: register 18 of every selected servo
// becomes one tbFalhas row.
#include "falhas_teste.h"
#include "link/transacao.h"

#include <gtest/gtest.h>

namespace {
const QString E036 = QStringLiteral(
    "Porta nao reconhecida ou nao existe . Se o conversor USB estiver ligado desligue o USB e religue. E036");

TEST(VerificaFalha, StateOfTheServoComesFromTheLowByteOfItsFailureRegister) {
    struct Caso {
        std::optional<uint16_t> registro;
        sim::TipoFalha falha;
        const char* estado;
    };
    const Caso casos[] = {
        {0x0000, sim::TipoFalha::Nenhuma, "ok"},
        {0x0001, sim::TipoFalha::Nenhuma, "Contador"},
        {0x0002, sim::TipoFalha::Nenhuma, "Horimetro"},
        {0x0003, sim::TipoFalha::Nenhuma, "Horim/Cont"},
        {0x0005, sim::TipoFalha::Nenhuma, "5"},
        {0x0100, sim::TipoFalha::Nenhuma, "ok"},  // the high byte is not read
        {0x0003, sim::TipoFalha::SemResposta, "Off/ErroRx"},
        {0x0003, sim::TipoFalha::CrcErrado, "Off/ErroRx"},
        {0x0000, sim::TipoFalha::OutroEndereco, "Off/ErroRx"},
    };
    BancadaFalhas b;
    for (const Caso& c : casos) {
        b.servo(1).statusForcado = c.registro;
        b.servo(1).falha.tipo = c.falha;
        btVerificaFalhaClick(b.app);
        b.falhas().ultimo();
        EXPECT_EQ(b.falhas().texto("Estado_Servo"), c.estado)
            << "register " << *c.registro << " fault " << int(c.falha);
    }
    EXPECT_EQ(b.falhas().quantidade(), qint64(std::size(casos)));
}

TEST(VerificaFalha, OneStoredRowPerSelectedServoWithNameAndPcTimeAndTheCheckGoesOnPastASilentServo) {
    BancadaFalhas b;
    b.servo(1).statusForcado = 1;
    b.servo(2).falha.tipo = sim::TipoFalha::SemResposta;
    b.servo(3).statusForcado = 0;
    b.seleciona({1, 2, 3});
    btVerificaFalhaClick(b.app);

    EXPECT_EQ(b.coluna("Endereco"), QStringList({"1", "2", "3"}));
    EXPECT_EQ(b.coluna("NomeServo"), QStringList({"Prensa 01", "Torno CNC", "Injetora 03"}));
    EXPECT_EQ(b.coluna("Estado_Servo"), QStringList({"Contador", "Off/ErroRx", "ok"}));
    EXPECT_EQ(b.coluna("Data_Tx"), QStringList({"22/05/2024", "22/05/2024", "22/05/2024"}));
    for (const QString& h : b.coluna("Hora_Tx"))
        EXPECT_TRUE(QTime::fromString(h, "HH:mm:ss") >= QTime(14, 30, 45)) << h.toStdString();
    EXPECT_EQ(b.coluna("Motivo_Falha"), QStringList({"", "", ""}));
    EXPECT_EQ(b.ui.texto("Edit1"), "Coleta de falhas completa");
    EXPECT_TRUE(b.ui.dialogos.isEmpty());  // no notice unless asked for

    // Each row was applied: a fresh handle on the file sees them.
    Tabela outra("tbFalhas", "id", false);
    outra.defineDiretorioBase(b.dir.caminho());
    outra.defineArquivo(Banco::ArquivoPadrao);
    outra.abre();
    EXPECT_EQ(outra.quantidade(), 3);
}

TEST(VerificaFalha, NoSelectionOrTheBroadcastEntrySendsNothing) {
    BancadaFalhas b;
    b.seleciona({});
    btVerificaFalhaClick(b.app);
    b.seleciona({0});
    btVerificaFalhaClick(b.app);
    EXPECT_EQ(b.ui.mensagens(),
              QStringList({"Selecione uma maquina. W006",
                           "Endereco zero nao se aplica neste caso. Selecione uma ou mais maquinas. W007"}));
    EXPECT_TRUE(b.bus->escritos.isEmpty());
    EXPECT_TRUE(b.falhas().vazia());
}

TEST(VerificaFalha, APortThatCannotOpenIsSaidOnceAndRecordsNothing) {
    BancadaFalhas b;
    b.bus->falhaAbrir = true;
    b.seleciona({1, 2, 3});
    b.ui.marca("ckbSinalPopup", true);
    btVerificaFalhaClick(b.app);
    EXPECT_EQ(b.ui.mensagens(), QStringList({E036}));
    EXPECT_TRUE(b.falhas().vazia());
    EXPECT_FALSE(LinkOcupado(b.app.link));
}

TEST(VerificaFalha, WithTheScreenSignalTheCheckEndsWithTheNotice) {
    BancadaFalhas b;
    b.servo(1).statusForcado = 2;
    b.ui.marca("ckbSinalPopup", true);
    btVerificaFalhaClick(b.app);
    ASSERT_EQ(b.ui.mensagens().size(), 1);
    EXPECT_TRUE(b.ui.mensagens()[0].startsWith("E041 Falha ->  Prensa 01 em:  22/05/2024 14:30:"))
        << b.ui.mensagens()[0].toStdString();
}
}  // namespace
