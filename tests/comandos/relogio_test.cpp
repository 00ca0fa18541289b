// Setting and reading the servos' clocks.
#include "comum.h"

#include <gtest/gtest.h>

namespace {
const QDateTime quarta(QDate(2024, 5, 22), QTime(14, 30, 45));  // the fake bench's "now"

// Two uppercase hex digits, zero-padded.
QString hex(uint8_t b) { return QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper(); }
}  // namespace

TEST(AcertaRelogio, SendsBcdOfThePcsMomentAndShowsDataAndCrc) {
    BancadaFalsa b;
    b.servo(1).defineRelogio(QDateTime(QDate(2020, 1, 1), QTime(0, 0)));
    Button1Click(b.app);

    // Register 0, four registers, eight bytes: the moment in BCD as seconds 0x45, minutes 0x30,
    // hour 0x14, day 0x22, month 0x05, weekday 0x04, year 0x24, then 0; with Sunday as 1, as the
    // day-name test shows, Wednesday is 4.
    const QByteArray q = ComCrc(Bytes({1, 0x10, 0, 0, 0, 4, 8, 0x45, 0x30, 0x14, 0x22, 0x05, 0x04, 0x24, 0x00}));
    ASSERT_EQ(b.bus->escritos.size(), 1);
    EXPECT_EQ(b.bus->escritos[0], q);
    // The frame is 15 bytes plus the CRC, so bytes 15 and 16 are its low and high bytes in the
    // order sent; Edit2 lists them in that order, Edit1 high byte first.
    const uint8_t lo = uint8_t(q[15]), hi = uint8_t(q[16]);
    EXPECT_EQ(b.ui.texto("Edit2"), "45 30 14 22 05 04 24 00 " + hex(lo) + hex(hi));
    EXPECT_EQ(b.ui.texto("Edit1"), hex(hi) + hex(lo));
    EXPECT_EQ(b.ui.texto("Label2"), "Dados Enviados");
    EXPECT_EQ(b.ui.mensagens(), QStringList{"Tx-Rx -> Ok"});
    // The servo's clock, set earlier to 2020, must now be within one second of the bench's moment.
    EXPECT_LE(qAbs(b.servo(1).relogio().secsTo(quarta)), 1);
}

TEST(AcertaRelogio, BroadcastSetsEveryServoAndReadsNothing) {
    BancadaFalsa b;
    b.seleciona({0});
    for (int a = 1; a <= 4; ++a)
        b.servo(a).defineRelogio(QDateTime(QDate(2020, 1, 1), QTime(0, 0)));
    Button1Click(b.app);
    EXPECT_EQ(b.ui.mensagens(),
              QStringList{"Data e hora foram transmitidos em Broadcasting (para todos os servos)W002"});
    // The first byte of the frame is address 0.
    EXPECT_EQ(uint8_t(b.bus->escritos[0][0]), 0);
    EXPECT_TRUE(b.ui.texto("Edit2").startsWith("45 30 14 22 05 04 24 00 "));
    for (int a = 1; a <= 4; ++a)
        EXPECT_LE(qAbs(b.servo(a).relogio().secsTo(quarta)), 1) << a;
}

TEST(AcertaRelogio, AnyReplyThatIsNotAGoodAnswerIsE001WithTheByteCount) {
    // The byte count shown is what arrived: nothing, an 8-byte echo with a bad CRC, or a 5-byte
    // exception reply.
    const std::pair<sim::TipoFalha, int> casos[] = {
        {sim::TipoFalha::SemResposta, 0}, {sim::TipoFalha::CrcErrado, 8}, {sim::TipoFalha::Excecao, 5}};
    for (auto [falha, qtd] : casos) {
        BancadaFalsa b;
        b.servo(1).falha.tipo = falha;
        Button1Click(b.app);
        EXPECT_EQ(b.ui.mensagens(), QStringList{"Tx-Rx -> ERRO!!! E001"}) << qtd;
        EXPECT_EQ(b.ui.texto("Label1"), "Bytes Recebidos") << qtd;
        EXPECT_EQ(b.ui.texto("Edit1"), QString::number(qtd)) << qtd;
    }
    BancadaFalsa b;
    b.seleciona({});
    Button1Click(b.app);
    EXPECT_EQ(b.ui.mensagens(), QStringList{"Selecione uma maquina, ou Tx_Todas (todos os servos)W001"});
    EXPECT_TRUE(b.bus->escritos.isEmpty());
}

TEST(LeRelogio, ShowsTheServosClockWithItsDayName) {
    BancadaFalsa b;
    b.servo(1).defineRelogio(quarta);
    Button10Click(b.app);
    EXPECT_EQ(b.ui.texto("Edit2"), "14:30:45   22/05/2024 quarta");
    EXPECT_EQ(b.ui.texto("Label2"), "Relogio do Servo");
    EXPECT_EQ(b.ui.texto("Edit1"), "Teste Relogio OK");
    EXPECT_EQ(b.ui.texto("Label1"), "Servo Respondeu:");
    // 13 bytes: address, function and byte count, eight data bytes, and two CRC bytes.
    EXPECT_EQ(b.ui.texto("Edit3"), "13  bytes");
    EXPECT_EQ(b.ui.texto("Label3"), "Quantidade de Bytes");
    // The read request: address 1, function 3, register 0, four registers, then its CRC.
    EXPECT_EQ(b.bus->escritos[0], Bytes({1, 3, 0, 0, 0, 4, 0x44, 0x09}));
}

TEST(LeRelogio, DayNamesAndTwoDigitFields) {
    struct Caso {
        int diaSemana, ano;
        QString esperado;
    };
    const Caso casos[] = {
        {1, 24, "03:04:05   06/07/2024 domingo"}, {7, 24, "03:04:05   06/07/2024 sabado"},
        {0, 5, "03:04:05   06/07/2005 "},         {8, 5, "03:04:05   06/07/2005 "},
    };
    for (const Caso& c : casos) {
        BancadaFalsa b;
        // A reply with plain values: seconds 5, minutes 4, hour 3, day 6, month 7, then the
        // weekday under test and year 24 or 5; year 5 shows as 2005, and weekdays 0 and 8 give no
        // name, only the trailing space.
        roteiriza(b).proxima = ComCrc(Bytes({1, 3, 8, 5, 4, 3, 6, 7, c.diaSemana, c.ano, 0}));
        Button10Click(b.app);
        EXPECT_EQ(b.ui.texto("Edit2"), c.esperado) << c.diaSemana;
    }
}

TEST(LeRelogio, FailuresShowOnlyTheNoReplyLines) {
    struct Caso {
        sim::TipoFalha falha;
        QString edit2;
    };
    // Only a silent servo writes Nao Responde; a bad CRC, another address or an exception leave
    // Edit2 as it was.
    const Caso casos[] = {{sim::TipoFalha::SemResposta, "Nao Responde"},
                          {sim::TipoFalha::CrcErrado, "antes"},
                          {sim::TipoFalha::OutroEndereco, "antes"},
                          {sim::TipoFalha::Excecao, "antes"}};
    for (const Caso& c : casos) {
        BancadaFalsa b;
        b.servo(1).falha.tipo = c.falha;
        b.ui.escreve("Edit2", "antes");
        Button10Click(b.app);
        EXPECT_EQ(b.ui.texto("Edit2"), c.edit2) << c.edit2.toStdString();
        EXPECT_NE(b.ui.texto("Edit1"), "Teste Relogio OK");
    }
}

TEST(LeRelogio, SelectionChecksAndPortFailure) {
    BancadaFalsa b;
    b.seleciona({});
    Button10Click(b.app);
    b.seleciona({0});
    Button10Click(b.app);
    b.seleciona({1});
    b.bus->falhaAbrir = true;
    Button10Click(b.app);
    // An empty selection gives W008, address 0 gives W009 and a port that will not open gives
    // E004; none of them writes to the bus.
    EXPECT_EQ(b.ui.mensagens(),
              (QStringList{"Selecione uma maquina. W008",
                           "Endereco zero nao se aplica neste caso. Selecione uma maquina. W009",
                           "Porta nao reconhecida ou nao existe . Se o conversor USB estiver ligado feche e abra o "
                           "programa. E004"}));
    EXPECT_TRUE(b.bus->escritos.isEmpty());
}
