#include "scheduler/selecoes.h"

#include "aplicacao.h"
#include "scheduler/agenda.h"
#include "scheduler/controles_fcolaut.h"

namespace c = controles::FColAut;

namespace {
const QString textoE046 = QStringLiteral("Arquivo nao existe ou esta em uso por outro aplicativo. E046");

QString chave(const char* nome, int n) { return QLatin1String(nome) + QString::number(n); }
QString um(bool sim) { return sim ? QStringLiteral("1") : QStringLiteral("0"); }

// Keys written by every "Salvar Selecao" and by deactivation.
void defineReset(Aplicacao& app, ArquivoConfig& cfg) {
    cfg.define(QStringLiteral("ResetHor"), um(app.agenda.ui().marcado(c::ckbHabilitaReset)));
    for (const char* k : {"ResetTot", "ResetHCnt", "ResetKont"})
        cfg.define(QLatin1String(k), QStringLiteral("0"));
    cfg.define(QStringLiteral("BitsReset"), QString::number(app.agenda.BitsReset));
}

// Writes the keys set by `define` into the configuration file in one save.
bool gravaChaves(Aplicacao& app, const std::function<void(ArquivoConfig&)>& define) {
    ArquivoConfig cfg;
    const QString caminho = app.arquivo(Aplicacao::ArquivoConfiguracao);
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
    return texto.left(texto.left(255).lastIndexOf(',') + 1);
}

void SalvaSelecaoTurno(Aplicacao& app, int n) {
    if (app.lista.selecionado(0)) {
        app.agenda.ui().mensagem(QStringLiteral(
            "Endereco zero nao pode ser selecionado. Pode selecionar todas ou um grupo. W056"));
        return;
    }
    QString texto;
    for (int i = 1; i < app.lista.quantidade(); ++i) {
        if (!app.lista.selecionado(i))
            continue;
        const QString campo = QString::number(i) + ',';
        if (texto.size() + campo.size() > 255)
            break;
        texto += campo;
    }
    app.agenda.SelecaoTurno[size_t(n)] = texto;
    LeSelecaoTurno(app, n);
}

void PreencheListaTurno(Aplicacao& app, int n) {
    Operador& ui = app.agenda.ui();
    const QString lista = Agenda::listaNomes(n);
    QStringList nomes = ui.itens(lista);
    for (uint8_t a : app.agenda.EnderecosTurno[size_t(n)]) {
        if (a >= app.lista.quantidade()) {
            ui.defineItens(lista, nomes);
            ui.mensagem(QStringLiteral("Problema desconhecido carregando ListBoxT. E043"));
            return;
        }
        nomes << app.lista.nome(a);
    }
    ui.defineItens(lista, nomes);
}

bool GravaTurno(Aplicacao& app, int n) {
    EstadoAgenda& ag = app.agenda;
    Operador& ui = ag.ui();
    // A time that is not a time of day would be stored never to fire.
    QList<std::pair<QString, QString>> horarios;
    for (const CampoHorario& c : camposHorario(n)) {
        const QString texto = ui.texto(c.nome);
        const auto segundos = Agenda::lerHorario(texto);
        if (!segundos && !(c.vazioPermitido && texto.trimmed().isEmpty())) {
            ui.mensagem(QStringLiteral("Horario fora da faixa de 0 a 23 h. W059"));
            ui.defineFoco(c.nome);
            return false;
        }
        horarios.append({c.nome, segundos ? Agenda::textoHorario(*segundos) : QString()});
    }
    for (const auto& [campo, texto] : horarios)
        ui.escreve(campo, texto);

    ui.defineItens(Agenda::listaNomes(n), {});
    bool algumSelecionado = false;
    for (int i = 0; i < app.lista.quantidade() && !algumSelecionado; ++i)
        algumSelecionado = app.lista.selecionado(i);
    if (algumSelecionado)
        SalvaSelecaoTurno(app, n);

    const bool ok = gravaChaves(app, [&](ArquivoConfig& cfg) {
        if (algumSelecionado)
            cfg.define(chave("Selecao", n), ag.SelecaoTurno[size_t(n)]);
        cfg.define(chave("CompSelec", n), QString::number(ag.EnderecosTurno[size_t(n)].size()));
        cfg.define(chave("Horario", n), ui.texto(Agenda::campoHorario(n)));
        cfg.define(chave("Turno", n) + QStringLiteral("on"), um(ui.marcado(Agenda::caixa(n))));
        if (n == EstadoAgenda::SlotPeriodo) {
            cfg.define(QStringLiteral("Periodo5"), ui.texto(c::Edit6));
            cfg.define(QStringLiteral("HoraFim5"), ui.texto(c::Edit8));
            cfg.define(QStringLiteral("DataColeta"), ui.texto(c::DtDataColeta));
        }
        defineReset(app, cfg);
    });
    if (!ok)
        ui.mensagem(QStringLiteral("Arquivo nao existe ou esta em uso por outro aplicativo. E044"));
    return true;
}

bool CarregaConfigColeta(Aplicacao& app) {
    EstadoAgenda& ag = app.agenda;
    Operador& ui = ag.ui();
    ag.BitsReset = 0;
    ArquivoConfig cfg;
    const auto falha = [&ui] {
        ui.mensagem(textoE046);
        return false;
    };
    if (!cfg.carrega(app.arquivo(Aplicacao::ArquivoConfiguracao)))
        return falha();
    bool numero = false;
    for (int n = 1; n <= EstadoAgenda::QtdSlots; ++n) {
        ag.SelecaoTurno[size_t(n)] = CortaSelecao(cfg.valor(chave("Selecao", n)));
        // The count itself is taken again from the selection text.
        cfg.valor(chave("CompSelec", n)).toInt(&numero);
        if (!numero)
            return falha();
        ui.escreve(Agenda::campoHorario(n), cfg.valor(chave("Horario", n)));
        if (cfg.valor(chave("Turno", n) + QStringLiteral("on")) == QStringLiteral("1")) {
            ui.marca(Agenda::caixa(n), true);
            LigaTimer(app, n);
        }
        LeSelecaoTurno(app, n);
        PreencheListaTurno(app, n);
    }
    ui.escreve(c::Edit6, cfg.valor(QStringLiteral("Periodo5")));
    ui.escreve(c::Edit8, cfg.valor(QStringLiteral("HoraFim5")));
    ui.escreve(c::DtDataColeta, cfg.valor(QStringLiteral("DataColeta")));
    const int bits = cfg.valor(QStringLiteral("BitsReset")).toInt(&numero);
    if (!numero)
        return falha();
    ag.BitsReset = uint8_t(bits);
    CalculaProximaColeta(app);
    return true;
}

namespace FColAut {
void FormCreate(Aplicacao& app) {
    EstadoAgenda& ag = app.agenda;
    Operador& ui = ag.ui();
    ag.corShape1 = Agenda::VerdeEscuro;
    ui.defineCor(c::Shape1, ag.corShape1);
    ArquivoConfig cfg;
    bool numero = false;
    const int v = cfg.carrega(app.arquivo(Aplicacao::ArquivoConfiguracao))
                      ? cfg.valor(QStringLiteral("ContadorReset")).toInt(&numero)
                      : 0;
    if (!numero) {
        ui.mensagem(QStringLiteral(
            " Verifique se o arquivo \\dados\\KV4620Konfg.txt esta no diretorio \\dados. E042"));
        return;
    }
    ui.marca(c::ckbHabilitaReset, v == 1);
    CarregaConfigColeta(app);
    CalculaProximaColeta(app);
}

void FormDeactivate(Aplicacao& app) {
    Operador& ui = app.agenda.ui();
    const bool ok = gravaChaves(app, [&](ArquivoConfig& cfg) {
        for (int n = 1; n <= EstadoAgenda::QtdSlots; ++n)
            cfg.define(chave("Turno", n) + QStringLiteral("on"), um(ui.marcado(Agenda::caixa(n))));
        defineReset(app, cfg);
    });
    if (!ok)
        ui.mensagem(QStringLiteral("Arquivo nao existe ou esta em uso por outro aplicativo. E045"));
}

void SalvarSelecaoClick(Aplicacao& app, int n) {
    if (GravaTurno(app, n))
        PreencheListaTurno(app, n);
}

void ColetarClick(Aplicacao& app, int n) { ColetarTurno(app, n); }

void CheckBoxChange(Aplicacao& app, int n) {
    LigaTimer(app, n);
    AtualizaStatusColeta(app);
}

void Edit6Exit(Aplicacao& app) {
    if (app.agenda.ui().texto(c::Edit6) != QStringLiteral("00:00:00"))
        CalculaProximaColeta(app);
}

void Edit6KeyUp(Aplicacao& app) {
    Operador& ui = app.agenda.ui();
    const QString periodo = ui.texto(c::Edit6);
    if (periodo == QStringLiteral("00:00:00") || periodo.size() != 8)
        return;
    ui.escreve(c::Edit7, QStringLiteral("00:00:00"));
    ui.defineFoco(c::Edit7);  // leaving Edit6 runs Edit6Exit
}

void ckbHabilitaResetMouseDown(Aplicacao& app) {
    // The press comes before the box changes: it is about to take the other state.
    GravaConfig(app, app.agenda.ui().marcado(c::ckbHabilitaReset) ? QStringLiteral("0")
                                                                                  : QStringLiteral("1"),
                QStringLiteral("ContadorReset"));
}
}  // namespace FColAut
