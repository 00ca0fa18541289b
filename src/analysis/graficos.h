#pragma once
// The figures behind the window "Graficos" and `kv4620 grafico`: for the
// selected servos over a range of days, the hours per day (worked, stopped,
// switched off), the state timeline and the pieces per day, and the same
// figures as a table. Everything comes from FigurasPorDia, the walk of
// "Resultado", "Total Pecas" and the exports; no window here (the charts
// themselves are drawn in analysis/gui).
#include "analysis/figuras.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class Operador;
class Tabela;
struct EstadoAnalise;

namespace Graficos {

enum class Tipo { Dias, LinhaDoTempo, Pecas };
// The names the command line takes: dias, linha-do-tempo, pecas.
std::optional<Tipo> tipoDoNome(const QString& nome);
QString nomeDoTipo(Tipo t);
QString tituloDoTipo(Tipo t);  // as the window lists them

// The state colours, those of the main window's state line made legible
// on a chart: working green, stopped red, switched off grey; no data is a
// light grey hatch (drawn by the window).
QColor corDoEstado(Trecho::Estado e);
QString nomeDoEstado(Trecho::Estado e);

struct Servo {
    QString endereco, nome;
    FigurasDiarias figuras;
    // "3 Prensa 01", with " *" when rows of it were skipped.
    QString rotulo() const;
    bool marcado() const { return figuras.total.semData > 0 || figuras.total.horasRuins > 0; }
};

struct Dados {
    double dia1 = 0, dia2 = -1;  // days (Tempo::dia), inclusive
    std::vector<Servo> servos;

    int dias() const { return dia2 >= dia1 ? int(dia2 - dia1) + 1 : 0; }
    // Nothing known of any servo in the range: no state, no reading.
    bool vazio() const;
    QString faixa() const;  // "01/05/2024 a 31/05/2024"
    // The servos whose rows were skipped, as one note; empty when none.
    QString aviso() const;
};

struct ServoPedido {
    QString endereco, nome;
};
// The figures of each servo over [dia1, dia2]. Leaves the handle's current
// row where "Resultado" does.
Dados leDados(Tabela& horimetro, EstadoAnalise& estado, const std::vector<ServoPedido>& servos, double dia1,
              double dia2);

// Day k of the range (k == dias(): the whole range) summed over the servos:
// hours and pieces added, readings added as "Total Pecas" adds them.
FigurasServo soma(const Dados& d, int k);
// Day k of servo s, or of the sum (s < 0); k == dias(): the whole range.
FigurasServo figurasDe(const Dados& d, int s, int k);

// The table: the columns of the exported figures and the pieces made, a
// row per day and a total row ("Total"), per servo or for the sum.
QStringList colunas();
std::vector<QStringList> linhas(const Dados& d, bool somados);

// The timeline shows the whole range when it has at most this many days,
// else one day of it.
constexpr int MaxDiasLinhaDoTempo = 7;
// What the timeline can show, as the window lists it: "Toda a faixa" (short
// ranges) and then each day.
QStringList periodosDaLinhaDoTempo(const Dados& d);
// The moments [inicio, fim) of choice `i` of that list.
std::pair<double, double> periodoDaLinhaDoTempo(const Dados& d, int i);
// The stretches within [de, ate), cut at both ends.
std::vector<Trecho> trechosEntre(const std::vector<Trecho>& ts, double de, double ate);

// dd/MM/yyyy HH:mm:ss of a moment.
QString textoMomento(double momento);
// A band's tooltip: servo, state, start and end.
QString dicaDoTrecho(const Servo& s, const Trecho& t);
// A bar's tooltip: who, which day and its figures.
QString dicaDoDia(const Dados& d, int s, int k, Tipo tipo);

// The chart's own lines: its title (the chart, the range and the servos),
// and what it says when there is nothing.
QString titulo(const Dados& d, Tipo tipo, int periodo);
// The servos of a title: up to three by their labels, more by their addresses.
QString quais(const Dados& d);
QString textoSemDados(const Dados& d);

// Files of "Salvar imagem".
QStringList filtrosImagem();  // PNG, PDF
// The file an answer of the save dialog stands for (a name without
// extension takes the filter's).
QString arquivoEscolhido(const QString& caminho, int filtro);
bool ehPdf(const QString& arquivo);
bool ehPng(const QString& arquivo);
inline const QString textoW095 = QStringLiteral("A imagem deve terminar em .png ou .pdf. W095");

// The range of page ResultData with the checks and messages of
// "Resultado"; nullopt after the message.
std::optional<std::pair<double, double>> faixaDaPagina(Operador& ui, bool haServo);

// What the chart says before any servo was chosen.
QString textoSemServos();
}  // namespace Graficos

struct ContextoAnalise;
class ListaServos;

// Page ResultData, "Graficos": the figures of the selected servos over the
// page's range, for the window; nullopt after a message (no servo, a
// missing, wrong or reversed date).
std::optional<Graficos::Dados> btGraficosClick(const ContextoAnalise& c, const ListaServos& lista);

// "Salvar imagem": asks for a .png or .pdf file and has `grava` draw the
// chart into it (grava returns the message of a failure, empty when done).
void btSalvarImagemClick(Operador& ui, const std::function<QString(const QString& arquivo)>& grava);
