// The collection run over the fake bus: byte count, blocks, counter,
// decoding, release; servos that fail; the byte-count and erase commands.
#include "barramento_falso.h"
#include "collection/coleta.h"
#include "coleta_teste.h"
#include "link/transacao.h"

#include <QMap>
#include <gmock/gmock.h>
#include <algorithm>
#include <sqlite3.h>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {
// Builds the test options for the given number of servos (four by default) from OpcoesTeste,
// changing only aceleracao.
sim::OpcoesModelo Parado(int servos = 4) {
    sim::OpcoesModelo o = OpcoesTeste(servos);
    o.aceleracao = 0;  // no event is generated while a test collects
    return o;
}


// Requests as "function:register:count" (the count of a write is its quantity).
QStringList Pedidos(const BarramentoFalso& bus, int desde = 0) {
    // Each written frame is read by fixed offsets: byte 1 is the function, bytes 2-3 the register
    // (high byte first) and bytes 4-5 the count. For example, 01 03 00 04 00 01 becomes "3:4:1".
    // Frames before index desde are skipped, so a test can look only at what a later step sent.
    QStringList r;
    for (int i = desde; i < bus.escritos.size(); ++i) {
        const QByteArray& q = bus.escritos[i];
        const auto u = [&q](int k) { return int(uint8_t(q[k])); };
        r << QStringLiteral("%1:%2:%3").arg(u(1)).arg(u(2) << 8 | u(3)).arg(u(4) << 8 | u(5));
    }
    return r;
}

// Exactly n datalogger bytes of events on one day: power-on records (7 bytes)
// and then starts and stops (3 bytes each).
void Preenche(sim::ServoSimulado& s, int n) {
    // Starts from an empty datalogger so that the size check at the end counts only these records.
    s.apagaDatalogger();
    // The first record must carry the date: a 3-byte one would bring a 4-byte date record.
    int ligacoes = n > 0 ? 1 : 0;
    // Adds power-on records until the bytes left divide by 3. For n = 300: 293 % 3 = 2, then 286 %
    // 3 = 1, then 279 % 3 = 0. That gives 3 power-on records (21 bytes) and 93 three-byte records.
    // For n = 0 nothing is recorded.
    while (n > 0 && (n - 7 * ligacoes) % 3 != 0)
        ++ligacoes;
    // Every event is one second after the previous one from 06:00:00, so even 8190 bytes stay on
    // one day.
    QDateTime t(QDate(2024, 5, 20), QTime(6, 0, 0));
    for (int i = 0; i < ligacoes; ++i)
        s.registraEvento(sim::TipoEvento::HLinOn, t = t.addSecs(1));
    // The three-byte records alternate, starting with Hon.
    for (int i = 0; i < (n - 7 * ligacoes) / 3; ++i)
        s.registraEvento(i % 2 ? sim::TipoEvento::Hoff : sim::TipoEvento::Hon, t = t.addSecs(1));
    ASSERT_EQ(s.datalogger().size(), n);
}

// A servo whose datalogger may hold any number of bytes (the device model
// keeps at most 8190): it answers the byte count, the blocks, the counter and
// the release itself; the other addresses go to the model.
class BarramentoSintetico : public BarramentoFalso {
public:
    using BarramentoFalso::BarramentoFalso;
    // Only frames whose first byte equals this address are answered here. Any other address, and
    // any frame shorter than 6 bytes, goes to the model bus.
    int endereco = 1;
    // Raw datalogger bytes. Its size is reported by the byte-count reply, and the block replies
    // read from it.
    QByteArray dados;
    // Sent high byte first in the 8-byte counter reply.
    uint32_t contador = 77;
    int blocoCorrompido = -1;  // this data block comes back with a bad CRC
    // When false, the release is counted and the hook runs, but no reply is sent, as if the reply
    // were lost.
    bool respondeLiberacao = true;
    int liberacoes = 0;
    // Runs when the release request arrives, before any reply, so it sees the state at that
    // moment.
    std::function<void()> aoLiberar;

    bool escreve(const QByteArray& q) override {
        if (q.size() < 6 || uint8_t(q[0]) != endereco)
            return BarramentoFalso::escreve(q);
        // A closed port refuses the frame and does not record it in escritos.
        if (!aberta())
            return false;
        escritos << q;
        // Only the low byte of the quantity is read.
        const int fn = uint8_t(q[1]), reg = uint8_t(q[2]) << 8 | uint8_t(q[3]), qtd = uint8_t(q[5]);
        QByteArray r = Bytes({endereco, fn});
        if (fn == 3 && reg == 4) {
            // The byte-count reply has 2 data bytes, high byte first. For example, 300 bytes gives
            // 02 01 2C.
            r += Bytes({2, int(dados.size()) >> 8 & 0xFF, int(dados.size()) & 0xFF});
        } else if (fn == 3 && reg == 8) {
            // The counter is four big-endian bytes followed by four zero bytes, matching the 4
            // registers asked for.
            r += Bytes({8, int(contador >> 24), int(contador >> 16 & 0xFF), int(contador >> 8 & 0xFF),
                        int(contador & 0xFF), 0, 0, 0, 0});
        } else if (fn == 3 && reg >= 50) {
            // Register 50 is the first data word, so register r starts at byte 2*(r-50). For
            // example, "3:175:25" returns bytes 250 to 299. A block that runs past the data is
            // padded with zeros to 2*qtd bytes.
            QByteArray bloco = dados.mid(2 * (reg - 50), 2 * qtd);
            bloco.append(QByteArray(2 * qtd - bloco.size(), '\0'));
            r += char(2 * qtd);
            r += bloco;
        } else if (fn == 0x10 && reg == 4) {
            ++liberacoes;
            if (aoLiberar)
                aoLiberar();
            if (!respondeLiberacao)
                return true;
            // The release reply echoes the request's first six bytes: address, function, register
            // and quantity.
            r = q.left(6);
        } else {
            // Any other request is accepted and left unanswered.
            return true;
        }
        sim::AnexaCrc(r);
        // Block k covers registers 50+125k to 174+125k. In the chosen block, the last CRC byte is
        // flipped after the CRC is appended, so that reply fails its check while the data stays
        // intact.
        if (fn == 3 && reg >= 50 && (reg - 50) / 125 == blocoCorrompido)
            r[r.size() - 1] = char(r[r.size() - 1] ^ 0x5A);
        // The reply arrives after the bus time for both frames plus 5 ms.
        injeta(r, int(modelo.tempoBytesMs(int(q.size()) + int(r.size()))) + 5);
        return true;
    }
};

struct BancadaSintetica : BancadaFalsa {
    BarramentoSintetico* sint;
    // The base bench is built first; then its port is replaced by the synthetic bus on the same
    // clock. bus and sint keep raw pointers to the bus that app.porta now owns.
    BancadaSintetica() : BancadaFalsa(Parado()) {
        auto p = std::make_unique<BarramentoSintetico>(*relogio, Parado());
        sint = p.get();
        bus = sint;
        app.porta = std::move(p);
    }
};

// Reads the application log from the bench directory as UTF-8 text.
QString LogDe(const BancadaFalsa& b) { return QString::fromUtf8(b.dir.le(Aplicacao::ArquivoLog)); }
}  // namespace

TEST(ColetaServo, ByteCountsReadTheirBlocksAndEveryEventBecomesARow) {
    struct Caso {
        int bytes;
        QStringList blocos;  // data block requests
        int barra;           // bar at the end of the run
    };
    QStringList cheios;
    // Each full block is 125 registers, which is 250 bytes. There are 32 of them, from register 50
    // to 3925.
    for (int k = 0; k < 32; ++k)
        cheios << QStringLiteral("3:%1:125").arg(50 + 125 * k);
    // The remainder is rounded up to whole registers. 251 bytes gives 1 register, 300 bytes gives
    // 25, and 8190 = 32*250 + 190 gives 95 registers at 50 + 125*32 = 4050. With 0 bytes no block
    // is requested.
    const Caso casos[] = {
        {0, {}, 73},
        {249, {"3:50:125"}, 100},
        {250, {"3:50:125"}, 100},
        {251, {"3:50:125", "3:175:1"}, 100},
        {300, {"3:50:125", "3:175:25"}, 100},
        {8190, cheios + QStringList{"3:4050:95"}, 100},
    };
    for (const Caso& c : casos) {
        BancadaFalsa b(Parado());
        Aplicacao& app = b.app;
        app.banco.SqlDset1.abre();
        Preenche(b.servo(1), c.bytes);
        // 4000000000 is above the signed 32-bit range, so the Contador check below shows it is
        // stored without wrapping.
        b.servo(1).defineContador(4000000000u);
        const QStringList esperadas = Esperadas(b.servo(1).eventos());
        const qint64 t0 = b.relogio->esperado;

        Button3Click(app);

        // Every run asks, in this order, for the byte count, the blocks, the counter (register 8,
        // 4 registers) and then the release (function 16, register 4).
        const QStringList pedidos = QStringList{"3:4:1"} + c.blocos + QStringList{"3:8:4", "16:4:1"};
        EXPECT_EQ(Pedidos(*b.bus), pedidos) << c.bytes;
        EXPECT_EQ(Eventos(app.banco.SqlDset1), esperadas) << c.bytes;
        EXPECT_TRUE(b.servo(1).datalogger().isEmpty()) << c.bytes;
        Tabela& t = app.banco.SqlDset1;
        for (t.primeiro(); !t.fim(); t.proximo())
            EXPECT_EQ(t.inteiro("Contador"), 4000000000LL);
        EXPECT_EQ(b.ui.progressoAtual, c.barra) << c.bytes;
        EXPECT_EQ(b.ui.texto("Label1"), "Dados Datalogger =") << c.bytes;
        EXPECT_EQ(b.ui.texto("Edit1"), "Recebidos OK ") << c.bytes;
        EXPECT_EQ(b.ui.texto("Edit2"), "Nao ha mais dados no datalogger") << c.bytes;
        EXPECT_EQ(b.ui.texto("Edit3"), " ") << c.bytes;
        EXPECT_THAT(b.ui.mensagens(), IsEmpty()) << c.bytes;
        if (c.bytes == 8190) {
            // The pacing: 110 for the count, 660 per full block, 610 for the
            // remainder, 120 for the counter and 110 for the release.
            EXPECT_EQ(b.relogio->esperado - t0, 110 + 32 * 660 + 610 + 120 + 110);
            EXPECT_THAT(b.ui.historico, testing::Contains("Edit3.text=on/off = 0"));
            EXPECT_THAT(b.ui.historico, testing::Contains("Edit2.text=8"));  // the remainder's request
        }
    }
}

TEST(ColetaDatalogger, ServoThatDoesNotAnswerIsLoggedAndKeepsItsEventsTheOthersAreCollected) {
    BancadaFalsa b(Parado());
    Aplicacao& app = b.app;
    app.banco.SqlDset1.abre();
    // Servo 2 sits between two servos that answer, so the test shows that a failure in the middle
    // does not stop the run.
    b.seleciona({1, 2, 3});
    b.servo(2).falha.tipo = sim::TipoFalha::SemResposta;
    const auto ev1 = b.servo(1).eventos(), ev2 = b.servo(2).eventos(), ev3 = b.servo(3).eventos();
    ASSERT_FALSE(ev1.isEmpty() || ev2.isEmpty() || ev3.isEmpty());

    ColetaDatalogger(app);

    Tabela& t = app.banco.SqlDset1;
    EXPECT_EQ(Eventos(t, 1), Esperadas(ev1));
    EXPECT_EQ(Eventos(t, 3), Esperadas(ev3));  // ContHor starts again for another servo
    EXPECT_THAT(Eventos(t, 2), IsEmpty());
    EXPECT_TRUE(b.servo(1).datalogger().isEmpty());
    EXPECT_TRUE(b.servo(3).datalogger().isEmpty());
    // Servo 2 was never released, so its events are still in the datalogger.
    EXPECT_EQ(b.servo(2).eventos().size(), ev2.size());
    int paraDois = 0;
    for (const QByteArray& q : b.bus->escritos)
        paraDois += q[0] == 2;
    EXPECT_EQ(paraDois, 1);  // the byte count only
    EXPECT_THAT(LogDe(b).toStdString(), HasSubstr("Servo Torno CNC Nao responde ou esta desligada"));
    // A no-reply is one line, not a CRC error besides.
    EXPECT_EQ(LogDe(b).count(QStringLiteral("Servo Torno CNC")), 1);
    EXPECT_FALSE(b.ui.progressoEmFalha);  // servo 3 drew it again
    EXPECT_THAT(b.ui.historico, testing::Contains("progresso=0/100"));
    EXPECT_EQ(app.selecao.IndiceSelecao, 3);
    EXPECT_THAT(b.ui.mensagens(), IsEmpty());
}

TEST(ColetaDatalogger, LaterCollectionsAddOnlyNewEventsAndHoffNumberingFollowsTheServo) {
    BancadaFalsa b(Parado());
    Aplicacao& app = b.app;
    Tabela& t = app.banco.SqlDset1;
    t.abre();
    // Counts the Hoff events in a list. It is used as the starting number for the second
    // collection's Hoff numbering.
    auto hoffs = [](const QList<sim::Evento>& ev) {
        return int(std::count_if(ev.begin(), ev.end(), [](const sim::Evento& e) { return e.tipo == sim::TipoEvento::Hoff; }));
    };
    const auto primeiros = b.servo(1).eventos();
    ColetaDatalogger(app);
    ASSERT_EQ(Eventos(t, 1), Esperadas(primeiros));

    // New events after the release: a stop on the same day, a stop the next day.
    const QDateTime depois = b.servo(1).relogio().addSecs(60);
    b.servo(1).registraEvento(sim::TipoEvento::Hon, depois);
    b.servo(1).registraEvento(sim::TipoEvento::Hoff, depois.addSecs(60));
    b.servo(1).registraEvento(sim::TipoEvento::Hoff, depois.addDays(1));
    const auto novos = b.servo(1).eventos();
    // The release emptied the datalogger, so eventos() now returns only the three new events.
    ASSERT_EQ(novos.size(), 3);
    ColetaDatalogger(app);
    // The second argument carries the Hoff numbering on from the count in the first collection.
    EXPECT_EQ(Eventos(t, 1), Esperadas(primeiros) + Esperadas(novos, hoffs(primeiros)));

    // Another servo in between: the numbering starts over for servo 1.
    b.seleciona({2});
    ColetaDatalogger(app);
    b.seleciona({1});
    b.servo(1).registraEvento(sim::TipoEvento::Hoff, depois.addDays(2));
    ColetaDatalogger(app);
    EXPECT_TRUE(Eventos(t, 1).last().endsWith(" #1"));
    // The three events of the second collection plus this one Hoff.
    EXPECT_EQ(Eventos(t, 1).size(), primeiros.size() + 4);
}

TEST(ColetaServo, ABadBlockAnywhereLeavesTheServoUndecodedAndUnreleased) {
    // The check runs once with the first block bad and once with the second.
    for (int ruim : {0, 1}) {
        BancadaSintetica b;
        b.app.banco.SqlDset1.abre();
        b.sint->dados = QByteArray(300, char(0xC1));  // 300 one-byte records
        b.sint->blocoCorrompido = ruim;
        ColetaDatalogger(b.app);
        // Both blocks are read even when the first is bad. Neither the counter nor the release is
        // asked for afterwards.
        EXPECT_EQ(Pedidos(*b.bus), QStringList({"3:4:1", "3:50:125", "3:175:25"})) << ruim;
        EXPECT_EQ(b.app.banco.SqlDset1.quantidade(), 0) << ruim;
        EXPECT_EQ(b.sint->liberacoes, 0) << ruim;
        EXPECT_TRUE(b.ui.progressoEmFalha) << ruim;
        // The bad block is reported in the log, while the link's ErroCRC stays 0.
        EXPECT_EQ(b.app.link.ErroCRC, 0) << ruim;
        EXPECT_THAT(LogDe(b).toStdString(), HasSubstr("Servo Prensa 01 Erro de CRC")) << ruim;
    }
}

TEST(ColetaServo, RowsAreStoredBeforeTheReleaseEvenWhenTheReleaseIsNotAnswered) {
    BancadaSintetica b;
    b.app.banco.SqlDset1.abre();
    // Six bytes that yield two rows, as the count read in the hook confirms.
    b.sint->dados = Bytes({0x00, 0x1E, 0xC8, 0x00, 0x00, 0x89});
    b.sint->respondeLiberacao = false;
    qint64 noArquivo = -1;
    // A second table on the database file shows what is already written there when the release is
    // sent.
    b.sint->aoLiberar = [&] {
        Tabela arquivo{"tbHorimetro", "id", false};
        arquivo.defineArquivo(b.dir.dados("KV4620.sqlite"));
        arquivo.abre();
        noArquivo = arquivo.quantidade();
    };
    ColetaDatalogger(b.app);
    // Both rows were already in the file before the release left.
    EXPECT_EQ(noArquivo, 2);
    // The servo's own no-reply lines came first; the run ends naming it.
    EXPECT_TRUE(b.ui.historico.contains("Edit2.text=Nao Responde"));
    EXPECT_EQ(b.ui.texto("Label1"), "Dados Datalogger =");
    EXPECT_EQ(b.ui.texto("Edit1"), "Falha na coleta");
    EXPECT_EQ(b.ui.texto("Label2"), "Servos com falha");
    EXPECT_EQ(b.ui.texto("Edit2"), "1");
    EXPECT_EQ(b.ui.texto("Edit3"), "");
    EXPECT_EQ(b.app.banco.SqlDset1.quantidade(), 2);
}

TEST(ColetaServo, DataloggerLongerThanTheDevicesReadsEveryBlockTheCountAsksFor) {
    BancadaSintetica b;
    Tabela& t = b.app.banco.SqlDset1;
    t.abre();
    // 65535 bytes of 3-byte Hon records, each with its own time.
    QStringList esperadas;
    // 21845 records, each with time h:m:s from its index, so every row can be checked. The last
    // one is 06:04:04.
    for (int i = 0; i < 65535 / 3; ++i) {
        const int s = i % 60, m = i / 60 % 60, h = i / 3600;
        b.sint->dados += Bytes({s, m, 0xC0 | h});
        esperadas << QStringLiteral("Hon %1:%2:%3 ").arg(h, 2, 10, QChar('0')).arg(m, 2, 10, QChar('0')).arg(s, 2, 10, QChar('0'));
    }
    ColetaDatalogger(b.app);
    const QStringList pedidos = Pedidos(*b.bus);
    // 65535 bytes round up to 32768 registers: 262 full blocks (32750 registers) and 18 more.
    // Together with the count, the counter and the release, that makes 266 requests.
    ASSERT_EQ(pedidos.size(), 1 + 262 + 1 + 2);
    // Last full block: 50 + 125*261 = 32675. The remainder starts at 50 + 32750 = 32800, and the
    // bus pads its 36 bytes with one zero byte after the 35 real ones.
    EXPECT_EQ(pedidos[262], "3:32675:125");
    EXPECT_EQ(pedidos[263], "3:32800:18");
    EXPECT_EQ(b.sint->liberacoes, 1);
    EXPECT_EQ(Eventos(t), esperadas);
    // The free-event figure matches (8190 - bytes) / 6 truncated toward zero. For 65535 bytes that
    // is -57345 / 6 = -9557.
    EXPECT_THAT(b.ui.historico, testing::Contains("Edit3.text=on/off = -9557"));
}

TEST(BytesNoDatalogger, ShowsTheCountAndTheFreeEvents) {
    // By the same rule: 8190/6 = 1365, 8184/6 = 1364, 7890/6 = 1315, 0, and -6/6 = -1.
    const std::pair<int, QString> casos[] = {{0, "on/off = 1365"}, {6, "on/off = 1364"}, {300, "on/off = 1315"},
                                             {8190, "on/off = 0"}, {8196, "on/off = -1"}};
    for (const auto& [bytes, livres] : casos) {
        BancadaSintetica b;
        // Only the size of the data matters here. The count command reads no blocks.
        b.sint->dados = QByteArray(bytes, '\x80');
        Button4Click(b.app);
        EXPECT_EQ(Pedidos(*b.bus), QStringList{"3:4:1"});
        EXPECT_EQ(b.relogio->esperado, 110);  // 50, discard, 10, write, 50
        EXPECT_EQ(b.app.coleta.QtdBytesDatalogger, bytes);
        EXPECT_EQ(b.ui.texto("Label2"), "Qtd bytes Datalogger =");
        EXPECT_EQ(b.ui.texto("Edit2"), QString::number(bytes));
        EXPECT_EQ(b.ui.texto("Edit1"), "OK");
        EXPECT_EQ(b.ui.texto("Label3"), "Eventos livres Datalogger");
        EXPECT_EQ(b.ui.texto("Edit3"), livres);
        EXPECT_EQ(b.ui.progressoAtual, 0);
    }
}

TEST(BytesNoDatalogger, CountReplyExampleAndRepliesThatCannotBeTrusted) {
    // 01 03 02 01 2C CRC: 300 bytes.
    BancadaFalsa b(Parado());
    // The servo itself stays silent, so the reply injected at 80 ms is the only one on the bus.
    b.servo(1).falha.tipo = sim::TipoFalha::SemResposta;
    QByteArray resposta = Bytes({0x01, 0x03, 0x02, 0x01, 0x2C});
    sim::AnexaCrc(resposta);
    b.bus->injeta(resposta, 80);
    EXPECT_TRUE(LeQtdDatalogger(b.app));
    // 0x012C is 300.
    EXPECT_EQ(b.app.coleta.QtdBytesDatalogger, 300);

    // A reply with a good CRC from another servo, or an exception, is no count.
    for (auto falha : {sim::TipoFalha::OutroEndereco, sim::TipoFalha::Excecao, sim::TipoFalha::CrcErrado}) {
        BancadaFalsa f(Parado());
        // The count is preset so the test can show that a rejected reply leaves it unchanged.
        f.app.coleta.QtdBytesDatalogger = 123;
        f.servo(1).falha.tipo = falha;
        EXPECT_FALSE(LeQtdDatalogger(f.app));
        EXPECT_EQ(f.app.coleta.QtdBytesDatalogger, 123);
        // Each of these replies counts once in ErroCRC.
        EXPECT_EQ(f.app.link.ErroCRC, 1);
        EXPECT_TRUE(f.ui.progressoEmFalha);
    }
}

TEST(ColetaDatalogger, NothingIsSentWithoutAServoOrWithTheBroadcastEntryOrAPort) {
    BancadaFalsa b(Parado());
    // With no servo selected and with the broadcast entry 0 selected, each button only shows its
    // warning.
    b.seleciona({});
    Button3Click(b.app);
    Button4Click(b.app);
    b.seleciona({0});
    Button3Click(b.app);
    Button4Click(b.app);
    EXPECT_THAT(b.ui.mensagens(),
                ElementsAre("Selecione uma maquina. W048", "Selecione uma maquina. W051",
                            "Endereco zero nao se aplica neste caso. Selecione uma maquina. W049",
                            "Endereco zero nao se aplica neste caso. Selecione uma maquina. E052"));
    EXPECT_THAT(b.bus->escritos, IsEmpty());

    // The port does not open: each servo shows E031 and is skipped.
    b.ui.dialogos.clear();
    b.seleciona({1, 3});
    b.bus->falhaAbrir = true;
    // If this stale 500 were used, block requests would appear in escritos.
    b.app.coleta.QtdBytesDatalogger = 500;  // an older count must not be read
    ColetaDatalogger(b.app);
    const QString e031 =
        "Porta nao reconhecida ou nao existe . Se o conversor USB estiver ligado desligue o USB e religue. E031";
    // One E031 for each selected servo, and nothing written.
    EXPECT_THAT(b.ui.mensagens(), ElementsAre(e031, e031));
    EXPECT_THAT(b.bus->escritos, IsEmpty());
}

TEST(LimpaDatalogger, BroadcastAsksBothQuestionsAndErasesEveryServo) {
    BancadaFalsa b(Parado());
    b.seleciona({0});
    // One Yes for each of the two broadcast questions.
    b.ui.respostas = {Resposta::Sim, Resposta::Sim};
    btRstDataLoggerClick(b.app);
    ASSERT_EQ(b.ui.dialogos.size(), 2);
    EXPECT_EQ(b.ui.dialogos[0].texto, "CUIDADO. Limpar todos os servos da rede (endereco zero selecionado) ?");
    EXPECT_EQ(b.ui.dialogos[1].texto, "Deletar Datalogger, do servo com endereco 0 ?");
    EXPECT_EQ(b.ui.dialogos[1].botoes, Botoes::SimNaoCancelar);
    ASSERT_EQ(b.bus->escritos.size(), 1);
    // Address 0, function 16, register 12, one register and 2 data bytes.
    EXPECT_EQ(b.bus->escritos[0].left(7), Bytes({0, 0x10, 0, 0x0C, 0, 1, 2}));
    for (int a = 1; a <= 4; ++a)
        EXPECT_TRUE(b.servo(a).datalogger().isEmpty()) << a;
    // A broadcast gets no reply, so the screen shows no reply and 0 bytes received.
    EXPECT_EQ(b.ui.texto("Edit2"), "Nao Responde");
    EXPECT_EQ(b.ui.texto("Label2"), "Servo disse");
    EXPECT_EQ(b.ui.texto("Label1"), "Qtd Bytes Rx =");
    EXPECT_EQ(b.ui.texto("Edit1"), "0");
    EXPECT_EQ(b.ui.texto("Edit3"), "");
}

TEST(LimpaDatalogger, OneServoAfterItsQuestionShowsTheGoodReply) {
    BancadaFalsa b(Parado());
    b.seleciona({1, 2});
    // A single question is asked when the broadcast entry is not selected.
    b.ui.respostas = {Resposta::Sim};
    btRstDataLoggerClick(b.app);
    EXPECT_THAT(b.ui.mensagens(), ElementsAre("Deletar Datalogger, do servo com endereco 12 ?"));
    EXPECT_TRUE(b.servo(1).datalogger().isEmpty());
    EXPECT_TRUE(b.servo(2).datalogger().isEmpty());  // every servo the question named
    EXPECT_EQ(b.ui.texto("Label1"), "Memo Reinicializada =");
    EXPECT_EQ(b.ui.texto("Edit1"), "Tx Rx OK");
    EXPECT_EQ(b.ui.texto("Label2"), "Datalogger =");
    EXPECT_EQ(b.ui.texto("Edit2"), "Nao ha mais dados no datalogger");
    EXPECT_EQ(b.ui.texto("Edit3"), " ");
    // Right after writing, the request's CRC: high byte first, then in frame order.
    const QByteArray& q = b.bus->escritos[0];
    const QString alto = QStringLiteral("%1").arg(uint8_t(q[8]), 2, 16, QChar('0')).toUpper();
    const QString baixo = QStringLiteral("%1").arg(uint8_t(q[7]), 2, 16, QChar('0')).toUpper();
    EXPECT_THAT(b.ui.historico, testing::Contains("Edit1.text=" + alto + baixo));
    EXPECT_THAT(b.ui.historico, testing::Contains("Edit2.text=" + baixo + alto));

    // No, Cancel, or nothing selected: nothing is sent.
    for (Resposta r : {Resposta::Nao, Resposta::Cancelar}) {
        BancadaFalsa n(Parado());
        // On the first call the second question gets r, after 2 dialogs. On the second call the
        // first question gets r, after 1 dialog. That makes 3 dialogs in total.
        n.seleciona({0});
        n.ui.respostas = {Resposta::Sim, r};
        btRstDataLoggerClick(n.app);
        n.ui.respostas = {r};
        btRstDataLoggerClick(n.app);
        EXPECT_EQ(n.ui.dialogos.size(), 3);
        EXPECT_THAT(n.bus->escritos, IsEmpty());
    }
    BancadaFalsa v(Parado());
    v.seleciona({});
    // With nothing selected, only the warning is shown and no question is asked.
    btRstDataLoggerClick(v.app);
    EXPECT_THAT(v.ui.mensagens(), ElementsAre("Selecione uma maquina. W004"));
}

// ---- Faults while storing: nothing lost, nothing stored twice ----------------

namespace {
// The model's bus, with a hook that may swallow a request (true: the request
// never reaches the servo and nothing answers).
class BarramentoInterceptado : public BarramentoFalso {
public:
    using BarramentoFalso::BarramentoFalso;
    // Returns true to swallow the frame. It is called only while the port is open.
    std::function<bool(const QByteArray&)> intercepta;
    bool escreve(const QByteArray& q) override {
        if (intercepta && aberta() && intercepta(q)) {
            // A swallowed frame is still recorded, so Pedidos and liberacoes count it. It never
            // reaches a servo, so no reply comes.
            escritos << q;
            return true;
        }
        return BarramentoFalso::escreve(q);
    }
};

struct BancadaInterceptada : BancadaFalsa {
    BarramentoInterceptado* bi;
    explicit BancadaInterceptada(int servos = 4) : BancadaFalsa(Parado(servos)) {
        // The same port swap as BancadaSintetica, and the table is opened for every test that uses
        // this bench.
        auto p = std::make_unique<BarramentoInterceptado>(*relogio, Parado(servos));
        bi = p.get();
        bus = bi;
        app.porta = std::move(p);
        app.banco.SqlDset1.abre();
    }
    // What reached the file, as Eventos() shows it.
    QStringList noArquivo(int endereco) {
        // A separate table on the database file shows only what was written there, not the
        // application table's pending rows.
        Tabela arquivo{"tbHorimetro", "id", false};
        arquivo.defineArquivo(dir.dados("KV4620.sqlite"));
        arquivo.abre();
        return Eventos(arquivo, endereco);
    }
    int liberacoes(int endereco) const {
        // Counts the frames sent to the address with function 16 and register low byte 4,
        // including the ones the hook swallowed.
        int n = 0;
        for (const QByteArray& q : bus->escritos)
            n += uint8_t(q[0]) == endereco && uint8_t(q[1]) == 0x10 && uint8_t(q[3]) == 4;
        return n;
    }
};

bool EhPedido(const QByteArray& q, int endereco, int funcao, int registro) {
    // The register is compared as bytes 2-3, high byte first.
    return uint8_t(q[0]) == endereco && uint8_t(q[1]) == funcao && (uint8_t(q[2]) << 8 | uint8_t(q[3])) == registro;
}

sqlite3* AbreArquivo(const BancadaFalsa& b) {
    // Opens a second SQLite connection on the application's database file. The caller closes it.
    sqlite3* db = nullptr;
    sqlite3_open(b.dir.dados("KV4620.sqlite").toUtf8().constData(), &db);
    return db;
}
}  // namespace

TEST(ColetaFalhaAoGravar, AServoWhoseRowsCannotAllBeStoredKeepsEverythingAndIsNotReleased) {
    struct Caso {
        const char* nome;
        std::function<void(BancadaInterceptada&, sqlite3*)> quebra, conserta;
        QStringList mensagens;
        // When the repair reopens the table handle, the operator's pending edit is dropped. This
        // is why NomeServo is expected back as "Torno CNC" in that case.
        bool reabre;  // mending the file reopens the handle, which drops what is pending
    };
    const QString e049 = "Verifique se o banco de dados esta no diretorio correto ou se esta aberto. E049";
    const Caso casos[] = {
        // The table lacks a column: Hoff rows are refused, the other kinds are
        // not. The stored rows wait aside in the meantime.
        {"a row the table refuses",
         [](BancadaInterceptada& b, sqlite3* db) {
             // The table is closed while the schema changes and then reopened on the copy without
             // ContHor.
             b.app.banco.SqlDset1.fecha();
             ASSERT_EQ(sqlite3_exec(db,
                                    "ALTER TABLE tbHorimetro RENAME TO guardada;"
                                    "CREATE TABLE tbHorimetro AS SELECT * FROM guardada;"
                                    "ALTER TABLE tbHorimetro DROP COLUMN ContHor;",
                                    nullptr, nullptr, nullptr),
                       SQLITE_OK);
             b.app.banco.SqlDset1.abre();
         },
         [](BancadaInterceptada& b, sqlite3* db) {
             b.app.banco.SqlDset1.fecha();
             ASSERT_EQ(sqlite3_exec(db, "DROP TABLE tbHorimetro; ALTER TABLE guardada RENAME TO tbHorimetro;",
                                    nullptr, nullptr, nullptr),
                       SQLITE_OK);
             b.app.banco.SqlDset1.abre();
         },
         {e049}, true},
        // Another program holds the write lock while the rows are applied.
        {"a locked database during the apply",
         [](BancadaInterceptada&, sqlite3* db) { ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK); },
         [](BancadaInterceptada&, sqlite3* db) { ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK); },
         {}, false},
    };
    for (const Caso& c : casos) {
        BancadaInterceptada b;
        Tabela& t = b.app.banco.SqlDset1;
        // Servo 2 collected first; then the operator leaves an edit of one of its rows pending.
        b.seleciona({2});
        const auto ev2 = b.servo(2).eventos();
        // Servo 2 is collected while the file is still sound, so its rows exist before the fault
        // and must survive it.
        ColetaDatalogger(b.app);
        ASSERT_EQ(b.noArquivo(2), Esperadas(ev2)) << c.nome;
        sqlite3* db = AbreArquivo(b);
        c.quebra(b, db);
        // The edit to the first row stays pending in the table. The next collection must neither
        // post it nor lose it.
        t.primeiro();
        t.edita();
        t.define("NomeServo", "editado");
        t.posta();
        b.seleciona({1});
        const auto ev1 = b.servo(1).eventos();
        ColetaDatalogger(b.app);

        EXPECT_THAT(b.noArquivo(1), IsEmpty()) << c.nome;
        // The failed servo leaves no rows in the file and none pending in the table.
        EXPECT_THAT(Eventos(t, 1), IsEmpty()) << c.nome;  // nothing of it pending either
        EXPECT_EQ(b.servo(1).eventos().size(), ev1.size()) << c.nome;
        // Nothing was stored, so the release is never sent and servo 1 keeps every event.
        EXPECT_EQ(b.liberacoes(1), 0) << c.nome;
        EXPECT_TRUE(t.pendentes()) << c.nome;  // the operator's edit stays
        EXPECT_EQ(b.ui.texto("Edit1"), "Falha na coleta") << c.nome;
        EXPECT_EQ(b.ui.texto("Label2"), "Servos com falha") << c.nome;
        EXPECT_EQ(b.ui.texto("Edit2"), "1") << c.nome;
        EXPECT_THAT(LogDe(b).toStdString(), HasSubstr("Servo Prensa 01 Datalogger nao gravado, dados mantidos no servo: ")) << c.nome;
        EXPECT_EQ(b.ui.mensagens(), c.mensagens) << c.nome;

        // Once the file is sound again, one more collection stores each event once.
        c.conserta(b, db);
        // Closing the second connection after the repair leaves the application the only user of
        // the file.
        sqlite3_close(db);
        ColetaDatalogger(b.app);
        EXPECT_EQ(b.noArquivo(1), Esperadas(ev1)) << c.nome;
        EXPECT_EQ(b.noArquivo(2), Esperadas(ev2)) << c.nome;
        EXPECT_TRUE(b.servo(1).datalogger().isEmpty()) << c.nome;
        EXPECT_EQ(b.ui.texto("Edit1"), "Recebidos OK ") << c.nome;
        EXPECT_FALSE(t.pendentes()) << c.nome;
        // Row 1 is servo 2's first row, the one the operator edited.
        ASSERT_TRUE(t.localiza(1)) << c.nome;
        EXPECT_EQ(t.texto("NomeServo"), c.reabre ? "Torno CNC" : "editado") << c.nome;
    }
}

TEST(ColetaFalhaAoGravar, AFailedCounterReadLeavesItsServosRowsWithoutCounter) {
    BancadaInterceptada b;
    b.seleciona({1, 2, 3});
    for (int a = 1; a <= 3; ++a)
        b.servo(a).defineContador(uint32_t(100 * a));
    // Only servo 2's counter request is swallowed. Servos 1 and 3 answer 100 and 300.
    b.bi->intercepta = [](const QByteArray& q) { return EhPedido(q, 2, 3, 8); };
    ColetaDatalogger(b.app);
    Tabela& t = b.app.banco.SqlDset1;
    QMap<QString, QStringList> contadores;
    for (t.primeiro(); !t.fim(); t.proximo())
        contadores[t.texto("Endereco")] << (t.nulo("Contador") ? "null" : t.texto("Contador"));
    ASSERT_EQ(contadores.size(), 3);
    EXPECT_THAT(contadores["1"], testing::Each(QString("100")));
    EXPECT_THAT(contadores["2"], testing::Each(QString("null")));
    EXPECT_THAT(contadores["3"], testing::Each(QString("300")));
    EXPECT_THAT(LogDe(b).toStdString(), HasSubstr("Servo Torno CNC Contador nao lido: eventos gravados sem Contador"));
    // A missing counter does not block storing, so servo 2 is released like the others.
    EXPECT_TRUE(b.servo(2).datalogger().isEmpty());  // its events are stored: it is released
}

TEST(ColetaDatasPorServo, TimeOnlyRecordsTakeTheirOwnServosDate) {
    BancadaInterceptada b;
    b.seleciona({1, 2});
    ASSERT_FALSE(b.servo(2).eventos().isEmpty());
    // The date of servo 2's newest event is the date its later time-only records must take.
    const QDate ultimo2 = b.servo(2).eventos().last().momento.date();
    ColetaDatalogger(b.app);

    // Just after midnight servo 1 records the new day; servo 2's last event
    // of the old day comes as a time-only record, collected right after.
    b.servo(1).registraEvento(sim::TipoEvento::Hon, QDateTime(ultimo2.addDays(1), QTime(0, 0, 10)));
    // A time-only record is 3 bytes with no date record, as the size check confirms.
    b.servo(2).registraSoHora(sim::TipoEvento::Hoff, QDateTime(ultimo2, QTime(23, 59, 50)));
    const auto novos1 = b.servo(1).eventos(), novos2 = b.servo(2).eventos();
    ASSERT_EQ(b.servo(2).datalogger().size(), 3);
    ColetaDatalogger(b.app);
    EXPECT_EQ(b.noArquivo(1).last(), Esperadas(novos1).last());
    // Only the first three space-separated fields are compared.
    EXPECT_EQ(b.noArquivo(2).last().section(' ', 0, 2), Esperadas(novos2).last().section(' ', 0, 2));

    // After a restart a servo's time-only record takes the date of its newest row.
    b.app.coleta = EstadoColeta();
    b.servo(2).registraSoHora(sim::TipoEvento::Hon, QDateTime(ultimo2, QTime(23, 59, 55)));
    ASSERT_EQ(b.servo(2).datalogger().size(), 3);
    const auto depois = b.servo(2).eventos();
    ColetaDatalogger(b.app);
    EXPECT_EQ(b.noArquivo(2).last().section(' ', 0, 2), Esperadas(depois).last().section(' ', 0, 2));
}

TEST(ColetaLiberacaoPerdida, TheNextCollectionStoresEachEventOnce) {
    struct Caso {
        const char* nome;
        bool servoLibera;  // the release reached the servo, only its reply was lost
    };
    for (const Caso& c : {Caso{"request lost", false}, Caso{"reply lost", true}}) {
        BancadaInterceptada b;
        // Only the first release to servo 1 is lost. After it, the hook lets everything through.
        bool perde = true;
        b.bi->intercepta = [&](const QByteArray& q) {
            if (!perde || !EhPedido(q, 1, 0x10, 4))
                return false;
            perde = false;
            if (c.servoLibera)
                b.servo(1).apagaDatalogger();
            return true;
        };
        const auto primeiros = b.servo(1).eventos();
        ColetaDatalogger(b.app);
        ASSERT_EQ(b.noArquivo(1), Esperadas(primeiros)) << c.nome;
        EXPECT_TRUE(b.ui.historico.contains("Edit2.text=Nao Responde")) << c.nome;
        EXPECT_EQ(b.ui.texto("Label2"), "Servos com falha") << c.nome;

        const QDateTime depois = b.servo(1).relogio().addSecs(60);
        b.servo(1).registraEvento(sim::TipoEvento::Hoff, depois);
        b.servo(1).registraEvento(sim::TipoEvento::Hon, depois.addSecs(60));
        // If the request was lost, the servo still holds the first events, so eventos() returns
        // them followed by the new ones and mid drops the old part. If the reply was lost, every
        // event it returns is new.
        const auto todos = primeiros + b.servo(1).eventos().mid(c.servoLibera ? 0 : primeiros.size());
        ColetaDatalogger(b.app);
        EXPECT_EQ(b.noArquivo(1), Esperadas(todos)) << c.nome;
        EXPECT_TRUE(b.servo(1).datalogger().isEmpty()) << c.nome;
        EXPECT_EQ(b.ui.texto("Edit1"), "Recebidos OK ") << c.nome;
        // The log line about events already stored appears only when the servo sent its old events
        // again.
        EXPECT_EQ(LogDe(b).contains("ja gravados na coleta anterior ignorados"), !c.servoLibera) << c.nome;
    }
}
