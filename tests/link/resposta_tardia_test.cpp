// A late reply of an earlier request, delivered into the next request's
// window in every way a line or a USB adapter delivers it (in one burst, paced
// by the wire, held and let go), is never taken for the next request's reply,
// in either pacing: the request fails or takes its own reply.
#include "barramento_falso.h"
#include "collection/coleta.h"
#include "commands/comandos.h"
#include "executa.h"
#include "link/leituras.h"
#include "link/transacao.h"

#include <gtest/gtest.h>

namespace {
// Bytes arriving from `emMs` on: all at once, or one character apart.
void Injeta(BancadaFalsa& b, const QByteArray& quadro, int emMs, bool noFio) {
    if (!noFio) {
        b.bus->injeta(quadro, emMs);
        return;
    }
    for (int k = 0; k < quadro.size(); ++k)
        b.bus->injeta(quadro.mid(k, 1), emMs + int(k * 11000.0 / 9600));
}

struct Caso {
    const char* nome;
    QByteArray tardia;  // the late reply, shaped as this request's reply
    // Runs the request; true when it took a reading, which `confere` then checks.
    std::function<bool(BancadaFalsa&)> pede;
    std::function<bool(BancadaFalsa&)> confere;  // the reading is the servo's own
};

const uint32_t ContadorFalso = 286324614;

std::vector<Caso> Casos() {
    const auto be = [](uint32_t v) {
        return Bytes({int(v >> 24), int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF)});
    };
    return {
        {"contador", ComCrc(Bytes({1, 3, 8}) + be(ContadorFalso) + be(0)),
         [](BancadaFalsa& b) { return Mostrado(b.app, leContador(ContextoBarramento(b.app))) == Resultado::Bom; },
         [](BancadaFalsa& b) { return b.app.comandos.ContadorPecas == b.servo(1).contador(); }},
        {"status de falha", ComCrc(Bytes({1, 3, 2, 0, 3})),
         [](BancadaFalsa& b) {
             Barramento bus = BarramentoDe(b.app);
             if (Mostrado(b.app, EnviaLeitura(bus, 1, 18, 1)) != Resultado::Enviado)
                 return false;
             return Mostrado(b.app, RecebeResposta(bus)) == Resultado::Bom;
         },
         [](BancadaFalsa& b) { return b.app.link.BufferModbus[4] == 0x02; }},
        {"qtd datalogger", ComCrc(Bytes({1, 3, 2, 0, 3})),
         [](BancadaFalsa& b) { return LeQtdDatalogger(ContextoColeta(b.app)); },
         [](BancadaFalsa& b) { return b.app.coleta.QtdBytesDatalogger == b.servo(1).qtdReportada(); }},
    };
}
}  // namespace

TEST(RespostaTardia, NeverTakenForTheNextRequestInEitherPacingHoweverItArrives) {
    for (const Caso& c : Casos()) {
        int lidas = 0, vezes = 0;
        for (bool rapida : {true, false}) {
            for (bool noFio : {false, true}) {
                for (int em = 0; em <= 40; ++em) {
                    SCOPED_TRACE(std::string(c.nome) + (rapida ? " rapida" : " fixa") +
                                 (noFio ? " no fio" : " de uma vez") + " em " + std::to_string(em) + " ms");
                    BancadaFalsa b;
                    b.app.link.ComunicacaoRapida = rapida;
                    b.servo(1).statusForcado = 0x0002;
                    b.servo(1).defineContador(124567);
                    Injeta(b, c.tardia, em, noFio);
                    ++vezes;
                    if (c.pede(b)) {
                        ++lidas;
                        EXPECT_TRUE(c.confere(b));
                    }
                }
            }
        }
        // Most requests still get their own reading (asked again after the late reply).
        EXPECT_GT(lidas, vezes * 3 / 4) << c.nome;
    }
}

TEST(RespostaTardia, ALateStatusReplyNeverBecomesAByteCountThatReleasesTheServo) {
    // The whole collection of a servo, a late failure-status reply ("3") let
    // go into its byte-count window: every event is stored or kept in the servo.
    for (bool rapida : {true, false}) {
        for (int em = 0; em <= 40; em += 2) {
            SCOPED_TRACE(std::string(rapida ? "rapida" : "fixa") + " em " + std::to_string(em) + " ms");
            BancadaFalsa b;
            b.app.link.ComunicacaoRapida = rapida;
            b.app.banco.SqlDset1.abre();
            const int eventos = int(b.servo(1).eventos().size());
            ASSERT_GT(eventos, 3);
            b.bus->injeta(ComCrc(Bytes({1, 3, 2, 0, 3})), em + 50);  // after the pre-send wait of fixed pacing too
            Button3Click(b.app);
            const bool guardados = b.app.banco.SqlDset1.quantidade() >= eventos;
            EXPECT_TRUE(guardados || !b.servo(1).datalogger().isEmpty());
        }
    }
}

TEST(RespostaTardia, NoiseAfterAGoodReplyFailsNeitherItNorTheNextServo) {
    for (bool rapida : {true, false}) {
        SCOPED_TRACE(rapida ? "rapida" : "fixa");
        BancadaFalsa b;
        b.app.link.ComunicacaoRapida = rapida;
        b.servo(1).defineContador(11);
        b.servo(2).defineContador(22);
        // The first reply is complete about 30 ms in; line noise follows it.
        b.bus->injeta(Bytes({0x55, 0xAA, 0x00, 0xFF}), 200);
        EXPECT_EQ(Mostrado(b.app, leContador(ContextoBarramento(b.app))), Resultado::Bom);
        EXPECT_EQ(b.app.comandos.ContadorPecas, 11);
        b.relogio->espera(190);  // the noise arrives before the next request
        b.seleciona({2});
        EXPECT_EQ(Mostrado(b.app, leContador(ContextoBarramento(b.app))), Resultado::Bom);
        EXPECT_EQ(b.app.comandos.ContadorPecas, 22);
    }
}
