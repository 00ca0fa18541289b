#pragma once
// The overdue list's printed report. Its template, dados/Manu_Rel.lrf, is a
// Mustache HTML page read at every print and filled with the rows of
// ManSinal as they are stored:
//   {{titulo}} {{data}} {{quantidade}}
//   {{#linhas}} {{Endereco}} {{NomeServo}} {{Manutencao}} {{Periodo}} {{TempoIni}}
//               {{Trabalhadas}} {{Atraso}} {{TempoRes}} {{/linhas}}
// (TempoIni is the row's Periodo column, which holds when the period started;
// Periodo is the item's period in the plan, Trabalhadas the hours worked
// since the start, Atraso how far past due), the most overdue first. Table
// heading rows in <thead> repeat on every printed page.
#include <QString>
#include <functional>

#include "maintenance/manutencao.h"
class Operador;
class QTextDocument;
class Tabela;

namespace Relatorio {
inline const QString Modelo = QStringLiteral("Manu_Rel.lrf");
inline const QString Titulo = QStringLiteral("Relatorio");
}

// The report page: the template filled with every row of `t` (ManSinal),
// the most overdue first.
// Empty with `erro` set when the template does not parse or render.
QString MontaRelatorio(const QString& modelo, Tabela& t, const QString& data, QString* erro);

// "Imprimir Relatorio": reopens dsetRel, loads the template, and hands the
// laid-out report to `previa` (the print preview). E054 when the template
// is missing or unreadable or the table cannot be reopened; a template that
// does not parse shows its own error and no preview.
void btRelatorioClick(const ContextoManutencao& ctx, Operador& ui, const std::function<void(QTextDocument&)>& previa);
