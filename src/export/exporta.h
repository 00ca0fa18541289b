#pragma once
// Data out of the program: a table, or the figures of the page ResultData
// per servo and per day, into a CSV or XLSX file. No window here: the
// table viewer, the page ResultData and the command line call the same
// routines, each with its own way of showing progress and the outcome.
//
// The file's extension chooses the format (.csv or .xlsx, any case):
// - CSV (RFC 4180): a header row, then one row per record, lines ending in
//   CR LF, UTF-8 with a byte order mark. Separator ';' with decimal comma
//   (what a Brazilian spreadsheet opens with a double click, dates
//   dd/MM/yyyy) or ',' with decimal point and dates yyyy-MM-dd (programs
//   and spreadsheets of any locale); times HH:mm:ss. A field holding the
//   separator, a quote or a line break is quoted, its quotes doubled. A text
//   starting with = + - @, tab or CR gets a leading apostrophe, so that a
//   spreadsheet shows it instead of running it, unless csvBruto.
// - XLSX: one sheet per table (or per servo for the figures), a bold frozen
//   header row, columns as wide as their contents; dates and times are date
//   and time cells, numbers are numbers, hours show three decimals. A text
//   longer than a cell holds is cut there, with a warning (W100). Written
//   in the library's constant-memory mode; a table longer than a sheet goes
//   on into "<name> (2)" and so on.
// Rows stream: memory does not grow with the table. The file appears under
// its name only when complete (Arquivos::GravacaoAtomica): a cancelled or
// failed export leaves whatever the name held before, and no partial file.
//
// A command line (the handles of `banco` carry the file names: the working
// folder through Banco::defineDiretorio, SqlDset1 the configured CaminhoBD):
//   kv4620 exportar --tabela tbHorimetro --de 01/05/2024 --ate 31/05/2024 --servos 1,3 --saida maio.csv
//     OpcoesExportacao o;
//     o.tabela = "tbHorimetro";  o.de = QDate(2024, 5, 1);  o.ate = QDate(2024, 5, 31);
//     o.servos = {1, 3};  o.saida = "maio.csv";  // o.separador = ',' for plain CSV
//     const ResultadoExportacao r = ExportaTabela(app.banco, o);
//     if (!r.ok()) { print(r.mensagem); return 1; }   // the message ends with its code
//   kv4620 resultado ... --por-dia --formato csv   (to standard output)
//     QFile out;  out.open(stdout, QIODevice::WriteOnly);
//     OpcoesFiguras f;  f.destino = &out;  f.de = ...;  f.ate = ...;
//     f.servos = {{"5", app.lista.nome(5)}};
//     ExportaFigurasPorDia(app.banco.SqlDset1, app.analise, f);   // SqlDset1 open
#include "analysis/estado_analise.h"

#include <QChar>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

struct Banco;
class QIODevice;
class Tabela;

// Progress of an export: records done of `total` (total: the rows to be
// read, an estimate that filters may undercut). Returning false cancels.
using ProgressoExportacao = std::function<bool(qint64 feitos, qint64 total)>;

struct ResultadoExportacao {
    enum Estado { Ok, Cancelado, Erro } estado = Ok;
    QString mensagem;    // the operator's message (ends with its code) unless Ok
    qint64 linhas = 0;   // data rows written (header and total rows not counted)
    QStringList avisos;  // of a file written whole: texts cut to fit a cell (W100)
    bool ok() const { return estado == Ok; }
};

// Where and how to write.
struct SaidaExportacao {
    QString saida;              // file name: .csv or .xlsx
    QChar separador = u';';     // CSV: ';' (decimal comma, dd/mm/yyyy) or ',' (decimal point, yyyy-mm-dd)
    // CSV: texts exactly as stored, with no apostrophe before one that looks like a formula.
    bool csvBruto = false;
    // CSV into an open device instead of a file (standard output, say):
    // `saida` is then ignored and nothing is renamed.
    QIODevice* destino = nullptr;
};

struct OpcoesExportacao : SaidaExportacao {
    QString tabela;                  // tbHorimetro, Geral, Manutencao, ManTempo, ManSinal, tbFalhas (any case)
    std::optional<QDate> de, ate;    // inclusive; either may be open. Only tbHorimetro (DataLin) and tbFalhas (Data_Tx)
    QList<int> servos;               // addresses (Endereco); empty: every servo
};

// The known tables, in the names the files use.
QStringList TabelasExportaveis();

// Exports the table named o.tabela. The name is checked against the known
// tables (E070 otherwise) and read through a handle of its own on the file
// of that table's handle in `banco`, so the rows are those stored.
ResultadoExportacao ExportaTabela(Banco& banco, const OpcoesExportacao& o, const ProgressoExportacao& progresso = {});
// Exports the rows of an open handle as it holds them (changes not yet
// applied included); o.tabela is not used. Moves no current row.
ResultadoExportacao ExportaTabela(Tabela& tabela, const OpcoesExportacao& o, const ProgressoExportacao& progresso = {});

// One servo of the figures: its Endereco text and the name to show.
struct ServoExportado {
    QString endereco;
    QString nome;
};

struct OpcoesFiguras : SaidaExportacao {
    QDate de, ate;                      // inclusive
    std::vector<ServoExportado> servos;
    // As the box "Ate agora": a run still open at the end runs to `agora`.
    bool ateAgora = false;
    QDateTime agora;
};

// A text as one field of a CSV of the export: quoted when it must be, with
// the apostrophe of a formula-looking text unless `bruto`.
QString CampoTextoCsv(const QString& texto, QChar separador, bool bruto);

// Column names of the figures, in order.
QStringList ColunasFiguras();

// For each servo, one row per day of the range (date, address, name, hours
// worked, stopped, energised, switched off, without data, piece reading) and then its
// total row over the range (date "Total"), computed by FigurasPorDia, the
// walk of "Resultado" and "Total Pecas": the total row holds what the page
// shows for that servo and range. CSV: every servo in one table; XLSX: one
// sheet per servo. Leaves the handle's current row where "Resultado" does.
ResultadoExportacao ExportaFigurasPorDia(Tabela& horimetro, EstadoAnalise& estado, const OpcoesFiguras& o,
                                         const ProgressoExportacao& progresso = {});

// Messages of the export.
QString textoE069(const QString& arquivo, const QString& motivo);  // the file cannot be written
QString textoE070(const QString& tabela);                          // not a known table
QString textoE071(const QString& tabela, const QString& motivo);   // the table cannot be read
inline const QString textoW084 = QStringLiteral("Exportacao cancelada: nenhum arquivo foi gravado. W084");
QString textoW085(const QString& tabela);  // a date range on a table without dates
QString textoW086(const QString& arquivo); // neither .csv nor .xlsx
QString textoW088(const QString& tabela); // servos chosen on a table without Endereco
inline const QString textoW087 =
    QStringLiteral("Separador invalido: use ; (virgula decimal) ou , (ponto decimal). W087");
