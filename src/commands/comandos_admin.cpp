// Bus administration: a servo's address, the watchdog times, and the bus-wide
// settings (speed, parity, summer time). A bus-wide change goes in memory,
// then to the configuration file, then out by broadcast at the settings still
// in force, and only then to the PC's port.
#include "collection/estado_coleta.h"
#include "commands/comandos.h"
#include "core/configuracao.h"
#include "core/lista_servos.h"
#include "core/mostra_link.h"
#include "core/operador.h"
#include "core/selecao.h"
#include "database/banco.h"
#include "link/leituras.h"
#include "maintenance/manutencao.h"

namespace {
const QString textoBroadcast = QStringLiteral("Endereço transmitido em broadcarting (endereco zero).");

// Writes Config to the configuration file as its decimal text, under the name Config.
void gravaConfig(const ContextoComandos& ctx) {
    GravaConfig(ctx.ui(), ctx.arquivoConfig, QString::number(ctx.cfg.Config), QStringLiteral("Config"));
}

const QString textoNaoTransmitida = QStringLiteral("Falha: configuracao nao transmitida, nada foi alterado");

// Stores and broadcasts Config. A broadcast that could not go out reached no
// servo: Config goes back to `anterior`, in memory and in the file, and the
// caller leaves the port and the controls as they were (false).
bool difundeConfig(const ContextoComandos& ctx, uint8_t anterior) {
    // The file is written before the broadcast. If the broadcast fails, the callback writes it
    // again with the previous byte, so memory and file agree.
    gravaConfig(ctx);
    return DifundeConfiguracao(ctx, ctx.cfg.Config, [&ctx, anterior] {
        ctx.cfg.Config = anterior;
        gravaConfig(ctx);
    });
}

// Bits 0x30 of Config hold the parity: 0x00 none, 0x30 odd, 0x20 even. Any other value leaves all
// three buttons unmarked.
void marcaParidade(Operador& ui, uint8_t bits) {
    ui.marca(QStringLiteral("RadioButton1"), bits == 0x00);
    ui.marca(QStringLiteral("RadioButton2"), bits == 0x30);
    ui.marca(QStringLiteral("RadioButton3"), bits == 0x20);
}

const QString perguntaReconfigura =
    QStringLiteral("Apos confirmacao, TODOS OS SERVOS serao reconfigurados. Para nao alterar clique em No ou Cancel");

void mudaParidade(const ContextoComandos& ctx, bool impar) {
    Operador& ui = ctx.ui();
    uint8_t& c = ctx.cfg.Config;
    // Only the parity bits are kept to restore the buttons. The whole byte is kept separately,
    // below, to restore Config.
    const uint8_t anterior = c & 0x30;
    if (ui.pergunta(QStringLiteral("Recomendamos NAO usar paridade. ") + perguntaReconfigura,
                    Botoes::SimNaoCancelar) != Resposta::Sim) {
        // Refusing puts the buttons back, because the click has already moved the mark.
        marcaParidade(ui, anterior);
        return;
    }
    const uint8_t config = c;
    // Odd sets both bits. Even clears both and then sets 0x20. Starting from Config 0x05, odd
    // gives 0x35 and even gives 0x25.
    c = impar ? uint8_t(c | 0x30) : uint8_t((c & ~0x30) | 0x20);
    if (!difundeConfig(ctx, config)) {
        marcaParidade(ui, anterior);
        ui.escreve(QStringLiteral("Edit1"), textoNaoTransmitida);
        return;
    }
    // The PC's port switches only after the broadcast succeeded. That broadcast went out with the
    // settings still in force.
    ctx.porta->defineParidade(impar ? Paridade::Impar : Paridade::Par, 1);
    ui.escreve(QStringLiteral("Edit1"), impar ? QStringLiteral("Configurado paridade impar, um stop bit")
                                              : QStringLiteral("Configurado paridade par, um stop bit"));
    marcaParidade(ui, c & 0x30);
}
}  // namespace

bool DifundeConfiguracao(const ContextoComandos& ctx, uint8_t c, const std::function<void()>& seFalhar) {
    Barramento bus = BarramentoDe(ctx);
    const Desfecho d = EnviaConfiguracao(bus, c);
    // Only FalhaPorta counts as not transmitted here. Any other outcome is reported as sent.
    if (d.resultado == Resultado::FalhaPorta) {
        // seFalhar must also run when Mostra throws to end the command, so the rollback happens
        // before the exception is rethrown.
        try {
            Mostra(ctx.ui(), d);
        } catch (...) {
            if (seFalhar)
                seFalhar();
            throw;
        }
        if (seFalhar)
            seFalhar();
        return false;
    }
    // Edit1 gets an invalid QColor, the same call Button12Click uses to drop its highlight.
    ctx.ui().defineCor(QStringLiteral("Edit1"), QColor());
    ctx.ui().escreve(QStringLiteral("Edit3"), textoBroadcast);
    return true;
}

// ---- Address ------------------------------------------------------------------

void Button12Click(const ContextoComandos& ctx) {
    Operador& ui = ctx.ui();
    const QString& sel = ctx.selecao.TextoSelecao;
    if (sel.isEmpty()) {
        ui.mensagem(QStringLiteral("Selecione uma maquina. W029"));
        return;
    }
    if (sel == QLatin1String("0")) {
        ui.mensagem(QStringLiteral("Endereco zero nao e valido para esta operacao. W030"));
        return;
    }
    // Edit1 is cleared first because the address sent is later read back from that control.
    ui.escreve(QStringLiteral("Edit1"), QString());
    const auto entrada = ui.entrada(QStringLiteral("Endereco do Servo"),
                                    QStringLiteral("Entre com um numero entre 1 a 247"), QString());
    if (!entrada || entrada->isEmpty()) {
        ui.mensagem(QStringLiteral("Acao cancelada. Endereco nao foi alterado. W032"));
        return;
    }
    // Only the form is checked at this point. The range 1 to 247 is checked after the
    // confirmation.
    if (!lerInteiro(*entrada)) {
        ui.escreve(QStringLiteral("Edit1"), QString());
        ui.mensagem(QStringLiteral("Tem que ser um Numero de 1 a 247. \"Entre com o Numero do Endereco \". W033"));
        return;
    }
    ui.linha(1, QStringLiteral("Endereco a modificar"), *entrada);
    ui.defineFoco(QStringLiteral("Edit1"));
    // The highlight marks the box the operator is told to check. It is removed only when the
    // command reaches the end.
    ui.defineCor(QStringLiteral("Edit1"), QColor(228, 224, 0));
    ui.mensagem(QStringLiteral("Verifique se o endereco esta correto na caixa \"colorida\". W034"));
    if (ui.pergunta(QStringLiteral("!!!CUIDADO COM ESTA OPERACAO !!!  Somente um servo podera estar energizado "
                                   "(ou ligado ao PC).  Se estiver com mais de um servo (aparelho KV-4620) "
                                   "ligado, TODOS passam a ter o mesmo endereco.  A rede nao vai funcionar.   "
                                   "Continuar para mudar endereco do servo ?"),
                    Botoes::SimNao) != Resposta::Sim)
        return;
    // The address is read back from Edit1 rather than from the dialog's answer, and it is checked
    // against 1 to 247 only here.
    const auto novo = lerInteiro(ui.texto(QStringLiteral("Edit1")));
    if (!novo || *novo < 1 || *novo > 247) {
        ui.mensagem(QStringLiteral("Endereco somente de 1 a 247. W036"));
        return;
    }
    const uint8_t a = uint8_t(*novo);
    Barramento bus = BarramentoDe(ctx);
    // The frame carries no target address, which is why the warning requires a single powered
    // servo.
    MontaMudaEndereco(ctx.link, a);
    if (Mostra(ui, ExecutaTransacao(bus, Pedido::MudaEndereco)) == Resultado::FalhaPorta)
        return;
    ui.linha(1, QStringLiteral("Endereco Atribuido = "), QString::number(a));
    // The address is shown as four hex digits: 10 gives "000A".
    ui.escreve(QStringLiteral("Edit2"), QStringLiteral("00%1").arg(a, 2, 16, QLatin1Char('0')).toUpper());
    ui.defineCor(QStringLiteral("Edit1"), QColor());
    ui.escreve(QStringLiteral("Edit3"), textoBroadcast);
}

// ---- Watchdog times ----------------------------------------------------------------

void btWdtClick(const ContextoComandos& ctx) {
    Operador& ui = ctx.ui();
    // Both fields must be numbers before the range check. The upper limit of 65535 is the largest
    // 16-bit value.
    const auto h = lerInteiro(ui.texto(QStringLiteral("teWdtHorim")));
    const auto c = lerInteiro(ui.texto(QStringLiteral("teWdtCount")));
    if (!h || !c) {
        ui.mensagem(QStringLiteral("Entrar somente numero (maximo 65536 segundos). W21"));
        return;
    }
    if (*h < 0 || *h > 65535 || *c < 0 || *c > 65535) {
        ui.mensagem(QStringLiteral("valor tem que ser menor que 65535. W020"));
        return;
    }
    const QString& sel = ctx.selecao.TextoSelecao;
    if (sel.isEmpty()) {
        ui.mensagem(QStringLiteral("Selecione uma maquina. W22"));
        return;
    }
    // Held from the write to the judgement of the reply.
    TransacaoEmCurso guarda(ctx.link);
    Barramento bus = BarramentoDe(ctx);
    // The two 16-bit times go in one 32-bit value, horim low and count high, written from register
    // 16. For example, h=30 and c=2 give 131102.
    if (Mostra(ui, EscreveDoisRegistros(bus, ctx.selecao.atual(), uint32_t(*h) + 65536u * uint32_t(*c), 16)) ==
        Resultado::FalhaPorta)
        return;
    ui.defineCor(QStringLiteral("Edit1"), QColor());
    // For address 0, no reply is read, and the command ends after the write.
    if (sel == QLatin1String("0")) {
        ui.escreve(QStringLiteral("Edit1"), QString());
        ui.escreve(QStringLiteral("Edit2"), textoBroadcast);
        return;
    }
    ctx.relogio->espera(50);
    EstadoLink& l = ctx.link;
    // The port is reopened if the write left it closed. Both this failure and a failed read give
    // the same E013 message.
    if (!ctx.porta->aberta() && !ctx.porta->abre()) {
        ui.mensagem(QStringLiteral("Porta nao encontrada ou conversor nao ligado (fWdt16End). E013"));
        return;
    }
    if (!LeEsperando(bus)) {
        ui.mensagem(QStringLiteral("Porta nao encontrada ou conversor nao ligado (fWdt16End). E013"));
        return;
    }
    // Fewer than 4 received bytes counts as no reply. Only a longer reply is judged.
    if (l.QtdBytesRx < 4) {
        MostraSemResposta(ui, QStringLiteral("Servo Nao Responde"), l.QtdBytesRx);
        return;
    }
    ui.linha(2, QStringLiteral("Qtd de bytes rx"), QString::number(l.QtdBytesRx));
    if (JulgaResposta(l, false) == Resultado::Bom)
        ui.escreve(QStringLiteral("Edit1"), QStringLiteral("Resposta do servo ok"));
    // The port is closed after a reply has been judged, whatever the verdict.
    ctx.porta->fecha();
}

void btWdtLerClick(const ContextoComandos& ctx) {
    Operador& ui = ctx.ui();
    if (ctx.selecao.TextoSelecao.isEmpty()) {
        ui.mensagem(QStringLiteral("Selecione uma maquina. W022"));
        return;
    }
    if (ctx.selecao.atual() == 0) {
        ui.mensagem(QStringLiteral("Endereco zero nao se aplica neste caso. Selecione uma maquina. W23"));
        return;
    }
    // VerificaSelecao recounts the selection, so QtdSelecionados is current before the
    // single-servo check.
    VerificaSelecao(ctx.lista, ctx.selecao, ui);
    if (ctx.selecao.QtdSelecionados > 1) {
        ui.mensagem(QStringLiteral(" Selecione somente uma maquina. W24"));
        return;
    }
    Barramento bus = BarramentoDe(ctx);
    // Two registers are read starting at 16, the same pair btWdtClick writes.
    if (Mostra(ui, EnviaLeitura(bus, ctx.selecao.atual(), 16, 2)) == Resultado::FalhaPorta)
        return;
    const Resultado r = Mostra(ui, RecebeResposta(bus));
    EstadoLink& l = ctx.link;
    // A CRC error or an error flag after a Bom result also ends the command without touching the
    // fields.
    if (r != Resultado::Bom || l.ErroCRC != 0 || l.FlagsErro != 0)
        return;  // the receiver has shown and logged it
    const auto& b = l.BufferModbus;
    // Reply bytes 3-4 and 5-6 hold the two registers, high byte first: 0x00 then 0x1E give 30.
    ui.escreve(QStringLiteral("teWdtHorim"), QString::number(b[3] << 8 | b[4]));
    ui.escreve(QStringLiteral("teWdtCount"), QString::number(b[5] << 8 | b[6]));
    ui.escreve(QStringLiteral("Edit1"), QStringLiteral("Leitura ok"));
    ui.linha(2, QStringLiteral("Qtd bytes rx"), QString::number(l.QtdBytesRx));
}

// ---- Bus speed, parity, summer time ---------------------------------------------------

void ComComboBaudChange(const ContextoComandos& ctx, int item) {
    Operador& ui = ctx.ui();
    Configuracao& cfg = ctx.cfg;
    const QString lista = QStringLiteral("ComComboBaud");
    if (ui.pergunta(QStringLiteral("Foi selecionado uma outra velocidade de transmissao de dados na rede. ") +
                        perguntaReconfigura,
                    Botoes::SimNaoCancelar) != Resposta::Sim) {
        // On refusal, the list goes back to the index in force, undoing the operator's choice.
        ui.define(lista, "currentIndex", int(cfg.IndiceBaud));
        return;
    }
    const uint8_t config = cfg.Config;
    // Only items 7 and 9 are accepted. Bit 0x01 of Config is cleared for 9600 and set for 19200.
    if (item == 7) {
        cfg.Config &= uint8_t(~0x01);
    } else if (item == 9) {
        cfg.Config |= 0x01;
    } else {
        ui.mensagem(QStringLiteral("Selecione somente 9600 ou 19200. W049"));
        // The list is put back only when the stored index is itself one of the two accepted items.
        if (cfg.IndiceBaud == 7 || cfg.IndiceBaud == 9)
            ui.define(lista, "currentIndex", int(cfg.IndiceBaud));
        return;
    }
    const qint32 baud = item == 9 ? 19200 : 9600;
    // Picking the speed already in force sends nothing and just reports it as changed.
    if (item != cfg.IndiceBaud) {
        const uint8_t indice = cfg.IndiceBaud;
        cfg.IndiceBaud = uint8_t(item);
        // The broadcast goes out at the old speed, and only after it succeeds does the port switch
        // to the new one.
        if (!difundeConfig(ctx, config)) {  // still at the old speed
            cfg.IndiceBaud = indice;
            ui.define(lista, "currentIndex", int(indice));
            ui.linha(1, QStringLiteral("BaudRate = "), textoNaoTransmitida);
            // After a failure, the status line shows the speed the port actually has.
            ui.linha(2, QStringLiteral("Velocidade Atual = "), QString::number(ctx.porta->velocidade()));
            return;
        }
        ctx.porta->defineVelocidade(baud);
    }
    ui.linha(1, QStringLiteral("BaudRate = "), QStringLiteral("Velocidade TX/RX alterada"));
    ui.linha(2, QStringLiteral("Velocidade Atual = "), QString::number(baud));
}

void RadioButton1MouseDown(const ContextoComandos& ctx) {
    Operador& ui = ctx.ui();
    const uint8_t config = ctx.cfg.Config;
    // No parity clears both bits and is broadcast without any confirmation question.
    ctx.cfg.Config &= uint8_t(~0x30);
    if (!difundeConfig(ctx, config)) {
        marcaParidade(ui, config & 0x30);
        ui.escreve(QStringLiteral("Edit1"), textoNaoTransmitida);
        return;
    }
    // Without parity the port uses two stop bits. Odd and even parity use one.
    ctx.porta->defineParidade(Paridade::Nenhuma, 2);
    ui.escreve(QStringLiteral("Edit1"), QStringLiteral("Configurado sem paridade, 2 stop bits "));
    marcaParidade(ui, 0x00);
}

void RadioButton2MouseDown(const ContextoComandos& ctx) { mudaParidade(ctx, true); }
void RadioButton3MouseDown(const ContextoComandos& ctx) { mudaParidade(ctx, false); }

void CheckBox1MouseDown(const ContextoComandos& ctx) {
    Operador& ui = ctx.ui();
    if (ui.pergunta(QStringLiteral("Modificar configuracao horario de verao ?  Sera alterado em todos os Servos."),
                    Botoes::SimNaoCancelar) != Resposta::Sim)
        return;
    uint8_t& c = ctx.cfg.Config;
    const uint8_t config = c;
    // Bit 0x04 toggles summer time. The checkbox and Edit1 change before the broadcast.
    c ^= 0x04;
    const bool verao = (c & 0x04) != 0;
    ui.marca(QStringLiteral("CheckBox1"), verao);
    ui.escreve(QStringLiteral("Edit1"),
               verao ? QStringLiteral("Horario de Verao Ativado. Sera modificado automaticamente.")
                     : QStringLiteral("Horario de Verao Desativado. Nao entrara no horario de verao automaticamente"));
    if (!difundeConfig(ctx, config)) {
        // If the broadcast fails, the checkbox returns to its previous state and Edit1's message
        // is replaced by the failure text.
        ui.marca(QStringLiteral("CheckBox1"), !verao);
        ui.escreve(QStringLiteral("Edit1"), textoNaoTransmitida);
    }
}
