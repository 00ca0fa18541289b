#pragma once
// The two file formats of the export behind one writer: sheets of a header
// row and rows of typed cells. Internal to the export.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QIODevice;

namespace exporta {

// A cell. Dates, times and moments count days from 30/12/1899 (the origin
// of the analysis and of spreadsheets): a date is a whole day, a time the
// fraction of one.
struct Celula {
    enum Tipo { Vazia, Texto, Inteiro, Real, Data, Hora, DataHora };
    Tipo tipo = Vazia;
    QString texto;  // a text; for a date, time or whole number read from one, that text
    qint64 inteiro = 0;
    double real = 0;

    static Celula deTexto(const QString& s) { return {Texto, s, 0, 0}; }
    static Celula deInteiro(qint64 v) { return {Inteiro, {}, v, 0}; }
    static Celula deReal(double v) { return {Real, {}, 0, v}; }
    static Celula deData(double dia) { return {Data, {}, 0, dia}; }
    static Celula deHora(double fracao) { return {Hora, {}, 0, fracao}; }
    static Celula deDataHora(double momento) { return {DataHora, {}, 0, momento}; }
};

struct Coluna {
    QString nome;
    // Reals of this column are hours: a spreadsheet shows three decimals.
    bool horas = false;
    // Decimals of its reals in CSV; -1: as many as give the number back.
    int casasCsv = -1;
};

class Planilha {
public:
    virtual ~Planilha() = default;
    // Starts a sheet with its header row. CSV has one table: only the first
    // sheet writes its header, the rows of later ones follow it.
    virtual bool folha(const QString& nome, const std::vector<Coluna>& colunas) = 0;
    virtual bool linha(const std::vector<Celula>& celulas) = 0;
    // Completes the file under its name; false (with erro()) when it cannot.
    virtual bool conclui() = 0;
    // What failed, in the operator's words.
    virtual QString erro() const = 0;
    // Warnings of a file written whole (W100: a text cut to fit a cell).
    virtual QStringList avisos() const { return {}; }
};

// How a CSV is written. By default for people: a text a spreadsheet would
// take for a formula (starting with = + - @, tab or CR) gets a leading
// apostrophe. `bruto` writes every text as it is, for an exact round trip.
// The ';' variant writes dates dd/mm/yyyy (a Brazilian spreadsheet), the ','
// one yyyy-mm-dd (programs and spreadsheets of any locale).
struct FormaCsv {
    char separador = ';';
    bool bruto = false;
};

// Writers of a file `caminho` (nullptr and `erro` set when it cannot be
// started), or of CSV into an open device.
std::unique_ptr<Planilha> planilhaCsv(const QString& caminho, FormaCsv forma, QString* erro);
std::unique_ptr<Planilha> planilhaCsv(QIODevice* destino, FormaCsv forma);
std::unique_ptr<Planilha> planilhaXlsx(const QString& caminho, QString* erro);

// One CSV field as written (quoted when it must be).
QByteArray campoCsv(const QString& texto, char separador);
void anexaCampo(QByteArray& b, const QString& texto, char separador);
// A text cell's field: with its apostrophe when it looks like a formula and
// the form is not raw.
void anexaTexto(QByteArray& b, const QString& texto, FormaCsv forma);
QString textoCsv(const QString& texto, FormaCsv forma);
// The longest text a spreadsheet cell holds.
constexpr int MaximoCelula = 32767;

}  // namespace exporta
