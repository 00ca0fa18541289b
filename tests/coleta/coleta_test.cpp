// The collection run over the fake bus: byte count, blocks, counter,
// decoding, release; servos that fail; the byte-count and erase commands.
#include "barramento_falso.h"
#include "collection/coleta.h"
#include "coleta_teste.h"
#include "link/transacao.h"

#include <gmock/gmock.h>
#include <algorithm>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {
sim::OpcoesModelo Parado(int servos = 4) {
    sim::OpcoesModelo o = OpcoesTeste(servos);
    o.aceleracao = 0;  // no event is generated while a test collects
    return o;
}


// Requests as "function:register:count" (the count of a write is its quantity).
QStringList Pedidos(const BarramentoFalso& bus, int desde = 0) {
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
    s.apagaDatalogger();
    // The first record must carry the date: a 3-byte one would bring a 4-byte date record.
    int ligacoes = n > 0 ? 1 : 0;
    while (n > 0 && (n - 7 * ligacoes) % 3 != 0)
        ++ligacoes;
    QDateTime t(QDate(2024, 5, 20), QTime(6, 0, 0));
    for (int i = 0; i < ligacoes; ++i)
        s.registraEvento(sim::TipoEvento::HLinOn, t = t.addSecs(1));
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
    int endereco = 1;
    QByteArray dados;
    uint32_t contador = 77;
    int blocoCorrompido = -1;  // this data block comes back with a bad CRC
    bool respondeLiberacao = true;
    int liberacoes = 0;
    std::function<void()> aoLiberar;

    bool escreve(const QByteArray& q) override {
        if (q.size() < 6 || uint8_t(q[0]) != endereco)
            return BarramentoFalso::escreve(q);
        if (!aberta())
            return false;
        escritos << q;
        const int fn = uint8_t(q[1]), reg = uint8_t(q[2]) << 8 | uint8_t(q[3]), qtd = uint8_t(q[5]);
        QByteArray r = Bytes({endereco, fn});
        if (fn == 3 && reg == 4) {
            r += Bytes({2, int(dados.size()) >> 8 & 0xFF, int(dados.size()) & 0xFF});
        } else if (fn == 3 && reg == 8) {
            r += Bytes({8, int(contador >> 24), int(contador >> 16 & 0xFF), int(contador >> 8 & 0xFF),
                        int(contador & 0xFF), 0, 0, 0, 0});
        } else if (fn == 3 && reg >= 50) {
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
            r = q.left(6);
        } else {
            return true;
        }
        sim::AnexaCrc(r);
        if (fn == 3 && reg >= 50 && (reg - 50) / 125 == blocoCorrompido)
            r[r.size() - 1] = char(r[r.size() - 1] ^ 0x5A);
        injeta(r, int(modelo.tempoBytesMs(int(q.size()) + int(r.size()))) + 5);
        return true;
    }
};

struct BancadaSintetica : BancadaFalsa {
    BarramentoSintetico* sint;
    BancadaSintetica() : BancadaFalsa(Parado()) {
        auto p = std::make_unique<BarramentoSintetico>(*relogio, Parado());
        sint = p.get();
        bus = sint;
        app.porta = std::move(p);
    }
};

QString LogDe(const BancadaFalsa& b) { return QString::fromUtf8(b.dir.le(Aplicacao::ArquivoLog)); }
}  // namespace

TEST(ColetaServo, ByteCountsReadTheirBlocksAndEveryEventBecomesARow) {
    struct Caso {
        int bytes;
        QStringList blocos;  // data block requests
        int barra;           // bar at the end of the run
    };
    QStringList cheios;
    for (int k = 0; k < 32; ++k)
        cheios << QStringLiteral("3:%1:125").arg(50 + 125 * k);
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
        b.servo(1).defineContador(4000000000u);
        const QStringList esperadas = Esperadas(b.servo(1).eventos());
        const qint64 t0 = b.relogio->esperado;

        Button3Click(app);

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
    EXPECT_EQ(b.servo(2).eventos().size(), ev2.size());
    int paraDois = 0;
    for (const QByteArray& q : b.bus->escritos)
        paraDois += q[0] == 2;
    EXPECT_EQ(paraDois, 1);  // the byte count only
    EXPECT_THAT(LogDe(b).toStdString(), HasSubstr("Servo Torno CNC Nao responde ou esta desligada"));
    EXPECT_THAT(LogDe(b).toStdString(), HasSubstr("Servo Torno CNC Erro de CRC"));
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
    ASSERT_EQ(novos.size(), 3);
    ColetaDatalogger(app);
    EXPECT_EQ(Eventos(t, 1), Esperadas(primeiros) + Esperadas(novos, hoffs(primeiros)));

    // Another servo in between: the numbering starts over for servo 1.
    b.seleciona({2});
    ColetaDatalogger(app);
    b.seleciona({1});
    b.servo(1).registraEvento(sim::TipoEvento::Hoff, depois.addDays(2));
    ColetaDatalogger(app);
    EXPECT_TRUE(Eventos(t, 1).last().endsWith(" #1"));
    EXPECT_EQ(Eventos(t, 1).size(), primeiros.size() + 4);
}

TEST(ColetaServo, ABadBlockAnywhereLeavesTheServoUndecodedAndUnreleased) {
    for (int ruim : {0, 1}) {
        BancadaSintetica b;
        b.app.banco.SqlDset1.abre();
        b.sint->dados = QByteArray(300, char(0xC1));  // 300 one-byte records
        b.sint->blocoCorrompido = ruim;
        ColetaDatalogger(b.app);
        EXPECT_EQ(Pedidos(*b.bus), QStringList({"3:4:1", "3:50:125", "3:175:25"})) << ruim;
        EXPECT_EQ(b.app.banco.SqlDset1.quantidade(), 0) << ruim;
        EXPECT_EQ(b.sint->liberacoes, 0) << ruim;
        EXPECT_TRUE(b.ui.progressoEmFalha) << ruim;
        EXPECT_EQ(b.app.link.ErroCRC, 0) << ruim;
        EXPECT_THAT(LogDe(b).toStdString(), HasSubstr("Servo Prensa 01 Erro de CRC")) << ruim;
    }
}

TEST(ColetaServo, RowsAreStoredBeforeTheReleaseEvenWhenTheReleaseIsNotAnswered) {
    BancadaSintetica b;
    b.app.banco.SqlDset1.abre();
    b.sint->dados = Bytes({0x00, 0x1E, 0xC8, 0x00, 0x00, 0x89});
    b.sint->respondeLiberacao = false;
    qint64 noArquivo = -1;
    b.sint->aoLiberar = [&] {
        Tabela arquivo{"tbHorimetro", "id", false};
        arquivo.defineArquivo(b.dir.dados("KV4620.sqlite"));
        arquivo.abre();
        noArquivo = arquivo.quantidade();
    };
    ColetaDatalogger(b.app);
    EXPECT_EQ(noArquivo, 2);
    EXPECT_EQ(b.ui.texto("Label2"), "Servo disse");
    EXPECT_EQ(b.ui.texto("Edit2"), "Nao Responde");
    EXPECT_EQ(b.ui.texto("Label1"), "Qtd Bytes Rx =");
    EXPECT_EQ(b.ui.texto("Edit1"), "0");
    EXPECT_EQ(b.ui.texto("Edit3"), "");
    EXPECT_EQ(b.app.banco.SqlDset1.quantidade(), 2);
}

TEST(ColetaServo, DataloggerLongerThanTheDevicesReadsEveryBlockTheCountAsksFor) {
    BancadaSintetica b;
    Tabela& t = b.app.banco.SqlDset1;
    t.abre();
    // 65535 bytes of 3-byte Hon records, each with its own time.
    QStringList esperadas;
    for (int i = 0; i < 65535 / 3; ++i) {
        const int s = i % 60, m = i / 60 % 60, h = i / 3600;
        b.sint->dados += Bytes({s, m, 0xC0 | h});
        esperadas << QStringLiteral("Hon %1:%2:%3 ").arg(h, 2, 10, QChar('0')).arg(m, 2, 10, QChar('0')).arg(s, 2, 10, QChar('0'));
    }
    ColetaDatalogger(b.app);
    const QStringList pedidos = Pedidos(*b.bus);
    ASSERT_EQ(pedidos.size(), 1 + 262 + 1 + 2);
    EXPECT_EQ(pedidos[262], "3:32675:125");
    EXPECT_EQ(pedidos[263], "3:32800:18");
    EXPECT_EQ(b.sint->liberacoes, 1);
    EXPECT_EQ(Eventos(t), esperadas);
    EXPECT_THAT(b.ui.historico, testing::Contains("Edit3.text=on/off = -9557"));
}

TEST(BytesNoDatalogger, ShowsTheCountAndTheFreeEvents) {
    const std::pair<int, QString> casos[] = {{0, "on/off = 1365"}, {6, "on/off = 1364"}, {300, "on/off = 1315"},
                                             {8190, "on/off = 0"}, {8196, "on/off = -1"}};
    for (const auto& [bytes, livres] : casos) {
        BancadaSintetica b;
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
    b.servo(1).falha.tipo = sim::TipoFalha::SemResposta;
    QByteArray resposta = Bytes({0x01, 0x03, 0x02, 0x01, 0x2C});
    sim::AnexaCrc(resposta);
    b.bus->injeta(resposta, 80);
    EXPECT_TRUE(LeQtdDatalogger(b.app));
    EXPECT_EQ(b.app.coleta.QtdBytesDatalogger, 300);

    // A reply with a good CRC from another servo, or an exception, is no count.
    for (auto falha : {sim::TipoFalha::OutroEndereco, sim::TipoFalha::Excecao, sim::TipoFalha::CrcErrado}) {
        BancadaFalsa f(Parado());
        f.app.coleta.QtdBytesDatalogger = 123;
        f.servo(1).falha.tipo = falha;
        EXPECT_FALSE(LeQtdDatalogger(f.app));
        EXPECT_EQ(f.app.coleta.QtdBytesDatalogger, 123);
        EXPECT_EQ(f.app.link.ErroCRC, 1);
        EXPECT_TRUE(f.ui.progressoEmFalha);
    }
}

TEST(ColetaDatalogger, NothingIsSentWithoutAServoOrWithTheBroadcastEntryOrAPort) {
    BancadaFalsa b(Parado());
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
    b.app.coleta.QtdBytesDatalogger = 500;  // an older count must not be read
    ColetaDatalogger(b.app);
    const QString e031 =
        "Porta nao reconhecida ou nao existe . Se o conversor USB estiver ligado desligue o USB e religue. E031";
    EXPECT_THAT(b.ui.mensagens(), ElementsAre(e031, e031));
    EXPECT_THAT(b.bus->escritos, IsEmpty());
}

TEST(LimpaDatalogger, BroadcastAsksBothQuestionsAndErasesEveryServo) {
    BancadaFalsa b(Parado());
    b.seleciona({0});
    b.ui.respostas = {Resposta::Sim, Resposta::Sim};
    btRstDataLoggerClick(b.app);
    ASSERT_EQ(b.ui.dialogos.size(), 2);
    EXPECT_EQ(b.ui.dialogos[0].texto, "CUIDADO. Limpar todos os servos da rede (endereco zero selecionado) ?");
    EXPECT_EQ(b.ui.dialogos[1].texto, "Deletar Datalogger, do servo com endereco 0 ?");
    EXPECT_EQ(b.ui.dialogos[1].botoes, Botoes::SimNaoCancelar);
    ASSERT_EQ(b.bus->escritos.size(), 1);
    EXPECT_EQ(b.bus->escritos[0].left(7), Bytes({0, 0x10, 0, 0x0C, 0, 1, 2}));
    for (int a = 1; a <= 4; ++a)
        EXPECT_TRUE(b.servo(a).datalogger().isEmpty()) << a;
    EXPECT_EQ(b.ui.texto("Edit2"), "Nao Responde");
    EXPECT_EQ(b.ui.texto("Label2"), "Servo disse");
    EXPECT_EQ(b.ui.texto("Label1"), "Qtd Bytes Rx =");
    EXPECT_EQ(b.ui.texto("Edit1"), "0");
    EXPECT_EQ(b.ui.texto("Edit3"), "");
}

TEST(LimpaDatalogger, OneServoAfterItsQuestionShowsTheGoodReply) {
    BancadaFalsa b(Parado());
    b.seleciona({1, 2});
    b.ui.respostas = {Resposta::Sim};
    btRstDataLoggerClick(b.app);
    EXPECT_THAT(b.ui.mensagens(), ElementsAre("Deletar Datalogger, do servo com endereco 12 ?"));
    EXPECT_TRUE(b.servo(1).datalogger().isEmpty());
    EXPECT_FALSE(b.servo(2).datalogger().isEmpty());  // only the current servo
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
    btRstDataLoggerClick(v.app);
    EXPECT_THAT(v.ui.mensagens(), ElementsAre("Selecione uma maquina. W004"));
}
