// The device model: its generated history, its register map as the master
// reaches it over the fake bus, its faults and its timing.
#include "barramento_falso.h"
#include "executa.h"
#include "link/transacao.h"

#include <gtest/gtest.h>

namespace {
// One history entry as both the decoder and the model report it: event type, time and date
// strings.
struct Linha {
    QString coluna, hora, data;
    bool operator==(const Linha&) const = default;
};
// Lets gtest print a Linha when a list comparison fails.
std::ostream& operator<<(std::ostream& o, const Linha& l) {
    return o << l.coluna.toStdString() << ' ' << l.data.toStdString() << ' ' << l.hora.toStdString();
}

// A reading of the record format written from its description, independent
// of the model: 3-, 4- and 7-byte records, bit 7 closing a record.
QList<Linha> decodifica(const QByteArray& d, int* registros4 = nullptr, int* registros7 = nullptr) {
    // f holds the current record's fields by position, 1 to 7. hora and data carry over from
    // earlier records, so a 3-byte record takes the last date seen.
    QString f[8], hora, data;
    QList<Linha> l;
    int pos = 0;
    for (char c : d) {
        const uint8_t b = uint8_t(c);
        ++pos;
        // Bytes past the seventh keep landing in field 7.
        if (pos > 7)
            pos = 7;
        // Fields 3, 4 and 7 keep five bits and the others six. The top bits carry the closing flag
        // and the event type. For example, a closing byte 0xC5 in position 3 gives field 05 and
        // type Hon.
        const int v = (pos == 3 || pos == 4 || pos == 7) ? (b & 0x1F) : (b & 0x3F);
        f[pos] = QStringLiteral("%1").arg(v, 2, 10, QChar('0'));
        if (!(b & 0x80))
            continue;
        // A 3-byte record is time only. It falls through to emit a line dated with the last date
        // seen.
        if (pos == 3)
            hora = f[3] + ':' + f[2] + ':' + f[1];
        // A 4-byte record sets the date used by the records after it and emits no line of its own.
        if (pos == 4) {
            data = f[1] + '/' + f[2] + "/20" + f[4];
            if (registros4)
                ++*registros4;
            pos = 0;
            continue;
        }
        if (pos == 7) {
            hora = f[3] + ':' + f[2] + ':' + f[1];
            data = f[4] + '/' + f[5] + "/20" + f[7];
            if (registros7)
                ++*registros7;
        }
        // The top three bits of the closing byte choose the event type.
        static const QHash<int, QString> kinds = {{0x80, "Hoff"}, {0xA0, "HLinOff"}, {0xC0, "Hon"}, {0xE0, "HLinOn"}};
        l << Linha{kinds.value(b & 0xE0), hora, data};
        pos = 0;
    }
    return l;
}

// The model's own list of events, as the decoder's output is expected to read.
QList<Linha> oraculo(const sim::ServoSimulado& s) {
    QList<Linha> l;
    for (const sim::Evento& e : s.eventos())
        l << Linha{e.coluna(), e.hora(), e.data()};
    return l;
}

// Sends a frame over the fake bus and returns what has arrived after `ms`.
QByteArray troca(BancadaFalsa& b, QByteArray q, int ms = 400) {
    // The CRC is appended here, so callers pass frames without it.
    sim::AnexaCrc(q);
    b.bus->abre();
    // Bytes left from an earlier exchange are dropped so only this reply is read.
    b.bus->descarta();
    b.bus->escreve(q);
    // The virtual clock advances ms, and the bus hands over only bytes whose wire time has passed.
    // Long block reads pass a longer wait.
    b.relogio->espera(ms);
    return b.bus->le(1000);
}
// Register i of a read reply, big-endian, after the address, function and byte-count header. For
// example, 0x01 0x2C gives 300.
uint16_t reg(const QByteArray& r, int i) { return uint16_t(uint8_t(r[3 + 2 * i]) << 8 | uint8_t(r[4 + 2 * i])); }
}  // namespace

TEST(Historico, DataloggersHoldSeveralDaysOfShiftsThatDecodeToTheirEvents) {
    sim::Barramento bus(OpcoesTeste(4));
    int com4 = 0, com7 = 0;
    QSet<QString> tipos;
    for (int i = 0; i < 4; ++i) {
        const sim::ServoSimulado& s = bus.porIndice(i);
        // com4 and com7 count 4- and 7-byte records over all four servos.
        const QList<Linha> linhas = decodifica(s.datalogger(), &com4, &com7);
        EXPECT_EQ(linhas, oraculo(s)) << "servo " << i + 1;
        EXPECT_GT(s.eventos().size(), 20) << i;
        // The encoded history must fit the datalogger's Capacidade.
        EXPECT_LE(s.datalogger().size(), sim::ServoSimulado::Capacidade);
        QSet<QDate> dias;
        for (const sim::Evento& e : s.eventos()) {
            tipos << e.coluna();
            dias << e.momento.date();
        }
        // OpcoesTeste asks for five days of history, so each servo must show events on at least
        // three dates.
        EXPECT_GE(dias.size(), 3) << i;
    }
    EXPECT_EQ(tipos, QSet<QString>({"Hon", "Hoff", "HLinOn", "HLinOff"}));
    EXPECT_GT(com4, 0);  // a machine running through midnight dates its next event
    EXPECT_GT(com7, 0);  // power on carries date and time
}

TEST(Historico, SameSeedSameHistoryAndItGrowsWithSpedUpTime) {
    sim::Barramento a(OpcoesTeste(2)), b(OpcoesTeste(2));
    // Both buses use OpcoesTeste's seed 7, so byte-identical dataloggers show the generation is
    // deterministic.
    EXPECT_EQ(a.porIndice(0).datalogger(), b.porIndice(0).datalogger());
    sim::OpcoesModelo outra = OpcoesTeste(2);
    outra.semente = 8;
    EXPECT_NE(sim::Barramento(outra).porIndice(0).datalogger(), a.porIndice(0).datalogger());

    a.defineAceleracao(3600);  // an hour a second
    const int antes = int(a.porIndice(0).eventos().size());
    const QDateTime t0 = a.agora();
    // 24 000 ms of real time at 3600 times gives 86 400 s, exactly 24 simulated hours.
    a.defineTempoReal(24 * 1000);
    EXPECT_EQ(t0.secsTo(a.agora()), 24 * 3600);
    EXPECT_GT(a.porIndice(0).eventos().size(), antes);
    // Events produced while time runs must encode as faithfully as the generated history.
    EXPECT_EQ(decodifica(a.porIndice(0).datalogger()), oraculo(a.porIndice(0)));
}

TEST(Registros, ClockReadsInBinaryAndIsSetInBcd) {
    BancadaFalsa b;
    // Writes four clock registers from register 0 in BCD. The reply echoes the address, function,
    // start and count, plus CRC.
    QByteArray r = troca(b, Bytes({1, 0x10, 0, 0, 0, 4, 8, 0x45, 0x30, 0x14, 0x22, 0x05, 0x04, 0x24, 0}));
    EXPECT_EQ(r, [] { QByteArray q = Bytes({1, 0x10, 0, 0, 0, 4}); sim::AnexaCrc(q); return q; }());
    r = troca(b, Bytes({1, 3, 0, 0, 0, 4}));
    ASSERT_EQ(r.size(), 13);
    EXPECT_EQ(r.mid(0, 3), Bytes({1, 3, 8}));
    const QByteArray relogio = r.mid(3, 8);
    // Read back in binary: the written 0x30 comes back as 30, 0x24 as 24, and the register's high
    // byte is 0.
    EXPECT_EQ(relogio.mid(1), Bytes({30, 14, 22, 5, 4, 24, 0}));
    EXPECT_LE(uint8_t(relogio[0]) - 45, 1);  // the reply came a few hundred ms later
}

TEST(Registros, CounterHourMeterWatchdogsAndFailureStatus) {
    BancadaFalsa b;
    sim::ServoSimulado& s = b.servo(2);
    b.seleciona({2});
    // Writes 0xDEADBEEF to registers 8 and 9. A write is acknowledged with 8 bytes: address,
    // function, start, count and CRC.
    EXPECT_EQ(troca(b, Bytes({2, 0x10, 0, 8, 0, 2, 4, 0xDE, 0xAD, 0xBE, 0xEF})).size(), 8);
    QByteArray r = troca(b, Bytes({2, 3, 0, 8, 0, 4}));
    ASSERT_EQ(r.size(), 13);
    // The counter is the high register shifted 16 bits left, OR the low register.
    EXPECT_EQ(uint32_t(reg(r, 0)) << 16 | reg(r, 1), 0xDEADBEEFu);
    EXPECT_EQ(s.contador(), 0xDEADBEEFu);

    r = troca(b, Bytes({2, 3, 0, 14, 0, 2}));  // 2 registers asked, 30 bytes answered
    ASSERT_EQ(r.size(), 35);
    EXPECT_EQ(uint8_t(r[2]), 30);
    const QByteArray bloco = r.mid(3, 30);
    // Reads a 32-bit big-endian value at offset o of the block.
    const auto u32 = [&](int o) {
        return uint32_t(uint8_t(bloco[o])) << 24 | uint8_t(bloco[o + 1]) << 16 | uint8_t(bloco[o + 2]) << 8 |
               uint8_t(bloco[o + 3]);
    };
    const qint64 trabalho = s.trabalhoMs() / 1000;
    // Each time is hours as a 32-bit value followed by minute and second bytes. For example, 1 h,
    // 2 min, 3 s gives 3723 s. The match allows 2 s either way.
    EXPECT_NEAR(u32(24) * 3600.0 + uint8_t(bloco[28]) * 60 + uint8_t(bloco[29]), trabalho, 2);
    EXPECT_NEAR(u32(14) * 3600.0 + uint8_t(bloco[18]) * 60 + uint8_t(bloco[19]), s.paradoMs() / 1000, 2);
    EXPECT_NEAR(u32(4) * 3600.0 + uint8_t(bloco[8]) * 60 + uint8_t(bloco[9]), s.energizadoMs() / 1000, 2);
    // A one-register write to register 14 resets the worked time.
    EXPECT_EQ(troca(b, Bytes({2, 0x10, 0, 14, 0, 1, 2})).size(), 8);
    EXPECT_EQ(s.trabalhoMs(), 0);

    // Registers 16 and 17 read back exactly the values 300 and 0 written to them.
    EXPECT_EQ(troca(b, Bytes({2, 0x10, 0, 16, 0, 2, 4, 0x01, 0x2C, 0, 0})).size(), 8);
    r = troca(b, Bytes({2, 3, 0, 16, 0, 2}));
    ASSERT_EQ(r.size(), 9);
    EXPECT_EQ(reg(r, 0), 300);
    EXPECT_EQ(reg(r, 1), 0);

    s.statusForcado = 5;
    // Register 18 reports statusForcado in its low byte, reply byte 4.
    r = troca(b, Bytes({2, 3, 0, 18, 0, 1}));
    ASSERT_EQ(r.size(), 7);
    EXPECT_EQ(uint8_t(r[4]), 5);
}

TEST(Registros, WatchdogsRaiseFailuresWhileTheMachineStandsStill) {
    // The bus starts at 03:00, when the servo is off and no failure bit is set.
    sim::Barramento bus(OpcoesTeste(1, QDateTime(QDate(2024, 5, 22), QTime(3, 0))));
    sim::ServoSimulado& s = bus.porIndice(0);
    s.wdtHorimetro = 60;
    s.wdtContador = 600;
    EXPECT_FALSE(s.ligado());
    EXPECT_EQ(s.statusFalha(), 0);  // switched off: nothing to watch
    int parado = 0, trabalhando = 0, contador = 0;
    QDateTime desde;
    bool estava = false;
    // Steps one simulated minute at a time from 03:30 to 11:59.
    for (int min = 3 * 60 + 30; min < 12 * 60; ++min) {
        bus.defineTempoReal(qint64(min) * 60 * 1000);
        if (!s.ligado())
            continue;
        // The first minute of each working or standing spell is skipped. The spell's start is only
        // known to the minute.
        if (s.trabalhando() != estava || !desde.isValid()) {
            estava = s.trabalhando();
            desde = bus.agora();
            continue;  // changed within the last minute
        }
        if (s.trabalhando()) {
            EXPECT_EQ(s.statusFalha(), 0) << min;
            ++trabalhando;
        } else {
            // While standing, bit 1 (value 2) is set.
            EXPECT_EQ(s.statusFalha() & 2, 2) << min;
            ++parado;
            // 660 s leaves a minute of slack over the 600 in wdtContador, since spells are timed
            // at minute steps. Past that, both failure bits are set and the status is 3.
            if (desde.secsTo(bus.agora()) > 660) {
                EXPECT_EQ(s.statusFalha(), 3) << min;
                ++contador;
            }
        }
    }
    EXPECT_GT(parado, 0);
    EXPECT_GT(trabalhando, 0);
    EXPECT_GT(contador, 0);
}

TEST(Registros, DataloggerCountBlocksReleaseAndErase) {
    BancadaFalsa b;
    sim::ServoSimulado& s = b.servo(1);
    const QByteArray dados = s.datalogger();
    // Over 250 bytes means one read of 125 registers cannot cover the whole datalogger.
    ASSERT_GT(dados.size(), 250);  // more than one block
    QByteArray r = troca(b, Bytes({1, 3, 0, 4, 0, 1}));
    ASSERT_EQ(r.size(), 7);
    // Register 4 holds the datalogger's length in bytes.
    EXPECT_EQ(reg(r, 0), dados.size());
    r = troca(b, Bytes({1, 3, 0, 50, 0, 125}), 700);
    // Reading 125 registers from 50 returns 250 datalogger bytes plus 5 bytes of header and CRC.
    ASSERT_EQ(r.size(), 255);
    EXPECT_EQ(r.mid(3, 250), dados.left(250));
    // Register count for the rest, rounded up. For example, 301 bytes leave 51 bytes, so 26
    // registers and a 57-byte reply.
    const int resto = (int(dados.size()) - 250 + 1) / 2;
    r = troca(b, Bytes({1, 3, 0, 50 + 125, 0, resto}), 700);
    ASSERT_EQ(r.size(), 2 * resto + 5);
    // Only the real bytes are compared. An odd length leaves a pad byte in the reply.
    EXPECT_EQ(r.mid(3, dados.size() - 250), dados.mid(250));

    // An event after the count stays through the release, with its date.
    const QList<sim::Evento> depois = [&] {
        s.registraEvento(sim::TipoEvento::Hon, s.relogio());
        return QList<sim::Evento>{s.eventos().last()};
    }();
    // A write to register 4 releases what was counted. The event added after the count stays, and
    // keeps its date.
    EXPECT_EQ(troca(b, Bytes({1, 0x10, 0, 4, 0, 1, 2})).size(), 8);
    EXPECT_EQ(oraculo(s), QList<Linha>({Linha{"Hon", depois[0].hora(), depois[0].data()}}));
    EXPECT_EQ(decodifica(s.datalogger()), oraculo(s));
    // A write to register 12 erases the whole datalogger and the event list.
    EXPECT_EQ(troca(b, Bytes({1, 0x10, 0, 12, 0, 1, 2})).size(), 8);
    EXPECT_TRUE(s.datalogger().isEmpty());
    EXPECT_TRUE(s.eventos().isEmpty());
}

TEST(Registros, BroadcastsAreObeyedAndNeverAnswered) {
    BancadaFalsa b;
    // Address 0 reaches every servo: all four dataloggers are erased and no reply comes back.
    EXPECT_TRUE(troca(b, Bytes({0, 0x10, 0, 12, 0, 1, 2})).isEmpty());
    for (int a = 1; a <= 4; ++a)
        EXPECT_TRUE(b.servo(a).datalogger().isEmpty()) << a;
    // The broadcast configuration 0x34 switches the servos' line to odd parity.
    EXPECT_TRUE(troca(b, Bytes({0, 0x10, 0, 0x34, 0, 1, 2, 0, 0x34})).isEmpty());
    EXPECT_EQ(b.bus->modelo.linha().paridade, Paridade::Impar);
    EXPECT_EQ(b.bus->modelo.configuracao(), 0x34);
    EXPECT_TRUE(troca(b, Bytes({1, 3, 0, 0, 0, 4})).isEmpty());  // the PC still at no parity
    b.bus->defineParidade(Paridade::Impar, 1);
    EXPECT_EQ(troca(b, Bytes({1, 3, 0, 0, 0, 4})).size(), 13);
    // Every servo takes the new address: two answer at once and garble it.
    EXPECT_TRUE(troca(b, Bytes({0, 0x10, 0, 6, 0, 1, 0, 0, 7})).isEmpty());
    EXPECT_EQ(b.servo(7).endereco, 7);
    // The reply arrives, but the overlapping answers fail the CRC.
    EXPECT_FALSE(sim::CrcBom(troca(b, Bytes({7, 3, 0, 8, 0, 4}))));
}

TEST(Registros, UnknownRequestsGetExceptionsBadFramesNothing) {
    BancadaFalsa b;
    QByteArray r = troca(b, Bytes({1, 6, 0, 1, 0, 1}));
    // Function 6 is not served. The exception reply sets the function's top bit (0x86) with code
    // 1.
    EXPECT_EQ(r, [] { QByteArray q = Bytes({1, 0x86, 1}); sim::AnexaCrc(q); return q; }());
    r = troca(b, Bytes({1, 0x10, 0, 40, 0, 1, 2}));
    // A write to register 40 gets exception 0x90 with code 2.
    EXPECT_EQ(uint8_t(r[1]), 0x90);
    EXPECT_EQ(uint8_t(r[2]), 2);
    b.bus->escreve(Bytes({1, 3, 0, 0, 0, 4, 0, 0}));  // bad CRC
    b.relogio->espera(300);
    // A frame with a bad CRC is ignored: nothing is queued even 300 ms later.
    EXPECT_EQ(b.bus->bytesEsperando(), 0);
    EXPECT_TRUE(troca(b, Bytes({9, 3, 0, 0, 0, 4})).isEmpty());  // nobody there
}

TEST(Falhas, InjectedFaultsReachTheMastersJudgement) {
    struct C {
        sim::TipoFalha tipo;
        Resultado esperado;
    };
    const C casos[] = {
        {sim::TipoFalha::Nenhuma, Resultado::Bom},
        {sim::TipoFalha::SemResposta, Resultado::SemResposta},
        {sim::TipoFalha::CrcErrado, Resultado::ErroCRC},
        {sim::TipoFalha::Curta, Resultado::SemResposta},
        {sim::TipoFalha::OutroEndereco, Resultado::RespostaInvalida},
        {sim::TipoFalha::Excecao, Resultado::RespostaInvalida},
    };
    // A fresh bench per case, so no fault carries into the next.
    for (const C& c : casos) {
        BancadaFalsa b;
        b.servo(1).falha.tipo = c.tipo;
        Monta(b.app, Pedido::LeHorimetro);
        EXPECT_EQ(Executa(b.app, Pedido::LeHorimetro), c.esperado) << int(c.tipo);
    }
    // Half the replies lost, in a reproducible pattern.
    BancadaFalsa b;
    // Probability 0.5 of a lost reply. The bounds of 5 and 35 in 40 allow for the seeded pattern.
    b.servo(1).falha = {sim::TipoFalha::SemResposta, 0.5};
    int perdidas = 0;
    for (int i = 0; i < 40; ++i) {
        Monta(b.app, Pedido::LeContador);
        perdidas += Executa(b.app, Pedido::LeContador) == Resultado::SemResposta;
    }
    EXPECT_GT(perdidas, 5);
    EXPECT_LT(perdidas, 35);
}

TEST(Tempo, RepliesTakeTheWireTimeOfTheirBytes) {
    BancadaFalsa b;
    b.bus->abre();
    MontaLeitura(b.app.link, b.app.selecao.atual(), 50, 125);
    EscrevePedido(BarramentoDe(b.app));
    // 8 + 255 characters of 11 bits at 9600 baud, plus 5 ms: about 306 ms.
    b.relogio->espera(200);
    // At 200 ms the reply is still arriving, so only part of it is waiting.
    const qint64 parcial = b.bus->bytesEsperando();
    EXPECT_GT(parcial, 100);
    EXPECT_LT(parcial, 255);
    b.relogio->espera(110);
    // By 310 ms, past the 306 ms wire time, all 255 bytes are in.
    EXPECT_EQ(b.bus->bytesEsperando(), 255);

    BancadaFalsa c;
    EnviaConfiguracao(BarramentoDe(c.app), 0x01);  // goes out at 9600
    c.bus->defineVelocidade(19200);
    c.bus->abre();
    MontaLeitura(c.app.link, c.app.selecao.atual(), 50, 125);
    EscrevePedido(BarramentoDe(c.app));
    // At 19200 baud, 263 characters of 11 bits take about 151 ms. With the 5 ms turnaround that is
    // about 156 ms, inside the 160 ms wait.
    c.relogio->espera(160);
    EXPECT_EQ(c.bus->bytesEsperando(), 255);

    // An extra delay beyond the reply wait makes a late reply, which the next
    // request's discard throws away.
    BancadaFalsa d;
    d.servo(1).falha.atrasoMs = 150;
    Monta(d.app, Pedido::LeContador);
    EXPECT_EQ(Executa(d.app, Pedido::LeContador), Resultado::SemResposta);
    d.servo(1).falha.atrasoMs = 0;
    Monta(d.app, Pedido::LeRelogio);
    EXPECT_EQ(Executa(d.app, Pedido::LeRelogio), Resultado::Bom);
}
