/*
 * Moves the scheduler's slot settings between the configuration file, the window's controls and
 * EstadoAgenda. A selection is stored as comma-terminated addresses of at most 255 characters;
 * LeSelecaoTurno turns it into EnderecosTurno, and PreencheListaTurno shows the matching servo
 * names. Writes go through gravaChaves, which loads the whole file, changes some keys and saves it
 * once. Keys are named by slot, such as "Selecao3" or "Turno3on". The FColAut namespace holds the
 * window's handlers, which call into the functions above.
 */
#include "scheduler/selecoes.h"

#include "collection/estado_coleta.h"
#include "core/configuracao.h"
#include "core/lista_servos.h"
#include "core/operador.h"
#include "core/selecao.h"
#include "database/banco.h"
#include "scheduler/agenda.h"
#include "scheduler/controles_fcolaut.h"
#include "scheduler/estado_agenda.h"

namespace c = controles::FColAut;

namespace {
// Shared by every failure exit of CarregaConfigColeta.
const QString textoE046 = QStringLiteral("Arquivo nao existe ou esta em uso por outro aplicativo. E046");

// Example: chave("Horario", 3) gives "Horario3".
QString chave(const char* nome, int n) { return QLatin1String(nome) + QString::number(n); }
QString um(bool sim) { return sim ? QStringLiteral("1") : QStringLiteral("0"); }

// Keys written by every "Salvar Selecao" and by deactivation.
void defineReset(const ContextoAgenda& ctx, ArquivoConfig& cfg) {
    // Of the reset keys, only ResetHor follows the window. The next three are always written as
    // "0", and BitsReset is written back as it was loaded.
    cfg.define(QStringLiteral("ResetHor"), um(ctx.agenda.ui().marcado(c::ckbHabilitaReset)));
    for (const char* k : {"ResetTot", "ResetHCnt", "ResetKont"})
        cfg.define(QLatin1String(k), QStringLiteral("0"));
    cfg.define(QStringLiteral("BitsReset"), QString::number(ctx.agenda.BitsReset));
}

// Writes the keys set by `define` into the configuration file in one save.
bool gravaChaves(const ContextoAgenda& ctx, const std::function<void(ArquivoConfig&)>& define) {
    ArquivoConfig cfg;
    const QString caminho = ctx.arquivoConfig;
    if (!cfg.carrega(caminho))
        return false;
    define(cfg);
    return cfg.salva(caminho);
}

// The time fields slot n stores; "Fim" may stay empty (no period collection).
struct CampoHorario {
    QString nome;
    bool vazioPermitido;
};
// A shift checks only its time field. The period also checks Edit6 and Edit8, with the same
// time-of-day reader, so a period of 24 hours or more is refused.
QList<CampoHorario> camposHorario(int n) {
    QList<CampoHorario> r{{Agenda::campoHorario(n), false}};
    if (n == EstadoAgenda::SlotPeriodo)
        r << CampoHorario{c::Edit6, false} << CampoHorario{c::Edit8, true};
    return r;
}
}  // namespace

QString CortaSelecao(const QString& texto) {
    if (texto.size() <= 255)
        return texto;
    // Example: for a 260-character text, the first 255 characters are searched for their last
    // comma at index k, and k + 1 characters are kept, so the text ends on a comma. With no comma
    // among them, lastIndexOf gives -1 and the result is empty.
    return texto.left(texto.left(255).lastIndexOf(',') + 1);
}

void SalvaSelecaoTurno(const ContextoAgenda& ctx, int n) {
    // Address 0 refuses the whole selection, and the slot keeps what it had.
    if (ctx.lista.selecionado(0)) {
        ctx.agenda.ui().mensagem(QStringLiteral(
            "Endereco zero nao pode ser selecionado. Pode selecionar todas ou um grupo. W056"));
        return;
    }
    QString texto;
    // Example: with 3, 5 and 12 selected, the text is "3,5,12,". The first address that would pass
    // 255 characters ends the loop, so every later address is dropped.
    for (int i = 1; i < ctx.lista.quantidade(); ++i) {
        if (!ctx.lista.selecionado(i))
            continue;
        const QString campo = QString::number(i) + ',';
        if (texto.size() + campo.size() > 255)
            break;
        texto += campo;
    }
    ctx.agenda.SelecaoTurno[size_t(n)] = texto;
    // Re-derives the addresses at once, so EnderecosTurno always matches the new text.
    LeSelecaoTurno(ctx, n);
}

void PreencheListaTurno(const ContextoAgenda& ctx, int n) {
    Operador& ui = ctx.agenda.ui();
    const QString lista = Agenda::listaNomes(n);
    QStringList nomes = ui.itens(lista);
    // Names are appended to the items already in the list. GravaTurno clears the list first, and
    // at creation the list starts empty.
    for (uint8_t a : ctx.agenda.EnderecosTurno[size_t(n)]) {
        // Example: with 10 servos in the main list and addresses {3, 12}, servo 3's name is shown,
        // then E043 stops the loop before address 12.
        if (a >= ctx.lista.quantidade()) {
            ui.defineItens(lista, nomes);
            ui.mensagem(QStringLiteral("Problema desconhecido carregando ListBoxT. E043"));
            return;
        }
        nomes << ctx.lista.nome(a);
    }
    ui.defineItens(lista, nomes);
}

bool GravaTurno(const ContextoAgenda& ctx, int n) {
    EstadoAgenda& ag = ctx.agenda;
    Operador& ui = ag.ui();
    // A time that is not a time of day would be stored never to fire.
    QList<std::pair<QString, QString>> horarios;
    // Every field is checked before anything is written, so a refused entry leaves all the fields
    // as they were.
    for (const CampoHorario& c : camposHorario(n)) {
        const QString texto = ui.texto(c.nome);
        const auto segundos = Agenda::lerHorario(texto);
        if (!segundos && !(c.vazioPermitido && texto.trimmed().isEmpty())) {
            ui.mensagem(QStringLiteral("Horario fora da faixa de 0 a 23 h. W059"));
            ui.defineFoco(c.nome);
            return false;
        }
        // The text is stored normalized: "8:00:00" is written back as "08:00:00". An empty Fim
        // stays empty.
        horarios.append({c.nome, segundos ? Agenda::textoHorario(*segundos) : QString()});
    }
    for (const auto& [campo, texto] : horarios)
        ui.escreve(campo, texto);

    ui.defineItens(Agenda::listaNomes(n), {});
    bool algumSelecionado = false;
    // Index 0 counts here, so a main selection that includes address 0 reaches SalvaSelecaoTurno,
    // which answers with W056.
    for (int i = 0; i < ctx.lista.quantidade() && !algumSelecionado; ++i)
        algumSelecionado = ctx.lista.selecionado(i);
    if (algumSelecionado)
        SalvaSelecaoTurno(ctx, n);

    const bool ok = gravaChaves(ctx, [&](ArquivoConfig& cfg) {
        if (algumSelecionado)
            cfg.define(chave("Selecao", n), ag.SelecaoTurno[size_t(n)]);
        // The count comes from the parsed addresses, so invalid entries in the text are not
        // counted.
        cfg.define(chave("CompSelec", n), QString::number(ag.EnderecosTurno[size_t(n)].size()));
        cfg.define(chave("Horario", n), ui.texto(Agenda::campoHorario(n)));
        cfg.define(chave("Turno", n) + QStringLiteral("on"), um(ui.marcado(Agenda::caixa(n))));
        if (n == EstadoAgenda::SlotPeriodo) {
            cfg.define(QStringLiteral("Periodo5"), ui.texto(c::Edit6));
            cfg.define(QStringLiteral("HoraFim5"), ui.texto(c::Edit8));
            cfg.define(QStringLiteral("DataColeta"), ui.texto(c::DtDataColeta));
        }
        defineReset(ctx, cfg);
    });
    if (!ok)
        ui.mensagem(QStringLiteral("Arquivo nao existe ou esta em uso por outro aplicativo. E044"));
    // Returns true after E044 as well, because the slot's list was already cleared above and
    // SalvarSelecaoClick must fill it again.
    return true;
}

bool CarregaConfigColeta(const ContextoAgenda& ctx) {
    EstadoAgenda& ag = ctx.agenda;
    Operador& ui = ag.ui();
    // Zeroed first, so a load that stops early leaves 0 rather than an older value.
    ag.BitsReset = 0;
    ArquivoConfig cfg;
    const auto falha = [&ui] {
        ui.mensagem(textoE046);
        return false;
    };
    if (!cfg.carrega(ctx.arquivoConfig))
        return falha();
    bool numero = false;
    for (int n = 1; n <= EstadoAgenda::QtdSlots; ++n) {
        ag.SelecaoTurno[size_t(n)] = CortaSelecao(cfg.valor(chave("Selecao", n)));
        // The count itself is taken again from the selection text.
        cfg.valor(chave("CompSelec", n)).toInt(&numero);
        // A non-numeric CompSelec stops the load at this slot; the slots before it stay loaded.
        if (!numero)
            return falha();
        ui.escreve(Agenda::campoHorario(n), cfg.valor(chave("Horario", n)));
        // Only stored "1" boxes are ticked and started. A box stored "0" is left as the window
        // already has it.
        if (cfg.valor(chave("Turno", n) + QStringLiteral("on")) == QStringLiteral("1")) {
            ui.marca(Agenda::caixa(n), true);
            LigaTimer(ctx, n);
        }
        LeSelecaoTurno(ctx, n);
        PreencheListaTurno(ctx, n);
    }
    ui.escreve(c::Edit6, cfg.valor(QStringLiteral("Periodo5")));
    ui.escreve(c::Edit8, cfg.valor(QStringLiteral("HoraFim5")));
    ui.escreve(c::DtDataColeta, cfg.valor(QStringLiteral("DataColeta")));
    const int bits = cfg.valor(QStringLiteral("BitsReset")).toInt(&numero);
    if (!numero)
        return falha();
    // uint8_t keeps only the low 8 bits of the stored number.
    ag.BitsReset = uint8_t(bits);
    // Runs after Edit6, Edit8 and DataColeta are in place, since it reads them.
    CalculaProximaColeta(ctx);
    return true;
}

namespace FColAut {
void FormCreate(const ContextoAgenda& ctx) {
    EstadoAgenda& ag = ctx.agenda;
    Operador& ui = ag.ui();
    // Dark green is the resting colour; each tick of Timer1 alternates it with Lima.
    ag.corShape1 = Agenda::VerdeEscuro;
    ui.defineCor(c::Shape1, ag.corShape1);
    ArquivoConfig cfg;
    bool numero = false;
    // When the file cannot be loaded, numero stays false, so E042 is shown and nothing else is
    // loaded.
    const int v = cfg.carrega(ctx.arquivoConfig)
                      ? cfg.valor(QStringLiteral("ContadorReset")).toInt(&numero)
                      : 0;
    if (!numero) {
        ui.mensagem(QStringLiteral(
            " Verifique se o arquivo \\dados\\KV4620Konfg.txt esta no diretorio \\dados. E042"));
        return;
    }
    // Only 1 means ticked; any other number leaves the reset option off.
    ui.marca(c::ckbHabilitaReset, v == 1);
    CarregaConfigColeta(ctx);
    // Also runs when CarregaConfigColeta stopped with E046.
    CalculaProximaColeta(ctx);
}

void FormDeactivate(const ContextoAgenda& ctx) {
    Operador& ui = ctx.agenda.ui();
    // Deactivation stores only the enable boxes and the reset keys. Times and selections change in
    // the file only through "Salvar Selecao".
    const bool ok = gravaChaves(ctx, [&](ArquivoConfig& cfg) {
        for (int n = 1; n <= EstadoAgenda::QtdSlots; ++n)
            cfg.define(chave("Turno", n) + QStringLiteral("on"), um(ui.marcado(Agenda::caixa(n))));
        defineReset(ctx, cfg);
    });
    if (!ok)
        ui.mensagem(QStringLiteral("Arquivo nao existe ou esta em uso por outro aplicativo. E045"));
}

void SalvarSelecaoClick(const ContextoAgenda& ctx, int n) {
    // GravaTurno returns false only for W059. In that case the list was not cleared, so it is not
    // filled again.
    if (GravaTurno(ctx, n))
        PreencheListaTurno(ctx, n);
}

void ColetarClick(const ContextoAgenda& ctx, int n) { ColetarTurno(ctx, n); }

void CheckBoxChange(const ContextoAgenda& ctx, int n) {
    // LigaTimer comes first because it may refuse the slot and untick the box. The status and the
    // situation labels are then drawn from the final state.
    LigaTimer(ctx, n);
    AtualizaStatusColeta(ctx);
    MostraSituacao(ctx);
}

void Edit6Exit(const ContextoAgenda& ctx) {
    // Only the exact text "00:00:00" is skipped. "0:00:00" still reaches CalculaProximaColeta,
    // which answers with W058.
    if (ctx.agenda.ui().texto(c::Edit6) != QStringLiteral("00:00:00"))
        CalculaProximaColeta(ctx);
}

void Edit6KeyUp(const ContextoAgenda& ctx) {
    Operador& ui = ctx.agenda.ui();
    const QString periodo = ui.texto(c::Edit6);
    // Example: while "01:30:00" is being typed, nothing happens until the release that makes it
    // eight characters long.
    if (periodo == QStringLiteral("00:00:00") || periodo.size() != 8)
        return;
    ui.escreve(c::Edit7, QStringLiteral("00:00:00"));
    // The focus change sends FocusOut to Edit6, and the event filter turns that into Edit6Exit,
    // which fills Edit7 again.
    ui.defineFoco(c::Edit7);  // leaving Edit6 runs Edit6Exit
}

void ckbHabilitaResetMouseDown(const ContextoAgenda& ctx) {
    // The press comes before the box changes: it is about to take the other state.
    GravaConfig(ctx.ui(), ctx.arquivoConfig, ctx.agenda.ui().marcado(c::ckbHabilitaReset) ? QStringLiteral("0")
                                                                                  : QStringLiteral("1"),
                QStringLiteral("ContadorReset"));
}
}  // namespace FColAut
