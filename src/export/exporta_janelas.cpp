/*
 * Turns the two export buttons' window fields into export options. Each button reads and checks
 * its date fields, asks for a file in the save dialog, and maps the chosen filter to a separator
 * and extension through ExportaJanelas::escolha. It then runs the export and reports the outcome
 * through mostra. The table button disables btExportar and drives the bar pbExportar and the
 * button btCancelaExportar around the export, restoring them afterwards; the figures button only
 * keeps the screen painted. A failed check shows its message and returns before any file is asked
 * for.
 */
#include "export/exporta_janelas.h"

#include "analysis/analise.h"
#include "analysis/tempo.h"
#include "core/lista_servos.h"
#include "core/operador.h"
#include "core/selecao.h"
#include "database/tabela.h"
#include "export/exporta.h"

#include <QFileInfo>
#include <algorithm>

namespace ExportaJanelas {
// The order is part of the contract with escolha, which reads the dialog's filter index: 1 means
// ',' CSV and 2 means Excel.
QStringList filtros() {
    return {QStringLiteral("CSV com ponto e virgula (*.csv)"), QStringLiteral("CSV com virgula (*.csv)"),
            QStringLiteral("Excel (*.xlsx)")};
}

Escolha escolha(const QString& caminho, int filtro) {
    // Filter 1 takes ','; filters 0 and 2 take ';', which an Excel file does not use. Example:
    // "dados" with filter 2 becomes "dados.xlsx", while "dados.txt" with filter 1 keeps its name
    // and gets ','.
    Escolha e{caminho, filtro == 1 ? u',' : u';'};
    if (QFileInfo(caminho).suffix().isEmpty())
        e.caminho += filtro == 2 ? QStringLiteral(".xlsx") : QStringLiteral(".csv");
    return e;
}
}  // namespace ExportaJanelas

namespace {
// The outcome, as a box of the window that ran it; a text cut to fit a cell is told with it.
void mostra(Operador& ui, const ResultadoExportacao& r, const QString& feito) {
    // A failed or cancelled export shows only its own message, so the warnings about cut texts
    // reach the operator only with a success.
    if (!r.ok())
        ui.mensagem(r.mensagem);
    else if (!r.avisos.isEmpty())
        ui.mensagem(feito + QStringLiteral("\n\n") + r.avisos.join(u'\n'), {}, Icone::Aviso);
    else
        ui.mensagem(feito, {}, Icone::Informacao);
}

// A date field: nullopt when blank, an invalid date (after E072) when it is no date.
std::optional<QDate> dataDoCampo(Operador& ui, const char* campo, bool* ok) {
    // Blank and unreadable text both return nullopt; they are told apart only by *ok, which is
    // only ever cleared here, so the caller must start it true and check it before using the date.
    const QString t = ui.texto(QString::fromLatin1(campo)).trimmed();
    if (t.isEmpty())
        return std::nullopt;
    const auto d = Tempo::lerData(t);
    if (!d) {
        ui.mensagem(textoE072(t));
        *ok = false;
        return std::nullopt;
    }
    return Tempo::data(*d);
}
}  // namespace

QString textoE072(const QString& data) {
    return QStringLiteral("Data invalida: %1. Use dia/mes/ano. E072").arg(data);
}

void btExportarClick(Tabela& horimetro, const Selecao& selecao, Operador& ui) {
    OpcoesExportacao o;
    bool ok = true;
    // The end field is read only when the start passed, so at most one E072 is shown.
    o.de = dataDoCampo(ui, "DtExpIni", &ok);
    if (ok)
        o.ate = dataDoCampo(ui, "DtExpFim", &ok);
    if (!ok)
        return;
    // Only a range with both ends given is checked for order; an open end is never compared.
    if (o.de && o.ate && *o.ate < *o.de) {
        ui.mensagem(textoE066);
        return;
    }
    // Selection addresses are texts; toInt turns one that is not a number into 0.
    if (ui.marcado(QStringLiteral("ckbExpSelecionados"))) {
        for (const QString& s : ServosDaSelecao(selecao))
            o.servos << s.toInt();
        // An empty list means every servo to the export, so a ticked box with nothing selected is
        // stopped here with W089 instead.
        if (o.servos.isEmpty()) {
            ui.mensagem(textoW089);
            return;
        }
    }
    const auto arquivo = ui.arquivoParaGravar(QStringLiteral("Exportar tabela"),
                                              horimetro.tabela() + QStringLiteral(".csv"), ExportaJanelas::filtros());
    if (!arquivo)
        return;
    const auto e = ExportaJanelas::escolha(arquivo->caminho, arquivo->filtro);
    o.saida = e.caminho;
    o.separador = e.separador;
    o.csvBruto = ui.marcado(QStringLiteral("ckbExpCsvBruto"));

    const QString barra = QStringLiteral("pbExportar"), cancela = QStringLiteral("btCancelaExportar"),
                  exportar = QStringLiteral("btExportar");
    // The bar counts in thousandths of the estimated total.
    ui.define(barra, "maximum", 1000);
    ui.define(barra, "value", 0);
    ui.define(exportar, "enabled", false);
    ui.define(cancela, "enabled", true);
    const ResultadoExportacao r = ExportaTabela(horimetro, o, [&](qint64 feitos, qint64 total) {
        // Example: 2,500 of 10,000 rows sets 250. The min keeps a total that filters undercut from
        // pushing the bar past 1000, and a zero total leaves it at 0.
        ui.define(barra, "value", int(total > 0 ? std::min<qint64>(feitos * 1000 / total, 1000) : 0));
        // The callback returns true to go on, so a press of the cancel button is negated into
        // false, which cancels.
        return !ui.atualizaTelaAteCancelar(cancela);
    });
    // The buttons come back whatever the outcome; the bar reads full only on success.
    ui.define(cancela, "enabled", false);
    ui.define(exportar, "enabled", true);
    ui.define(barra, "value", r.ok() ? 1000 : 0);
    mostra(ui, r, QStringLiteral("Tabela exportada: %1 linhas em %2.").arg(r.linhas).arg(o.saida));
}

void btExportaFigurasClick(const ContextoAnalise& c, const ListaServos& lista) {
    Operador& ui = c.ui;
    if (c.selecao.TextoSelecao.isEmpty()) {
        ui.mensagem(QStringLiteral("Selecione uma maquina e Entre com as datas. W005"));
        return;
    }
    const QString ini = ui.texto(QStringLiteral("DtEditIni")).trimmed();
    if (ini.isEmpty()) {
        ui.mensagem(QStringLiteral("Entre com a data inicial. W063"));
        return;
    }
    const QString fim = ui.texto(QStringLiteral("DtEditFim")).trimmed();
    if (fim.isEmpty()) {
        ui.mensagem(QStringLiteral("Entre com a data final. W064"));
        return;
    }
    // Only the first 20 characters of each field are parsed.
    const auto dia1 = Tempo::lerData(ini.left(20)), dia2 = Tempo::lerData(fim.left(20));
    if (!dia1 || !dia2) {
        ui.mensagem(QStringLiteral("Data Invalida.(tempo trab)E060"));
        return;
    }
    if (*dia2 < *dia1) {
        ui.mensagem(textoE066);
        return;
    }
    const auto arquivo = ui.arquivoParaGravar(QStringLiteral("Exportar figuras por dia"),
                                              QStringLiteral("figuras.csv"), ExportaJanelas::filtros());
    if (!arquivo)
        return;
    const auto e = ExportaJanelas::escolha(arquivo->caminho, arquivo->filtro);
    OpcoesFiguras o;
    o.saida = e.caminho;
    o.separador = e.separador;
    o.csvBruto = ui.marcado(QStringLiteral("ckbCsvBruto"));
    o.de = Tempo::data(*dia1);
    o.ate = Tempo::data(*dia2);
    // Names come from the list by numeric address and are trimmed; the address text is kept as
    // selected.
    for (const QString& s : ServosDaSelecao(c.selecao))
        o.servos.push_back({s, lista.nome(s.toInt()).trimmed()});
    // This callback never cancels: it only repaints so the window stays responsive.
    const ResultadoExportacao r = ExportaFigurasPorDia(c.tabela, c.estado, o, [&](qint64, qint64) {
        ui.atualizaTela();
        return true;
    });
    // The day count includes both ends, hence the +1.
    mostra(ui, r,
           QStringLiteral("Figuras exportadas (servos: %1, dias: %2) em %3.")
               .arg(o.servos.size())
               .arg(qint64(*dia2 - *dia1) + 1)
               .arg(o.saida));
}
