/*
 * Runs the timed failure check and the failures window. A check round sends a read to each
 * selected servo over the bus, stores one row per servo in the failures table and gathers the
 * servos whose state is not Falhas::Ok. Those failures go to AvisaFalha, which notices only those
 * not already on an open notice and can start a looping sound. Timer2Timer counts the minutes and
 * starts a round when the count reaches the interval typed on Form1; btFalhasClick checks that
 * interval and switches the timer. EstadoFalhas holds the shared count, open notices, named
 * failures and sound flags, and the FrmFalhas handlers annotate, search, delete or empty the
 * table.
 */
#include "failures/falhas.h"

#include "core/configuracao.h"
#include "core/controles_form1.h"
#include "core/lista_servos.h"
#include "core/mostra_link.h"
#include "core/numeros.h"
#include "core/operador.h"
#include "core/regional.h"
#include "core/selecao.h"
#include "database/banco.h"
#include "database/comando_sql.h"
#include "database/erro_banco.h"
#include "failures/controles_frmfalhas.h"
#include "failures/estado_falhas.h"
#include "link/transacao.h"

#include <QDir>
#include <algorithm>

namespace {
namespace p = controles::Form1;
// Grade names the grid of the failures window, Intervalo the Form1 field with the minutes, Estado
// the table column with the servo state.
const QString Grade = QString::fromLatin1(controles::frmFalhas::dbgFalhas);
const QString Intervalo = QString::fromLatin1(p::teFalhas);
const QString Estado = QStringLiteral("Estado_Servo");

// Joins the addresses of the reads, e.g. servos 3 and 7 give "3, 7".
QString servosDe(const std::vector<FalhaLida>& v) {
    QStringList l;
    for (const FalhaLida& f : v)
        l << QString::number(f.endereco);
    return l.join(QStringLiteral(", "));
}

// Stamps the text with the context clock's date and time, then writes and shows the log line on
// the bus of the context.
void registra(const ContextoFalhas& ctx, const QString& texto) {
    ctx.link.LinhaLog = texto + ' ' + Regional::dataHora(ctx.relogio->agora());
    Mostra(ctx.ui(), GravaLinhaLog(BarramentoDe(ctx)));
}
}  // namespace

// Decodes a state byte: 0 to Falhas::Ok, 1 to 3 to named states, any other value kept as its
// number, e.g. 9 gives "9".
QString EstadoDoServo(uint8_t baixo) {
    switch (baixo) {
    case 0: return Falhas::Ok;
    case 1: return QStringLiteral("Contador");
    case 2: return QStringLiteral("Horimetro");
    case 3: return QStringLiteral("Horim/Cont");
    default: return QString::number(baixo);
    }
}

void AbreFalhas(const ContextoFalhas& ctx) { ctx.banco.dsetFalhas.abre(); }

// Stores one row for the current selection address: the state is OffErroRx when FlagsErro is set,
// otherwise decoded from byte 4 of the reply buffer. With motivo null a failed apply throws on;
// otherwise the row is dropped, the reason goes into motivo, and the read is still returned so the
// caller can report it.
FalhaLida GravaFalha(const ContextoFalhas& ctx, QString* motivo) {
    Tabela& t = ctx.banco.dsetFalhas;
    const EstadoLink& l = ctx.link;
    FalhaLida f;
    f.endereco = ctx.selecao.atual();
    f.nome = ctx.lista.nome(f.endereco);
    f.quando = ctx.relogio->agora();
    f.estado = l.FlagsErro != 0 ? Falhas::OffErroRx : EstadoDoServo(l.BufferModbus[4]);
    t.adiciona();
    t.define(QStringLiteral("Endereco"), f.endereco);
    t.define(QStringLiteral("NomeServo"), f.nome);
    t.define(QStringLiteral("Data_Tx"), f.quando.date());
    t.define(QStringLiteral("Hora_Tx"), f.quando.time());
    t.define(Estado, f.estado);
    t.posta();
    // Taken before applying, so a failed apply can discard exactly this row.
    const IdLinha linha = t.atual();
    try {
        t.aplica();
    } catch (const std::exception& e) {
        if (!motivo)
            throw;
        // Left pending, the next check's apply would store it late, twice.
        try {
            t.descartaPendentes({linha});
        } catch (const std::exception&) {
        }
        *motivo = MotivoBanco(e);
    }
    return f;
}

// A check round: needs a selection and a nonzero list address, then reads each selected servo
// inside one bus transaction and stores its row. lidos is emptied first and gets one (address,
// state) per servo read, stored or not.
void btVerificaFalhaClick(const ContextoFalhas& ctx) {
    Operador& ui = ctx.ui();
    AbreFalhas(ctx);
    if (ctx.selecao.TextoSelecao.isEmpty()) {
        ui.mensagem(QStringLiteral("Selecione uma maquina. W006"));
        return;
    }
    if (ctx.lista.atual() == 0) {
        ui.mensagem(QStringLiteral(
            "Endereco zero nao se aplica neste caso. Selecione uma ou mais maquinas. W007"));
        return;
    }
    VerificaSelecao(ctx.lista, ctx.selecao, ui);
    ctx.falhas.lidos.clear();
    // falhas feeds the notice, naoGravadas the E067 report; motivo keeps the reason of the last
    // row that failed to store.
    std::vector<FalhaLida> falhas, naoGravadas;
    QString motivo;
    {
        // The whole round is one command: no timer starts another between servos.
        TransacaoEmCurso emCurso(ctx.link);
        Barramento bus = BarramentoDe(ctx);
        Selecao& s = ctx.selecao;
        // IndiceSelecao runs from 1 to QtdSelecionados; with zero selected no servo is read.
        for (s.IndiceSelecao = 1; s.IndiceSelecao <= s.QtdSelecionados; ++s.IndiceSelecao) {
            // A port that fails has shown its message: the other servos would
            // only repeat it, and nothing was learnt about them.
            try {
                // Returning here skips the status line and the notice; rows already stored in this
                // round stay.
                if (Mostra(ui, EnviaLeitura(bus, s.atual(), 18, 1)) == Resultado::FalhaPorta)
                    return;
                // A reply that is not good marks FlagsErro: GravaFalha reads no state from it.
                if (Mostra(ui, RecebeResposta(bus)) == Resultado::FalhaPorta)
                    return;
            } catch (const ErroPorta& e) {
                // Gone in the middle of the round: closed, so the next check opens it anew.
                ctx.porta->fecha();
                const QString texto = textoFalhaDaPorta(e.textoOperador());
                registra(ctx, texto);
                ui.mensagem(texto);
                return;
            }
            // Fresh for each servo, so one servo's store failure does not mark the next one.
            QString porque;
            const FalhaLida f = GravaFalha(ctx, &porque);
            ctx.falhas.lidos.emplace_back(f.endereco, f.estado);
            if (!porque.isEmpty()) {
                naoGravadas.push_back(f);
                motivo = porque;
            }
            if (f.estado != Falhas::Ok)
                falhas.push_back(f);
        }
    }
    // The status says complete only when every row of the round was stored.
    if (naoGravadas.empty()) {
        ui.escreve(p::Edit1, QStringLiteral("Coleta de falhas completa"));
    } else {
        // Said without waiting for the operator: the timed check goes on.
        const QString texto = QStringLiteral("Falhas dos servos %1 nao gravadas na tabela tbFalhas e descartadas: %2 E067")
                                  .arg(servosDe(naoGravadas), motivo);
        registra(ctx, texto);
        ui.escreve(p::Edit1, texto);  // after the log, which writes the status lines
        MostraAviso(ctx, texto);
    }
    // Only when the notice box is checked; an empty list, or one already on screen, shows nothing.
    if (ui.marcado(p::ckbSinalPopup))
        AvisaFalha(ctx, falhas);
}

// Switches the timed check on or off after checking that a servo is selected and the interval is a
// whole number from 0 to 255; a bad entry clears the field and leaves the state as it was.
void btFalhasClick(const ContextoFalhas& ctx) {
    Operador& ui = ctx.ui();
    EstadoFalhas& f = ctx.falhas;
    if (ctx.selecao.TextoSelecao.isEmpty()) {
        ui.mensagem(QStringLiteral("Selecione ao menos um servo na lista. W011"));
        return;
    }
    const QString texto = ui.texto(Intervalo);
    if (texto.isEmpty()) {
        ui.mensagem(QStringLiteral("Nao entrou com tempo em minutos. Maximo 255 minutos. W012"));
        return;
    }
    const std::optional<qint64> n = lerInteiro(texto);
    if (!n) {
        ui.mensagem(QStringLiteral("So pode conter numero, nao letras. W013"));
        ui.escreve(Intervalo, QString());
        return;
    }
    if (*n > 255 || *n < 0) {
        ui.mensagem(QStringLiteral("Valor nao pode ser maior que 255 ou negativo. W014"));
        ui.escreve(Intervalo, QString());
        return;
    }
    // The sound only comes with the notice.
    if (ui.marcado(p::ckbSom))
        ui.marca(p::ckbSinalPopup, true);
    f.VerificacaoAtiva = !f.VerificacaoAtiva;
    if (f.VerificacaoAtiva) {
        // A count left from before would make the first check come early, or
        // never when it is already past the interval.
        f.MinutosFalha = 0;
        // Stopping before starting restarts the period from now, so the first tick comes a full
        // minute after switching on.
        f.Timer2.stop();
        f.Timer2.start();
        ui.escreve(p::btFalhas, Falhas::LegendaDesativar);
        ui.defineCor(Intervalo, Falhas::CorAtiva);
    } else {
        f.Timer2.stop();
        ui.escreve(p::btFalhas, Falhas::LegendaAtivar);
        ui.defineCor(Intervalo, Falhas::CorInativa);
    }
}

// Counts one minute per tick and runs a round when the count equals the interval, reading the
// field at each tick so an edit applies at once. With 5, ticks one to four only count and the
// fifth runs the round and resets. With 0 the count is 1 after the first tick, above the interval,
// and is reset each time, so no round runs. A field that is not an integer throws ErroGeral.
void Timer2Timer(const ContextoFalhas& ctx) {
    // A tick that comes while the bus is at work (the waits let timers run)
    // is dropped: a check must not start inside another command. That minute
    // is not counted, so the check comes at most one tick late.
    if (LinkOcupado(ctx.link))
        return;
    EstadoFalhas& f = ctx.falhas;
    ++f.MinutosFalha;
    const QString texto = ctx.ui().texto(Intervalo);
    const std::optional<qint64> n = lerInteiro(texto);
    if (!n)
        throw ErroGeral(QStringLiteral("'%1' nao e um valor inteiro valido").arg(texto));
    if (*n == f.MinutosFalha) {
        f.MinutosFalha = 0;
        btVerificaFalhaClick(ctx);
    } else if (f.MinutosFalha > *n) {
        // The interval was lowered below the count: start counting again.
        f.MinutosFalha = 0;
    }
}

// With a notice board set the notice stays open and aoFechar runs when it is closed; otherwise a
// message is shown and aoFechar runs right after it, so the open count and sound still unwind.
void MostraAviso(const ContextoFalhas& ctx, const QString& texto, std::function<void()> aoFechar) {
    if (ctx.falhas.avisos) {
        ctx.falhas.avisos->mostra(texto, std::move(aoFechar));
        return;
    }
    ctx.ui().mensagem(texto);
    if (aoFechar)
        aoFechar();
}

// Notices each (address, state) once while a notice naming it is open: two reads of servo 4 as
// "Contador" in one list give one line, while servo 4 on an open notice with a new state is named
// again. One more open notice is counted before the sound starts.
void AvisaFalha(const ContextoFalhas& ctx, const std::vector<FalhaLida>& falhas) {
    Operador& ui = ctx.ui();
    EstadoFalhas& f = ctx.falhas;
    std::vector<std::pair<int, QString>> novas;
    QStringList linhas;
    for (const FalhaLida& x : falhas) {
        const std::pair<int, QString> chave{x.endereco, x.estado};
        if (f.naTela.count(chave) || std::find(novas.begin(), novas.end(), chave) != novas.end())
            continue;
        novas.push_back(chave);
        linhas << QStringLiteral("E041 Falha ->  ") + x.nome + QStringLiteral(" (") + x.estado + QStringLiteral(") ") +
                      QStringLiteral("em:  ") + Regional::data(x.quando.date()) + QStringLiteral(" ") +
                      Regional::hora(x.quando.time());
    }
    if (novas.empty())
        return;
    f.naTela.insert(novas.begin(), novas.end());
    ++f.avisosAbertos;
    // Started only when the sound box is checked, a player exists and nothing is playing already;
    // a missing file is noticed at each attempt, no audio output only once per run.
    if (ui.marcado(p::ckbSom) && f.som && !f.somTocando) {
        switch (f.som->toca(QDir(ctx.dirTrabalho).filePath(Falhas::ArquivoSom))) {
        case Som::Resultado::Tocando: f.somTocando = true; break;
        case Som::Resultado::SemArquivo:
            MostraAviso(ctx, QStringLiteral("Arquivo de som nao existe no diretorio do programa. E040"));
            break;
        case Som::Resultado::SemSaida:
            if (!f.avisouSemSaida) {
                f.avisouSemSaida = true;
                const QString texto =
                    QStringLiteral("Nenhuma saida de audio no computador: o som de falha nao pode tocar. W069");
                registra(ctx, texto);
                ui.escreve(p::Edit2, texto);  // after the log, which writes the status lines
            }
            break;
        }
    }
    // The state lives for the whole run, so the close handler can keep its address.
    EstadoFalhas* estado = &f;
    MostraAviso(ctx, linhas.join(QStringLiteral("\r\n")), [estado, novas] {
        for (const auto& chave : novas)
            estado->naTela.erase(chave);
        // The sound stops only when the last stacked notice is closed.
        if (--estado->avisosAbertos == 0 && estado->somTocando) {
            estado->somTocando = false;
            if (estado->som)
                estado->som->para();
        }
    });
}

namespace FrmFalhas {

// Writes the operator's text, cut to TamanhoMotivo, into the reason of the current row; a
// cancelled or empty entry changes nothing.
void btAnotarFalhaClick(const ContextoFalhas& ctx, Operador& ui) {
    Tabela& t = ctx.banco.dsetFalhas;
    const std::optional<QString> texto = ui.entrada(QStringLiteral("Entre com a falha ocorrida"), {}, {});
    if (!texto || texto->isEmpty())
        return;
    AbreFalhas(ctx);
    // On an empty table an edit would append a row with no state, which
    // every later notice would stumble on: there is no row to annotate.
    if (t.vazia())
        return;
    t.edita();
    t.define(QStringLiteral("Motivo_Falha"), texto->left(Falhas::TamanhoMotivo));
    t.posta();
    t.aplica();
    ui.define(Grade, "colunaSelecionada", Falhas::ColunaEstado);
}

// Looks for the next row whose state is not Falhas::Ok, from the first row when no search is under
// way and from the current row otherwise. A null state stops the search with E042; reaching the
// end says W056 and clears the flag, so the next search starts from the top.
void btBuscaManClick(const ContextoFalhas& ctx, Operador& ui) {
    Tabela& t = ctx.banco.dsetFalhas;
    EstadoFalhas& f = ctx.falhas;
    AbreFalhas(ctx);
    if (f.BuscaIniciada == 0) {
        t.primeiro();
        f.BuscaIniciada = 1;
    }
    for (; !t.fim(); t.proximo()) {
        if (t.nulo(Estado)) {
            ui.mensagem(QStringLiteral("Valor informado na coluna Estado do Servo nao valido (null). E042"));
            return;
        }
        if (t.texto(Estado) != Falhas::Ok) {
            ui.define(Grade, "colunaSelecionada", Falhas::ColunaNome);
            if (ui.pergunta(QStringLiteral("Buscar outra falha?."), Botoes::SimCancelar,
                            QStringLiteral("Encontrou Falha ->")) != Resposta::Sim)
                return;
        }
    }
    ui.mensagem(QStringLiteral("Fim da tabela. W056"));
    f.BuscaIniciada = 0;
}

// Deletes the current row only when the table has one, then applies and reloads in either case.
void btDeletarRegClick(const ContextoFalhas& ctx, Operador& ui) {
    Tabela& t = ctx.banco.dsetFalhas;
    if (ui.pergunta(QStringLiteral("Quer apagar o registro selecionado definitivamente ?"),
                    Botoes::SimNaoCancelar) != Resposta::Sim)
        return;
    AbreFalhas(ctx);
    if (!t.vazia())
        t.exclui();
    t.aplica();
    t.recarrega();
}

// After confirmation, passes EsvaziaTabela a statement deleting every row and the query for the
// table.
void btApagarTabClick(const ContextoFalhas& ctx, Operador& ui) {
    Tabela& t = ctx.banco.dsetFalhas;
    if (ui.pergunta(QStringLiteral("Apagar toda a Tabela de Falhas ?"), Botoes::SimNaoCancelar) !=
        Resposta::Sim)
        return;
    AbreFalhas(ctx);
    EsvaziaTabela(t, QStringLiteral("DELETE  FROM tbFalhas"), QStringLiteral("SELECT * FROM tbFalhas"));
}

}  // namespace FrmFalhas
