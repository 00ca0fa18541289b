#pragma once
// Reading exported files back without the code that wrote them: an RFC 4180
// CSV parser, and an XLSX reader that unzips the package and reads the
// sheet XML (cells as typed, with their number formats and fonts).
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

// Records of a CSV text (after its byte order mark, which must be there);
// nullopt when the text breaks RFC 4180 (a quote inside an unquoted field,
// text after a closing quote, an unclosed quote, a bare CR).
std::optional<QList<QStringList>> leCsv(const QByteArray& arquivo, QChar separador);

// The members of a ZIP file, by name; empty when it is no ZIP.
QMap<QString, QByteArray> leZip(const QByteArray& zip);

struct CelulaXlsx {
    enum Tipo { Numero, Texto } tipo = Texto;
    QString texto;     // Texto
    double numero = 0; // Numero
    QString formato;   // number format of its style ("General" when none)
    bool negrito = false;
};

struct FolhaXlsx {
    QString nome;
    QList<QList<std::optional<CelulaXlsx>>> linhas;  // by row, then column; a gap is nullopt
    bool cabecalhoCongelado = false;                 // the first row frozen
    QMap<int, double> larguras;                      // column (0-based) -> width
};

// The sheets of a workbook in order; empty when it cannot be read.
QList<FolhaXlsx> leXlsx(const QByteArray& arquivo);

// A number cell as text by its format: dd/MM/yyyy, HH:mm:ss, both (the
// date alone at midnight, as the program writes a moment), three decimals
// ("0.000") or the plain number.
QString textoDoNumero(const CelulaXlsx& c);
