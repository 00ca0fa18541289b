// Tables out to CSV and XLSX and back: every cell as the table holds it,
// awkward names, the rows a range and servos pick, the typed cells and the
// look of the workbook, refused requests, a cancel and files that cannot be
// written.
#include "analysis/analise.h"
#include "barramento_falso.h"
#include "collection/coleta.h"
#include "collection/controles_fdatabase.h"
#include "core/selecao.h"
#include "database/tabela.h"
#include "export/exporta.h"
#include "export/exporta_janelas.h"
#include "exporta_teste.h"
#include "gravador.h"

#include <QDate>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTime>
#include <cmath>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {
using V = QVariantMap;

// Names an operator may type, and texts that are almost dates, times and numbers.
void linhasEstranhas(BancadaExporta& b) {
    // The rows hit each column's extremes: a counter of 2^32 - 1, a name with quotes, separator
    // and CR LF, accents and a euro sign, a leading '=', tab and outer spaces, a date with single
    // digits, a short time, a leap day and 24:00:00.
    Tabela& t = b.horimetro();
    const QString dia = QStringLiteral("22/05/2024");
    // Addresses are given as texts, '05' with its leading zero, so they must come back as those
    // texts and not as numbers.
    BancadaExporta::linhas(
        t, {V{{"Endereco", "1"}, {"NomeServo", "Prensa 1"}, {"Contador", 4294967295LL}, {"DATATX", dia},
              {"HORATX", "14:30:45"}, {"DataLin", "21/05/2024"}, {"Hon", "08:00:00"}},
            V{{"Endereco", "12"}, {"NomeServo", "Torno; \"grande\"\r\nlinha 2"}, {"Contador", 0}, {"DATATX", dia},
              {"HORATX", "14:30:46"}, {"DataLin", "22/05/2024"}, {"Hoff", "17:05:09"}, {"ContHor", 3}},
            V{{"Endereco", "3"}, {"NomeServo", "Solda, ação \u00e9 \u20ac 1,5"}, {"Contador", 7}, {"DATATX", dia},
              {"HORATX", "00:00:00"}, {"DataLin", ""}, {"HLinOn", "07:00:00"}},
            V{{"Endereco", "05"}, {"NomeServo", "=1+1"}, {"DATATX", "31/12/2099"}, {"HORATX", "23:59:59"},
              {"DataLin", "1/5/2024"}, {"HLinOff", "7:00"}},
            V{{"Endereco", "4"}, {"NomeServo", " espaco\tno fim "}, {"Contador", 12}, {"DATATX", dia},
              {"HORATX", "14:30:47"}, {"DataLin", "29/02/2024"}, {"Hoff", "24:00:00"}}});
    // Posted, not applied: the viewer shows it, so its export has it.
    BancadaExporta::linhas(t,
                           {V{{"Endereco", "2"}, {"NomeServo", "Nova \"\""}, {"Contador", 5}, {"DATATX", dia},
                              {"HORATX", "15:00:00"}, {"DataLin", "23/05/2024"}, {"Hon", "09:00:00"}}},
                           false);
}

// The rows of a handle as stored, in table order.
std::vector<std::vector<QVariant>> linhasDe(const Tabela& t) {
    // Pages through the table 500 rows at a time. Each call asks for the rows after the last id of
    // the page before, and an empty page ends the loop.
    std::vector<std::vector<QVariant>> todas, bloco;
    std::vector<IdLinha> ids;
    // Empty on the first call, meaning from the first row.
    std::optional<IdLinha> apos;
    for (;;) {
        t.leLinhas(apos, 500, ids, bloco);
        if (ids.empty())
            return todas;
        apos = ids.back();
        todas.insert(todas.end(), bloco.begin(), bloco.end());
    }
}

// The three file forms that every round trip goes through; the two CSV forms differ only in their
// separator.
enum class Formato { CsvPontoEVirgula, CsvVirgula, Xlsx };
const Formato Formatos[] = {Formato::CsvPontoEVirgula, Formato::CsvVirgula, Formato::Xlsx};
const char* nomeDe(Formato f) {
    return f == Formato::Xlsx ? "xlsx" : f == Formato::CsvVirgula ? "csv ," : "csv ;";
}

SaidaExportacao saida(const BancadaExporta& b, Formato f, const QString& nome = QStringLiteral("saida")) {
    SaidaExportacao s;
    // Every output lands in the bench's folder, so b.le and b.conteudo see it.
    s.saida = b.arquivo(nome + (f == Formato::Xlsx ? ".xlsx" : ".csv"));
    s.separador = f == Formato::CsvVirgula ? u',' : u';';
    return s;
}

// Header and cells of an exported file, each as text; for a number the
// value goes in `numeros` too, at the same place.
struct Lido {
    QStringList cabecalho;
    QList<QStringList> linhas;
    // Parallel to linhas, same row and column; nullopt where the cell did not read as a number.
    QList<QList<std::optional<double>>> numeros;
};

// For CSV the first record is the header and every later field is also tried as a double. For
// XLSX, sheet `folha` is read, its row 0 is the header, and only Numero cells fill numeros.
Lido le(const QByteArray& bytes, Formato f, int folha = 0) {
    Lido r;
    if (f != Formato::Xlsx) {
        const QChar sep = f == Formato::CsvVirgula ? u',' : u';';
        const auto regs = leCsv(bytes, sep);
        // A parse failure fails the test but still returns an empty result, so the caller's own
        // checks go on and report too.
        EXPECT_TRUE(regs.has_value()) << "not RFC 4180";
        if (!regs || regs->isEmpty())
            return r;
        r.cabecalho = regs->first();
        for (qsizetype i = 1; i < regs->size(); ++i) {
            r.linhas << (*regs)[i];
            QList<std::optional<double>> ns;
            // Taken by value, so swapping the decimal comma ('1234,5678' to '1234.5678' in the ';'
            // form) leaves the text kept in linhas untouched.
            for (QString c : (*regs)[i]) {
                if (sep == u';')
                    c.replace(u',', u'.');
                bool ok = false;
                const double v = c.toDouble(&ok);
                ns << (ok ? std::optional<double>(v) : std::nullopt);
            }
            r.numeros << ns;
        }
        return r;
    }
    const QList<FolhaXlsx> folhas = leXlsx(bytes);
    EXPECT_GT(folhas.size(), folha) << "no such sheet";
    if (folhas.size() <= folha)
        return r;
    const FolhaXlsx& fo = folhas[folha];
    for (qsizetype i = 0; i < fo.linhas.size(); ++i) {
        QStringList textos;
        QList<std::optional<double>> ns;
        for (const auto& c : fo.linhas[i]) {
            // An absent cell reads as an empty text; a number cell also gets a text through
            // textoDoNumero, so ids and headers compare the same from either form.
            textos << (!c ? QString() : c->tipo == CelulaXlsx::Texto ? c->texto : textoDoNumero(*c));
            ns << (c && c->tipo == CelulaXlsx::Numero ? std::optional<double>(c->numero) : std::nullopt);
        }
        if (i == 0) {
            r.cabecalho = textos;
            continue;
        }
        r.linhas << textos;
        r.numeros << ns;
    }
    return r;
}

// A text of the viewer as a CSV of form `f` writes it: dates yyyy-mm-dd in
// the ',' variant, an apostrophe before what a spreadsheet takes for a
// formula unless raw.
QString comoNoCsv(const QString& s, Formato f, bool bruto) {
    if (f == Formato::Xlsx)
        return s;
    // Matches dd/mm/yyyy with an optional ' hh:mm:ss'. In the ',' form '21/05/2024 14:30:45'
    // becomes '2024-05-21 14:30:45', while '1/5/2024' does not match and stays as typed.
    static const QRegularExpression data(QStringLiteral("^(\\d\\d)/(\\d\\d)/(\\d{4})( \\d\\d:\\d\\d:\\d\\d)?$"));
    if (const auto m = data.match(s); f == Formato::CsvVirgula && m.hasMatch())
        return m.captured(3) + '-' + m.captured(2) + '-' + m.captured(1) + m.captured(4);
    // Checked after the date rule, so a date never gets the mark. The leading characters are '=',
    // '+', '-', '@', tab and CR, so '=1+1' becomes "'=1+1" unless bruto.
    if (!bruto && !s.isEmpty() && QStringLiteral("=+-@\t\r").contains(s[0]))
        return '\'' + s;
    return s;
}

// Every cell against the handle's rows: numbers by value, the rest as the
// viewer shows them (as comoNoCsv says in a CSV).
void confere(const Tabela& t, const Lido& l, Formato f, bool bruto = false) {
    EXPECT_EQ(l.cabecalho, t.nomesColunas());
    const auto linhas = linhasDe(t);
    // The row counts must match before the cells are walked, so every index below stays in range.
    ASSERT_EQ(l.linhas.size(), qsizetype(linhas.size()));
    for (size_t i = 0; i < linhas.size(); ++i)
        for (int c = 0; c < t.colunas(); ++c) {
            // Names the form, the 1-based row and the column, so a failure points at one cell.
            SCOPED_TRACE(QStringLiteral("%1 row %2 %3").arg(nomeDe(f)).arg(i + 1).arg(t.nomeColuna(c)).toStdString());
            const QVariant& v = linhas[i][size_t(c)];
            const QString lido = l.linhas[qsizetype(i)].value(c);
            // Only doubles are compared as numbers. Every other type is compared with the table's
            // own text for it, so texts, dates and integers must read back as the viewer shows
            // them.
            if (v.typeId() == QMetaType::Double) {
                ASSERT_TRUE(l.numeros[qsizetype(i)].value(c).has_value()) << lido.toStdString();
                EXPECT_EQ(*l.numeros[qsizetype(i)].value(c), v.toDouble());
                continue;
            }
            EXPECT_EQ(lido, comoNoCsv(t.textoDe(c, v), f, bruto));
        }
}

Lido exportaELe(BancadaExporta& b, Formato f, const OpcoesExportacao& o, int folha = 0) {
    // An empty table name exports the bench's horimetro object directly; a name goes through the
    // database lookup instead.
    const ResultadoExportacao r = o.tabela.isEmpty() ? ExportaTabela(b.horimetro(), o) : ExportaTabela(b.banco, o);
    // A failed export still reads whatever the file holds, so the cell checks report alongside the
    // message.
    EXPECT_TRUE(r.ok()) << r.mensagem.toStdString();
    return le(b.le(QFileInfo(o.saida).fileName()), f, folha);
}

OpcoesExportacao opcoes(const BancadaExporta& b, Formato f, const QString& tabela = {}) {
    OpcoesExportacao o;
    // Fills the output fields by assigning through the SaidaExportacao base; every other option
    // keeps its default.
    static_cast<SaidaExportacao&>(o) = saida(b, f);
    o.tabela = tabela;
    return o;
}
}  // namespace

TEST(ExportaTabela, EveryCellOfTheViewersTableComesBackFromEachFormat) {
    BancadaExporta b;
    linhasEstranhas(b);
    // Bruto changes only the CSV forms, so XLSX runs once.
    for (const auto& [f, bruto] : {std::pair{Formato::CsvPontoEVirgula, false}, {Formato::CsvVirgula, false},
                                   {Formato::Xlsx, false}, {Formato::CsvPontoEVirgula, true},
                                   {Formato::CsvVirgula, true}}) {
        SCOPED_TRACE(std::string(nomeDe(f)) + (bruto ? " bruto" : ""));
        OpcoesExportacao o = opcoes(b, f);
        o.csvBruto = bruto;
        const Lido l = exportaELe(b, f, o);
        confere(b.horimetro(), l, f, bruto);
        if (f != Formato::Xlsx) {
            // The bytes must start with the UTF-8 byte order mark followed by the header's first
            // column 'id', and end with CR LF.
            const QByteArray bytes = b.le(QFileInfo(o.saida).fileName());
            // A spreadsheet's double click: the mark, CR LF, the quoted name as typed.
            EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF" "id"));
            EXPECT_TRUE(bytes.endsWith("\r\n"));
            // A field holding the separator, quotes and a line break is quoted whole, with its
            // inner quotes doubled, under either separator.
            EXPECT_TRUE(bytes.contains(QByteArray(f == Formato::CsvVirgula ? "," : ";") +
                                       "\"Torno; \"\"grande\"\"\r\nlinha 2\""));
        }
    }
}

TEST(ExportaTabela, ACollectedTableComesBackWholeFromTheViewersButtonAndByName) {
    BancadaFalsa b;
    Tabela& t = b.app.banco.SqlDset1;
    t.abre();
    b.seleciona({1, 2, 3});
    Button3Click(b.app);
    // After Button3Click with servos 1, 2 and 3 selected, the table must hold more than 20 rows,
    // so the comparisons below are not empty.
    ASSERT_GT(t.quantidade(), 20);
    QTemporaryDir pasta;
    for (Formato f : Formatos) {
        SCOPED_TRACE(nomeDe(f));
        // Index of the file-type filter given back with the chosen file: 0 for ';' CSV, 1 for ','
        // CSV, 2 for XLSX.
        const int filtro = f == Formato::Xlsx ? 2 : f == Formato::CsvVirgula ? 1 : 0;
        const QString ext = f == Formato::Xlsx ? ".xlsx" : ".csv";
        OperadorGravador ui{controles::FDataBase::todos};
        // Queues the path and filter that the export button's file choice receives.
        ui.arquivos.push_back(ArquivoEscolhido{pasta.filePath("janela" + ext), filtro});
        btExportarClick(t, b.app.selecao, ui);
        QFile janela(pasta.filePath("janela" + ext));
        ASSERT_TRUE(janela.open(QIODevice::ReadOnly));
        confere(t, le(janela.readAll(), f), f);

        // The same table again by name through the database; it must give the same cells as the
        // button did.
        OpcoesExportacao o;
        o.tabela = "tbHorimetro";
        o.saida = pasta.filePath("nome" + ext);
        o.separador = f == Formato::CsvVirgula ? u',' : u';';
        ASSERT_TRUE(ExportaTabela(b.app.banco, o).ok());
        QFile nome(o.saida);
        ASSERT_TRUE(nome.open(QIODevice::ReadOnly));
        confere(t, le(nome.readAll(), f), f);
    }
}

TEST(ExportaTabela, TablesByNameKeepTheirNumbersDatesAndTimes) {
    BancadaExporta b;
    // Many decimals, a tiny negative, a value left out in the second row and 1e12/3, which does
    // not terminate, check that doubles come back exactly.
    b.linhas("ManTempo", {V{{"Endereco", 1}, {"Manutencao", "Troca; oleo"}, {"Periodo", 1234.5678}, {"TempoIni", 0.1},
                            {"TempoRes", -2.5e-7}},
                          V{{"Endereco", 2}, {"Manutencao", "Correia"}, {"Periodo", 500.0}, {"TempoIni", 1e12 / 3}}});
    b.linhas("tbFalhas", {V{{"Endereco", 3}, {"NomeServo", "Prensa"}, {"Data_Tx", QDate(2024, 5, 21)},
                            {"Hora_Tx", QTime(6, 5, 4)}, {"Estado_Servo", "Horim/Cont"},
                            {"Motivo_Falha", "cabo\nsolto"}},
                          V{{"Endereco", 4}, {"Data_Tx", QDate(2024, 12, 31)}, {"Hora_Tx", QTime(23, 59, 59)}}});
    // A moment at midnight shows its date alone, as the viewer has it.
    b.linhas("Geral", {V{{"Endereco", 101}, {"ParcReset", QDateTime(QDate(2024, 5, 21), QTime(14, 30, 45))}},
                       V{{"Endereco", 102}, {"ParcReset", QDateTime(QDate(2024, 5, 22), QTime(0, 0))}}});
    // 'tbfalhas' in lower case must still find the table stored as tbFalhas.
    for (const char* nome : {"ManTempo", "tbfalhas", "Geral"}) {
        Tabela t(QString::fromLatin1(nome), QString(), false);
        // A separate handle on the same database file reads the rows as stored, for confere to
        // compare against.
        t.defineArquivo(b.banco.dsetGeral.caminhoArquivo());
        t.abre();
        for (Formato f : Formatos) {
            SCOPED_TRACE(std::string(nome) + " " + nomeDe(f));
            confere(t, exportaELe(b, f, opcoes(b, f, QString::fromLatin1(nome))), f);
        }
    }
    // Decimal comma with ';', decimal point with ','; nothing quoted for it.
    ASSERT_TRUE(ExportaTabela(b.banco, opcoes(b, Formato::CsvPontoEVirgula, "ManTempo")).ok());
    // -2.5e-7 is written out in plain decimals, not in exponent form, and its decimal mark follows
    // the separator.
    EXPECT_TRUE(b.le("saida.csv").contains(";1234,5678;0,1;-0,00000025\r\n"));
    ASSERT_TRUE(ExportaTabela(b.banco, opcoes(b, Formato::CsvVirgula, "ManTempo")).ok());
    EXPECT_TRUE(b.le("saida.csv").contains(",1234.5678,0.1,-0.00000025\r\n"));
}

TEST(ExportaTabela, XlsxHasTypedCellsABoldFrozenHeaderAndColumnsThatFit) {
    BancadaExporta b;
    linhasEstranhas(b);
    ASSERT_TRUE(ExportaTabela(b.horimetro(), opcoes(b, Formato::Xlsx)).ok());
    const QList<FolhaXlsx> folhas = leXlsx(b.le("saida.xlsx"));
    ASSERT_EQ(folhas.size(), 1);
    const FolhaXlsx& f = folhas[0];
    EXPECT_EQ(f.nome, "tbHorimetro");
    EXPECT_TRUE(f.cabecalhoCongelado);
    // Every header cell is a bold text cell.
    for (const auto& c : f.linhas[0])
        EXPECT_TRUE(c && c->negrito && c->tipo == CelulaXlsx::Texto);
    const QStringList cols = b.horimetro().nomesColunas();
    // Finds a column by its header name; an unknown name gives index -1, and value() then yields
    // an empty cell instead of failing.
    const auto celula = [&](int linha, const char* coluna) { return f.linhas[linha].value(int(cols.indexOf(coluna))); };
    // Row 1: dates and times are date and time cells, numbers numbers.
    const struct {
        const char* coluna;
        const char* formato;
        double valor;
    } tipadas[] = {{"DataLin", "dd/mm/yyyy", 45433},      {"DATATX", "dd/mm/yyyy", 45434},
                   {"Hon", "hh:mm:ss", 8 / 24.0},         {"HORATX", "hh:mm:ss", (14 * 3600 + 30 * 60 + 45) / 86400.0},
                   {"Contador", "General", 4294967295.0}, {"Endereco", "General", 1}};
    // Dates are serial days counted from 1899-12-30, so 21/05/2024 is 45433 and 22/05/2024 is
    // 45434. Times are fractions of a day, 08:00:00 being 8/24. Row 1's DataLin is 21/05 and
    // DATATX is 22/05.
    for (const auto& c : tipadas) {
        const auto cel = celula(1, c.coluna);
        ASSERT_TRUE(cel) << c.coluna;
        EXPECT_EQ(cel->tipo, CelulaXlsx::Numero) << c.coluna;
        EXPECT_EQ(cel->formato, c.formato) << c.coluna;
        EXPECT_NEAR(cel->numero, c.valor, 1e-9) << c.coluna;
    }
    // Texts that only look like dates, times or numbers stay texts.
    for (const char* coluna : {"DataLin", "HLinOff", "Endereco"})
        EXPECT_EQ(celula(4, coluna)->tipo, CelulaXlsx::Texto) << coluna;
    // Row 4 holds '05', '1/5/2024' and '7:00', which only look typed and stay text. Row 5's
    // 24:00:00 is past a day's last second, so it keeps its text.
    EXPECT_EQ(celula(5, "Hoff")->texto, "24:00:00");
    // Each column at least as wide as its widest text (the name's first line).
    EXPECT_GE(f.larguras.value(int(cols.indexOf("NomeServo"))), QString("Solda, ação é € 1,5").size());
    EXPECT_GE(f.larguras.value(int(cols.indexOf("ContHor"))), QString("ContHor").size());

    // Hours of the maintenance tables show three decimals.
    b.linhas("ManTempo", {V{{"Endereco", 1}, {"Manutencao", "Oleo"}, {"Periodo", 1234.5678}}});
    ASSERT_TRUE(ExportaTabela(b.banco, opcoes(b, Formato::Xlsx, "ManTempo")).ok());
    // The value() chain gives an empty cell instead of failing when the sheet or row is missing,
    // and the next assertion reports it.
    const auto periodo = leXlsx(b.le("saida.xlsx")).value(0).linhas.value(1).value(3);
    ASSERT_TRUE(periodo);
    EXPECT_EQ(periodo->formato, "0.000");
    // The '0.000' format shows 1234.5678 rounded to 1234.568.
    EXPECT_EQ(textoDoNumero(*periodo), "1234.568");
}

TEST(ExportaTabela, ARangeAndServosPickTheirRowsAndAnEmptyPickWritesTheHeaderOnly) {
    BancadaExporta b;
    // Row ids 1 to 6 follow insertion order. Row 5 has no date, so any range drops it, and address
    // 12 is row 4 only.
    BancadaExporta::linhas(b.horimetro(), {V{{"Endereco", "1"}, {"DataLin", "20/05/2024"}, {"Hon", "08:00:00"}},
                                           V{{"Endereco", "2"}, {"DataLin", "21/05/2024"}, {"Hon", "08:00:00"}},
                                           V{{"Endereco", "1"}, {"DataLin", "21/05/2024"}, {"Hoff", "09:00:00"}},
                                           V{{"Endereco", "12"}, {"DataLin", "22/05/2024"}, {"Hon", "10:00:00"}},
                                           V{{"Endereco", "1"}, {"DataLin", ""}, {"Hon", "11:00:00"}},
                                           V{{"Endereco", "1"}, {"DataLin", "23/05/2024"}, {"Hon", "12:00:00"}}});
    const QDate d20(2024, 5, 20), d21(2024, 5, 21), d22(2024, 5, 22);
    const struct {
        std::optional<QDate> de, ate;
        QList<int> servos;
        QStringList ids;
    } casos[] = {
        {{}, {}, {}, {"1", "2", "3", "4", "5", "6"}},
        {d21, d22, {}, {"2", "3", "4"}},   // both ends kept, a row without a date left out
        {d21, {}, {}, {"2", "3", "4", "6"}},
        {{}, d20, {}, {"1"}},
        {{}, {}, {1}, {"1", "3", "5", "6"}},  // servo 1 is not servo 12
        {d20, d22, {1, 12}, {"1", "3", "4"}},
        {QDate(2025, 1, 1), {}, {}, {}},
        {{}, {}, {7}, {}},
    };
    for (Formato f : {Formato::CsvPontoEVirgula, Formato::Xlsx})
        for (const auto& c : casos) {
            SCOPED_TRACE(QStringLiteral("%1 %2-%3 servos %4")
                             .arg(nomeDe(f), c.de ? c.de->toString() : "", c.ate ? c.ate->toString() : "")
                             .arg(c.servos.size())
                             .toStdString());
            OpcoesExportacao o = opcoes(b, f);
            o.de = c.de;
            o.ate = c.ate;
            o.servos = c.servos;
            const ResultadoExportacao r = ExportaTabela(b.horimetro(), o);
            ASSERT_TRUE(r.ok()) << r.mensagem.toStdString();
            // r.linhas counts the data rows written, not the header, so an empty pick reports 0
            // while the file still holds its header.
            EXPECT_EQ(r.linhas, c.ids.size());
            const Lido l = le(b.le(QFileInfo(o.saida).fileName()), f);
            EXPECT_EQ(l.cabecalho, b.horimetro().nomesColunas());
            QStringList ids;
            for (const QStringList& linha : l.linhas)
                ids << linha.value(0);
            EXPECT_EQ(ids, c.ids);
        }
    // The same through the table's name.
    OpcoesExportacao o = opcoes(b, Formato::CsvVirgula, "TBHORIMETRO");
    o.de = d21;
    o.ate = d21;
    EXPECT_EQ(ExportaTabela(b.banco, o).linhas, 2);
}

TEST(ExportaTabela, BadRequestsGetTheirMessageAndWriteNothing) {
    BancadaExporta b;
    linhasEstranhas(b);
    b.horimetro().aplica();
    // Counts Geral's rows through a fresh handle on the database file, before and after, to show
    // the SQL-looking name changed nothing.
    const auto geral = [&] {
        Tabela t(QStringLiteral("Geral"), QStringLiteral("Endereco"), false);
        t.defineArquivo(b.banco.dsetGeral.caminhoArquivo());
        t.abre();
        return t.quantidade();
    };
    const qint64 antes = geral();
    const struct {
        const char* caso;
        QString tabela;
        std::optional<QDate> de, ate;
        QString arquivo;
        QChar separador;
        QString mensagem;
    } casos[] = {
        {"unknown table", "tbHorimetro2", {}, {}, "a.csv", u';', textoE070("tbHorimetro2")},
        {"a name that would be SQL", "Geral; DROP TABLE Geral", {}, {}, "a.csv", u';',
         textoE070("Geral; DROP TABLE Geral")},
        {"a range on a table without dates", "Geral", QDate(2024, 1, 1), {}, "a.csv", u';', textoW085("Geral")},
        {"another extension", "tbHorimetro", {}, {}, "a.txt", u';', textoW086(b.arquivo("a.txt"))},
        {"no extension", "tbHorimetro", {}, {}, "a", u';', textoW086(b.arquivo("a"))},
        {"another separator", "tbHorimetro", {}, {}, "a.csv", u'\t', textoW087},
        {"a reversed range", "tbHorimetro", QDate(2024, 5, 2), QDate(2024, 5, 1), "a.xlsx", u';', textoE066},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        OpcoesExportacao o;
        o.tabela = c.tabela;
        o.de = c.de;
        o.ate = c.ate;
        o.saida = b.arquivo(c.arquivo);
        o.separador = c.separador;
        const ResultadoExportacao r = ExportaTabela(b.banco, o);
        EXPECT_EQ(r.estado, ResultadoExportacao::Erro);
        EXPECT_EQ(r.mensagem, c.mensagem);
        // Nothing is created: the bench folder stays empty after every refused request.
        EXPECT_TRUE(b.conteudo().isEmpty()) << b.conteudo().join(' ').toStdString();
    }
    EXPECT_EQ(geral(), antes);
    // Error texts end with their code.
    EXPECT_TRUE(textoE070("x").endsWith("E070"));
}

TEST(ExportaTabela, ACancelledExportLeavesTheFileAsItWasAndNoTemporaryFile) {
    BancadaExporta b;
    Tabela& t = b.horimetro();
    // Fills 5000 rows by index. Column 1 cycles through addresses 1 to 20, and columns 6 and 7 get
    // a date and a time.
    t.anexa(5000, [](qint64 i, std::vector<QVariant>& v) {
        v[1] = QString::number(i % 20 + 1);
        v[6] = QStringLiteral("21/05/2024");
        v[7] = QStringLiteral("08:00:00");
    });
    for (Formato f : Formatos) {
        SCOPED_TRACE(nomeDe(f));
        const OpcoesExportacao o = opcoes(b, f);
        // An earlier file at the output path must come through a cancel unchanged.
        QFile antigo(o.saida);
        ASSERT_TRUE(antigo.open(QIODevice::WriteOnly));
        antigo.write("o arquivo de antes");
        antigo.close();
        const QStringList antes = b.conteudo();
        QList<std::pair<qint64, qint64>> chamadas;
        // The callback receives rows done and the total, and its result says whether to go on.
        const ResultadoExportacao r = ExportaTabela(t, o, [&](qint64 feitos, qint64 total) {
            chamadas << std::pair{feitos, total};
            // Returning false on the third call cancels.
            return chamadas.size() < 3;  // after two blocks of rows
        });
        EXPECT_EQ(r.estado, ResultadoExportacao::Cancelado);
        EXPECT_EQ(r.mensagem, textoW084);
        // Progress comes before any row (0) and after each block of 2048 rows, so the third call
        // reports 4096 of 5000.
        EXPECT_EQ(chamadas, (QList<std::pair<qint64, qint64>>{{0, 5000}, {2048, 5000}, {4096, 5000}}));
        EXPECT_EQ(b.le(QFileInfo(o.saida).fileName()), "o arquivo de antes");
        // The folder lists the same files as before, so no temporary file is left behind.
        EXPECT_EQ(b.conteudo(), antes);
        // Not cancelled, the same export replaces it.
        chamadas.clear();
        ASSERT_TRUE(ExportaTabela(t, o, [&](qint64 feitos, qint64 total) {
                        chamadas << std::pair{feitos, total};
                        return true;
                    }).ok());
        // The last call reports every row done.
        EXPECT_EQ(chamadas.last(), (std::pair<qint64, qint64>{5000, 5000}));
        EXPECT_EQ(le(b.le(QFileInfo(o.saida).fileName()), f).linhas.size(), 5000);
        EXPECT_EQ(b.conteudo(), antes);
    }
}

namespace {
// The soft file-size limit for the calling process, as a full disk shows
// itself to the writer: writes past it fail with EFBIG.
struct LimiteDeArquivo {
    rlimit antes{};
    void (*sinal)(int) = nullptr;
    explicit LimiteDeArquivo(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &antes);
        // SIGXFSZ would otherwise end the process when a write crosses the limit; ignored, the
        // write fails with EFBIG instead.
        sinal = ::signal(SIGXFSZ, SIG_IGN);
        rlimit l = antes;
        // Only the soft limit is lowered and the hard limit stays, so the destructor can raise the
        // soft limit back.
        l.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &l);
    }
    // Restores the old limit and signal handler when the scope ends, so later writes run without a
    // cap.
    ~LimiteDeArquivo() {
        ::setrlimit(RLIMIT_FSIZE, &antes);
        ::signal(SIGXFSZ, sinal);
    }
};
}  // namespace

TEST(ExportaTabela, AFileThatCannotBeWrittenGetsE069AndLeavesNothingHalfWritten) {
    BancadaExporta b;
    Tabela& t = b.horimetro();
    t.anexa(3000, [](qint64 i, std::vector<QVariant>& v) {
        v[1] = QString::number(i % 20 + 1);
        v[2] = QStringLiteral("Servo com um nome longo %1").arg(i);
        v[6] = QStringLiteral("21/05/2024");
        v[7] = QStringLiteral("08:00:00");
    });
    // A folder of mode 0555 can be listed, but no file can be created in it.
    QDir(b.pasta.path()).mkdir("somente_leitura");
    const QString ro = b.arquivo("somente_leitura");
    ::chmod(QFile::encodeName(ro).constData(), 0555);
    for (Formato f : Formatos) {
        SCOPED_TRACE(nomeDe(f));
        const QString ext = f == Formato::Xlsx ? ".xlsx" : ".csv";
        const QString antigo = b.arquivo("antigo" + ext);
        {
            QFile a(antigo);
            ASSERT_TRUE(a.open(QIODevice::WriteOnly));
            a.write("de antes");
        }
        // Written first, then made read-only, so opening it for writing fails.
        const QString protegido = b.arquivo("protegido" + ext);
        {
            QFile a(protegido);
            ASSERT_TRUE(a.open(QIODevice::WriteOnly));
            a.write("protegido");
        }
        ::chmod(QFile::encodeName(protegido).constData(), 0444);
        const QStringList antes = b.conteudo();
        const struct {
            const char* caso;
            QString arquivo;
            QString motivo;
            // 0 sets no file-size limit. The disk-full case's 16 KiB is far below 3000 rows of
            // long names, so writing over the existing file fails partway through.
            rlim_t limite;
        } casos[] = {
            {"read-only folder", ro + "/x" + ext, "pasta somente leitura", 0},
            {"missing folder", b.arquivo("nao_ha/x" + ext), "pasta nao encontrada", 0},
            {"read-only file", protegido, "arquivo somente leitura", 0},
            {"disk full", antigo, "arquivo maior que o permitido", 16 * 1024},
        };
        for (const auto& c : casos) {
            SCOPED_TRACE(c.caso);
            OpcoesExportacao o = opcoes(b, f);
            o.saida = c.arquivo;
            ResultadoExportacao r;
            {
                // The limit lives only during the export, so the files the checks write afterwards
                // are not capped.
                std::optional<LimiteDeArquivo> limite;
                if (c.limite)
                    limite.emplace(c.limite);
                r = ExportaTabela(t, o);
            }
            EXPECT_EQ(r.estado, ResultadoExportacao::Erro);
            EXPECT_EQ(r.mensagem, textoE069(c.arquivo, c.motivo));
            // The folder keeps the same files, so no temporary or half-written file remains.
            EXPECT_EQ(b.conteudo(), antes);
            // Nothing is created in the read-only folder either.
            EXPECT_TRUE(QDir(ro).isEmpty());
        }
        QFile a(antigo);
        ASSERT_TRUE(a.open(QIODevice::ReadOnly));
        // The disk-full case must leave the earlier file's bytes as they were.
        EXPECT_EQ(a.readAll(), "de antes");
        ::chmod(QFile::encodeName(protegido).constData(), 0644);
        // Removed once writable again, so the next form starts without these files.
        QFile::remove(protegido);
        QFile::remove(antigo);
    }
    ::chmod(QFile::encodeName(ro).constData(), 0755);
}

// The library copies a sheet's rows from its own temporary file into the
// archive unchecked: a limit that lets the rows through but not the sheet's
// part whole (here the file-size limit, on a disk between one and two times
// the sheet it is free space) must fail the export, not cut the sheet.
TEST(ExportaTabela, AnXlsxWhoseSheetCannotBeCopiedWholeIntoTheArchiveIsE069) {
    BancadaExporta b;
    Tabela& t = b.horimetro();
    t.anexa(3000, [](qint64 i, std::vector<QVariant>& v) {
        v[1] = QString::number(i % 20 + 1);
        v[2] = QStringLiteral("Servo com um nome longo %1").arg(i);
        v[6] = QStringLiteral("21/05/2024");
    });
    OpcoesExportacao o = opcoes(b, Formato::Xlsx);
    // A first export with no limit gives the sheet part, whose sheetData block and whole size set
    // the limits below.
    ASSERT_TRUE(ExportaTabela(t, o).ok());
    // leZip gives the archive's parts by name, read from the finished file.
    const QByteArray folha = leZip(b.le(QFileInfo(o.saida).fileName())).value("xl/worksheets/sheet1.xml");
    // 11 is the length of '<sheetData>', so inicio is the first byte after it; a missing tag gives
    // -1 + 11 = 10, which the next check rejects.
    const qsizetype inicio = folha.indexOf("<sheetData>") + 11, fim = folha.indexOf("</sheetData>");
    ASSERT_GT(inicio, 11);
    ASSERT_GT(fim, inicio);
    const qint64 linhas = fim - inicio, parte = folha.size();
    QFile::remove(o.saida);
    const QStringList antes = b.conteudo();
    // Three limits from just above the rows' bytes to one byte short of the whole part: each lets
    // the rows be written but not the complete sheet.
    for (qint64 limite : {linhas + 1, (linhas + parte) / 2, parte - 1}) {
        SCOPED_TRACE(limite);
        ResultadoExportacao r;
        {
            LimiteDeArquivo l{rlim_t(limite)};
            r = ExportaTabela(t, o);
        }
        EXPECT_EQ(r.estado, ResultadoExportacao::Erro);
        EXPECT_TRUE(r.mensagem.startsWith(QStringLiteral("Nao foi possivel gravar o arquivo %1 (").arg(o.saida)))
            << r.mensagem.toStdString();
        EXPECT_TRUE(r.mensagem.endsWith(QLatin1String("E069")));
        EXPECT_EQ(b.conteudo(), antes);
    }
    // Room for the whole part: the same export is whole.
    {
        LimiteDeArquivo l{rlim_t(parte)};
        ASSERT_TRUE(ExportaTabela(t, o).ok());
    }
    // With the limit equal to the part's size the export succeeds, and its sheet is byte for byte
    // the first one.
    EXPECT_EQ(leZip(b.le(QFileInfo(o.saida).fileName())).value("xl/worksheets/sheet1.xml"), folha);
}

namespace {
// A CSV as LibreOffice opens it (UTF-8, the file's separator, quotes, the
// locale: 1046 pt-BR, 1033 en-US), saved again as a workbook; empty when
// LibreOffice is not installed.
QList<FolhaXlsx> abertoNoLibreOffice(const QString& csv, char separador, int idioma) {
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        return {};
    // A throwaway profile folder keeps each run from using or locking a user's profile.
    QTemporaryDir saida, perfil;
    QProcess p;
    // The filter string carries the separator as its character code, then the quote, the encoding,
    // the first line and the locale, as listed above.
    p.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + perfil.path(), QStringLiteral("--headless"),
                      QStringLiteral("--infilter=CSV:%1,34,76,1,,%2").arg(int(separador)).arg(idioma),
                      QStringLiteral("--convert-to"), QStringLiteral("xlsx"), QStringLiteral("--outdir"), saida.path(),
                      csv});
    // Waits up to two minutes; a timeout fails the test, but the reading still goes on.
    EXPECT_TRUE(p.waitForFinished(120000));
    // The converted file takes the input's base name with the new extension.
    QFile f(saida.filePath(QFileInfo(csv).completeBaseName() + QStringLiteral(".xlsx")));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << p.readAllStandardError().toStdString();
    return leXlsx(f.readAll());
}
}  // namespace

// A name that looks like a formula is shown by a spreadsheet, not run: in CSV
// it gets an apostrophe (not with --csv-bruto), in XLSX it is a text cell.
// Dates of the ',' variant are ISO, so a spreadsheet of any locale reads the day right.
TEST(ExportaTabela, FormulaLookingNamesAreShownNotRunAndCommaCsvDatesAreIso) {
    BancadaExporta b;
    // The first seven names start with a character that gets the apostrophe; 'a=b', the empty name
    // and one that already starts with an apostrophe do not.
    const QStringList nomes = {"=1+1", "+5511", "-2", "@SOMA(A1)", "\tx", "\rx", "=HYPERLINK(\"http://x\";\"a\")",
                               "a=b", "", "'ja tem"};
    Tabela& t = b.horimetro();
    // Row i gets day i + 3 of May 2024, zero-padded, so every date is distinct and fits the
    // dd/mm/yyyy pattern.
    for (qsizetype i = 0; i < nomes.size(); ++i)
        BancadaExporta::linhas(t, {V{{"Endereco", QString::number(i + 1)}, {"NomeServo", nomes[i]},
                                     {"DataLin", QStringLiteral("%1/05/2024").arg(i + 3, 2, 10, QChar(u'0'))}}});
    const int nome = t.indiceColuna("NomeServo"), data = t.indiceColuna("DataLin");
    for (const auto& [f, bruto] : {std::pair{Formato::CsvPontoEVirgula, false}, {Formato::CsvVirgula, false},
                                   {Formato::CsvPontoEVirgula, true}, {Formato::Xlsx, false}}) {
        SCOPED_TRACE(std::string(nomeDe(f)) + (bruto ? " bruto" : ""));
        OpcoesExportacao o = opcoes(b, f);
        o.csvBruto = bruto;
        const Lido l = exportaELe(b, f, o);
        ASSERT_EQ(l.linhas.size(), nomes.size());
        for (qsizetype i = 0; i < nomes.size(); ++i) {
            // Only the first seven names, i < 7, carry the apostrophe, and only in CSV without
            // bruto.
            const bool marca = f != Formato::Xlsx && !bruto && i < 7;
            EXPECT_EQ(l.linhas[i][nome], (marca ? "'" : "") + nomes[i]);
            const QString dia = QStringLiteral("%1").arg(i + 3, 2, 10, QChar(u'0'));
            EXPECT_EQ(l.linhas[i][data], f == Formato::CsvVirgula ? "2024-05-" + dia : dia + "/05/2024");
        }
        if (f == Formato::Xlsx || bruto)
            continue;
        // As LibreOffice reads it: every name a text, the dates real dates, ISO ones in an en-US spreadsheet.
        const bool virgula = f == Formato::CsvVirgula;
        const QList<FolhaXlsx> lo = abertoNoLibreOffice(o.saida, virgula ? ',' : ';', virgula ? 1033 : 1046);
        if (lo.isEmpty())
            continue;
        const auto& linhas = lo.first().linhas;
        ASSERT_EQ(linhas.size(), nomes.size() + 1);
        for (qsizetype i = 0; i < nomes.size(); ++i) {
            SCOPED_TRACE(i);
            const auto& n = linhas[i + 1].value(nome);
            if (!nomes[i].isEmpty()) {
                ASSERT_TRUE(n.has_value());
                EXPECT_EQ(n->tipo, CelulaXlsx::Texto);
                // The first character is left out of the comparison, so either reading of the
                // leading mark or control character passes.
                EXPECT_TRUE(n->texto.endsWith(nomes[i].mid(1))) << n->texto.toStdString();
            }
            const auto& d = linhas[i + 1].value(data);
            ASSERT_TRUE(d.has_value());
            ASSERT_EQ(d->tipo, CelulaXlsx::Numero);
            // Serial days count from 1899-12-30, so adding the whole days gives the calendar date.
            EXPECT_EQ(QDate(1899, 12, 30).addDays(qint64(d->numero)), QDate(2024, 5, int(i) + 3));
        }
    }
}

// A text longer than a cell holds is cut in XLSX with a warning naming
// where (never in half a character); CSV keeps it whole.
TEST(ExportaTabela, ATextTooLongForACellIsCutWithAWarningThatNamesIt) {
    BancadaExporta b;
    Tabela& t = b.horimetro();
    // 32766 'a's, one emoji of two UTF-16 units and 'fim' make 32771 units. A cut at 32767 would
    // fall inside the emoji, so the emoji goes whole and 32766 units remain.
    const QString longo = QString(32766, u'a') + QStringLiteral("\U0001F600") + QStringLiteral("fim");
    BancadaExporta::linhas(t, {V{{"Endereco", "1"}, {"NomeServo", "curto"}},
                               V{{"Endereco", "2"}, {"NomeServo", longo}, {"Hoff", QString(40000, u'b')}}});
    for (Formato f : Formatos) {
        SCOPED_TRACE(nomeDe(f));
        const OpcoesExportacao o = opcoes(b, f);
        const ResultadoExportacao r = ExportaTabela(t, o);
        ASSERT_TRUE(r.ok()) << r.mensagem.toStdString();
        const Lido l = le(b.le(QFileInfo(o.saida).fileName()), f);
        const int nome = t.indiceColuna("NomeServo");
        if (f != Formato::Xlsx) {
            // CSV keeps the long texts whole and gives no warning.
            EXPECT_TRUE(r.avisos.isEmpty());
            EXPECT_EQ(l.linhas[1][nome], longo);
            continue;
        }
        // Each cut cell gets its own warning with the original length, the length it was cut to,
        // the table, the data row counted from 1 and the column.
        EXPECT_EQ(r.avisos, (QStringList{
                                "Texto de 32771 caracteres cortado em 32767 (o maximo de uma celula): tabela "
                                "tbHorimetro, linha 2, coluna NomeServo. W100",
                                "Texto de 40000 caracteres cortado em 32767 (o maximo de uma celula): tabela "
                                "tbHorimetro, linha 2, coluna Hoff. W100"}));
        EXPECT_EQ(l.linhas[1][nome], QString(32766, u'a'));
        // A text of single-unit characters is cut at exactly 32767.
        EXPECT_EQ(l.linhas[1][t.indiceColuna("Hoff")], QString(32767, u'b'));
    }
}
