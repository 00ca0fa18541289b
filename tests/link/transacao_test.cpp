// Frames, the transaction steps and the reply judgement, on the fake bus.
#include "barramento_falso.h"
#include "commands/comandos.h"
#include "executa.h"
#include "link/transacao.h"

#include <gtest/gtest.h>

namespace {
// Copies the first tamanhoPedido bytes of the link buffer, which is the request the last builder
// left there, so a frame can be compared as one QByteArray.
QByteArray quadro(const EstadoLink& l) {
    return QByteArray(reinterpret_cast<const char*>(l.BufferModbus.data()), l.tamanhoPedido);
}
}  // namespace

// The frame asks slave 1 for four registers from register 0, and its CRC 0x0944 is stored low byte
// first (0x44, 0x09). Running the CRC over all eight bytes therefore leaves 0, and over no bytes
// it returns the 0xFFFF start value.
TEST(CalculaCRC, ReadClockExampleAndSelfCheck) {
    const uint8_t q[8] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x04, 0x44, 0x09};
    EXPECT_EQ(CalculaCRC(q, 6), 0x0944);
    EXPECT_EQ(CalculaCRC(q, 8), 0);
    EXPECT_EQ(CalculaCRC(q, 0), 0xFFFF);
    // The device model's table CRC agrees with the master's on any bytes.
    uint8_t d[200];
    // The i * 37 + 11 pattern wraps modulo 256, so both CRC routines see varied bytes without a
    // written table.
    for (int i = 0; i < 200; ++i)
        d[i] = uint8_t(i * 37 + 11);
    // The lengths cover a single byte, a short odd run, a mid-size block and the whole buffer.
    for (int n : {1, 7, 64, 200})
        EXPECT_EQ(CalculaCRC(d, n), sim::Crc16(d, n)) << n;
}

// Tens go in the high nibble and units in the low one: 45 becomes 0x45.
TEST(ParaBCD, PacksTensAndUnits) {
    const std::pair<int, int> casos[] = {{0, 0x00}, {9, 0x09}, {10, 0x10}, {45, 0x45}, {59, 0x59}};
    for (auto [v, bcd] : casos)
        EXPECT_EQ(ParaBCD(v), bcd) << v;
}

// Each case builds one request, compares it with its expected bytes after ComCrc appends the CRC,
// and checks that UltimoRegistro holds the first register addressed.
TEST(Builders, FramesOfEveryRequestAndTheirRegister) {
    BancadaFalsa b;
    Aplicacao& app = b.app;
    struct Caso {
        const char* nome;
        std::function<void()> monta;
        QByteArray esperado;  // without CRC
        int registro;
    };
    const QDateTime quarta(QDate(2024, 5, 22), QTime(14, 30, 45));
    // Worked values for some cases: 175 is 0xAF and a count of 125 is 0x7D; the counter 0x01020304
    // goes out most significant byte first; the address change goes to slave 0 at register 6.
    const Caso casos[] = {
        {"le relogio", [&] { Monta(app, Pedido::LeRelogio); }, Bytes({1, 3, 0, 0, 0, 4}), 0},
        {"le contador", [&] { Monta(app, Pedido::LeContador); }, Bytes({1, 3, 0, 8, 0, 4}), 8},
        {"le horimetro", [&] { Monta(app, Pedido::LeHorimetro); }, Bytes({1, 3, 0, 0x0E, 0, 2}), 14},
        {"zera horimetro", [&] { Monta(app, Pedido::ZeraHorimetro); }, Bytes({1, 0x10, 0, 0x0E, 0, 1, 2}), 14},
        {"qtd datalogger", [&] { Monta(app, Pedido::QtdDatalogger); }, Bytes({1, 3, 0, 4, 0, 1}), 4},
        {"libera", [&] { Monta(app, Pedido::LiberaDatalogger); }, Bytes({1, 0x10, 0, 4, 0, 1, 2}), 4},
        {"apaga", [&] { Monta(app, Pedido::ApagaDatalogger); }, Bytes({1, 0x10, 0, 0x0C, 0, 1, 2}), 12},
        {"acerta relogio", [&] { MontaAcertaRelogio(app.link, app.selecao.atual(), quarta); },
         Bytes({1, 0x10, 0, 0, 0, 4, 8, 0x45, 0x30, 0x14, 0x22, 0x05, 0x04, 0x24, 0x00}), 0},
        {"grava contador max", [&] { MontaGravaContador(app.link, app.selecao.atual(), 4294967295u); },
         Bytes({1, 0x10, 0, 8, 0, 2, 4, 0xFF, 0xFF, 0xFF, 0xFF}), 8},
        {"grava contador ordem", [&] { MontaGravaContador(app.link, app.selecao.atual(), 0x01020304u); },
         Bytes({1, 0x10, 0, 8, 0, 2, 4, 1, 2, 3, 4}), 8},
        {"muda endereco", [&] { MontaMudaEndereco(app.link, 5); }, Bytes({0, 0x10, 0, 6, 0, 1, 0, 0, 5}), 6},
        {"bloco", [&] { MontaLeitura(app.link, app.selecao.atual(), 50 + 125, 125); }, Bytes({1, 3, 0, 0xAF, 0, 0x7D}), 175},
        {"bloco alto", [&] { MontaLeitura(app.link, app.selecao.atual(), 0x1234, 5); }, Bytes({1, 3, 0x12, 0x34, 0, 5}), 0x1234},
    };
    for (const Caso& c : casos) {
        c.monta();
        EXPECT_EQ(quadro(app.link), ComCrc(c.esperado)) << c.nome;
        EXPECT_EQ(app.link.UltimoRegistro, c.registro) << c.nome;
    }
    // The last case in the loop ("bloco alto") leaves six bytes plus a two-byte CRC.
    EXPECT_EQ(quadro(app.link).size(), 8);
    Monta(app, Pedido::LeRelogio);
    // Rebuilding the clock read reproduces the CRC bytes checked in CalculaCRC.
    EXPECT_EQ(quadro(app.link), Bytes({1, 3, 0, 0, 0, 4, 0x44, 0x09}));
}

TEST(Builders, SendingBuildersWriteTheirFrames) {
    BancadaFalsa b;
    Aplicacao& app = b.app;
    ASSERT_NE(Mostrado(app, EnviaLeitura(BarramentoDe(app), app.selecao.atual(), 18, 1)), Resultado::FalhaPorta);
    // Reading the reply here consumes it before the next frame is sent.
    Mostrado(app, RecebeResposta(BarramentoDe(app)));
    EXPECT_EQ(b.bus->escritos.last(), ComCrc(Bytes({1, 3, 0, 18, 0, 1})));
    EXPECT_EQ(app.link.UltimoRegistro, 18);
    ASSERT_NE(Mostrado(app, EscreveDoisRegistros(BarramentoDe(app), app.selecao.atual(), 300 + 65536u * 0, 16)), Resultado::FalhaPorta);
    EXPECT_EQ(b.bus->escritos.last(), ComCrc(Bytes({1, 0x10, 0, 16, 0, 2, 4, 0x01, 0x2C, 0, 0})));
    ASSERT_NE(Mostrado(app, EscreveDoisRegistros(BarramentoDe(app), app.selecao.atual(), 0x00020001u, 16)), Resultado::FalhaPorta);
    EXPECT_EQ(b.bus->escritos.last(), ComCrc(Bytes({1, 0x10, 0, 16, 0, 2, 4, 0, 1, 0, 2})));
    EXPECT_EQ(app.link.UltimoRegistro, 16);
    // The broadcast goes to slave 0 at register 0x34 (52) with value 52. The port is then closed
    // and the status line is set.
    ASSERT_TRUE(DifundeConfiguracao(app, 52));  // the broadcast and its status line
    EXPECT_EQ(b.bus->escritos.last(), ComCrc(Bytes({0, 0x10, 0, 0x34, 0, 1, 2, 0, 0x34})));
    EXPECT_EQ(app.link.UltimoRegistro, 52);
    EXPECT_FALSE(app.porta->aberta());
    EXPECT_EQ(b.ui.texto("Edit3"), QStringLiteral("Endereço transmitido em broadcarting (endereco zero)."));
}

TEST(Transacao, ReadsTheServoThroughTheFakeBusWithTheRowsWaits) {
    BancadaFalsa b;
    Monta(b.app, Pedido::LeRelogio);
    // The frame is built before the clock reading, so the measured span covers only the
    // transaction's waits, which come to exactly 110.
    const qint64 antes = b.relogio->esperado;
    EXPECT_EQ(Executa(b.app, Pedido::LeRelogio), Resultado::Bom);
    EXPECT_EQ(b.relogio->esperado - antes, 10 + 100);
    // The reply is 13 bytes: address, function and byte count, then eight data bytes for four
    // registers, then the two-byte CRC.
    EXPECT_EQ(b.app.link.QtdBytesRx, 13);
    const auto& r = b.app.link.BufferModbus;
    const QDateTime c = b.servo(1).relogio();
    // Index 3 is the first data byte after the three header bytes. These offsets are checked
    // against the servo model's own clock.
    EXPECT_EQ(r[3], c.time().second());
    EXPECT_EQ(r[5], c.time().hour());
    EXPECT_EQ(r[9], c.date().year() - 2000);
    EXPECT_FALSE(LinkOcupado(b.app.link));
}
