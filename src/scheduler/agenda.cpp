#include "scheduler/agenda.h"

#include "collection/coleta.h"
#include "collection/estado_coleta.h"
#include "core/configuracao.h"
#include "core/lista_servos.h"
#include "core/mostra_link.h"
#include "core/operador.h"
#include "core/regional.h"
#include "core/selecao.h"
#include "database/banco.h"
#include "link/porta_rede.h"
#include "link/transacao.h"
#include "scheduler/controles_fcolaut.h"
#include "scheduler/estado_agenda.h"

#include <QRegularExpression>
#include <algorithm>
#include <QScopeGuard>

namespace c = controles::FColAut;

namespace Agenda {
namespace {
// Index: slot number.
const char* const Horarios[] = {nullptr, c::Edit1, c::Edit2, c::Edit3, c::Edit4, c::Edit5};
const char* const Caixas[] = {nullptr, c::CheckBox1, c::CheckBox2, c::CheckBox3, c::CheckBox4, c::CheckBox5};
const char* const Listas[] = {nullptr, c::ListBox1, c::ListBox2, c::ListBox3, c::ListBox4, c::ListBox5};
}  // namespace
QString campoHorario(int n) { return QLatin1String(Horarios[n]); }
QString caixa(int n) { return QLatin1String(Caixas[n]); }
QString listaNomes(int n) { return QLatin1String(Listas[n]); }
QString campoSituacao(int n) { return QStringLiteral("lbSituacao%1").arg(n); }

std::optional<int> lerHorario(const QString& texto) {
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{1,2}):(\\d{2}):(\\d{2})\\s*$"));
    const QRegularExpressionMatch m = re.match(texto);
    if (!m.hasMatch())
        return std::nullopt;
    const int h = m.captured(1).toInt(), min = m.captured(2).toInt(), s = m.captured(3).toInt();
    if (h > 23 || min > 59 || s > 59)
        return std::nullopt;
    return h * 3600 + min * 60 + s;
}

QString textoHorario(int segundos) { return Regional::hora(QTime(0, 0).addSecs(segundos % 86400)); }

int duracaoPeriodo(int inicio, std::optional<int> fim) {
    if (!fim)
        return 0;
    // A "Fim" before "Inicio" ends the period on the next day (a night period).
    return ((*fim - inicio) % 86400 + 86400) % 86400;
}

bool dentroDoPeriodo(int t, int inicio, std::optional<int> fim) {
    return ((t - inicio) % 86400 + 86400) % 86400 < duracaoPeriodo(inicio, fim);
}

int proximaColeta(int inicio, int periodo, std::optional<int> fim, int agora) {
    const int duracao = duracaoPeriodo(inicio, fim);
    if (periodo <= 0 || duracao == 0)
        return inicio;
    // Offsets from "Inicio", so a night period runs on past midnight.
    const int desdeInicio = ((agora - inicio) % 86400 + 86400) % 86400;
    if (desdeInicio < duracao)
        for (int k = periodo; k < duracao; k += periodo)
            if (k > desdeInicio)
                return (inicio + k) % 86400;
    return inicio;
}
}  // namespace Agenda

namespace {
const QString NomesSlot[] = {{}, "T1", "T2", "T3", "T4", "P1"};

// The present moment to the whole second: due times are whole seconds.
QDateTime segundo(const QDateTime& t) {
    QDateTime r = t;
    r.setTime(QTime(t.time().hour(), t.time().minute(), t.time().second()));
    return r;
}
QDateTime agoraSegundo(const ContextoAgenda& ctx) { return segundo(ctx.relogio->agora()); }

// The latest moment when time of day `horario` fell due within (desde,
// agora], when it is after `ultimo` (the moment the slot last fired for):
// however long the gap, a slot fires once for it, never again for an older
// moment. An `ultimo` more than a day ahead is a clock that was set back
// and is not trusted.
std::optional<QDateTime> vencimento(int horario, const QDateTime& desde, const QDateTime& agora,
                                    const QDateTime& ultimo) {
    QDateTime d(agora.date(), QTime(0, 0).addSecs(horario));
    if (d > agora)
        d = d.addDays(-1);
    if (d <= desde)
        return std::nullopt;
    if (ultimo.isValid() && d <= ultimo && ultimo <= agora.addDays(1))
        return std::nullopt;
    return d;
}

void registraAgenda(const ContextoAgenda& ctx, const QString& texto) {
    ctx.link.LinhaLog = texto + ' ' + Regional::dataHora(ctx.relogio->agora());
    Mostra(ctx.ui(), GravaLinhaLog(BarramentoDe(ctx)));
}

QString listaEnderecos(const std::vector<uint8_t>& v) {
    QStringList l;
    for (uint8_t a : v)
        l << QString::number(a);
    return l.isEmpty() ? QStringLiteral("nenhum") : l.join(',');
}

void defineTimer1(const ContextoAgenda& ctx, bool liga) {
    EstadoAgenda& ag = ctx.agenda;
    // Counting starts when the timer does: a slot disabled until now must
    // not fire for times that passed while it was off.
    if (liga && !ag.Timer1Ativo)
        ag.ultimoTique = agoraSegundo(ctx);
    ag.Timer1Ativo = liga;
    if (ag.aoMudarTimer1)
        ag.aoMudarTimer1(liga);
}

// A scheduled collection for due moment `d`: logged with its slot, servos,
// outcome and whether it is late; one that fails is logged and the
// schedule goes on.
void coletaAgendada(const ContextoAgenda& ctx, int n, const QDateTime& d, const QDateTime& agora) {
    EstadoAgenda& ag = ctx.agenda;
    LeSelecaoTurno(ctx, n);
    const std::vector<uint8_t> servos = ag.EnderecosTurno[size_t(n)];
    // Another second than its own: a catch-up (the thread was held, the PC slept).
    const bool atrasada = d < agora;
    const QString quando = atrasada ? QStringLiteral("atrasada (recuperacao), prevista para ") + Regional::dataHora(d)
                                    : QStringLiteral("no horario ") + Regional::dataHora(d);
    const QString cabeca = QStringLiteral("Coleta automatica ") + NomesSlot[n];
    // Another program holds the bus (a command, the window), or the network
    // gateway in front of it cannot be reached (rebooting): the slot waits
    // instead of being lost, and is said once.
    if (ag.tentaDeNovo[size_t(n)].isValid() && agora < ag.tentaDeNovo[size_t(n)])
        return;
    if (!ctx.porta->aberta() && !ctx.porta->abre() && !ctx.porta->motivoFalha().isEmpty()) {
        // E090: the gateway did not take the connection (E080 is a holder of its lock).
        const bool rede = EhEnderecoRede(ctx.porta->nome()) && ctx.porta->motivoFalha().endsWith(QLatin1String("E090"));
        if (!ag.pendente[size_t(n)].isValid())
            registraAgenda(ctx, cabeca + QStringLiteral(" adiada - ") + quando + QStringLiteral(": ") +
                                    ctx.porta->motivoFalha() +
                                    (rede ? QStringLiteral(" Sera feita quando o conversor responder.")
                                          : QStringLiteral(" Sera feita quando a porta ficar livre.")));
        ag.pendente[size_t(n)] = d;
        // A connect may take seconds: a gateway is asked again every ten seconds.
        ag.tentaDeNovo[size_t(n)] = rede ? agora.addSecs(10) : QDateTime();
        ag.ultimaColeta[size_t(n)] = Regional::dataHora(ctx.relogio->agora()) +
                                     (rede ? QStringLiteral(" (adiada: conversor de rede sem conexao)")
                                           : QStringLiteral(" (adiada: porta em uso)"));
        return;
    }
    ag.pendente[size_t(n)] = QDateTime();
    ag.tentaDeNovo[size_t(n)] = QDateTime();
    ag.ultimaColeta[size_t(n)] = Regional::dataHora(ctx.relogio->agora()) + (atrasada ? QStringLiteral(" (atrasada)") : QString());
    try {
        ColetarTurno(ctx, n);
    } catch (const std::exception& e) {
        registraAgenda(ctx, cabeca + ' ' + QString::fromUtf8(e.what()) + QStringLiteral(" - ") + quando);
        ag.ultimaColeta[size_t(n)] += QStringLiteral(" falhou");
        return;
    }
    std::vector<uint8_t> faltam;
    for (uint8_t a : servos)
        if (std::find(ctx.coleta.ServosColetados.begin(), ctx.coleta.ServosColetados.end(), a) ==
            ctx.coleta.ServosColetados.end())
            faltam.push_back(a);
    registraAgenda(ctx, cabeca + QStringLiteral(" servos ") + listaEnderecos(servos) + QStringLiteral(" - ") +
                            quando + QStringLiteral(": coletados ") + listaEnderecos(ctx.coleta.ServosColetados) +
                            QStringLiteral("; nao coletados ") + listaEnderecos(faltam));
}
}  // namespace

std::vector<uint8_t> LeEnderecosSelecao(const QString& texto) {
    std::vector<uint8_t> enderecos;
    for (const QString& campo : texto.split(',', Qt::SkipEmptyParts)) {
        if (enderecos.size() >= 255)
            break;
        // A field that is not a servo address would collect the wrong servo
        // (or all of them, as 0): it is left out.
        bool ok = false;
        const int a = campo.trimmed().toInt(&ok);
        if (ok && a >= 1 && a <= 247)
            enderecos.push_back(uint8_t(a));
    }
    return enderecos;
}

void LeSelecaoTurno(const ContextoAgenda& ctx, int n) {
    ctx.agenda.EnderecosTurno[size_t(n)] = LeEnderecosSelecao(ctx.agenda.SelecaoTurno[size_t(n)]);
}

void CarregaSelecaoTurno(const ContextoAgenda& ctx, int n) {
    LeSelecaoTurno(ctx, n);
    Selecao& s = ctx.selecao;
    const std::vector<uint8_t>& enderecos = ctx.agenda.EnderecosTurno[size_t(n)];
    for (size_t j = 1; j <= enderecos.size(); ++j) {
        s.EnderecosSelecionados[j] = enderecos[j - 1];
        // Only makes the text non-empty for the collection run.
        s.TextoSelecao += QString::number(j);
    }
}

void ColetarTurno(const ContextoAgenda& ctx, int n) {
    Selecao& s = ctx.selecao;
    // The whole slot is one bus operation: no other timer starts in between.
    TransacaoEmCurso guarda(ctx.link);
    const auto restaura = qScopeGuard([&ctx] { VerificaSelecao(ctx.lista, ctx.selecao, ctx.ui()); });
    LeSelecaoTurno(ctx, n);
    // An address past the end of the servo list, or a freed entry, has no
    // servo to ask: the collection would only report a reply error under an
    // empty name.
    std::vector<uint8_t>& enderecos = ctx.agenda.EnderecosTurno[size_t(n)];
    std::erase_if(enderecos, [&ctx, n](uint8_t a) {
        if (a < ctx.lista.quantidade() && !ctx.lista.livre(a))
            return false;
        registraAgenda(ctx, QStringLiteral("Coleta automatica %1: servo %2 nao esta na lista de servos, nao coletado")
                                .arg(NomesSlot[n])
                                .arg(a));
        return true;
    });
    for (size_t j = 1; j <= enderecos.size(); ++j) {
        s.EnderecosSelecionados[j] = enderecos[j - 1];
        s.TextoSelecao += QString::number(j);
    }
    s.QtdSelecionados = int(enderecos.size());
    ColetaDatalogger(ctx);
    if (!ctx.agenda.ui().marcado(c::ckbHabilitaReset))
        return;
    // Only a servo whose counter reading of this run went into a row: any
    // other would lose the pieces counted since its last stored reading.
    const EstadoColeta& col = ctx.coleta;
    auto contem = [](const std::vector<uint8_t>& v, uint8_t a) { return std::find(v.begin(), v.end(), a) != v.end(); };
    const Barramento bus = BarramentoDe(ctx);
    for (uint8_t a : std::vector<uint8_t>(enderecos)) {
        if (!contem(col.ContadoresGravados, a)) {
            const QString motivo = contem(col.ServosColetados, a)
                                       ? QStringLiteral("leitura do contador nao gravada em nenhuma linha (sem "
                                                        "eventos novos)")
                                       : QStringLiteral("coleta ou leitura do contador falhou");
            registraAgenda(ctx, QStringLiteral("Servo ") + ctx.lista.nome(a) + QStringLiteral(" (") +
                                    QString::number(a) + QStringLiteral(") contador nao zerado: ") + motivo);
            continue;
        }
        if (Mostra(ctx.ui(), EscreveDoisRegistros(bus, a, 0, 8)) == Resultado::FalhaPorta)
            break;  // the port message was shown
    }
}

void Timer1Timer(const ContextoAgenda& ctx) {
    EstadoAgenda& ag = ctx.agenda;
    Operador& ui = ag.ui();
    // A dialog of this tick lets the timer fire again inside it.
    if (ag.emTique)
        return;
    ui.escreve(c::Label12, QStringLiteral("Ativada"));
    ag.corShape1 = ag.corShape1 == Agenda::VerdeEscuro ? Agenda::Lima : Agenda::VerdeEscuro;
    ui.defineCor(c::Shape1, ag.corShape1);
    // Another bus operation is under way: what falls due now fires at the next tick.
    if (LinkOcupado(ctx.link)) {
        if (ag.tiquesAdiados++ == 0)
            ag.adiadoDesde = agoraSegundo(ctx);
        return;
    }
    ag.emTique = true;
    const auto fim = qScopeGuard([&ag] { ag.emTique = false; });
    if (ag.tiquesAdiados > 0) {
        // One line for the whole busy stretch: a long command skips a tick a second.
        registraAgenda(ctx, QStringLiteral("Agenda: %1 tique(s) adiado(s) com o barramento ocupado desde %2")
                                .arg(ag.tiquesAdiados)
                                .arg(Regional::dataHora(ag.adiadoDesde)));
        ag.tiquesAdiados = 0;
    }

    // Slots that found the port held: made up once it is free.
    for (int n = 1; n <= EstadoAgenda::QtdSlots; ++n)
        if (ag.pendente[size_t(n)].isValid())
            coletaAgendada(ctx, n, ag.pendente[size_t(n)], agoraSegundo(ctx));

    const QDateTime desde = ag.ultimoTique.isValid() ? ag.ultimoTique : agoraSegundo(ctx).addSecs(-1);
    QDateTime agora;
    // Collections take time: passes repeat until one fires nothing, so what
    // fell due during a collection is taken in this same tick. Each pass can
    // only fire a slot for a later moment than it fired for, so it ends.
    bool disparou = true;
    while (disparou) {
        disparou = false;
        agora = agoraSegundo(ctx);
        for (int n = 1; n <= 4; ++n) {
            if (!ui.marcado(Agenda::caixa(n)))
                continue;
            const auto horario = Agenda::lerHorario(ui.texto(Agenda::campoHorario(n)));
            if (!horario)
                continue;
            if (const auto d = vencimento(*horario, desde, agora, ag.disparado[size_t(n)])) {
                ag.disparado[size_t(n)] = *d;
                coletaAgendada(ctx, n, *d, agora);
                agora = agoraSegundo(ctx);
                disparou = true;
            }
        }
        if (ui.marcado(Agenda::caixa(EstadoAgenda::SlotPeriodo)))
            disparou |= VerificaPeriodo(ctx, desde, agora);
    }
    ag.ultimoTique = agora;
    MostraSituacao(ctx);
}

bool VerificaPeriodo(const ContextoAgenda& ctx, const QDateTime& desde, QDateTime& agora) {
    EstadoAgenda& ag = ctx.agenda;
    Operador& ui = ag.ui();
    const auto fimPeriodo = Agenda::lerHorario(ui.texto(c::Edit8));
    const auto proxima = Agenda::lerHorario(ui.texto(c::Edit7));
    const auto inicio = Agenda::lerHorario(ui.texto(c::Edit5));
    // Nothing is collected from "Fim" on (an empty "Fim" collects nothing);
    // with "Fim" before "Inicio" the period runs through the night.
    if (!fimPeriodo || !proxima)
        return false;
    if (inicio ? !Agenda::dentroDoPeriodo(*proxima, *inicio, fimPeriodo) : *proxima >= *fimPeriodo)
        return false;
    const auto d = vencimento(*proxima, desde, agora, ag.disparado[EstadoAgenda::SlotPeriodo]);
    if (!d)
        return false;
    ag.disparado[EstadoAgenda::SlotPeriodo] = *d;
    coletaAgendada(ctx, EstadoAgenda::SlotPeriodo, *d, agora);
    agora = agoraSegundo(ctx);
    CalculaProximaColeta(ctx);
    return true;
}

void CalculaProximaColeta(const ContextoAgenda& ctx) {
    Operador& ui = ctx.agenda.ui();
    const QString textoPeriodo = ui.texto(c::Edit6);
    const auto periodo = Agenda::lerHorario(textoPeriodo);
    if (textoPeriodo == QStringLiteral("00:00:00") || periodo == 0) {
        ui.mensagem(QStringLiteral("Periodo nao pode ser zero. W058"));
        return;
    }
    const auto inicio = Agenda::lerHorario(ui.texto(c::Edit5));
    if (!periodo || !inicio) {
        ui.mensagem(QStringLiteral("Horario fora da faixa de 0 a 23 h. W059"));
        return;
    }
    const QTime t = ctx.relogio->agora().time();
    const int agora = t.hour() * 3600 + t.minute() * 60 + t.second();
    const int proxima = Agenda::proximaColeta(*inicio, *periodo, Agenda::lerHorario(ui.texto(c::Edit8)), agora);
    ui.escreve(c::Edit7, Agenda::textoHorario(proxima));
}

void LigaTimer(const ContextoAgenda& ctx, int n) {
    Operador& ui = ctx.agenda.ui();
    if (!ui.marcado(Agenda::caixa(n)))
        return;
    // A time that cannot be read never matches: the slot would never fire.
    const QString horario = ui.texto(Agenda::campoHorario(n));
    if (!Agenda::lerHorario(horario)) {
        ui.marca(Agenda::caixa(n), false);
        ui.mensagem(QStringLiteral("Horario \"%1\" de %2 nao e valido: use hh:mm:ss (00:00:00 a 23:59:59). "
                                   "Coleta nao habilitada. W068")
                        .arg(horario, n == EstadoAgenda::SlotPeriodo ? QStringLiteral("Inicio P1")
                                                                      : QStringLiteral("T%1").arg(n)));
        return;
    }
    defineTimer1(ctx, true);
}

void AtualizaStatusColeta(const ContextoAgenda& ctx) {
    EstadoAgenda& ag = ctx.agenda;
    Operador& ui = ag.ui();
    for (int n = 1; n <= EstadoAgenda::QtdSlots; ++n)
        if (ui.marcado(Agenda::caixa(n)))
            return;
    ag.corShape1 = Agenda::VerdeEscuro;
    ui.defineCor(c::Shape1, ag.corShape1);
    ui.escreve(c::Label12, QStringLiteral("Desativada"));
    defineTimer1(ctx, false);
}

void MostraSituacao(const ContextoAgenda& ctx) {
    EstadoAgenda& ag = ctx.agenda;
    Operador& ui = ag.ui();
    const QDateTime agora = agoraSegundo(ctx);
    for (int n = 1; n <= EstadoAgenda::QtdSlots; ++n) {
        QString texto;
        if (ui.marcado(Agenda::caixa(n))) {
            QString proxima = QStringLiteral("-");
            if (n < EstadoAgenda::SlotPeriodo) {
                if (const auto h = Agenda::lerHorario(ui.texto(Agenda::campoHorario(n)))) {
                    QDateTime d(agora.date(), QTime(0, 0).addSecs(*h));
                    if (d <= agora)
                        d = d.addDays(1);
                    proxima = Regional::dataHora(d);
                }
            } else {
                const auto p = Agenda::lerHorario(ui.texto(c::Edit7));
                const auto i = Agenda::lerHorario(ui.texto(c::Edit5));
                const auto f = Agenda::lerHorario(ui.texto(c::Edit8));
                if (p && i && Agenda::dentroDoPeriodo(*p, *i, f))
                    proxima = Agenda::textoHorario(*p);
            }
            const QString ultima = ag.ultimaColeta[size_t(n)];
            texto = QStringLiteral("Ultima: ") + (ultima.isEmpty() ? QStringLiteral("-") : ultima) +
                    QStringLiteral("  Proxima: ") + proxima;
        }
        ui.escreve(Agenda::campoSituacao(n), texto);
    }
}
