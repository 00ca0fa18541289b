// How replies are judged and reported: the count test, the CRC, the reply's
// fit to its request, the log lines and the port messages.
#include "barramento_falso.h"
#include "executa.h"
#include "link/transacao.h"

#include <QFile>
#include <gtest/gtest.h>
#include <optional>
#include <utility>

namespace {
// A good hour-meter reply of servo a.
QByteArray horimetro(int a) {
    // Builds address a, function 3, count 30, thirty bytes of 0x01 and the CRC, so horimetro(1) is
    // 3 + 30 + 2 = 35 bytes, the count the "boa" row expects.
    QByteArray q = Bytes({a, 3, 30});
    q += QByteArray(30, '\x01');
    return ComCrc(q);
}

// One table row: the bytes injected at the port and what the link must then hold (result, received
// count, error flags) and write to the log.
struct Caso {
    const char* nome;
    QByteArray chega;  // bytes arriving at the port instead of servo 1's reply
    Resultado resultado;
    int qtd;
    uint8_t flags;
    QStringList log;  // reported texts, in order
    // Not this request's reply but another talker's frame: the read is asked
    // once more, and the silent servo then gives no reply.
    bool repete = false;
    // For rows with repete, the expectation becomes the retry's: nothing arrives the second time.
    // Flags are replaced, not combined, so "quatro bytes com crc bom" goes from 3 to 2. The first
    // attempt's log lines stay, followed by one no-reply line.
    Caso repetido() const {
        if (!repete)
            return *this;
        Caso c = *this;
        c.resultado = Resultado::SemResposta;
        c.qtd = 0;
        c.flags = 2;
        c.log << QStringLiteral("Nao responde ou esta desligada");
        return c;
    }
};

// When the bytes arrive after the write: fixed pacing reads the whole window;
// fast pacing takes no complete reply sooner than the wire allows, so they
// come as a servo's reply could. Nothing when that is past the window.
std::optional<int> chegada(bool rapida, const QByteArray& bytes, int fixoMs, int janelaMs) {
    // Fixed pacing ignores the bytes and the window: the arrival is always fixoMs.
    if (!rapida)
        return fixoMs;
    // Size times 11000/9600 ms plus 15, never under 20. A 35-byte reply gives 40 + 15 = 55 ms. Two
    // replies (70 bytes) give 80 + 15 = 95 ms. No bytes give 15, raised to 20.
    const int em = std::max(20, int(bytes.size() * 11000.0 / 9600) + 15);
    // The arrival must be strictly before the window's end. The 291-byte row gives 333 + 15 = 348
    // ms, past both 150 and 100, so it only runs with fixed pacing.
    return em < janelaMs ? std::optional<int>(em) : std::nullopt;
}

// The silent servo 1 lets the test decide what arrives.
struct Julgamento : BancadaFalsa {
    // Servo 1 never answers on its own, so whatever the link reads is exactly what the test
    // injects.
    Julgamento() { servo(1).falha.tipo = sim::TipoFalha::SemResposta; }
    // Reads the log file, splits it on CRLF and cuts a fixed-length prefix and timestamp off each
    // line, leaving only the reason text. This holds only while each line names "Prensa 01" and
    // carries that exact moment.
    QStringList log() const {
        QStringList l = QString::fromUtf8(dir.le(Aplicacao::ArquivoLog)).split("\r\n", Qt::SkipEmptyParts);
        for (QString& s : l)
            s = s.mid(QStringLiteral("Servo Prensa 01 ").size()).chopped(QStringLiteral(" 22/05/2024 14:30:45").size());
        return l;
    }
};

// Shared reason texts, so the rows compare against the same strings the log must hold.
const QString naoResponde = QStringLiteral("Nao responde ou esta desligada");
const QString erroCrc = QStringLiteral("Erro de CRC");

std::vector<Caso> casos() {
    // Flipping one bit inside the data bytes keeps the length and count right, so only the CRC can
    // fail.
    QByteArray crcRuim = horimetro(1);
    crcRuim[10] = char(crcRuim[10] ^ 0x40);
    QByteArray muitos = horimetro(1) + QByteArray(256, '\x55');  // 291 waiting: never one frame
    // In these rows three bytes still count as no reply (with the count kept at 3). Four bytes
    // reach the CRC test. Only frames with a good CRC reach the address, function, count and
    // length checks.
    return {
        {"nada", {}, Resultado::SemResposta, 0, 2, {naoResponde}},
        {"tres bytes", Bytes({1, 3, 0}), Resultado::SemResposta, 3, 2, {naoResponde}},
        {"quatro bytes", Bytes({1, 3, 0, 0}), Resultado::ErroCRC, 4, 3, {naoResponde, erroCrc}},
        {"quatro bytes com crc bom", ComCrc(Bytes({1, 3})), Resultado::RespostaInvalida, 4, 3,
         {naoResponde, "Resposta invalida: curta (4 bytes)"}, true},
        {"crc errado", crcRuim, Resultado::ErroCRC, 35, 1, {erroCrc}},
        {"boa", horimetro(1), Resultado::Bom, 35, 0, {}},
        {"mais de 255 esperando", muitos, Resultado::RespostaInvalida, 35, 1,
         {"Resposta invalida: 291 bytes recebidos, mais de um quadro"}, true},
        // A late answer of the same shape queued before this request's own.
        {"duas respostas", horimetro(1) + horimetro(1), Resultado::RespostaInvalida, 70, 1,
         {"Resposta invalida: 70 bytes recebidos, mais de um quadro"}, true},
        {"outro endereco", horimetro(2), Resultado::RespostaInvalida, 35, 1, {"Resposta invalida: de outro endereco (2)"},
         true},
        {"excecao", ComCrc(Bytes({1, 0x83, 2})), Resultado::RespostaInvalida, 5, 1, {"Resposta invalida: excecao 2"}},
        {"outra funcao", ComCrc(Bytes({1, 0x10, 0, 14, 0, 2})), Resultado::RespostaInvalida, 8, 1,
         {"Resposta invalida: funcao 16"}, true},
        {"curta", ComCrc(Bytes({1, 3, 2, 0, 7})), Resultado::RespostaInvalida, 7, 1, {"Resposta invalida: curta (7 bytes)"},
         true},
        {"contagem errada", ComCrc(Bytes({1, 3, 29}) + QByteArray(30, '\x01')), Resultado::RespostaInvalida, 35, 1,
         {"Resposta invalida: contagem 29, esperada 30"}, true},
        {"longa", ComCrc(Bytes({1, 3, 32}) + QByteArray(32, '\x01')), Resultado::RespostaInvalida, 37, 1,
         {"Resposta invalida: 37 bytes, esperados 35"}, true},
    };
}
}  // namespace

// Fast pacing ends the waits sooner but judges every reply the same.
TEST(Julgamento, HourMeterReadJudgesAndLogsEveryKindOfReply) {
    // Each row runs under both pacings and must give the same judgement.
    for (bool rapida : {false, true})
    for (const Caso& caso : casos()) {
        SCOPED_TRACE(rapida ? "rapida" : "fixa");
        // Expectations include the retry for rows marked repete.
        const Caso c = caso.repetido();
        // Fixed pacing injects at 20 ms into a 150 ms window.
        const auto em = chegada(rapida, c.chega, 20, 150);
        // Rows whose bytes could not fully arrive within the window under fast pacing are skipped.
        if (!em)
            continue;
        Julgamento j;
        j.app.link.ComunicacaoRapida = rapida;
        // Fills the buffer so the judgement cannot lean on what it held before the request.
        j.app.link.BufferModbus.fill(0xEE);
        Monta(j.app, Pedido::LeHorimetro);
        bool injetou = false;  // into the first window only
        // The callback may run once per read window. std::exchange returns the old flag and sets
        // it, so only the first call injects and the retry finds silence.
        const Resultado r = Executa(j.app, Pedido::LeHorimetro, [&] {
            if (!std::exchange(injetou, true))
                j.bus->injeta(c.chega, *em);
        });
        EXPECT_EQ(r, c.resultado) << c.nome;
        EXPECT_EQ(j.app.link.QtdBytesRx, c.qtd) << c.nome;
        EXPECT_EQ(j.app.link.FlagsErro, c.flags) << c.nome;
        // The CRC counter must be 1 exactly when the result counts as a CRC failure, and 0 for
        // every other outcome.
        EXPECT_EQ(j.app.link.ErroCRC, FalhouCRC(r) ? 1 : 0) << c.nome;
        EXPECT_EQ(j.log(), c.log) << c.nome;
        // The no-reply texts and the received count are only checked when the result is no reply.
        if (r == Resultado::SemResposta) {
            EXPECT_EQ(j.ui.texto("Edit2"), "Horimetro Nao Responde") << c.nome;
            EXPECT_EQ(j.ui.texto("Label1"), "Qtd Bytes Rx =") << c.nome;
            EXPECT_EQ(j.ui.texto("Edit1"), QString::number(c.qtd)) << c.nome;
        }
    }
}

TEST(Julgamento, RecebeRespostaClearsMarksThenJudgesLikeTheHourMeter) {
    for (bool rapida : {false, true})
    for (const Caso& caso : casos()) {
        SCOPED_TRACE(rapida ? "rapida" : "fixa");
        const Caso c = caso.repetido();
        // Here the bytes arrive at once in fixed pacing, and the window is 100 ms. 95 ms for the
        // two-reply row still fits.
        const auto em = chegada(rapida, c.chega, 0, 100);
        if (!em)
            continue;
        Julgamento j;
        j.app.link.ComunicacaoRapida = rapida;
        // Flag 4 and a CRC count of 1 are set before sending. No row expects flag 4, so the
        // receive step must clear them before judging.
        j.app.link.FlagsErro = 4;
        j.app.link.ErroCRC = 1;
        ASSERT_NE(Mostrado(j.app, EnviaLeitura(BarramentoDe(j.app), j.app.selecao.atual(), 14, 2)), Resultado::FalhaPorta) << c.nome;
        // Sets the expected reply length by hand, so the same table applies to a read that was not
        // built as the hour-meter request.
        j.app.link.minimoResposta = 35;  // judged as the hour-meter read above
        j.app.link.tamanhoResposta = 35;
        // The link stays busy between sending and receiving, and must be free once the reply is
        // judged, whatever the outcome.
        EXPECT_TRUE(LinkOcupado(j.app.link));
        j.bus->injeta(c.chega, *em);
        EXPECT_EQ(Mostrado(j.app, RecebeResposta(BarramentoDe(j.app))), c.resultado) << c.nome;
        EXPECT_FALSE(LinkOcupado(j.app.link));
        EXPECT_EQ(j.app.link.FlagsErro, c.flags) << c.nome;
        EXPECT_EQ(j.log(), c.log) << c.nome;
    }
}

TEST(Julgamento, RowsThatDoNotLogStaySilentAndSkipTheCountWhereTheyShould) {
    Julgamento j;
    // Read counter: short reply shows its own no-reply text, logs nothing.
    Monta(j.app, Pedido::LeContador);
    // With servo 1 silent, the counter read reports no reply with its own text.
    EXPECT_EQ(Executa(j.app, Pedido::LeContador), Resultado::SemResposta);
    EXPECT_EQ(j.ui.texto("Edit2"), "Contador Nao Responde");
    // Set clock: no count test, nothing arriving fails the CRC, no lines.
    j.ui.escreve("Edit2", "x");
    MontaAcertaRelogio(j.app.link, j.app.selecao.atual(), j.relogio->agora());
    // An empty answer here counts as a CRC failure, not as no reply.
    EXPECT_EQ(Executa(j.app, Pedido::AcertaRelogio), Resultado::ErroCRC);
    EXPECT_EQ(j.ui.texto("Edit2"), "x");
    // The two bytes FF FF have a CRC of 0, but are no answer.
    MontaAcertaRelogio(j.app.link, j.app.selecao.atual(), j.relogio->agora());
    // Two bytes arriving at 5 ms pass the CRC yet are judged invalid. The flags stay 0 and no log
    // line is written.
    EXPECT_EQ(Executa(j.app, Pedido::AcertaRelogio, [&] { j.bus->injeta(Bytes({0xFF, 0xFF}), 5); }),
              Resultado::RespostaInvalida);
    EXPECT_EQ(j.app.link.FlagsErro, 0);
    EXPECT_TRUE(j.log().isEmpty());
}

TEST(Julgamento, StaleBytesAreDiscardedBeforeTheRequest) {
    BancadaFalsa b;
    b.bus->abre();
    // Servo 1 answers normally here. The earlier frame from servo 2 is already waiting before the
    // request.
    b.bus->injeta(horimetro(2));  // a late answer of an earlier request
    Monta(b.app, Pedido::LeHorimetro);
    EXPECT_EQ(Executa(b.app, Pedido::LeHorimetro), Resultado::Bom);
    // The kept reply starts with address 1, so the waiting frame from servo 2 was not taken.
    EXPECT_EQ(b.app.link.BufferModbus[0], 1);
}

TEST(Julgamento, ALateAnswerDuringThePreSendWaitIsNotTakenForTheReply) {
    BancadaFalsa b;
    b.bus->abre();
    // A clock reply (13 bytes, count 8: the counter's own shape) comes in late.
    b.bus->injeta(ComCrc(Bytes({1, 3, 8, 1, 2, 3, 4, 5, 6, 7, 8})), 5);
    Monta(b.app, Pedido::LeContador);
    EXPECT_EQ(Executa(b.app, Pedido::LeContador), Resultado::Bom);
    // 13 bytes are counted, but the value check below proves they are the servo's own reply.
    EXPECT_EQ(b.app.link.QtdBytesRx, 13);
    const auto& r = b.app.link.BufferModbus;
    // Bytes 3 to 6 form the counter, high byte first, and must equal the servo's real counter.
    EXPECT_EQ(uint32_t(r[3]) << 24 | uint32_t(r[4]) << 16 | uint32_t(r[5]) << 8 | r[6], b.servo(1).contador());
}

TEST(Broadcast, TheFrameHasLeftTheWireBeforeTheCommandEnds) {
    BancadaFalsa b;
    for (qint32 baud : {9600, 19200}) {
        b.bus->defineVelocidade(baud);
        MontaMudaEndereco(b.app.link, 9);
        const qint64 antes = b.relogio->esperado;
        EXPECT_EQ(Executa(b.app, Pedido::MudaEndereco), Resultado::Enviado);
        // The wait, less 10 ms, must cover 121000/baud ms with integer division: 12 ms at 9600 and
        // 6 ms at 19200.
        EXPECT_GE(b.relogio->esperado - antes - 10, 11 * 11 * 1000 / baud) << baud;
    }
}

TEST(Broadcast, ClockToAddressZeroReadsNothingCounterWriteReadsAndFailsSilently) {
    BancadaFalsa b;
    // Selects address 0, so every servo receives the requests.
    b.seleciona({0});
    const QDateTime t(QDate(2025, 1, 2), QTime(3, 4, 5));
    MontaAcertaRelogio(b.app.link, b.app.selecao.atual(), t);
    const qint64 antes = b.relogio->esperado;
    EXPECT_EQ(Executa(b.app, Pedido::AcertaRelogio), Resultado::Enviado);
    EXPECT_EQ(b.relogio->esperado - antes, 100 + 60);  // no settle: nothing read
    // Every servo from 1 to 4 took the clock, within one second.
    for (int a = 1; a <= 4; ++a)
        EXPECT_LE(qAbs(b.servo(a).relogio().secsTo(t)), 1) << a;
    MontaGravaContador(b.app.link, b.app.selecao.atual(), 77);
    // The counter write to address 0 reads, finds no answer and ends as a CRC failure. The flags
    // stay 0 and all four servos still store 77.
    EXPECT_EQ(Executa(b.app, Pedido::GravaContador), Resultado::ErroCRC);
    EXPECT_EQ(b.app.link.FlagsErro, 0);
    for (int a = 1; a <= 4; ++a)
        EXPECT_EQ(b.servo(a).contador(), 77u) << a;
    MontaMudaEndereco(b.app.link, 9);
    EXPECT_EQ(Executa(b.app, Pedido::MudaEndereco), Resultado::Enviado);
    // After the broadcast address change, a servo answers at address 9.
    EXPECT_NE(b.bus->modelo.servo(9), nullptr);
}

TEST(Log, LineNamesTheServoAndTheMomentAndEndsWithCrLf) {
    BancadaFalsa b;
    const Barramento bus = BarramentoDe(b.app);
    Desfecho d;
    Monta(b.app, Pedido::LeContador);  // the log names the servo of the last request
    RegistraErroCRC(bus, d);
    // The line reads "Servo", the servo's name, the reason and the moment.
    EXPECT_EQ(b.app.link.LinhaLog, "Servo Prensa 01 Erro de CRC 22/05/2024 14:30:45");
    // At exactly midnight the expected line carries only the date, with no time.
    b.relogio->define(QDateTime(QDate(2024, 5, 23), QTime(0, 0)));
    RegistraErroQuantidade(bus, d);
    EXPECT_EQ(b.app.link.LinhaLog, "Servo Prensa 01 Erro quantidade bytes recebido 23/05/2024");
    MontaPedido(b.app.link, Pedido::LeContador, 30);  // no list item there
    RegistraSemResposta(bus, d);
    EXPECT_EQ(b.app.link.LinhaLog, "Servo  Nao responde ou esta desligada 23/05/2024");
    // The CRC, count and no-reply reports together give 7. The E031 test gets 3 from the no-reply
    // and CRC reports alone.
    EXPECT_EQ(b.app.link.FlagsErro, 7);
    // Each report is appended in order, and each line ends with CRLF.
    EXPECT_EQ(b.dir.le(Aplicacao::ArquivoLog),
              "Servo Prensa 01 Erro de CRC 22/05/2024 14:30:45\r\n"
              "Servo Prensa 01 Erro quantidade bytes recebido 23/05/2024\r\n"
              "Servo  Nao responde ou esta desligada 23/05/2024\r\n");
    // When the reports were written, the summary fields are filled and no message box appears.
    Mostrado(b.app, d);
    EXPECT_EQ(b.ui.texto("Edit1"), "Algum servo selecionado gerou erro");
    EXPECT_EQ(b.ui.texto("Label1"), "Info");
    EXPECT_EQ(b.ui.texto("Edit2"), "Verifique o erro ocorrido no arquivo de log");
    EXPECT_EQ(b.ui.texto("Label2"), "Info");
    EXPECT_TRUE(b.ui.mensagens().isEmpty());
}

TEST(Log, MissingLogFileShowsE031AndStillSetsTheFlag) {
    BancadaFalsa b;
    // With the log file gone, each report shows E031 but still sets its flag. The file is not
    // created again, and the summary does not appear.
    QFile::remove(b.dir.dados(Aplicacao::ArquivoLog));
    const Barramento bus = BarramentoDe(b.app);
    Desfecho d;
    RegistraSemResposta(bus, d);
    RegistraErroCRC(bus, d);
    Mostrado(b.app, d);
    EXPECT_EQ(b.ui.mensagens(), QStringList({textoE031, textoE031}));
    EXPECT_EQ(b.app.link.FlagsErro, 3);
    EXPECT_FALSE(QFile::exists(b.dir.dados(Aplicacao::ArquivoLog)));
    EXPECT_NE(b.ui.texto("Edit1"), "Algum servo selecionado gerou erro");
}

TEST(Porta, OpeningFailuresShowTheRowsMessageOrAreGeneralErrors) {
    struct C {
        Pedido p;
        const char* mensagem;  // null: general error
    };
    // Messages are compared character for character, including the E030 text's trailing space.
    const C casos[] = {
        {Pedido::LeRelogio, "Porta nao reconhecida ou nao existe . Se o conversor USB estiver ligado feche e abra o programa. E004"},
        {Pedido::LeContador, "Porta nao reconhecida ou nao exite . Verifique se o conversor esta ligado ou religue-o. E027"},
        {Pedido::LeHorimetro, "Porta nao reconhecida ou nao exite . Verifique se o conversor esta ligado ou religue-o. E028"},
        {Pedido::ZeraHorimetro, "Verifique se o cabo USB esta ligado. Feche o programa e abra novamente. E030 "},
        {Pedido::AcertaRelogio, nullptr},
        {Pedido::GravaContador, nullptr},
        {Pedido::LiberaDatalogger, nullptr},
    };
    // A fresh bench is used for each row, so one failed opening cannot affect the next row.
    for (const C& c : casos) {
        BancadaFalsa b;
        b.bus->falhaAbrir = true;
        b.app.link.QtdBytesRx = 99;
        if (c.mensagem) {
            EXPECT_EQ(Executa(b.app, c.p), Resultado::FalhaPorta);
            EXPECT_EQ(b.ui.mensagens(), QStringList{c.mensagem});
        } else {
            EXPECT_THROW(Executa(b.app, c.p), ErroGeral);
        }
        // Whether a message is shown or a general error is thrown, nothing was written and the
        // link is not left busy.
        EXPECT_TRUE(b.bus->escritos.isEmpty());
        EXPECT_FALSE(LinkOcupado(b.app.link));
    }
}

TEST(Porta, LaterStepFailuresOfReadClockAndHourMeterShowE005AndE029) {
    BancadaFalsa b;
    // A failed discard while reading the clock gives E005.
    b.bus->falhaDescartar = true;
    Monta(b.app, Pedido::LeRelogio);
    EXPECT_EQ(Executa(b.app, Pedido::LeRelogio), Resultado::FalhaPorta);
    EXPECT_EQ(b.ui.mensagens().last(),
              "Porta nao reconhecida ou nao existe . Verifique se o conversor esta ligado ou religue cabo USB erro purge. E005");
    b.bus->falhaDescartar = false;
    // A failed read gives E029 for the hour meter, but the counter read throws a general error.
    b.bus->falhaLer = true;
    Monta(b.app, Pedido::LeHorimetro);
    EXPECT_EQ(Executa(b.app, Pedido::LeHorimetro), Resultado::FalhaPorta);
    EXPECT_EQ(b.ui.mensagens().last(),
              "Porta nao reconhecida ou nao exite . Verifique se o conversor esta ligado ou religue-o. E029");
    Monta(b.app, Pedido::LeContador);
    EXPECT_THROW(Executa(b.app, Pedido::LeContador), ErroGeral);
}

TEST(Porta, ReceiverPortFailureShowsE037AndMarksNoReply) {
    BancadaFalsa b;
    ASSERT_NE(Mostrado(b.app, EnviaLeitura(BarramentoDe(b.app), b.app.selecao.atual(), 18, 1)), Resultado::FalhaPorta);
    b.bus->falhaLer = true;
    EXPECT_EQ(Mostrado(b.app, RecebeResposta(BarramentoDe(b.app))), Resultado::FalhaPorta);
    EXPECT_EQ(b.ui.mensagens().last(),
              "Porta nao reconhecida ou nao exite . Verifique se o conversor esta ligado ou religue-o. E037");
    // A receive-side port failure also sets the no-reply flag 2.
    EXPECT_EQ(b.app.link.FlagsErro & 2, 2);
    EXPECT_FALSE(LinkOcupado(b.app.link));
    // With the port closed and reopening failing, each sending call shows its own code: E036, E035
    // and E034.
    b.bus->falhaAbrir = true;
    b.bus->fecha();
    EXPECT_EQ(Mostrado(b.app, EnviaLeitura(BarramentoDe(b.app), b.app.selecao.atual(), 18, 1)), Resultado::FalhaPorta);
    EXPECT_EQ(b.ui.mensagens().last(),
              "Porta nao reconhecida ou nao existe . Se o conversor USB estiver ligado desligue o USB e religue. E036");
    EXPECT_FALSE(LinkOcupado(b.app.link));
    EXPECT_EQ(Mostrado(b.app, EscreveDoisRegistros(BarramentoDe(b.app), b.app.selecao.atual(), 0, 8)), Resultado::FalhaPorta);
    EXPECT_EQ(b.ui.mensagens().last(), "Porta nao encontrada ou conversor desligado (E wdt). E035");
    EXPECT_EQ(Mostrado(b.app, EnviaConfiguracao(BarramentoDe(b.app), 0)), Resultado::FalhaPorta);
    EXPECT_EQ(b.ui.mensagens().last(), "Porta nao encontrada ou conversor desligado (E wdt). E034");
}

TEST(Porta, OpenModes) {
    BancadaFalsa b;
    Monta(b.app, Pedido::LeContador);
    // Two counter reads in a row open the port once.
    Executa(b.app, Pedido::LeContador);
    Executa(b.app, Pedido::LeContador);
    EXPECT_EQ(b.bus->aberturas, 1);  // if closed: stays open
    Monta(b.app, Pedido::LeRelogio);
    EXPECT_EQ(Executa(b.app, Pedido::LeRelogio), Resultado::Bom);
    EXPECT_EQ(b.bus->aberturas, 2);  // reopened
    bool ocupado = false;
    Monta(b.app, Pedido::ZeraHorimetro);
    // The callback runs mid-transaction and sees the link busy. It is free again after the
    // transaction.
    Executa(b.app, Pedido::ZeraHorimetro, [&] { ocupado = LinkOcupado(b.app.link); });
    EXPECT_TRUE(ocupado);
    EXPECT_FALSE(LinkOcupado(b.app.link));
}

// The link on its own pieces, with no application and no window: what went
// wrong comes back in the outcome for the caller to show.
TEST(Desfecho, TheLinkReturnsTheRowsMessageCodeAndLogReports) {
    DirTeste dir;
    PortaGravadora porta;
    RelogioVirtual relogio;
    EstadoLink estado;
    // The log writer names address a as "S" followed by a, so address 3 appears as "S3" in the
    // line.
    const Barramento bus{porta, relogio, estado,
                         EscritorLog{dir.dados(Aplicacao::ArquivoLog), [](int a) { return QStringLiteral("S%1").arg(a); }}};

    porta.falhaAbrir = true;
    MontaPedido(estado, Pedido::ZeraHorimetro, 3);
    // Without an application, the failure comes back as a message and a code with no general
    // error.
    Desfecho d = ExecutaTransacao(bus, Pedido::ZeraHorimetro);
    EXPECT_EQ(d.resultado, Resultado::FalhaPorta);
    EXPECT_EQ(d.mensagem, "Verifique se o cabo USB esta ligado. Feche o programa e abra novamente. E030 ");
    EXPECT_EQ(d.codigo, "E030");
    EXPECT_TRUE(d.erroGeral.isEmpty());
    MontaAcertaRelogio(estado, 3, relogio.agora());
    // The set-clock row returns its general error as text in the outcome instead of a message.
    d = ExecutaTransacao(bus, Pedido::AcertaRelogio);
    EXPECT_EQ(d.resultado, Resultado::FalhaPorta);
    EXPECT_TRUE(d.mensagem.isEmpty());
    EXPECT_EQ(d.erroGeral, "Falha na porta serial COM1 (abrir)");

    porta.falhaAbrir = false;
    MontaPedido(estado, Pedido::LeHorimetro, 3);
    // Nothing arrives, so the outcome carries the no-reply text and exactly one report, written to
    // the file.
    d = ExecutaTransacao(bus, Pedido::LeHorimetro);  // nothing arrives
    EXPECT_EQ(d.resultado, Resultado::SemResposta);
    EXPECT_EQ(d.semResposta, "Horimetro Nao Responde");
    ASSERT_EQ(d.relatos.size(), 1);
    EXPECT_EQ(d.relatos[0].motivo, "Nao responde ou esta desligada");
    EXPECT_EQ(d.relatos[0].linha, "Servo S3 Nao responde ou esta desligada 22/05/2024 14:30:45");
    EXPECT_TRUE(d.relatos[0].gravado);
    EXPECT_EQ(dir.le(Aplicacao::ArquivoLog), d.relatos[0].linha.toUtf8() + "\r\n");

    // With the file removed, the report is still made but marked as not written, and the link is
    // freed.
    QFile::remove(dir.dados(Aplicacao::ArquivoLog));
    d = ExecutaTransacao(bus, Pedido::LeHorimetro);
    ASSERT_EQ(d.relatos.size(), 1);
    EXPECT_FALSE(d.relatos[0].gravado);
    EXPECT_FALSE(LinkOcupado(estado));
}
