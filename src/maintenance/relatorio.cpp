/*
 * Fills the report template with the overdue rows and lays them out for printing. MontaRelatorio
 * parses the Mustache template and queries ManSinal through the given handle, joined with ManTempo
 * for each item's own period. It builds one list entry per row, with its hours formatted by
 * textoTotal. btRelatorioClick reopens the handle, reads the template file, and hands the
 * resulting QTextDocument to the preview callback.
 */
#include "maintenance/relatorio.h"

#include "core/configuracao.h"
#include "core/lista_servos.h"
#include "core/numeros.h"
#include "core/operador.h"
#include "core/regional.h"
#include "core/selecao.h"
#include "database/banco.h"
#include "database/erro_banco.h"
#include "link/leituras.h"

#include <QFile>
#include <QTextDocument>
#include <QTextOption>
#include <kainjow/mustache.hpp>

namespace {
namespace mu = kainjow::mustache;

std::string s(const QString& t) { return t.toStdString(); }

// A null value gives an empty cell instead of a zero.
std::string horas(const QVariant& v) { return v.isNull() ? std::string() : s(textoTotal(v.toDouble())); }
}  // namespace

QString MontaRelatorio(const QString& modelo, Tabela& t, const QString& data, QString* erro) {
    mu::mustache tmpl(s(modelo));
    if (!tmpl.is_valid()) {
        *erro = QString::fromStdString(tmpl.error_message());
        return {};
    }
    // The item's own period comes from the plan (ManSinal keeps only when it
    // started); the most overdue item first.
    const QList<QVariantList> rows = t.consulta(
        {QStringLiteral("SELECT s.Endereco, s.NomeServo, s.Manutencao, s.Periodo, s.TempoRes, "
                        "COALESCE((SELECT i.Periodo FROM ManTempo i WHERE i.Endereco = s.Endereco AND i.Manutencao IS "
                        "s.Manutencao AND i.TempoIni IS s.Periodo LIMIT 1), (SELECT i.Periodo FROM ManTempo i "
                        "WHERE i.Endereco = s.Endereco AND i.Manutencao IS s.Manutencao LIMIT 1)) "
                        "FROM ManSinal s ORDER BY s.TempoRes IS NULL, s.TempoRes, s.rowid"),
         {}});
    mu::data linhas = mu::data::type::list;
    int n = 0;
    for (const QVariantList& r : rows) {
        ++n;
        mu::data l;
        l.set("Endereco", s(r[0].toString()));
        l.set("NomeServo", s(r[1].toString()));
        l.set("Manutencao", s(r[2].toString()));
        l.set("TempoIni", horas(r[3]));
        l.set("TempoRes", horas(r[4]));
        l.set("Periodo", horas(r[5]));
        // Example: period 500 and TempoRes -12.5 give Trabalhadas 512.5 and Atraso 12.5; without
        // either value both cells stay empty.
        const bool calcula = !r[4].isNull() && !r[5].isNull();
        // TempoRes = period - worked since the start, to 1/100 h.
        l.set("Trabalhadas", calcula ? horas(trunc2(r[5].toDouble() - r[4].toDouble())) : std::string());
        l.set("Atraso", r[4].isNull() ? std::string() : horas(trunc2(-r[4].toDouble())));
        linhas.push_back(l);
    }
    mu::data d;
    d.set("titulo", s(Relatorio::Titulo));
    d.set("data", s(data));
    d.set("quantidade", std::to_string(n));
    d.set("linhas", linhas);
    const std::string html = tmpl.render(d);
    // Errors in rendering also show through is_valid, so the check is repeated after render.
    if (!tmpl.is_valid()) {
        *erro = QString::fromStdString(tmpl.error_message());
        return {};
    }
    return QString::fromStdString(html);
}

void btRelatorioClick(const ContextoManutencao& ctx, Operador& ui, const std::function<void(QTextDocument&)>& previa) {
    // One message covers a missing template, an unreadable one and a table that cannot be
    // reopened, each with the cause attached by MensagemBanco.
    const QString falha =
        QStringLiteral("Arquivo de relatorio inexistente ou falha no banco de dados. E054");
    Tabela& t = ctx.banco.dsetRel;
    QString erro, html;
    try {
        // Reopened so that the report sees what the last report run stored.
        t.fecha();
        t.abre();
        QFile f(ctx.arquivoModelo);
        if (!f.open(QIODevice::ReadOnly))
            throw ErroGeral(f.errorString());
        const QString modelo = QString::fromUtf8(f.readAll());
        if (f.error() != QFileDevice::NoError)
            throw ErroGeral(f.errorString());
        // The date on the report comes from the context's clock, formatted by Regional.
        html = MontaRelatorio(modelo, t, Regional::dataHora(ctx.relogio->agora()), &erro);
    } catch (const std::exception& e) {
        ui.mensagem(MensagemBanco(falha, e));
        return;
    }
    if (!erro.isEmpty()) {
        // A template error is shown under the report's title and no preview opens.
        ui.mensagem(erro, Relatorio::Titulo, Icone::Erro);
        return;
    }
    QTextDocument doc;
    // Words are never cut: a heading or a number wider than its column's share
    // widens the column (a page in portrait cut "Endereco" into "Ender" "eco").
    QTextOption palavras = doc.defaultTextOption();
    palavras.setWrapMode(QTextOption::WordWrap);
    doc.setDefaultTextOption(palavras);
    doc.setHtml(html);
    doc.setMetaInformation(QTextDocument::DocumentTitle, Relatorio::Titulo);
    // doc lives on this stack, so previa must be done with it before it returns.
    previa(doc);
}
