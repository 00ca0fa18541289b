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
#include "link/transacao.h"
#include "scheduler/controles_fcolaut.h"
#include "scheduler/estado_agenda.h"

#include <QRegularExpression>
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

int proximaColeta(int inicio, int periodo, std::optional<int> fim, int agora) {
    if (periodo <= 0 || !fim)
        return inicio;
    for (int t = inicio; t < 86400 && t < *fim; t += periodo)
        if (t > agora)
            return t;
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

// The moment of the day when time `horario` fell due within (desde, agora],
// other than `ultimo` (already fired); the interval may cross midnight.
std::optional<QDateTime> vencimento(int horario, const QDateTime& desde, const QDateTime& agora,
                                    const QDateTime& ultimo) {
    for (const QDate& dia : {desde.date(), agora.date()}) {
        const QDateTime d(dia, QTime(0, 0).addSecs(horario));
        if (desde < d && d <= agora && d != ultimo)
            return d;
    }
    return std::nullopt;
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

// A scheduled collection that fails is logged; the schedule goes on.
void coletaAgendada(const ContextoAgenda& ctx, int n) {
    try {
        ColetarTurno(ctx, n);
    } catch (const std::exception& e) {
        ctx.link.LinhaLog = QStringLiteral("Coleta automatica ") + NomesSlot[n] + ' ' +
                            QString::fromUtf8(e.what()) + ' ' + Regional::dataHora(ctx.relogio->agora());
        Mostra(ctx.ui(), GravaLinhaLog(BarramentoDe(ctx)));
    }
}
}  // namespace

void LeSelecaoTurno(const ContextoAgenda& ctx, int n) {
    std::vector<uint8_t>& enderecos = ctx.agenda.EnderecosTurno[size_t(n)];
    enderecos.clear();
    for (const QString& campo : ctx.agenda.SelecaoTurno[size_t(n)].split(',', Qt::SkipEmptyParts)) {
        if (enderecos.size() >= 255)
            break;
        // A field that is not a servo address would collect the wrong servo
        // (or all of them, as 0): it is left out.
        bool ok = false;
        const int a = campo.trimmed().toInt(&ok);
        if (ok && a >= 1 && a <= 247)
            enderecos.push_back(uint8_t(a));
    }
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
    CarregaSelecaoTurno(ctx, n);
    s.QtdSelecionados = int(ctx.agenda.EnderecosTurno[size_t(n)].size());
    ColetaDatalogger(ctx);
    if (!ctx.agenda.ui().marcado(c::ckbHabilitaReset))
        return;
    // Every servo whose events and counter were stored, and only those: a
    // servo that failed keeps the pieces no row has recorded yet.
    const Barramento bus = BarramentoDe(ctx);
    for (uint8_t a : std::vector<uint8_t>(ctx.coleta.ServosColetados))
        if (Mostra(ctx.ui(), EscreveDoisRegistros(bus, a, 0, 8)) == Resultado::FalhaPorta)
            break;  // the port message was shown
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
    if (LinkOcupado(ctx.link))
        return;
    ag.emTique = true;
    const auto fim = qScopeGuard([&ag] { ag.emTique = false; });

    const QDateTime desde = ag.ultimoTique.isValid() ? ag.ultimoTique : agoraSegundo(ctx).addSecs(-1);
    QDateTime agora;
    // Collections take time: passes repeat until one fires nothing, so what
    // fell due during a collection is taken in this same tick.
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
                coletaAgendada(ctx, n);
                agora = agoraSegundo(ctx);
                disparou = true;
            }
        }
        if (ui.marcado(Agenda::caixa(EstadoAgenda::SlotPeriodo)))
            disparou |= VerificaPeriodo(ctx, desde, agora);
    }
    ag.ultimoTique = agora;
}

bool VerificaPeriodo(const ContextoAgenda& ctx, const QDateTime& desde, QDateTime& agora) {
    EstadoAgenda& ag = ctx.agenda;
    Operador& ui = ag.ui();
    const auto fimPeriodo = Agenda::lerHorario(ui.texto(c::Edit8));
    const auto proxima = Agenda::lerHorario(ui.texto(c::Edit7));
    // Nothing is collected from "Fim" on (an empty "Fim" collects nothing).
    if (!fimPeriodo || !proxima || *proxima >= *fimPeriodo)
        return false;
    const auto d = vencimento(*proxima, desde, agora, ag.disparado[EstadoAgenda::SlotPeriodo]);
    if (!d)
        return false;
    ag.disparado[EstadoAgenda::SlotPeriodo] = *d;
    coletaAgendada(ctx, EstadoAgenda::SlotPeriodo);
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
    if (ctx.agenda.ui().marcado(Agenda::caixa(n)))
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
