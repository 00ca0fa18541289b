/*
 * Decides the colours of each cell in a grid of meter rows from the column's name and which fields
 * in the row are null, and turns those colours into Qt colours. It also holds the form's handlers:
 * one opens the database when the form is created, one empties tbHorimetro after two
 * confirmations, and one toggles the grid's column filling and then reopens the dataset.
 */
#include "collection/visor.h"

#include "collection/estado_coleta.h"
#include "core/configuracao.h"
#include "core/lista_servos.h"
#include "core/operador.h"
#include "core/selecao.h"
#include "database/abertura.h"
#include "database/banco.h"
#include "database/comando_sql.h"

namespace {
// Column names match regardless of case, so "hlinon" counts as HLinOn.
bool eh(const QString& coluna, const char* nome) {
    return coluna.compare(QLatin1String(nome), Qt::CaseInsensitive) == 0;
}

bool nulo(const CampoLinha& campo, const char* nome) {
    return campo(QLatin1String(nome)).isNull();
}

// The address as a number; a value that is not one is a failure of the rules.
qint64 endereco(const CampoLinha& campo) {
    // A null address becomes 0, which matches neither the 3 nor the 4 rule.
    const QVariant v = campo(QStringLiteral("Endereco"));
    if (v.isNull())
        return 0;
    bool ok = false;
    // Trimming lets " 3 " parse as 3; text such as "3a" throws.
    const qint64 n = v.toString().trimmed().toLongLong(&ok);
    if (!ok)
        throw std::runtime_error("Endereco nao numerico");
    return n;
}
}  // namespace

CoresCelula CorDaCelula(const QString& coluna, const CampoLinha& campo) {
    CoresCelula c;
    // Rules run in order and later ones overwrite the background. For example, a power-off row
    // gets Laranja, but its HLinOff cell becomes FaceBotao, and an Endereco of 4 makes that cell
    // Amarelo.
    try {
        if (eh(coluna, "HParStop") || eh(coluna, "HTotStop"))
            c.textoVermelho = true;
        // A power-on row.
        if (nulo(campo, "Hon") && !nulo(campo, "HLinOn") && nulo(campo, "Hoff") &&
            nulo(campo, "HLinOff"))
            c.fundo = FundoCelula::VerdeDinheiro;
        // A power-off row.
        if (!nulo(campo, "HLinOff"))
            c.fundo = FundoCelula::Laranja;
        if ((eh(coluna, "HLinOn") && !nulo(campo, "HLinOn")) ||
            (eh(coluna, "HLinOff") && !nulo(campo, "HLinOff")))
            c.fundo = FundoCelula::FaceBotao;
        // A non-numeric address throws here, which skips the remaining rules.
        if (eh(coluna, "Endereco") && endereco(campo) == 3)
            c.fundo = FundoCelula::AzulCeu;
        if (eh(coluna, "Endereco") && endereco(campo) == 4)
            c.fundo = FundoCelula::Amarelo;
    } catch (const std::exception&) {
        // The cell keeps what the rules before the failure gave.
    }
    return c;
}

QColor CorDeFundo(FundoCelula f, const QColor& faceBotao) {
    switch (f) {
    // The default QColor is invalid.
    case FundoCelula::Normal: return {};
    case FundoCelula::VerdeDinheiro: return {192, 220, 192};
    case FundoCelula::Laranja: return {255, 128, 0};
    case FundoCelula::FaceBotao: return faceBotao;
    case FundoCelula::AzulCeu: return {166, 202, 240};
    case FundoCelula::Amarelo: return {255, 255, 0};
    }
    // Reached only for a value outside the listed enumerators.
    return {};
}

namespace FDataBase {

void FormCreate(const ContextoColeta& ctx, Operador& ui) {
    // If opening fails, Label2 keeps its old text.
    if (!AbreHorimetro({ctx.banco, ctx.cfg, ctx.arquivoConfig, ctx.ui()}))
        return;
    ui.escreve(QStringLiteral("Label2"), ctx.cfg.CaminhoBD);
}

void Button1Click(const ContextoColeta& ctx, Operador& ui) {
    if (ui.pergunta(QStringLiteral("Tem certeza que quer apagar todos os dados da tabela ?"),
                    Botoes::OkCancelar, {}, Resposta::Ok) != Resposta::Ok)
        return;
    if (ui.pergunta(QStringLiteral("Ultima chance para cancelar o apagamento de toda a tabela. OK "
                                   "apagara a tabela."),
                    Botoes::OkCancelar, {}, Resposta::Ok, Icone::Aviso) != Resposta::Ok)
        return;
    // ContagemHoff is reset only when emptying reports success.
    if (EsvaziaTabela(ctx.banco.SqlDset1, QStringLiteral("DELETE  FROM tbHorimetro"),
                      QStringLiteral("SELECT * FROM tbHorimetro")))
        ctx.coleta.ContagemHoff = 0;
    // Shown after both confirmations, whether or not the emptying succeeded.
    ui.mensagem(QStringLiteral("Sincronize apagando os dados do datalogger com o botao \"Limpa "
                               "DataLogger\" na Tab Admin. Selecione um servo ou Todos os Servos. "
                               "W060"));
}

void ckbExpandirMouseDown(const ContextoColeta& ctx, Operador& ui) {
    const bool marcado = ui.marcado(QStringLiteral("ckbExpandir"));
    ui.define(QStringLiteral("DBGrid1"), "preencheColunas", marcado);
    ui.escreve(QStringLiteral("ckbExpandir"), marcado ? Visor::LegendaExpandir : Visor::LegendaEncolher);
    Tabela& t = ctx.banco.SqlDset1;
    // The dataset is closed before it is reopened after the grid's fill setting changes.
    t.fecha();
    t.abre();
}

}  // namespace FDataBase
