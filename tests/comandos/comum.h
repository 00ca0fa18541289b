#pragma once
// Helpers of the device-command tests: frames, crafted replies, the database.
#include "barramento_falso.h"
#include "commands/comandos.h"
#include "core/mostra_link.h"
#include "link/transacao.h"

#include <QByteArray>
#include <initializer_list>

inline QByteArray be32(uint32_t v) { return Bytes({int(v >> 24), int(v >> 16 & 0xFF), int(v >> 8 & 0xFF), int(v & 0xFF)}); }

struct Hms {
    uint32_t h;
    int m, s;
};

// Time stands still in the simulated world, so a reading is what the servo holds.
inline sim::OpcoesModelo parado() {
    sim::OpcoesModelo o = OpcoesTeste();
    o.aceleracao = 0;
    return o;
}

// A 35-byte hour-meter reply of servo a, as the device lays out its block.
inline QByteArray respostaHorimetro(int a, Hms trabalho, Hms parado, Hms energizado, uint32_t hon = 0,
                                    uint32_t valorEnergizado = 0) {
    QByteArray bloco;
    bloco += be32(valorEnergizado);
    bloco += be32(energizado.h) + Bytes({energizado.m, energizado.s});
    bloco += QByteArray(4, '\0');
    bloco += be32(parado.h) + Bytes({parado.m, parado.s});
    bloco += be32(hon);
    bloco += be32(trabalho.h) + Bytes({trabalho.m, trabalho.s});
    return ComCrc(Bytes({a, 3, 30}) + bloco);
}

// Frames written with a given function code, after the frame count `desde`.
inline int escritosFuncao(const BarramentoFalso& bus, int funcao, int desde = 0) {
    int n = 0;
    for (int i = desde; i < bus.escritos.size(); ++i)
        n += uint8_t(bus.escritos[i].at(1)) == funcao;
    return n;
}

// Servo `a` stays silent and these bytes arrive in its place once the request is out.
inline void respondePor(BancadaFalsa& b, int a, const QByteArray& resposta) {
    b.servo(a).falha.tipo = sim::TipoFalha::SemResposta;
    // The reply is to the next request: the line's guard after a failed one passes first.
    AguardaGuarda(BarramentoDe(b.app));
    b.bus->injeta(resposta, 40);
}

// The fake bus, where the next frame written is answered with given bytes
// instead of the servo's reply (for replies no servo would give).
class BarramentoRoteirizado : public BarramentoFalso {
public:
    using BarramentoFalso::BarramentoFalso;
    QByteArray proxima;
    bool escreve(const QByteArray& dados) override {
        if (proxima.isEmpty())
            return BarramentoFalso::escreve(dados);
        if (!aberta())
            return false;
        escritos << dados;
        injeta(proxima, 20);
        proxima.clear();
        return true;
    }
};

inline BarramentoRoteirizado& roteiriza(BancadaFalsa& b) {
    auto p = std::make_unique<BarramentoRoteirizado>(*b.relogio);
    BarramentoRoteirizado& r = *p;
    b.bus = p.get();
    b.app.porta = std::move(p);
    return r;
}

// A Manutencao row as the maintenance window would have added it.
inline void linhaManutencao(Aplicacao& app, int endereco, double totOn, double prevOn, double totOff = 0,
                            double prevOff = 0, double totLin = 0, double prevLin = 0) {
    Tabela& t = app.banco.SQL3DsManut;
    t.abre();
    t.adiciona();
    t.define("Endereco", endereco);
    t.define("NomeServo", app.lista.nome(endereco));
    t.define("TotOn", totOn);
    t.define("PrevOn", prevOn);
    t.define("TotOff", totOff);
    t.define("PrevOff", prevOff);
    t.define("TotLin", totLin);
    t.define("PrevLin", prevLin);
    t.posta();
    t.aplica();
}
