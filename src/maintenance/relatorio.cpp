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
#include <kainjow/mustache.hpp>

namespace {
namespace mu = kainjow::mustache;

std::string s(const QString& t) { return t.toStdString(); }

std::string horas(const Tabela& t, const char* coluna) {
    return t.nulo(coluna) ? std::string() : s(textoTotal(t.real(coluna)));
}
}  // namespace

QString MontaRelatorio(const QString& modelo, Tabela& t, const QString& data, QString* erro) {
    mu::mustache tmpl(s(modelo));
    if (!tmpl.is_valid()) {
        *erro = QString::fromStdString(tmpl.error_message());
        return {};
    }
    mu::data linhas = mu::data::type::list;
    int n = 0;
    for (t.primeiro(); !t.fim(); t.proximo(), ++n) {
        mu::data l;
        l.set("Endereco", s(t.texto("Endereco")));
        l.set("NomeServo", s(t.texto("NomeServo")));
        l.set("Manutencao", s(t.texto("Manutencao")));
        l.set("TempoIni", horas(t, "Periodo"));
        l.set("TempoRes", horas(t, "TempoRes"));
        linhas.push_back(l);
    }
    mu::data d;
    d.set("titulo", s(Relatorio::Titulo));
    d.set("data", s(data));
    d.set("quantidade", std::to_string(n));
    d.set("linhas", linhas);
    const std::string html = tmpl.render(d);
    if (!tmpl.is_valid()) {
        *erro = QString::fromStdString(tmpl.error_message());
        return {};
    }
    return QString::fromStdString(html);
}

void btRelatorioClick(const ContextoManutencao& ctx, Operador& ui, const std::function<void(QTextDocument&)>& previa) {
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
        html = MontaRelatorio(modelo, t, Regional::dataHora(ctx.relogio->agora()), &erro);
    } catch (const std::exception& e) {
        ui.mensagem(MensagemBanco(falha, e));
        return;
    }
    if (!erro.isEmpty()) {
        ui.mensagem(erro, Relatorio::Titulo, Icone::Erro);
        return;
    }
    QTextDocument doc;
    doc.setHtml(html);
    doc.setMetaInformation(QTextDocument::DocumentTitle, Relatorio::Titulo);
    previa(doc);
}
