// Fast pacing: answered requests end when their reply is in, the rest keep
// the fixed waits, and every reply gets the same judgement as before.
#include "barramento_falso.h"
#include "commands/comandos.h"
#include "executa.h"
#include "link/transacao.h"

#include <gtest/gtest.h>

namespace {
struct Rodada {
    Resultado resultado;
    QByteArray resposta;
    qint64 ms;
    QStringList linhas;  // status lines and dialogs
};

// One request of the table to servo 1, built and run in the given pacing.
Rodada roda(BancadaFalsa& b, bool rapida, const std::function<void()>& monta, Pedido p) {
    b.app.link.ComunicacaoRapida = rapida;
    b.ui.historico.clear();
    // The guard a failed request leaves belongs to the one before: let it pass,
    // and with it a reply the request before left unread (the byte count's).
    AguardaGuarda(BarramentoDe(b.app));
    if (b.bus->aberta())
        b.bus->descarta();
    monta();
    const qint64 antes = b.relogio->esperado;
    const Resultado r = Executa(b.app, p);
    const auto& l = b.app.link;
    return {r, QByteArray(reinterpret_cast<const char*>(l.BufferModbus.data()), l.QtdBytesRx),
            b.relogio->esperado - antes, b.ui.historico + b.ui.mensagens()};
}

// Wire time of n bytes at the bus speed (11 bits a character), ms.
double fio(qint32 baud, int bytes) { return bytes * 11 * 1000.0 / baud; }
}  // namespace

TEST(RitmoRapido, AnsweredRequestsEndWhenTheirReplyIsInAndTheLineIsSilent) {
    struct Caso {
        const char* nome;
        Pedido pedido;
        std::function<void(Aplicacao&)> monta;
        Resultado resultado;
        int pedidoBytes, respostaBytes;
    };
    const auto fixo = [](Pedido p) { return [p](Aplicacao& a) { Monta(a, p); }; };
    const Caso casos[] = {
        {"le relogio", Pedido::LeRelogio, fixo(Pedido::LeRelogio), Resultado::Bom, 8, 13},
        {"le contador", Pedido::LeContador, fixo(Pedido::LeContador), Resultado::Bom, 8, 13},
        {"le horimetro", Pedido::LeHorimetro, fixo(Pedido::LeHorimetro), Resultado::Bom, 8, 35},
        {"zera horimetro", Pedido::ZeraHorimetro, fixo(Pedido::ZeraHorimetro), Resultado::Bom, 9, 8},
        {"qtd datalogger", Pedido::QtdDatalogger, fixo(Pedido::QtdDatalogger), Resultado::Enviado, 8, 0},
        {"acerta relogio", Pedido::AcertaRelogio,
         [](Aplicacao& a) { MontaAcertaRelogio(a.link, 1, a.relogio->agora()); }, Resultado::Bom, 17, 8},
        {"grava contador", Pedido::GravaContador, [](Aplicacao& a) { MontaGravaContador(a.link, 1, 5); },
         Resultado::Bom, 13, 8},
        {"libera", Pedido::LiberaDatalogger, fixo(Pedido::LiberaDatalogger), Resultado::Bom, 9, 8},
    };
    for (qint32 baud : {9600, 19200}) {
        for (const Caso& c : casos) {
            SCOPED_TRACE(std::string(c.nome) + " " + std::to_string(baud));
            sim::OpcoesModelo o = OpcoesTeste();
            o.aceleracao = 0;  // the same servo state for both runs
            o.linha.baud = baud;
            BancadaFalsa b(o);
            b.bus->defineVelocidade(baud);
            const Rodada lenta = roda(b, false, [&] { c.monta(b.app); }, c.pedido);
            const Rodada rapida = roda(b, true, [&] { c.monta(b.app); }, c.pedido);
            EXPECT_EQ(lenta.resultado, c.resultado);
            EXPECT_EQ(rapida.resultado, lenta.resultado);
            EXPECT_EQ(rapida.resposta, lenta.resposta);
            EXPECT_EQ(rapida.linhas, lenta.linhas);
            // The silence before the write, the request, the servo's 5 ms, the
            // reply, and the silence after it; the row's own waits play no part.
            const int silencio = SilencioRtuMs(*b.bus);
            EXPECT_EQ(silencio, baud == 9600 ? 5 : 3);
            const double minimo = fio(baud, c.pedidoBytes) + 5 + fio(baud, c.respostaBytes ? c.respostaBytes : 7);
            EXPECT_GE(rapida.ms, 2 * silencio + int(minimo));
            EXPECT_LE(rapida.ms, 2 * silencio + int(minimo) + 3);
            EXPECT_LT(rapida.ms, lenta.ms);
        }
    }
}

TEST(RitmoRapido, ARequestWithoutReplyGivesUpAtTheFixedWaitPlusTheMargin) {
    BancadaFalsa b;
    b.servo(1).falha.tipo = sim::TipoFalha::SemResposta;
    const Rodada lenta = roda(b, false, [&] { Monta(b.app, Pedido::LeHorimetro); }, Pedido::LeHorimetro);
    const Rodada rapida = roda(b, true, [&] { Monta(b.app, Pedido::LeHorimetro); }, Pedido::LeHorimetro);
    EXPECT_EQ(lenta.ms, 10 + 150 + 50);
    EXPECT_EQ(rapida.ms, SilencioRtuMs(*b.bus) + 150 + MargemRapidaMs);
    EXPECT_EQ(rapida.resultado, Resultado::SemResposta);
    EXPECT_EQ(rapida.linhas, lenta.linhas);
    EXPECT_EQ(b.ui.texto("Edit2"), "Horimetro Nao Responde");
}

TEST(RitmoRapido, AnExceptionReplyEndsTheWaitAtItsFifthByte) {
    BancadaFalsa b;
    b.servo(1).falha.tipo = sim::TipoFalha::Excecao;
    const Rodada lenta = roda(b, false, [&] { Monta(b.app, Pedido::LeHorimetro); }, Pedido::LeHorimetro);
    const Rodada rapida = roda(b, true, [&] { Monta(b.app, Pedido::LeHorimetro); }, Pedido::LeHorimetro);
    ASSERT_EQ(rapida.resposta.size(), 5);
    EXPECT_TRUE(uint8_t(rapida.resposta[1]) & 0x80);
    EXPECT_EQ(rapida.resultado, Resultado::RespostaInvalida);
    EXPECT_EQ(rapida.linhas, lenta.linhas);
    EXPECT_LE(rapida.ms, 2 * SilencioRtuMs(*b.bus) + int(fio(9600, 8 + 5)) + 5 + 3);
}

TEST(RitmoRapido, BroadcastsAndWritesWithoutReplyKeepTheFixedWaits) {
    const struct {
        const char* nome;
        std::function<Resultado(BancadaFalsa&)> faz;
    } casos[] = {
        {"muda endereco", [](BancadaFalsa& b) { MontaMudaEndereco(b.app.link, 9); return Executa(b.app, Pedido::MudaEndereco); }},
        {"acerta relogio em broadcast", [](BancadaFalsa& b) {
             MontaAcertaRelogio(b.app.link, 0, b.relogio->agora());
             return Executa(b.app, Pedido::AcertaRelogio);
         }},
        {"grava contador em broadcast", [](BancadaFalsa& b) {
             MontaGravaContador(b.app.link, 0, 7);
             return Executa(b.app, Pedido::GravaContador);
         }},
        {"configuracao", [](BancadaFalsa& b) { return Mostrado(b.app, EnviaConfiguracao(BarramentoDe(b.app), 0x00)); }},
        {"dois registros", [](BancadaFalsa& b) {
             return Mostrado(b.app, EscreveDoisRegistros(BarramentoDe(b.app), 1, 300, 16));
         }},
    };
    for (const auto& c : casos) {
        qint64 ms[2];
        Resultado r[2];
        for (bool rapida : {false, true}) {
            BancadaFalsa b;
            b.app.link.ComunicacaoRapida = rapida;
            const qint64 antes = b.relogio->esperado;
            r[rapida] = c.faz(b);
            ms[rapida] = b.relogio->esperado - antes;
        }
        EXPECT_EQ(ms[1], ms[0]) << c.nome;
        EXPECT_EQ(r[1], r[0]) << c.nome;
    }
}

TEST(RitmoRapido, TwoStepReadEndsWhenItsReplyIsIn) {
    // EnviaLeitura + RecebeResposta, as the failure check and the watchdog read run them.
    for (bool rapida : {false, true}) {
        BancadaFalsa b;
        b.app.link.ComunicacaoRapida = rapida;
        b.servo(1).statusForcado = 0x0102;
        const qint64 antes = b.relogio->esperado;
        ASSERT_EQ(Mostrado(b.app, EnviaLeitura(BarramentoDe(b.app), 1, 18, 1)), Resultado::Enviado);
        EXPECT_EQ(Mostrado(b.app, RecebeResposta(BarramentoDe(b.app))), Resultado::Bom);
        EXPECT_EQ(b.app.link.QtdBytesRx, 7);
        EXPECT_EQ(b.app.link.BufferModbus[3] << 8 | b.app.link.BufferModbus[4], 0x0102);
        const qint64 ms = b.relogio->esperado - antes;
        if (rapida)
            EXPECT_LE(ms, 2 * 5 + int(fio(9600, 8 + 7)) + 5 + 3);
        else
            EXPECT_EQ(ms, 10 + 10 + 50 + 50);
    }
}

// A reply is this request's only when it is its shape: a late confirmation of
// another write, or a request written over an unread echo, never passes.
TEST(RespostaDeOutroPedido, ALateConfirmationOfAnotherWriteDoesNotConfirmThisOne) {
    for (bool rapida : {false, true}) {
        SCOPED_TRACE(rapida ? "rapida" : "fixa");
        BancadaFalsa b;
        b.app.link.ComunicacaoRapida = rapida;
        b.servo(1).falha.tipo = sim::TipoFalha::SemResposta;
        // The set-clock confirmation (register 0) arrives while the erase (register 12) waits.
        b.bus->injeta(ComCrc(Bytes({1, 0x10, 0, 0, 0, 4})), 30);
        Monta(b.app, Pedido::ApagaDatalogger);
        EXPECT_EQ(Executa(b.app, Pedido::ApagaDatalogger), Resultado::RespostaInvalida);
        EXPECT_EQ(MotivoRespostaInvalida(b.app.link), "Resposta invalida: confirma registro 0, pedido 12");
        EXPECT_GE(b.app.link.guardaMs, GuardaMinimaMs);  // its own confirmation may still come
    }
}

TEST(RespostaDeOutroPedido, TheNextRequestWaitsForTheEchoOfAWriteNobodyReads) {
    for (bool rapida : {false, true}) {
        SCOPED_TRACE(rapida ? "rapida" : "fixa");
        BancadaFalsa b;
        b.app.link.ComunicacaoRapida = rapida;
        b.bus->modelo.defineTurnaround(25);
        for (int i = 0; i < 5; ++i) {
            EscreveDoisRegistros(BarramentoDe(b.app), 1, 0, 8);  // zero the counter: echo not read
            Monta(b.app, Pedido::LeContador);
            EXPECT_EQ(Executa(b.app, Pedido::LeContador), Resultado::Bom) << i;
        }
    }
}
