// Clock, piece counter and hour meter: the operator's everyday commands.
#include "commands/comandos.h"

#include "collection/estado_coleta.h"
#include "core/configuracao.h"
#include "core/lista_servos.h"
#include "core/mostra_link.h"
#include "core/numeros.h"
#include "core/operador.h"
#include "core/regional.h"
#include "core/selecao.h"
#include "database/banco.h"
#include "database/erro_banco.h"
#include "link/leituras.h"
#include "maintenance/manutencao.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// Two upper-case hex digits, zero-padded: 10 gives "0A".
QString hex2(uint8_t b) { return QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper(); }
QString hex4(uint16_t v) { return QStringLiteral("%1").arg(v, 4, 16, QLatin1Char('0')).toUpper(); }
// Two decimal digits, zero-padded, for the clock fields: 7 gives "07".
QString dois(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

// A line of our own in the log, about the servo of the last request.
void registraNoLog(const ContextoComandos& ctx, const QString& texto) {
    const Barramento bus = BarramentoDe(ctx);
    // The line is kept in LinkLog state as well as written and shown, so LinhaLog always holds the
    // line this command produced.
    ctx.link.LinhaLog = MontaLinhaLog(bus, texto);
    Mostra(ctx.ui(), GravaLinhaLog(bus, texto));
}

const QString semMaquina = QStringLiteral("Selecione uma maquina. ");

}  // namespace

// ---- Routines ------------------------------------------------------------------

Resultado ZeraHorimetro(const ContextoComandos& ctx) {
    Operador& ui = ctx.ui();
    Barramento bus = BarramentoDe(ctx);
    // MontaPedido returns the frame length n. The last two bytes of the frame appear in Edit1 as
    // one value with the high byte first, and in Edit2 in the order they were sent: 0x34 then 0x12
    // give "1234" and "3412".
    const int n = MontaPedido(ctx.link, Pedido::ZeraHorimetro, ctx.selecao.atual());
    const auto& b = ctx.link.BufferModbus;
    const uint8_t lo = b[n - 2], hi = b[n - 1];
    const Resultado r = Mostra(ui, ExecutaTransacao(bus, Pedido::ZeraHorimetro, [&] {
        ui.escreve(QStringLiteral("Edit1"), hex4(uint16_t(hi << 8 | lo)));
        ui.escreve(QStringLiteral("Edit2"), hex2(lo) + hex2(hi));
    }));
    // No reply blanks Edit3. A bad reply leaves the status as Mostra set it, and only Bom writes
    // the success lines.
    if (r == Resultado::SemResposta) {
        ui.escreve(QStringLiteral("Edit3"), QString());
    } else if (r == Resultado::Bom) {
        ui.linha(1, QStringLiteral("Reset Horimetro ="), QStringLiteral("Tx Rx OK"));
        ui.linha(2, QStringLiteral("Datalogger ="), QStringLiteral("Horimetros Reinicializados"));
        ui.escreve(QStringLiteral("Edit3"), QStringLiteral(" "));
    }
    return r;
}

// ---- Clock ---------------------------------------------------------------------

void Button1Click(const ContextoComandos& ctx) {
    Operador& ui = ctx.ui();
    // An empty selection text means no servo is chosen. The check comes before any frame is built.
    if (ctx.selecao.TextoSelecao.isEmpty()) {
        ui.mensagem(QStringLiteral("Selecione uma maquina, ou Tx_Todas (todos os servos)W001"));
        return;
    }
    Barramento bus = BarramentoDe(ctx);
    const int n = MontaAcertaRelogio(ctx.link, ctx.selecao.atual(), ctx.relogio->agora());
    const auto& b = ctx.link.BufferModbus;
    // Address byte 0 is the broadcast address. For it, only a port failure is reported as an
    // error, and any other outcome reports the transmission as sent.
    const bool broadcast = b[0] == 0;
    auto mostra = [&] {
        const uint8_t lo = b[n - 2], hi = b[n - 1];
        QStringList dados;
        // The bytes from index 7 up to the last two are shown one by one. The trailing pair is
        // printed as one four-digit group, in sent order.
        for (int i = 7; i < n - 2; ++i)
            dados << hex2(b[i]);
        dados << hex2(lo) + hex2(hi);
        ui.escreve(QStringLiteral("Edit1"), hex4(uint16_t(hi << 8 | lo)));
        ui.escreve(QStringLiteral("Edit2"), dados.join(QLatin1Char(' ')));
        ui.escreve(QStringLiteral("Label2"), QStringLiteral("Dados Enviados"));
    };
    const Resultado r = Mostra(ui, ExecutaTransacao(bus, Pedido::AcertaRelogio, mostra));
    // A port failure has already been shown by Mostra and ends the command before the broadcast
    // message.
    if (r == Resultado::FalhaPorta)
        return;
    if (broadcast) {
        ui.mensagem(QStringLiteral("Data e hora foram transmitidos em Broadcasting (para todos os servos)W002"));
        return;
    }
    if (r == Resultado::Bom) {
        ui.mensagem(QStringLiteral("Tx-Rx -> Ok"));
        return;
    }
    ui.mensagem(QStringLiteral("Tx-Rx -> ERRO!!! E001"));
    // The received byte count is shown so the operator can see how much of a failed reply arrived.
    ui.linha(1, QStringLiteral("Bytes Recebidos"), QString::number(ctx.link.QtdBytesRx));
}

void Button10Click(const ContextoComandos& ctx) {
    Operador& ui = ctx.ui();
    if (ctx.selecao.TextoSelecao.isEmpty()) {
        ui.mensagem(semMaquina + QStringLiteral("W008"));
        return;
    }
    // Reading the clock needs one addressed servo, so address 0 is refused before any frame is
    // built.
    if (ctx.selecao.atual() == 0) {
        ui.mensagem(QStringLiteral("Endereco zero nao se aplica neste caso. Selecione uma maquina. W009"));
        return;
    }
    Barramento bus = BarramentoDe(ctx);
    MontaPedido(ctx.link, Pedido::LeRelogio, ctx.selecao.atual());
    if (Mostra(ui, ExecutaTransacao(bus, Pedido::LeRelogio)) != Resultado::Bom)
        return;  // no reply: the row's lines; bad reply: nothing shown
    static const char* const dias[] = {"", "domingo", "segunda", "terca", "quarta", "quinta", "sexta", "sabado"};
    const auto& b = ctx.link.BufferModbus;
    // Byte 8 is the weekday, 1 to 7, indexing dias starting at domingo. Any other value leaves the
    // day blank rather than indexing past the table.
    const QString dia = b[8] >= 1 && b[8] <= 7 ? QString::fromLatin1(dias[b[8]]) : QString();
    // With b[3..9] = 5, 4, 13, 25, 12, 0, 24, the text is "13:04:05   25/12/2024 " with a blank
    // day, because b[8] is 0.
    const QString texto = dois(b[5]) + ':' + dois(b[4]) + ':' + dois(b[3]) + QStringLiteral("   ") + dois(b[6]) +
                          '/' + dois(b[7]) + QStringLiteral("/20") + dois(b[9]) + ' ' + dia;
    ui.linha(1, QStringLiteral("Servo Respondeu:"), QStringLiteral("Teste Relogio OK"));
    ui.linha(2, QStringLiteral("Relogio do Servo"), texto);
    ui.linha(3, QStringLiteral("Quantidade de Bytes"), QString::number(ctx.link.QtdBytesRx) + QStringLiteral("  bytes"));
}

// ---- Piece counter ---------------------------------------------------------------

void btAtualizaPecasClick(const ContextoComandos& ctx) {
    Operador& ui = ctx.ui();
    if (ctx.selecao.TextoSelecao.isEmpty()) {
        ui.mensagem(semMaquina + QStringLiteral("W003"));
        return;
    }
    // Only a successful counter read reaches the update of Edit5 and the status line.
    if (!LeContador(ctx))
        return;
    ui.escreve(QStringLiteral("Edit5"), QString::number(ctx.comandos.ContadorPecas));
    ui.linha(1, QStringLiteral("Servo disse"), QStringLiteral("Valor Atualizado OK"));
    ui.escreve(QStringLiteral("Edit2"), QStringLiteral("Quantidade de pecas"));
}

void Button16Click(const ContextoComandos& ctx) {
    Operador& ui = ctx.ui();
    const QString& sel = ctx.selecao.TextoSelecao;
    if (sel.isEmpty()) {
        ui.mensagem(semMaquina + QStringLiteral("W040"));
        return;
    }
    // Address 0 only warns here. The command still continues and writes to every servo.
    if (sel == QLatin1String("0"))
        ui.mensagem(QStringLiteral("Tem certeza que quer alterar todos os servos?. W041"));
    // The current count is read first so Edit5 shows it while the operator types. Only a port
    // failure stops here.
    if (Mostra(ui, leContador(ctx)) == Resultado::FalhaPorta)
        return;  // E027 ends the command, as in the other commands
    ui.escreve(QStringLiteral("Edit5"), QString::number(ctx.comandos.ContadorPecas));

    const auto entrada = ui.entrada(QStringLiteral("Quantidade de Pecas"),
                                    QStringLiteral("Valor entre 0 e 4.294.967.295"), QString());
    // A cancelled dialog and an empty answer are treated alike: nothing is sent.
    if (!entrada || entrada->isEmpty()) {
        ui.mensagem(QStringLiteral("Numero de Pecas sem alteracao. W042"));
        ui.escreve(QStringLiteral("Edit1"), QStringLiteral("Sem Alteracao"));
        ui.escreve(QStringLiteral("Edit2"), QString());
        return;
    }
    // Edit5 takes the typed text before validation and is blanked again below if the text is not a
    // number of 0 or more.
    ui.escreve(QStringLiteral("Edit5"), *entrada);
    // lerInteiro gives no value for text that is not a number. Negative values and values above
    // the 32-bit range get separate messages, and the comparison is made before the cast to
    // uint32_t, so 4294967296 is refused instead of wrapping to 0.
    const auto v = lerInteiro(*entrada);
    if (!v || *v < 0) {
        ui.escreve(QStringLiteral("Edit5"), QString());
        ui.mensagem(QStringLiteral("Tem que ser um Numero entre 0 a 4.294.967.295. W044"));
        return;
    }
    if (*v > 4294967295LL) {
        ui.mensagem(QStringLiteral("Valor acima do permitido (4.294.967.295). W045"));
        return;
    }
    Barramento bus = BarramentoDe(ctx);
    MontaGravaContador(ctx.link, ctx.selecao.atual(), uint32_t(*v));
    const Resultado r = Mostra(ui, ExecutaTransacao(bus, Pedido::GravaContador));
    if (r == Resultado::Bom) {
        ui.linha(1, QStringLiteral("Valor alterado para :"), *entrada);
        ui.linha(2, QStringLiteral("Tx->Rx"), QStringLiteral("Alteracao pecas OK"));
    } else if (r != Resultado::FalhaPorta && sel == QLatin1String("0")) {
        ui.escreve(QStringLiteral("Edit1"), QStringLiteral("Tx em Broadcasting. Verifique a alteracao em cada servo"));
    }
}

// ---- Hour meter -------------------------------------------------------------------

void btLeHorimClick(const ContextoComandos& ctx) {
    Operador& ui = ctx.ui();
    const QString& sel = ctx.selecao.TextoSelecao;
    if (sel.isEmpty()) {
        ui.mensagem(semMaquina + QStringLiteral("W26"));
        return;
    }
    if (sel == QLatin1String("0")) {
        ui.mensagem(QStringLiteral("Endereco zero nao e valido para esta operacao. W27"));
        return;
    }
    // Only a port failure stops here. A silent or bad reply falls through to the FlagsErro check
    // below.
    if (MostraHorimetro(ctx, leHorimetro(ctx)) == Resultado::FalhaPorta)
        return;  // the port message ends the command

    EstadoLink& l = ctx.link;
    // An error reported earlier (even by another command) blanks this display
    // once; kept as operators know it.
    if (l.FlagsErro != 0) {
        // FlagsErro is cleared before blanking, so the next read shows real values unless a new
        // error is raised.
        l.FlagsErro = 0;
        for (const char* c : {"Edit6", "Edit7", "Edit8"})
            ui.escreve(QString::fromLatin1(c), QStringLiteral("00:00:00"));
        ui.escreve(QStringLiteral("teData"), QString());
        return;
    }
    const DadosHorimetro& h = ctx.comandos.LeituraHorimetro;
    // CheckBox2 chooses between hundredths of an hour and H:M:S for all three times and their
    // labels.
    const bool cent = ui.marcado(QStringLiteral("CheckBox2"));
    ui.escreve(QStringLiteral("Edit6"), textoHorimetro(h.HorasTrabalho, h.MinutosTrabalho, h.SegundosTrabalho, cent));
    ui.escreve(QStringLiteral("Edit7"), textoHorimetro(h.HorasParado, h.MinutosParado, h.SegundosParado, cent));
    ui.escreve(QStringLiteral("Edit8"),
               textoHorimetro(h.HorasEnergizado, h.MinutosEnergizado, h.SegundosEnergizado, cent));
    const QString forma = cent ? QStringLiteral("1/100 ") : QStringLiteral("H:M:S ");
    ui.escreve(QStringLiteral("Label10"), forma + QStringLiteral("Trabalho"));
    ui.escreve(QStringLiteral("Label11"), forma + QStringLiteral("Parado"));
    ui.escreve(QStringLiteral("Label12"), forma + QStringLiteral("Energizado"));
    ui.escreve(QStringLiteral("Edit9"), QString::number(h.ValorHon));
    ui.escreve(QStringLiteral("Edit10"), QString::number(h.ValorEnergizado));

    // The totals are updated on every read that passes the error check, before Geral is consulted.
    TotalizaHorimetro(ctx, ctx.banco.SQL3DsManut);

    try {
        Tabela& g = ctx.banco.dsetGeral;
        g.abre();
        // teData shows the reset time stored in Geral for this address, or blank when Geral has no
        // row for it.
        ui.escreve(QStringLiteral("teData"), g.localiza(ctx.selecao.atual()) ? g.texto("ParcReset") : QString());
    } catch (const std::exception& e) {
        // A database failure here only shows a message, after the displays and totals have already
        // been updated.
        ui.mensagem(MensagemBanco(
            QStringLiteral("Verifique se o banco de dados KV4620.sqlite esta no subdiretorio \\dados. W028"), e));
    }
}

// Changing the format re-reads the servo instead of reformatting the values already shown.
void CheckBox2Change(const ContextoComandos& ctx) { btLeHorimClick(ctx); }

void btRstHorimClick(const ContextoComandos& ctx) {
    Operador& ui = ctx.ui();
    if (ctx.selecao.TextoSelecao.isEmpty()) {
        ui.mensagem(semMaquina + QStringLiteral("W004"));
        return;
    }
    // Only the current servo is reset (every servo when it is address 0): the
    // warning and the question are about that address.
    const uint8_t a = ctx.selecao.atual();
    // Address 0 needs an extra, stronger confirmation before the usual one. Only Sim continues;
    // Nao and Cancelar both end the command.
    if (a == 0 &&
        ui.pergunta(QStringLiteral("CUIDADO. Ressetar todos os servos da rede (endereco zero selecionado) ?"),
                    Botoes::SimNaoCancelar) != Resposta::Sim)
        return;
    if (ui.pergunta(QStringLiteral("Deletar Horimetro, do servo com endereco ") + QString::number(a) +
                        QStringLiteral(" ?"),
                    Botoes::SimNaoCancelar) != Resposta::Sim)
        return;

    // Hours counted before the reset reach the totals first.
    Resultado zerou;
    {
        // The guard's scope covers the read, the totalisation and the reset, and ends before the
        // database is updated.
        TransacaoEmCurso guarda(ctx.link);
        const Resultado leu = MostraHorimetro(ctx, leHorimetro(ctx));
        if (leu == Resultado::FalhaPorta)
            return;
        TotalizaHorimetro(ctx, ctx.banco.SQL3DsManut);
        // Without a reading the hours since the last totalisation would be
        // lost on the device: no reset (a broadcast has no reading to wait for).
        if (leu != Resultado::Bom && a != 0) {
            registraNoLog(ctx, QStringLiteral("Horimetro nao ressetado: leitura falhou"));
            ui.linha(3, QStringLiteral("Reset Horimetro ="), QStringLiteral("Nao enviado: leitura falhou"));
            return;
        }
        // zerou is assigned only on this path. Every earlier exit from the block returns.
        zerou = ZeraHorimetro(ctx);
    }
    if (zerou == Resultado::FalhaPorta)
        return;
    // A servo that never heard the reset keeps counting from its old value:
    // zeroing its Prev columns would add those hours to the totals again.
    if (zerou == Resultado::SemResposta && a != 0) {
        registraNoLog(ctx, QStringLiteral("Reset sem resposta: banco de dados nao atualizado"));
        ui.linha(3, QStringLiteral("Reset Horimetro ="), QStringLiteral("Sem resposta: banco nao atualizado"));
        return;
    }

    // Both tables are looked up by the servo address.
    const int item = a;
    try {
        Tabela& m = ctx.banco.SQL3DsManut;
        m.abre();
        // The Prev columns are zeroed only when the address has a row in Manut. Without one,
        // nothing changes and no error is raised.
        if (m.localiza(item)) {
            m.edita();
            m.define("PrevOn", 0.0);
            m.define("PrevOff", 0.0);
            m.define("PrevLin", 0.0);
            m.posta();
            m.aplica();
        }
    } catch (const std::exception& e) {
        ui.mensagem(MensagemBanco(
            QStringLiteral("Tabela Manut nao encontrada. Verifique o caminho do banco de dados KV4620.sqlite. E002"),
            e));
        return;
    }

    try {
        Tabela& g = ctx.banco.dsetGeral;
        g.abre();
        const QDateTime agora = ctx.relogio->agora();
        // An existing row gets the new reset time. A missing one is created with the address and
        // the name taken from the servo list.
        if (g.localiza(item)) {
            g.edita();
            g.define("ParcReset", agora);
        } else {
            g.adiciona();
            g.define("ParcReset", agora);
            g.define("Endereco", item);
            g.define("NomeServo", ctx.lista.nome(item));
        }
        g.posta();
        g.aplica();
        // teData is read back from the table after aplica, so it shows the value as the table
        // returns it.
        ui.escreve(QStringLiteral("teData"), g.texto("ParcReset"));
    } catch (const std::exception& e) {
        ui.mensagem(MensagemBanco(QStringLiteral("Verifique se o Banco de dados esta no subdiretorio \\dados. E003"), e));
    }
}
