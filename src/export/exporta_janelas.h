#pragma once
// The "Exportar" buttons of the table viewer and of the page ResultData:
// they read their window's fields, ask for the file in a save dialog (its
// filters choose ';' or ',' CSV or Excel; a name without extension takes
// the filter's), run the export and tell the outcome.
#include <QString>
#include <QStringList>

class ListaServos;
class Operador;
class Tabela;
struct ContextoAnalise;
struct Selecao;

namespace ExportaJanelas {
// Filters of the save dialog, in order: ';' CSV, ',' CSV, Excel.
QStringList filtros();
// The file and separator an answer of the dialog stands for.
struct Escolha {
    QString caminho;
    QChar separador;
};
Escolha escolha(const QString& caminho, int filtro);
}  // namespace ExportaJanelas

// Table viewer, "Exportar": tbHorimetro as the viewer holds it, or only the
// rows dated DtExpIni..DtExpFim (a blank field leaves that end open) and,
// with ckbExpSelecionados ticked, of the servos selected in the main window.
// The bar pbExportar shows the progress; btCancelaExportar stops it.
// `ui` is the viewer.
void btExportarClick(Tabela& horimetro, const Selecao& selecao, Operador& ui);

// Page ResultData, "Exportar": the figures of the selected servos per day
// over DtEditIni..DtEditFim, with the checks and messages of "Resultado".
void btExportaFigurasClick(const ContextoAnalise& c, const ListaServos& lista);

// Messages of the two buttons.
inline const QString textoW089 = QStringLiteral(
    "Selecione os servos na janela principal ou desmarque \"Somente servos selecionados\". W089");
QString textoE072(const QString& data);  // a date field that is no date
