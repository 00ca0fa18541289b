/*
 * Keeps the maintenance plan's hour arithmetic and the handlers of its buttons. The hours left of
 * an item are its period minus the hours worked since its start, cut to hundredths by trunc2.
 * CalculaTempoRestante stores them for the current servo's items, and SinalizaVencidas copies the
 * overdue ones into ManSinal. The report run empties ManSinal, then for each servo of the plan
 * reads the hour meter, totals it into the servo's Manutencao row and signals its overdue items.
 * The handlers take SQL3dsTempo to hold the items of the current row of SQL3DsManut.
 */
#include "maintenance/manutencao.h"

#include "core/configuracao.h"
#include "core/controles_form1.h"
#include "core/lista_servos.h"
#include "core/numeros.h"
#include "core/operador.h"
#include "core/selecao.h"
#include "database/banco.h"
#include "core/mostra_link.h"
#include "link/leituras.h"
#include "maintenance/controles_frmmanut.h"

#include <cmath>

namespace f1 = controles::Form1;

namespace {
// The Manutencao column with the servo's total worked hours; a new or restarted item takes it as
// its start.
const QString TotOn = QStringLiteral("TotOn");

// A Yes/No question of the maintenance window; No is the default and stops.
bool confirma(JanelasManutencao& j, const QString& texto) {
    // Only an explicit Sim returns true, so closing the question counts as the default Nao.
    return j.manut().pergunta(texto, Botoes::SimNao, Manut::TituloPergunta, Resposta::Nao) ==
           Resposta::Sim;
}

void somenteLeitura(JanelasManutencao& j, bool sim) {
    j.manut().define(controles::FrmManut::DBGManute, "somenteLeitura", sim);
}

// Closing and opening again re-reads the rows as they are stored.
void fechaEAbre(Tabela& t) {
    t.fecha();
    t.abre();
}
}  // namespace

// Snapping protects a value that is already a whole hundredth: 0.29 * 100 gives
// 28.999999999999996, which rounds to 29 within 1e-6 and stays 0.29 instead of being cut to 0.28.
double trunc2(double x) {
    const double r = x * 100.0;
    const double perto = std::round(r);
    // 1200.257 - 1000.5 is 199.75699999...: hours come with three decimals,
    // so anything this close to a whole hundredth is that hundredth.
    const double inteiro = std::fabs(r - perto) < 1e-6 ? perto : std::trunc(r);
    return inteiro / 100.0 + 0.0;  // no -0
}

// Example: period 500, total 1200.257, start 1000.5 gives 500 - 199.757 = 300.243, and trunc2
// gives 300.24.
double TempoRestante(double periodo, double totOn, double tempoIni) {
    return trunc2(periodo - (totOn - tempoIni));
}

bool Vencida(const QVariant& tempoRes) { return tempoRes.toDouble() <= 0; }

void CalculaTempoRestante(const ContextoManutencao& ctx) {
    Tabela& itens = ctx.banco.SQL3dsTempo;
    // The servo's total is read once, from the current plan row, for all of its items.
    const double tot = ctx.banco.SQL3DsManut.real(TotOn);
    for (itens.primeiro(); !itens.fim(); itens.proximo()) {
        itens.edita();
        // Each item is edited and posted in turn; the single aplica after the loop stores them all
        // together.
        itens.define("TempoRes", TempoRestante(itens.real("Periodo"), tot, itens.real("TempoIni")));
        itens.posta();
    }
    itens.aplica();
}

namespace {
// A stored value that is no number stops the report: the message says where it is.
double numeroDoPlano(const Tabela& t, const QString& coluna, const QVariant& servo) {
    // Tabela::real throws on a value that is no number; the ErroGeral carries that message and
    // leaves SinalizaVencidas to its caller.
    try {
        return t.real(coluna);
    } catch (const std::exception& e) {
        throw ErroGeral(QStringLiteral("Valor invalido no plano de manutencao: tabela %1, coluna %2, servo %3 (%4). E068")
                            .arg(t.tabela(), coluna, servo.toString(), QString::fromUtf8(e.what())));
    }
}
}  // namespace

void SinalizaVencidas(const ContextoManutencao& ctx) {
    Banco& b = ctx.banco;
    Tabela& servo = b.SQL3DsManut;
    Tabela& itens = b.SQL3dsTempo;
    Tabela& sinal = b.dsetManSinal;
    const QVariant a = servo.valor("Endereco");
    // The walk starts at the first item and stops at the first row of another address, so the
    // current servo's items have to come first in the handle.
    for (itens.primeiro(); !itens.fim() && itens.valor("Endereco") == a; itens.proximo()) {
        const double resta = TempoRestante(numeroDoPlano(itens, QStringLiteral("Periodo"), a), numeroDoPlano(servo, TotOn, a),
                                           numeroDoPlano(itens, QStringLiteral("TempoIni"), a));
        // Only items with 0 or fewer hours left go to the list, the same rule as Vencida.
        if (resta > 0)
            continue;
        sinal.adiciona();
        sinal.define("TempoRes", resta);
        sinal.define("Endereco", itens.valor("Endereco"));
        sinal.define("NomeServo", servo.valor("NomeServo"));
        // The list shows when the period started, in its Periodo column.
        sinal.define("Periodo", itens.valor("TempoIni"));
        sinal.define("Manutencao", itens.valor("Manutencao"));
        sinal.posta();
    }
    // Stored even when no row was added; in the report run this also stores the deletions left by
    // LimpaManSinal.
    sinal.aplica();
}

void LimpaManSinal(const ContextoManutencao& ctx) {
    Tabela& sinal = ctx.banco.dsetManSinal;
    // Always deletes the first row until none is left, so the loop does not depend on where the
    // cursor moves after a delete.
    while (!sinal.vazia()) {
        sinal.primeiro();
        sinal.exclui();
    }
}

// ---- Main window ----------------------------------------------------------------

void btAddManuClick(const ContextoManutencao& ctx) {
    Operador& ui = ctx.ui();
    const int p = ctx.lista.atual();
    // A selection text and a current row are both required; the address 0 is refused on its own.
    if (ctx.selecao.TextoSelecao.isEmpty() || p < 0) {
        ui.mensagem(QStringLiteral("Selecione uma maquina. W015"));
        return;
    }
    if (ctx.selecao.TextoSelecao == QLatin1String("0")) {
        ui.mensagem(QStringLiteral("Endereco zero nao e valido para esta operacao. W016"));
        return;
    }
    // One plan row per selected servo, each with its own address and name.
    QList<int> enderecos;
    // The walk starts at index 1, so address 0 and free entries of the list never enter the plan
    // from a multiple selection; with nothing selected the current servo alone is used.
    for (int i = 1; i < ctx.lista.quantidade(); ++i)
        if (ctx.lista.selecionado(i) && !ctx.lista.livre(i))
            enderecos << i;
    if (enderecos.isEmpty())
        enderecos << p;
    Tabela& m = ctx.banco.SQL3DsManut;
    QList<int> noPlano;
    // The addresses already in the plan are gathered first. A duplicate is skipped without
    // stopping the others: with 3 and 5 selected and 5 in the plan, 3 is added, its name is shown,
    // and then W17 is shown.
    for (m.primeiro(); !m.fim(); m.proximo())
        noPlano << int(m.inteiro("Endereco"));
    QStringList nomes;
    bool repetido = false;
    for (int a : enderecos) {
        if (noPlano.contains(a)) {
            repetido = true;
            continue;
        }
        m.adiciona();
        m.define("Endereco", a);
        m.define("NomeServo", ctx.lista.nome(a));
        m.posta();
        nomes << ctx.lista.nome(a);
    }
    // Stored only when a row was added.
    if (!nomes.isEmpty()) {
        m.aplica();
        ui.escreve(f1::Edit1, nomes.join(QStringLiteral(", ")) + QStringLiteral(" foi selecionada com sucesso."));
    }
    if (repetido)
        ui.mensagem(QStringLiteral("Este servo ja esta selecionado, selecione outro. W17"));
}

void BtManutClick(const ContextoManutencao& ctx, JanelasManutencao& j) {
    Operador& ui = ctx.ui();
    // The button toggles: when the window is open it is closed, and the caption always names the
    // next action.
    if (j.manutVisivel()) {
        j.mostraManut(false);
        ui.escreve(f1::BtManut, QStringLiteral("Manut(abrir)"));
        return;
    }
    const int atual = ctx.lista.atual();
    if (atual < 0) {
        ui.mensagem(QStringLiteral("Para ver manutencao, selecione um e somente um Servo. W018"));
        return;
    }
    if (atual == 0) {
        ui.mensagem(QStringLiteral("Endereco ZERO, nao e valido.Selecione um Servo. W019"));
        return;
    }
    // On a failed hour-meter read the error flags are cleared, the three totals show zero and the
    // window stays closed.
    LeHorimetro(ctx);
    if (ctx.link.FlagsErro != 0) {
        ctx.link.FlagsErro = 0;
        for (const char* c : {f1::edTotOn, f1::edTotOff, f1::edTotLin})
            ui.escreve(c, QStringLiteral("00:00:00"));
        return;
    }
    // Totals and hours left are refreshed before the window shows, so its grids open with current
    // values.
    TotalizaHorimetro(ctx, ctx.banco.SQL3DsManut);
    CalculaTempoRestante(ctx);
    j.mostraManut(true);
    ui.escreve(f1::BtManut, QStringLiteral("Manut(fechar)"));
}

void btAtualizaManClick(const ContextoManutencao& ctx, JanelasManutencao& j) {
    Operador& ui = ctx.ui();
    Banco& b = ctx.banco;
    Tabela& m = b.SQL3DsManut;
    // The deletions are stored by the first SinalizaVencidas call of the loop below.
    LimpaManSinal(ctx);
    // Totalising writes the plan's rows as the run walks them: take the
    // addresses first.
    QList<qint64> enderecos;
    for (m.primeiro(); !m.fim(); m.proximo())
        enderecos << m.inteiro("Endereco");
    for (qint64 a : enderecos) {
        // A plan row the servo list has no entry for is reported and skipped:
        // the other servos still get their report.
        if (a < 0 || a > 255 || !ctx.lista.tornaAtual(int(a))) {
            ui.mensagem(QStringLiteral("Servo %1 do plano de manutencao nao existe na lista de servos.")
                            .arg(a),
                        {}, Icone::Erro);
            continue;
        }
        VerificaSelecao(ctx.lista, ctx.selecao, ui);
        // The plan row stays current even when the read fails and the totals are left alone.
        if (!m.localiza(a))
            continue;
        LeHorimetro(ctx);
        TotalizaHorimetro(ctx, ctx.banco.SQL3DsManut);
        // Located again because TotalizaHorimetro reopens the table and finds its row by the
        // selection, not by a; SinalizaVencidas reads the servo's total from the current row.
        m.localiza(a);
        SinalizaVencidas(ctx);
        ui.atualizaTela();
    }
    // Reopened so that the list window shows the rows just stored.
    fechaEAbre(b.dsetManSinal);
    j.mostraSinal();
    // The flags of the last read are cleared and the totals go back to their captions, since they
    // belonged to the last servo walked.
    ctx.link.FlagsErro = 0;
    ui.escreve(f1::edTotOn, QStringLiteral("Total On"));
    ui.escreve(f1::edTotOff, QStringLiteral("Total Off"));
    ui.escreve(f1::edTotLin, QStringLiteral("Total Linha"));
    VerificaSelecao(ctx.lista, ctx.selecao, ui);
}

// ---- Maintenance window ---------------------------------------------------------

void btManuEditClick(const ContextoManutencao&, JanelasManutencao& j) {
    // Only a Sim makes the items grid editable; a No leaves it as it was.
    if (confirma(j, QStringLiteral("Acrescentar ou modificar dados manutencao, na tabela ao lado?")))
        somenteLeitura(j, false);
}

void btAddManutClick(const ContextoManutencao& ctx, JanelasManutencao& j) {
    // Unlocks the grid without a question, so the new item can be typed at once.
    somenteLeitura(j, false);
    Tabela& itens = ctx.banco.SQL3dsTempo;
    const Tabela& servo = ctx.banco.SQL3DsManut;
    itens.adiciona();
    // The item belongs to the current servo and counts from its present
    // total: left blank it would be overdue at once, and nobody's.
    if (servo.ativa() && !servo.vazia()) {
        itens.define("Endereco", servo.valor("Endereco"));
        itens.define("TempoIni", servo.real(TotOn));
    }
    itens.posta();
}

namespace {
// An item is saved only with numbers for its period and its start: left
// blank or refused, it would be listed as overdue by the next report.
bool itemCompleto(const Tabela& itens) {
    // Both columns must be non-null and read as numbers; TempoIni may be zero or negative, but
    // Periodo must be above zero.
    for (const char* coluna : {"Periodo", "TempoIni"}) {
        bool numero = false;
        if (itens.nulo(coluna))
            return false;
        itens.valor(coluna).toDouble(&numero);
        if (!numero)
            return false;
    }
    return itens.real("Periodo") > 0;
}
}  // namespace

void btSalvaManuClick(const ContextoManutencao& ctx, JanelasManutencao& j) {
    if (!confirma(j, QStringLiteral("Verifique se o cursor (seta a esquerda) esta sobre o registro a salvar")))
        return;
    // The grid is locked before the check, so a refused item also leaves the grid read-only.
    somenteLeitura(j, true);
    Tabela& itens = ctx.banco.SQL3dsTempo;
    if (!itens.vazia() && !itemCompleto(itens)) {
        // No half-made item stays behind: a new one goes, a changed one is put back.
        if (itens.estado() == Tabela::Estado::Editando || itens.estado() == Tabela::Estado::Inserindo)
            itens.cancela();
        if (!itens.vazia())
            itens.descartaPendentes({itens.atual()});
        j.manut().mensagem(QStringLiteral("Periodo e Tempo Inicial do item devem ser numeros (Periodo maior que "
                                          "zero). Item nao salvo. W083"));
        return;
    }
    // Editing an empty table would append a blank item.
    if (!itens.vazia()) {
        // Editing and posting again makes sure the current row's changes are posted before aplica
        // stores them, then the table is re-read.
        itens.edita();
        itens.posta();
    }
    itens.aplica();
    fechaEAbre(itens);
}

void btGravarClick(const ContextoManutencao& ctx, JanelasManutencao& j) {
    if (!confirma(j, QStringLiteral("Verifique se o cursor (seta a esquerda) esta sobre o registro a salvar e "
                                    "reinicializar")))
        return;
    somenteLeitura(j, true);
    Tabela& itens = ctx.banco.SQL3dsTempo;
    // With no item there is no period to restart (editing would append a blank item).
    if (!itens.vazia()) {
        itens.edita();
        // Restarting sets the start to the servo's present total: with period 500 and total
        // 1200.257 the start becomes 1200.257 and the hours left become 500.
        itens.define("TempoIni", ctx.banco.SQL3DsManut.real(TotOn));
        itens.posta();
    }
    itens.aplica();
    fechaEAbre(itens);
    // Hiding and showing again brings the window back to the front with the reloaded items.
    j.mostraManut(false);
    j.mostraManut(true);
    CalculaTempoRestante(ctx);
}

void btDelManutClick(const ContextoManutencao& ctx, JanelasManutencao& j) {
    if (!confirma(j, QStringLiteral("Verifique se o cursor (seta a esquerda) esta sobre o registro a deletar, na "
                                    "tabela ao lado")))
        return;
    Tabela& itens = ctx.banco.SQL3dsTempo;
    // Deletes the current item only; with no item there is nothing to delete, but aplica still
    // runs.
    if (!itens.vazia())
        itens.exclui();
    itens.aplica();
}

void btDeletarServoClick(const ContextoManutencao& ctx, JanelasManutencao& j) {
    if (!confirma(j, QStringLiteral("Verifique se o cursor (seta a esquerda) esta sobre o registro deletar (nome "
                                    "a esquerda)")))
        return;
    Tabela& itens = ctx.banco.SQL3dsTempo;
    Tabela& m = ctx.banco.SQL3DsManut;
    // With no servo in the plan the items grid shows every item: all go.
    while (!itens.vazia()) {
        itens.primeiro();
        itens.exclui();
    }
    itens.aplica();
    // The plan row that goes is the current one.
    if (!m.vazia())
        m.exclui();
    m.aplica();
}

void TotalizaHorimetro(const ContextoBarramento& ctx, Tabela& t) {
    Operador& ui = ctx.ui();
    // A failed read writes "falha rx" in the three totals and leaves the plan row alone.
    if (ctx.comandos.HorimetroFalhou) {
        for (const char* c : {"edTotOn", "edTotOff", "edTotLin"})
            ui.escreve(QString::fromLatin1(c), QStringLiteral("falha rx"));
        return;
    }
    const DadosHorimetro& h = ctx.comandos.LeituraHorimetro;
    // Each counter of the reading is turned into hours by horasDe.
    const double trabalho = horasDe(h.HorasTrabalho, h.MinutosTrabalho, h.SegundosTrabalho);
    const double parado = horasDe(h.HorasParado, h.MinutosParado, h.SegundosParado);
    const double energizado = horasDe(h.HorasEnergizado, h.MinutosEnergizado, h.SegundosEnergizado);

    double on = 0, off = 0, lin = 0;
    try {
        t.abre();
        // The row is found by the address that is current in the selection; with no such row
        // nothing is stored or shown.
        if (!t.localiza(ctx.selecao.atual()))
            return;
        // Only the progress since the last reading is added: PrevOn 100.0, TotOn 50.0 and a
        // reading of 100.25 give TotOn 50.25, and PrevOn becomes 100.25 for the next read.
        on = trunc3(trabalho - t.real("PrevOn") + t.real("TotOn"));
        off = trunc3(parado - t.real("PrevOff") + t.real("TotOff"));
        lin = trunc3(energizado - t.real("PrevLin") + t.real("TotLin"));
        t.edita();
        t.define("TotOn", on);
        t.define("PrevOn", trabalho);
        t.define("TotOff", off);
        t.define("PrevOff", parado);
        t.define("TotLin", lin);
        t.define("PrevLin", energizado);
        t.posta();
        t.aplica();  // the maintenance grids follow the handle's signals
    } catch (const std::exception&) {
        // A failure while storing cancels a pending edit, so the row keeps its old totals, and the
        // screen is not updated.
        if (t.ativa() && t.estado() == Tabela::Estado::Editando)
            t.cancela();
        return;
    }
    ui.escreve(QStringLiteral("edTotOn"), textoTotal(on));
    ui.escreve(QStringLiteral("edTotOff"), textoTotal(off));
    ui.escreve(QStringLiteral("edTotLin"), textoTotal(lin));
    ui.escreve(QStringLiteral("Label17"), QStringLiteral("Trabalhado"));
    ui.escreve(QStringLiteral("Label18"), QStringLiteral("Parado"));
    ui.escreve(QStringLiteral("Label19"), QStringLiteral("Energizado"));
    ui.escreve(QStringLiteral("Label16"), QStringLiteral("1/1000 horas"));
}
