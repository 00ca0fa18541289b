#include "collection/coleta.h"

#include "collection/estado_coleta.h"
#include "collection/grava_eventos.h"
#include "core/configuracao.h"
#include "core/lista_servos.h"
#include "core/mostra_link.h"
#include "core/operador.h"
#include "core/regional.h"
#include "core/selecao.h"
#include "database/banco.h"
#include "link/leituras.h"
#include "link/transacao.h"

#include <QScopeGuard>
#include <QStringList>

#include <algorithm>

namespace {
void espera(const ContextoColeta& ctx, int ms) { ctx.relogio->espera(ms); }

// The bar moves by fixed amounts of a 0..100 range and never beyond it.
void posicionaBarra(const ContextoColeta& ctx, int v) {
    ctx.coleta.Progresso = std::clamp(v, 0, 100);
    ctx.ui().progresso(ctx.coleta.Progresso, 100);
}

void avancaBarra(const ContextoColeta& ctx, int passo) {
    posicionaBarra(ctx, ctx.coleta.Progresso + passo);
    ctx.ui().atualizaTela();
}

[[noreturn]] void falhaPorta(const ContextoColeta& ctx, const char* passo) {
    Barramento bus = BarramentoDe(ctx);
    Desfecho d;
    FalhaGeralPorta(bus, passo, d);
    Mostra(ctx.ui(), d);
    throw ErroPorta(d.erroGeral);  // not reached: Mostra has thrown it
}

// Wait 10 (fast pacing: the line's silence), discard, write: the block
// requests pace themselves.
void enviaBloco(const ContextoColeta& ctx) {
    Barramento bus = BarramentoDe(ctx);
    EsperaAntesDeEscrever(bus, 10);  // notes bytes that came after the last read
    // Right before the write: a late answer may have come in during the wait.
    if (!ctx.porta->descarta())
        falhaPorta(ctx, "descartar");
    if (!EscrevePedido(bus))
        falhaPorta(ctx, "escrever");
}

QString hex4(uint16_t v) { return QStringLiteral("%1").arg(v, 4, 16, QChar('0')).toUpper(); }
QString hex2(uint8_t v) { return QStringLiteral("%1").arg(v, 2, 16, QChar('0')).toUpper(); }

// Release and erase differ only in their request and their good-reply texts.
// True when the servo confirmed it.
bool liberaOuApaga(const ContextoColeta& ctx, Pedido pedido, const QString& rotulo, const QString& texto) {
    Operador& ui = ctx.ui();
    EstadoLink& l = ctx.link;
    Barramento bus = BarramentoDe(ctx);
    const int n = MontaPedido(l, pedido, ctx.selecao.atual());
    const uint8_t crcBaixo = l.BufferModbus[size_t(n - 2)], crcAlto = l.BufferModbus[size_t(n - 1)];
    const Resultado r = Mostra(ui, ExecutaTransacao(bus, pedido, [&] {
        ui.escreve(QStringLiteral("Edit1"), hex4(uint16_t(crcAlto << 8 | crcBaixo)));
        ui.escreve(QStringLiteral("Edit2"), hex2(crcBaixo) + hex2(crcAlto));
    }));
    if (r == Resultado::SemResposta) {
        ui.escreve(QStringLiteral("Edit3"), QString());
        return false;
    }
    if (r != Resultado::Bom)
        return false;  // the CRC lines stay; nothing is logged
    ui.linha(1, rotulo, texto);
    ui.linha(2, QStringLiteral("Datalogger ="), QStringLiteral("Nao ha mais dados no datalogger"));
    ui.escreve(QStringLiteral("Edit3"), QStringLiteral(" "));
    return true;
}

// The status lines of a run in which some servo's rows were not stored: a
// later servo's good release must not leave "Recebidos OK" on screen.
void mostraFalhas(const ContextoColeta& ctx) {
    QStringList enderecos;
    for (int a : ctx.coleta.ServosComFalha)
        enderecos << QString::number(a);
    ctx.ui().linha(1, QStringLiteral("Dados Datalogger ="), QStringLiteral("Falha na coleta"));
    ctx.ui().linha(2, QStringLiteral("Servos com falha"), enderecos.join(QStringLiteral(", ")));
}
// The port failed under the servo on the bus: the run ends with that servo
// failed, its events kept in it, the port closed (and its lock given back).
void paraNaFalhaDaPorta(const ContextoColeta& ctx, const ErroPorta& e) {
    EstadoColeta& c = ctx.coleta;
    const uint8_t a = ctx.selecao.atual();
    c.FalhaDaPorta = e.textoOperador();
    c.ServosComFalha.push_back(a);
    ctx.porta->fecha();
    ctx.link.LinhaLog = QStringLiteral("Servo ") + ctx.lista.nome(a) + QStringLiteral(" Datalogger nao coletado: ") +
                        c.FalhaDaPorta + QStringLiteral("; dados mantidos no servo ") +
                        Regional::dataHora(ctx.relogio->agora());
    Mostra(ctx.ui(), GravaLinhaLog(BarramentoDe(ctx)));
    mostraFalhas(ctx);
    ctx.ui().progressoFalhou(true);
    ctx.ui().mensagem(textoFalhaDaPorta(c.FalhaDaPorta));
}
}  // namespace

bool RecebeDatalogger(const ContextoColeta& ctx, int esperado) {
    Operador& ui = ctx.ui();
    EstadoLink& l = ctx.link;
    EstadoColeta& c = ctx.coleta;
    Barramento bus = BarramentoDe(ctx);
    l.ErroCRC = 0;
    // Only the output queue would be discarded here, and it is empty once the
    // request has gone; the input queue holds the reply.
    if (!LeEsperando(bus, esperado))
        falhaPorta(ctx, "ler");
    const auto& b = l.BufferModbus;
    const int n = l.QtdBytesRx;
    Desfecho d;
    // Nothing (or a stub) came back: one line says so, not a CRC error too.
    const bool semResposta = n <= 4 && l.bytesRecebidos <= 4;
    bool bom = false;
    if (semResposta) {
        RegistraSemResposta(bus, d);
    } else {
        if (n >= 3 && b[1] == 3 && b[2] + 5 != esperado)
            RegistraErroQuantidade(bus, d);
        const bool crcBom = CalculaCRC(b.data(), n) == 0;
        // A good CRC is not enough to store a reply: it must answer this request
        // and hold every byte that is copied from it, and be all that came.
        const QString motivo = crcBom ? MotivoRespostaInvalida(l) : MotivoExcesso(l, esperado);
        bom = crcBom && motivo.isEmpty();
        if (!bom) {
            l.ErroCRC = 1;
            if (!motivo.isEmpty())
                RegistraRespostaInvalida(bus, motivo, d);
            else
                RegistraErroCRC(bus, d);
        }
    }
    Mostra(ui, d);
    if (!bom) {
        l.ErroCRC = 1;
        // Its answer may still come: the next request waits for the line's silence.
        GuardaAposFalha(l, LinhaDe(l.UltimoRegistro == 4 ? Pedido::QtdDatalogger : Pedido::BlocoDatalogger).esperaDepois);
        ui.progressoFalhou(true);
        return false;
    }
    ui.escreve(QStringLiteral("Edit1"), hex4(0));
    ui.escreve(QStringLiteral("Edit3"), QString::number(n));
    if (b[1] == 3) {
        if (l.UltimoRegistro == 4) {
            c.QtdBytesDatalogger = b[3] * 256 + b[4];
            ui.linha(2, QStringLiteral("Qtd bytes Datalogger ="), QString::number(c.QtdBytesDatalogger));
            ui.escreve(QStringLiteral("Edit1"), QStringLiteral("OK"));
            ui.linha(3, QStringLiteral("Eventos livres Datalogger"),
                     QStringLiteral("on/off = ") + QString::number(1365 - c.QtdBytesDatalogger / 6));
        } else if (l.UltimoRegistro >= 50) {
            // Every block the byte count asks for is stored, so the decoder
            // never takes bytes this collection did not read.
            const int livre = int(c.AreaDatalogger.size()) - c.PosicaoRecepcao;
            const int qtd = std::clamp(std::min(2 * int(c.RegistrosBloco), n - 5), 0, std::max(livre, 0));
            std::copy_n(b.begin() + 3, qtd, c.AreaDatalogger.begin() + c.PosicaoRecepcao);
        }
    }
    avancaBarra(ctx, 30);
    return true;
}

bool LeQtdDatalogger(const ContextoColeta& ctx) {
    Operador& ui = ctx.ui();
    EstadoColeta& c = ctx.coleta;
    if (ctx.selecao.TextoSelecao.isEmpty()) {
        ui.mensagem(QStringLiteral("Selecione uma maquina. W051"));
        return false;
    }
    if (ctx.lista.atual() == 0) {
        ui.mensagem(QStringLiteral("Endereco zero nao se aplica neste caso. Selecione uma maquina. E052"));
        return false;
    }
    const int endereco = ctx.selecao.atual();
    if (endereco != c.UltimoServoLido)
        c.ContagemHoff = 0;
    c.UltimoServoLido = endereco;
    Barramento bus = BarramentoDe(ctx);
    for (int vez = 1;; ++vez) {
        MontaPedido(ctx.link, Pedido::QtdDatalogger, uint8_t(endereco));
        // Port (E031), 50, discard, 10, write, 50: the reply is read below.
        if (Mostra(ui, ExecutaTransacao(bus, Pedido::QtdDatalogger)) == Resultado::FalhaPorta)
            return false;
        avancaBarra(ctx, 10);
        if (RecebeDatalogger(ctx, 7))
            return true;
        // Another talker's bytes in the window (a slow neighbour's late
        // reply): asked once more after the guard's silence.
        if (vez > 1 || !JanelaSuja(ctx.link))
            return false;
        ui.progressoFalhou(false);
    }
}

void ColetaServo(const ContextoColeta& ctx, bool atualizaContador) {
    EstadoColeta& c = ctx.coleta;
    EstadoLink& l = ctx.link;
    Barramento bus = BarramentoDe(ctx);
    const uint8_t a = ctx.selecao.atual();
    ctx.ui().progressoFalhou(false);
    c.ContadorLido = false;
    // Without this servo's own count nothing is read: an older count would
    // make the decoder take bytes this collection did not store.
    if (!LeQtdDatalogger(ctx)) {
        l.ErroCRC = 0;
        c.ServosComFalha.push_back(a);
        return;
    }

    c.PosicaoRecepcao = 0;
    const int registros = c.QtdBytesDatalogger / 2 + c.QtdBytesDatalogger % 2;
    const int blocos = registros / 125, resto = registros % 125;
    int registro = 50;
    bool falhou = false;  // any block, not only the last one
    // A block read whose window held another talker's bytes is read once more.
    const auto leBloco = [&](auto&& uma) {
        if (uma())
            return true;
        if (!JanelaSuja(l))
            return false;
        ctx.ui().progressoFalhou(false);
        return bool(uma());
    };
    for (int k = 0; k < blocos; ++k) {
        c.RegistrosBloco = 125;
        bool semPorta = false;
        const bool ok = leBloco([&] {
            MontaLeitura(l, a, uint16_t(registro), 125);
            Desfecho d;
            if (!PreparaPorta(bus, Abertura::Sempre, LinhaDe(Pedido::BlocoDatalogger).msgAbertura, d)) {
                Mostra(ctx.ui(), d);
                semPorta = true;
                return true;  // nothing to read again
            }
            enviaBloco(ctx);
            if (RitmoRapido(l)) {
                AguardaResposta(bus, 600, 255);
                for (int passo = 0; passo < 3; ++passo)
                    avancaBarra(ctx, 10);
            } else {
                for (int passo = 0; passo < 3; ++passo) {
                    espera(ctx, 200);
                    avancaBarra(ctx, 10);
                }
                EsperaRetorno(bus, 255);
            }
            return RecebeDatalogger(ctx, 255);
        });
        if (semPorta) {
            c.ServosComFalha.push_back(a);
            return;
        }
        falhou |= !ok;
        EsperaAposLeitura(bus, 50);
        registro += 125;
        c.PosicaoRecepcao += 250;
    }
    if (resto > 0) {
        c.RegistrosBloco = uint8_t(resto);
        falhou |= !leBloco([&] {
            MontaLeitura(l, a, uint16_t(registro), uint8_t(resto));
            Desfecho d;
            PreparaPorta(bus, Abertura::Sempre, nullptr, d);
            Mostra(ctx.ui(), d);  // a failure ends the run
            enviaBloco(ctx);
            AguardaResposta(bus, 600, 2 * resto + 5);
            return RecebeDatalogger(ctx, 2 * resto + 5);
        });
        c.PosicaoRecepcao += 2 * resto;
        ctx.ui().escreve(QStringLiteral("Edit2"), QString::number(l.tamanhoPedido));
    }
    if (falhou) {
        l.ErroCRC = 0;
        c.ServosComFalha.push_back(a);
        return;
    }

    c.ContadorLido = LeContador(ctx);
    const Armazenamento r = DecodificaDatalogger(ctx, atualizaContador);
    if (!r.ok) {
        // The rest of the run does not wait for the file again: a file held
        // by another program costs one wait per collection, not one per servo.
        ctx.banco.SqlDset1.defineEsperaOcupado(0);
        // Not released: the events stay in the servo for the next collection.
        ctx.link.LinhaLog = QStringLiteral("Servo ") + ctx.lista.nome(a) +
                            QStringLiteral(" Datalogger nao gravado, dados mantidos no servo: ") + r.motivo + ' ' +
                            Regional::dataHora(ctx.relogio->agora());
        Mostra(ctx.ui(), GravaLinhaLog(bus));
        c.ServosComFalha.push_back(a);
        mostraFalhas(ctx);
        ctx.ui().progressoFalhou(true);
        return;
    }
    if (LiberaDatalogger(ctx))
        EsqueceGravados(ctx.banco.SqlDset1, a);
    else
        c.ServosComFalha.push_back(a);  // stored, but the servo still holds them
    if (c.ContadorLido)
        c.ServosColetados.push_back(ctx.selecao.atual());
    avancaBarra(ctx, 3);
}

void ColetaDatalogger(const ContextoColeta& ctx) {
    Operador& ui = ctx.ui();
    TransacaoEmCurso guarda(ctx.link);
    ctx.coleta.ServosColetados.clear();
    ctx.coleta.ContadoresGravados.clear();
    ctx.coleta.ServosComFalha.clear();
    posicionaBarra(ctx, 0);
    if (ctx.selecao.TextoSelecao.isEmpty()) {
        ui.mensagem(QStringLiteral("Selecione uma maquina. W048"));
        return;
    }
    if (ctx.lista.atual() == 0) {
        ui.mensagem(QStringLiteral("Endereco zero nao se aplica neste caso. Selecione uma maquina. W049"));
        return;
    }
    // Read once: the box is the operator's choice for the whole run.
    const bool atualizaContador = ui.marcado(QStringLiteral("ckbAtualizaContador"));
    const auto esperaDeVolta =
        qScopeGuard([&ctx] { ctx.banco.SqlDset1.defineEsperaOcupado(Tabela::EsperaOcupadoPadrao); });
    ctx.coleta.FalhaDaPorta.clear();
    for (int i = 1; i <= ctx.selecao.QtdSelecionados && !ctx.coleta.Interromper; ++i) {
        ctx.selecao.IndiceSelecao = i;
        posicionaBarra(ctx, 0);
        try {
            ColetaServo(ctx, atualizaContador);
        } catch (const ErroPorta& e) {
            // The port is gone: nothing of this servo was released, and the
            // servos after it are not tried on a dead port.
            paraNaFalhaDaPorta(ctx, e);
            return;
        }
    }
    // The run ends naming every servo that failed, the last one too (its own
    // lines would only say that some servo failed).
    if (!ctx.coleta.ServosComFalha.empty())
        mostraFalhas(ctx);
    avancaBarra(ctx, 30);
}

bool LiberaDatalogger(const ContextoColeta& ctx) {
    return liberaOuApaga(ctx, Pedido::LiberaDatalogger, QStringLiteral("Dados Datalogger ="), QStringLiteral("Recebidos OK "));
}

bool ApagaDatalogger(const ContextoColeta& ctx) {
    return liberaOuApaga(ctx, Pedido::ApagaDatalogger, QStringLiteral("Memo Reinicializada ="), QStringLiteral("Tx Rx OK"));
}

void Button3Click(const ContextoColeta& ctx) { ColetaDatalogger(ctx); }

void Button4Click(const ContextoColeta& ctx) {
    TransacaoEmCurso guarda(ctx.link);
    LeQtdDatalogger(ctx);
    posicionaBarra(ctx, 0);
}

void btRstDataLoggerClick(const ContextoColeta& ctx) {
    Operador& ui = ctx.ui();
    const Selecao& s = ctx.selecao;
    if (s.TextoSelecao.isEmpty()) {
        ui.mensagem(QStringLiteral("Selecione uma maquina. W004"));
        return;
    }
    if (ctx.lista.atual() == 0 &&
        ui.pergunta(QStringLiteral("CUIDADO. Limpar todos os servos da rede (endereco zero selecionado) ?"),
                    Botoes::SimNaoCancelar) != Resposta::Sim)
        return;
    if (ui.pergunta(QStringLiteral("Deletar Datalogger, do servo com endereco ") + s.TextoSelecao +
                        QStringLiteral(" ?"),
                    Botoes::SimNaoCancelar) != Resposta::Sim)
        return;
    TransacaoEmCurso guarda(ctx.link);
    // Every servo the question named, in the selection's order.
    for (int i = 1; i <= s.QtdSelecionados; ++i) {
        ctx.selecao.IndiceSelecao = i;
        if (ApagaDatalogger(ctx))
            EsqueceGravados(ctx.banco.SqlDset1, ctx.selecao.atual());
    }
    posicionaBarra(ctx, 0);
}
