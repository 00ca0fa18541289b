/*
 * Turns the per-day figures of each selected servo into what the charts, their table, tooltips,
 * titles and save dialog need, without drawing anything. leDados fills a Dados once from the table
 * handle, calling FigurasPorDia for each servo. Every other function reads that Dados, with the
 * day index k running over the days and k == dias() meaning the whole range, and with a servo
 * index below zero meaning the sum built by soma. The timeline choices and the period they stand
 * for must be read against the same Dados, since whether the first choice is the whole range
 * depends on its day count. The two click handlers at the end tie the page's date checks and the
 * save dialog to these functions.
 */
#include "analysis/graficos.h"

#include "analysis/analise.h"
#include "analysis/tempo.h"
#include "core/lista_servos.h"
#include "core/operador.h"
#include "core/regional.h"
#include "core/selecao.h"
#include "database/tabela.h"

#include <QFileInfo>
#include <cmath>

namespace Graficos {
namespace {
// Formats a day number through Tempo::data as the regional date text used by every title, row and
// tooltip here.
QString data(double dia) { return Regional::data(Tempo::data(dia)); }

// Leaves the shared handle where a walk of every row leaves it, as "Resultado" does.
void termina(Tabela& t) {
    // An empty table is left untouched; otherwise moving to the last row and one step past it puts
    // the handle past the end.
    if (!t.vazia()) {
        t.ultimo();
        t.proximo();
    }
}

// Singular only for exactly one: 1 gives "1 linha", while 0 and 2 give "0 linhas" and "2 linhas".
QString linhasTexto(int n) { return QStringLiteral("%1 %2").arg(n).arg(n == 1 ? "linha" : "linhas"); }
}  // namespace

// Compares against nomeDoTipo of each type, so the command-line names and this lookup share one
// spelling; any other text, including an empty one, gives nullopt.
std::optional<Tipo> tipoDoNome(const QString& nome) {
    for (Tipo t : {Tipo::Dias, Tipo::LinhaDoTempo, Tipo::Pecas})
        if (nome == nomeDoTipo(t))
            return t;
    return std::nullopt;
}

QString nomeDoTipo(Tipo t) {
    switch (t) {
    case Tipo::Dias: return QStringLiteral("dias");
    case Tipo::LinhaDoTempo: return QStringLiteral("linha-do-tempo");
    case Tipo::Pecas: return QStringLiteral("pecas");
    }
    return {};
}

QString tituloDoTipo(Tipo t) {
    switch (t) {
    case Tipo::Dias: return QStringLiteral("Horas por dia");
    case Tipo::LinhaDoTempo: return QStringLiteral("Linha do tempo");
    case Tipo::Pecas: return QStringLiteral("Pecas por dia");
    }
    return {};
}

QColor corDoEstado(Trecho::Estado e) {
    // The state line's lime, red and grey, darkened where a pure colour
    // glares on white; green and red also differ in lightness.
    switch (e) {
    case Trecho::Trabalhando: return QColor(0, 170, 0);
    case Trecho::Parado: return QColor(215, 25, 25);
    case Trecho::Desligado: return QColor(128, 128, 128);
    case Trecho::SemDados: return QColor(200, 200, 200);
    }
    return {};
}

QString nomeDoEstado(Trecho::Estado e) {
    switch (e) {
    case Trecho::Trabalhando: return QStringLiteral("Trabalhando");
    case Trecho::Parado: return QStringLiteral("Parado");
    case Trecho::Desligado: return QStringLiteral("Desligado");
    case Trecho::SemDados: return QStringLiteral("Sem dados");
    }
    return {};
}

QString Servo::rotulo() const {
    // A blank or whitespace-only name leaves just the address, e.g. "3"; otherwise the address and
    // the trimmed name, e.g. "3 Prensa 01".
    QString r = nome.trimmed().isEmpty() ? endereco : endereco + ' ' + nome.trimmed();
    return marcado() ? r + QStringLiteral(" *") : r;
}

// Checks readings only in the whole-range figures, but checks every stretch of the timeline; one
// reading or one stretch with a known state makes the data non-empty.
bool Dados::vazio() const {
    for (const Servo& s : servos) {
        if (!s.figuras.total.leitura.isEmpty() || !s.figuras.total.leituraCheia.isEmpty())
            return false;
        for (const Trecho& t : s.figuras.trechos)
            if (t.estado != Trecho::SemDados)
                return false;
    }
    return true;
}

QString Dados::faixa() const { return data(dia1) + QStringLiteral(" a ") + data(dia2); }

// Collects three kinds of notes from each servo's whole-range figures and joins them as one
// bulleted line per kind, in the order missing dates, invalid hours, restarts; with nothing to
// report the result is an empty string.
QString Dados::aviso() const {
    QList<std::pair<QString, int>> semData;
    // Keyed by address, so the restart note lists servos in the map's sorted string order, where
    // "10" comes before "2"; the other two lists keep the servos' own order.
    QMap<QString, EstadoAnalise::Reinicio> reinicios;
    QStringList ruins;
    for (const Servo& s : servos) {
        const FigurasServo& f = s.figuras.total;
        if (f.semData > 0)
            semData << std::pair{s.endereco, f.semData};
        if (f.reinicios > 0)
            reinicios[s.endereco] = {f.reinicios, f.dataReinicio, f.dataAntesReinicio};
        if (s.figuras.total.horasRuins > 0)
            ruins << QStringLiteral("servo %1 (%2)").arg(s.endereco, linhasTexto(s.figuras.total.horasRuins));
    }
    QStringList partes;
    if (!semData.isEmpty())
        partes << QStringLiteral("* ") + textoW067(semData);
    if (!ruins.isEmpty())
        partes << QStringLiteral("* Linhas com hora invalida ignoradas no calculo: ") +
                      ruins.join(QStringLiteral(", ")) + '.';
    if (!reinicios.isEmpty())
        partes << QStringLiteral("* ") + textoW097(reinicios);
    return partes.join('\n');
}

Dados leDados(Tabela& horimetro, EstadoAnalise& estado, const std::vector<ServoPedido>& servos, double dia1,
              double dia2) {
    Dados d;
    d.dia1 = dia1;
    d.dia2 = dia2;
    // With the index in use, all requested addresses are handed to it in one call before any servo
    // is read.
    if (estado.usaIndice) {
        QStringList nomes;
        for (const ServoPedido& s : servos)
            nomes << s.endereco;
        estado.indice.preparaServos(horimetro, nomes);
    }
    for (const ServoPedido& s : servos)
        d.servos.push_back({s.endereco, s.nome, FigurasPorDia(horimetro, estado, s.endereco, dia1, dia2)});
    // Runs after all the walks, so the handle's final position does not depend on how many servos
    // were read.
    termina(horimetro);
    return d;
}

FigurasServo soma(const Dados& d, int k) {
    FigurasServo r;
    // A single servo is returned as it is, keeping its own reading texts; the sum path below would
    // rebuild them from numbers.
    if (d.servos.size() == 1)
        return k < d.dias() ? d.servos[0].figuras.dias[size_t(k)] : d.servos[0].figuras.total;
    quint64 leituras = 0;
    bool algumaLeitura = false;
    for (const Servo& s : d.servos) {
        // A k below dias() picks that day; any other k picks the whole-range figures.
        const FigurasServo& f = k < d.dias() ? s.figuras.dias[size_t(k)] : s.figuras.total;
        r.trabalhado += f.trabalhado;
        r.parado += f.parado;
        r.desligado += f.desligado;
        r.semDados += f.semDados;
        r.pecas += f.pecas;
        r.semData += f.semData;
        r.horasRuins += f.horasRuins;
        r.reinicios += f.reinicios;
        bool ok = false;
        // Readings are added as unsigned numbers parsed from the trimmed text, and a text that
        // does not parse counts as zero: "120" and " 80 " give 200, while "120" and "" give 120.
        const quint64 v = f.leituraCheia.trimmed().toULongLong(&ok);
        leituras += ok ? v : 0;
        algumaLeitura = algumaLeitura || ok;
    }
    // When no servo had a parsable reading, both reading texts stay empty instead of showing 0.
    if (algumaLeitura)
        r.leituraCheia = r.leitura = QString::number(leituras);
    return r;
}

// s is used as an index into d.servos; callers pass either a negative value for the sum or a valid
// servo index.
FigurasServo figurasDe(const Dados& d, int s, int k) {
    if (s < 0)
        return soma(d, k);
    const FigurasDiarias& f = d.servos[size_t(s)].figuras;
    return k < d.dias() ? f.dias[size_t(k)] : f.total;
}

QStringList colunas() {
    return {QStringLiteral("Data"),          QStringLiteral("Endereco"),     QStringLiteral("NomeServo"),
            QStringLiteral("T.Trabalhado"), QStringLiteral("T.Parado"),     QStringLiteral("T. Energizado"),
            QStringLiteral("T.Desligado"),  QStringLiteral("Sem dados"),    QStringLiteral("Total Pecas"),
            QStringLiteral("Pecas no dia")};
}

// Builds rows in the column order of colunas(): day, address, name, the hour figures through
// Tempo::horas, the no-data hours, the reading text and the piece count. Each servo gets dias()
// day rows and then a "Total" row.
std::vector<QStringList> linhas(const Dados& d, bool somados) {
    std::vector<QStringList> r;
    const auto linha = [&](const QString& dia, const QString& endereco, const QString& nome, const FigurasServo& f) {
        r.push_back({dia, endereco, nome, Tempo::horas(f.trabalhado), Tempo::horas(f.parado),
                     Tempo::horas(f.energizado()), Tempo::horas(f.desligado), Tempo::horas(f.semDados),
                     f.leituraCheia, QString::number(f.pecas)});
    };
    const auto servo = [&](int s, const QString& endereco, const QString& nome) {
        for (int k = 0; k < d.dias(); ++k)
            linha(data(d.dia1 + k), endereco, nome, figurasDe(d, s, k));
        // figurasDe with k == dias() gives the whole-range figures for the total row.
        linha(QStringLiteral("Total"), endereco, nome, figurasDe(d, s, d.dias()));
    };
    // The sum is used only with two or more servos; a single servo or an unsummed request gives
    // one block per servo. For example, 3 servos over 5 days give one summed block of 6 rows with
    // address "1,2,3" and name "Soma", or 18 rows unsummed.
    if (somados && d.servos.size() > 1) {
        QStringList enderecos;
        for (const Servo& s : d.servos)
            enderecos << s.endereco;
        servo(-1, enderecos.join(','), QStringLiteral("Soma"));
    } else {
        for (size_t s = 0; s < d.servos.size(); ++s)
            servo(int(s), d.servos[s].endereco, d.servos[s].nome.trimmed());
    }
    return r;
}

QStringList periodosDaLinhaDoTempo(const Dados& d) {
    QStringList r;
    // "Toda a faixa" is offered only for 2 to MaxDiasLinhaDoTempo days, since one day already is
    // the whole range and longer ranges are shown one day at a time; 3 days give 4 choices and 10
    // days give 10.
    if (d.dias() > 1 && d.dias() <= MaxDiasLinhaDoTempo)
        r << QStringLiteral("Toda a faixa");
    for (int k = 0; k < d.dias(); ++k)
        r << data(d.dia1 + k);
    return r;
}

std::pair<double, double> periodoDaLinhaDoTempo(const Dados& d, int i) {
    // Mirrors the list above: when the list starts with "Toda a faixa", choice 0 (or any negative
    // one) is the whole range up to the end of dia2, and later choices shift down by one to a day
    // index.
    if (d.dias() > 1 && d.dias() <= MaxDiasLinhaDoTempo) {
        if (i <= 0)
            return {d.dia1, d.dia2 + 1};
        --i;
    }
    // The day index is clamped to the range, so an out-of-range choice shows the first or the last
    // day, and with no days at all it falls back to dia1; for 10 days from day 100, choice 12
    // gives [109, 110).
    const double dia = d.dia1 + std::clamp(i, 0, std::max(d.dias() - 1, 0));
    return {dia, dia + 1};
}

// Keeps each stretch that overlaps [de, ate) and cuts it at the bounds, so a stretch [0.5, 1.5)
// with de 1 and ate 2 becomes [1, 1.5); stretches that only touch a bound are dropped.
std::vector<Trecho> trechosEntre(const std::vector<Trecho>& ts, double de, double ate) {
    std::vector<Trecho> r;
    for (const Trecho& t : ts)
        if (t.fim > de && t.inicio < ate)
            r.push_back({t.estado, std::max(t.inicio, de), std::min(t.fim, ate)});
    return r;
}

QString textoMomento(double momento) {
    double dia = std::floor(momento);
    // The fraction of the day is rounded to whole seconds. A moment just before midnight can round
    // to 86400, which is carried into the next day so the clock never shows 24:00:00.
    qint64 s = std::llround((momento - dia) * 86400.0);
    if (s >= 86400) {
        dia += 1;
        s -= 86400;
    }
    return data(dia) + ' ' + Regional::hora(QTime(0, 0).addSecs(s));
}

QString dicaDoTrecho(const Servo& s, const Trecho& t) {
    return QStringLiteral("%1\n%2\nde %3\nate %4")
        .arg(s.rotulo(), nomeDoEstado(t.estado), textoMomento(t.inicio), textoMomento(t.fim));
}

QString dicaDoDia(const Dados& d, int s, int k, Tipo tipo) {
    const QString quem = s < 0 ? QStringLiteral("Soma dos servos") : d.servos[size_t(s)].rotulo();
    const FigurasServo f = figurasDe(d, s, k);
    QString r = quem + QStringLiteral(" - ") + data(d.dia1 + k) + '\n';
    if (tipo == Tipo::Pecas)
        return r + QStringLiteral("Pecas: %1\nLeitura do contador: %2")
                       .arg(f.pecas)
                       .arg(f.leituraCheia.isEmpty() ? QStringLiteral("-") : f.leituraCheia);
    r += QStringLiteral("Trabalhado: %1 h\nParado: %2 h\nDesligado: %3 h")
             .arg(Tempo::horas(f.trabalhado), Tempo::horas(f.parado), Tempo::horas(f.desligado));
    if (f.semDados > 0)
        r += QStringLiteral("\nSem dados: %1 h").arg(Tempo::horas(f.semDados));
    return r;
}

QString quais(const Dados& d) {
    // Up to three servos appear by their labels, including any " *" mark, joined by commas.
    if (d.servos.size() <= 3) {
        QStringList r;
        for (const Servo& s : d.servos)
            r << s.rotulo();
        return r.join(QStringLiteral(", "));
    }
    // Many: their addresses, a run of consecutive ones as "1-20".
    QStringList r;
    // Walks runs of numeric addresses that each go up by one. A run of three or more becomes
    // "a-b", while shorter runs and non-numeric addresses are listed one by one; for example,
    // 1,2,3,5,6 gives "1-3, 5, 6".
    for (size_t i = 0; i < d.servos.size();) {
        bool ok = false;
        const int a = d.servos[i].endereco.toInt(&ok);
        size_t j = i + 1;
        while (ok && j < d.servos.size() && d.servos[j].endereco.toInt() == a + int(j - i))
            ++j;
        r << (j - i > 2 ? QStringLiteral("%1-%2").arg(a).arg(a + int(j - i) - 1) : d.servos[i].endereco);
        i = j - i > 2 ? j : i + 1;
    }
    return QStringLiteral("servos ") + r.join(QStringLiteral(", "));
}

QString titulo(const Dados& d, Tipo tipo, int periodo) {
    QString r = tituloDoTipo(tipo) + QStringLiteral(", ");
    if (tipo == Tipo::LinhaDoTempo) {
        const auto [de, ate] = periodoDaLinhaDoTempo(d, periodo);
        // A multi-day period reads "de X a Y", with Y the last day included (ate - 1); a one-day
        // period shows just its date.
        r += ate - de > 1 ? QStringLiteral("de ") + data(de) + QStringLiteral(" a ") + data(ate - 1) : data(de);
    } else {
        r += QStringLiteral("de ") + d.faixa();
    }
    // With no servos the title ends after the range.
    return d.servos.empty() ? r : r + QStringLiteral(" - ") + quais(d);
}

QString textoSemDados(const Dados& d) {
    return QStringLiteral("Nenhum dado dos servos selecionados de %1.").arg(d.faixa());
}

QStringList filtrosImagem() { return {QStringLiteral("Imagem PNG (*.png)"), QStringLiteral("PDF (*.pdf)")}; }

QString arquivoEscolhido(const QString& caminho, int filtro) {
    // A name that already has any extension is kept unchanged, even when that extension differs
    // from the chosen filter.
    if (!QFileInfo(caminho).suffix().isEmpty())
        return caminho;
    // Filter 1 is the second entry of filtrosImagem, PDF; every other index falls back to PNG.
    return caminho + (filtro == 1 ? QStringLiteral(".pdf") : QStringLiteral(".png"));
}

bool ehPdf(const QString& arquivo) {
    // Compares the extension without regard to case, so "grafico.PDF" counts.
    return QFileInfo(arquivo).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0;
}

bool ehPng(const QString& arquivo) {
    return QFileInfo(arquivo).suffix().compare(QLatin1String("png"), Qt::CaseInsensitive) == 0;
}

// Checks in a fixed order and stops at the first failure, each with its own message: a servo
// chosen, a start date, an end date, both dates valid, and the end not before the start. Only the
// first 20 characters of each date field are parsed.
std::optional<std::pair<double, double>> faixaDaPagina(Operador& ui, bool haServo) {
    if (!haServo) {
        ui.mensagem(QStringLiteral("Selecione uma maquina e Entre com as datas. W005"));
        return std::nullopt;
    }
    const QString ini = ui.texto(QStringLiteral("DtEditIni")).trimmed();
    if (ini.isEmpty()) {
        ui.mensagem(QStringLiteral("Entre com a data inicial. W063"));
        return std::nullopt;
    }
    const QString fim = ui.texto(QStringLiteral("DtEditFim")).trimmed();
    if (fim.isEmpty()) {
        ui.mensagem(QStringLiteral("Entre com a data final. W064"));
        return std::nullopt;
    }
    const auto dia1 = Tempo::lerData(ini.left(20)), dia2 = Tempo::lerData(fim.left(20));
    if (!dia1 || !dia2) {
        ui.mensagem(QStringLiteral("Data Invalida.(tempo trab)E060"));
        return std::nullopt;
    }
    if (*dia2 < *dia1) {
        ui.mensagem(textoE066);
        return std::nullopt;
    }
    return std::pair{*dia1, *dia2};
}

QString textoSemServos() {
    return QStringLiteral("Selecione os servos e as datas na pagina ResultData e clique em Graficos.");
}
}  // namespace Graficos

std::optional<Graficos::Dados> btGraficosClick(const ContextoAnalise& c, const ListaServos& lista) {
    // Non-empty selection text is what counts as a chosen servo; the range is checked first, and
    // PreparaServosDaSelecao runs only once the range is valid.
    const auto faixa = Graficos::faixaDaPagina(c.ui, !c.selecao.TextoSelecao.isEmpty());
    if (!faixa || !PreparaServosDaSelecao(c))
        return std::nullopt;
    std::vector<Graficos::ServoPedido> servos;
    for (const QString& s : ServosDaSelecao(c.selecao))
        servos.push_back({s, lista.nome(s.toInt())});
    return Graficos::leDados(c.tabela, c.estado, servos, faixa->first, faixa->second);
}

// A cancelled dialog returns with no message. Otherwise the name gets its extension, grava writes
// the file, and the user sees either the path written or grava's error text.
void btSalvarImagemClick(Operador& ui, const std::function<QString(const QString&)>& grava) {
    const auto escolhido =
        ui.arquivoParaGravar(QStringLiteral("Salvar imagem"), QStringLiteral("grafico.png"), Graficos::filtrosImagem());
    if (!escolhido)
        return;
    const QString arquivo = Graficos::arquivoEscolhido(escolhido->caminho, escolhido->filtro);
    const QString erro = grava(arquivo);
    if (erro.isEmpty())
        ui.mensagem(QStringLiteral("Imagem gravada em %1.").arg(arquivo), {}, Icone::Informacao);
    else
        ui.mensagem(erro);
}
