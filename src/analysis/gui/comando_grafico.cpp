/*
 * Implements the command-line chart command. It parses and checks the options, reads the servos'
 * figures from the database with the same leDados the window uses, and writes the chart to a file
 * with GravaGrafico. The checks that need no data come before the database is opened, and
 * registraComandoGrafico adds the command to the command table.
 */
#include "analysis/gui/comando_grafico.h"

#include "analysis/analise.h"
#include "analysis/graficos.h"
#include "analysis/gui/graficos_qt.h"
#include "analysis/tempo.h"
#include "cli/linha_comando.h"
#include "cli/programa.h"
#include "core/regional.h"

namespace {
// Returns Sucesso, Uso for bad options, Falhou when writing fails, or the status set by the shared
// parsing, date and database helpers.
int grafico(const QStringList& args) {
    using namespace LinhaComando;
    Programa p;
    QCommandLineParser cl;
    p.adicionaComuns(cl, QStringLiteral("grafico"),
                     QStringLiteral("desenha num arquivo .png ou .pdf um grafico da janela \"Graficos\": horas por "
                                    "dia, linha do tempo dos estados ou pecas por dia dos servos."));
    const QCommandLineOption oDe(QStringLiteral("de"), QStringLiteral("Data inicial (dd/mm/aaaa)."),
                                 QStringLiteral("DATA"));
    const QCommandLineOption oAte(QStringLiteral("ate"), QStringLiteral("Data final (dd/mm/aaaa)."),
                                  QStringLiteral("DATA"));
    const QCommandLineOption oTipo(QStringLiteral("tipo"), QStringLiteral("dias, linha-do-tempo ou pecas."),
                                   QStringLiteral("TIPO"));
    const QCommandLineOption oSaida(QStringLiteral("saida"), QStringLiteral("Arquivo a gravar: .png ou .pdf."),
                                    QStringLiteral("ARQUIVO"));
    const QCommandLineOption oSomados(QStringLiteral("somados"),
                                      QStringLiteral("Barras da soma dos servos (dias e pecas)."));
    const QCommandLineOption oDia(QStringLiteral("dia"),
                                  QStringLiteral("Dia da linha do tempo (padrao: toda a faixa quando tem ate %1 "
                                                 "dias, senao o primeiro dia).")
                                      .arg(Graficos::MaxDiasLinhaDoTempo),
                                  QStringLiteral("DATA"));
    for (const auto& o : {oDe, oAte, p.oServos, oTipo, oSaida, oSomados, oDia})
        cl.addOption(o);
    int status = Sucesso;
    if (!p.analisa(cl, args, &status))
        return status;
    // An absent --tipo gives an empty value, which matches no type name and is reported like any
    // unknown one.
    const auto tipo = Graficos::tipoDoNome(cl.value(oTipo));
    if (!tipo) {
        Erro(QStringLiteral("Tipo de grafico desconhecido: \"%1\" (dias, linha-do-tempo ou pecas).")
                 .arg(cl.value(oTipo)));
        return Uso;
    }
    const QString saida = cl.value(oSaida);
    if (saida.isEmpty()) {
        Erro(QStringLiteral("Falta --saida ARQUIVO (veja --help)."));
        return Uso;
    }
    // The extension, in either case, decides the format; anything else is rejected before the
    // database is touched.
    if (!Graficos::ehPng(saida) && !Graficos::ehPdf(saida)) {
        Erro(Graficos::textoW095);
        return Uso;
    }
    const auto de = p.data(cl, oDe, &status);
    // The end date is parsed only when the start date was, so a bad start date is reported once
    // and its status returned.
    const auto ate = de ? p.data(cl, oAte, &status) : std::nullopt;
    if (!de || !ate)
        return status;
    if (*ate < *de) {
        Erro(textoE066);
        return Uso;
    }
    std::optional<QDate> dia;
    // --dia is optional; a date that fails to parse returns its status, and a valid one must lie
    // between --de and --ate.
    if (cl.isSet(oDia) && !(dia = p.data(cl, oDia, &status)))
        return status;
    if (dia && (*dia < *de || *dia > *ate)) {
        Erro(QStringLiteral("O dia %1 esta fora da faixa de datas.").arg(Regional::data(*dia)));
        return Uso;
    }
    // Only now is the program started with database access, after every option that needs no data
    // has passed.
    if (!p.inicia(cl, Programa::Uso::SoBanco, &status))
        return status;
    const auto lista = p.servos(cl, false, &status);
    if (!lista)
        return status;

    std::vector<Graficos::ServoPedido> servos;
    for (int a : *lista)
        servos.push_back({QString::number(a), p.app->lista.nome(a)});
    const Graficos::Dados d =
        Graficos::leDados(p.app->banco.SqlDset1, p.app->analise, servos, Tempo::dia(*de), Tempo::dia(*ate));
    OpcoesGrafico o;
    o.tipo = *tipo;
    o.somados = cl.isSet(oSomados);
    if (dia)
        o.periodo = int(Graficos::periodosDaLinhaDoTempo(d).indexOf(Regional::data(*dia)));
    const QString erro = GravaGrafico(d, o, saida);
    if (!erro.isEmpty()) {
        Erro(erro);
        return Falhou;
    }
    // Empty data and skipped-row notes are reported through Erro, but they do not fail the
    // command: the file was written and the result is Sucesso.
    if (d.vazio())
        Erro(Graficos::textoSemDados(d));
    if (const QString aviso = d.aviso(); !aviso.isEmpty())
        Erro(aviso);
    Saida(QStringLiteral("Grafico gravado em %1.").arg(saida));
    return Sucesso;
}
}  // namespace

void registraComandoGrafico() {
    // A function-local static initialiser runs only once, so repeated calls register the command a
    // single time.
    static const bool feito = [] {
        LinhaComando::registra({QStringLiteral("grafico"),
                                QStringLiteral("desenha horas por dia, linha do tempo ou pecas num .png ou .pdf"),
                                grafico});
        return true;
    }();
    (void)feito;
}
