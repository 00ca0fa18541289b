/*
 * Reads the exported files back so the tests can check them. leCsv parses a CSV that begins with a
 * UTF-8 BOM, using a state machine over one given separator. leZip finds a zip's entries through
 * its central directory and inflates them with zlib. leXlsx reads the relationships, styles and
 * shared strings from that map before any sheet, so each cell can get its format, bold flag and
 * text; textoDoNumero then turns a numeric cell back into the text its format implies. Input that
 * does not parse gives nullopt or an empty result instead of a partial one.
 */
#include "leitura.h"

#include <QDate>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <cmath>
#include <zlib.h>

// States: Inicio at the start of a field, Livre inside an unquoted one, Citado inside quotes,
// AposAspas just after a closing quote. A record ends only at CRLF. A bare CR or LF, or a quote
// inside an unquoted field, outside quotes makes the whole file nullopt.
std::optional<QList<QStringList>> leCsv(const QByteArray& arquivo, QChar sep) {
    if (!arquivo.startsWith("\xEF\xBB\xBF"))
        return std::nullopt;
    // Drops the three BOM bytes before decoding.
    const QString t = QString::fromUtf8(arquivo.mid(3));
    enum { Inicio, Livre, Citado, AposAspas } e = Inicio;
    QList<QStringList> registros;
    QStringList campos;
    QString campo;
    const auto fimDoCampo = [&] {
        campos << campo;
        campo.clear();
    };
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        // Computed before the state test, but used only outside quotes; inside quotes CR and LF
        // are kept as text.
        const bool crlf = c == u'\r' && i + 1 < t.size() && t[i + 1] == u'\n';
        if (e == Citado) {
            if (c == u'"')
                e = AposAspas;
            else
                campo += c;
            continue;
        }
        if (e == Inicio && c == u'"') {
            e = Citado;
            continue;
        }
        // A doubled quote in a quoted field gives one quote, so "a""b" reads as a"b.
        if (e == AposAspas && c == u'"') {
            campo += c;
            e = Citado;
            continue;
        }
        if (c == sep) {
            fimDoCampo();
            e = Inicio;
        } else if (crlf) {
            fimDoCampo();
            registros << campos;
            campos.clear();
            e = Inicio;
            // Skips the LF of the CRLF.
            ++i;
        } else if (e == AposAspas || c == u'"' || c == u'\r' || c == u'\n') {
            return std::nullopt;
        } else {
            campo += c;
            e = Livre;
        }
    }
    if (e == Citado)
        return std::nullopt;
    // A last record without CRLF is kept. A file that ends in CRLF leaves nothing pending and adds
    // no empty record. The AposAspas test keeps a final "" as one empty field.
    if (!campos.isEmpty() || !campo.isEmpty() || e == AposAspas) {
        fimDoCampo();
        registros << campos;
    }
    return registros;
}

namespace {
// Zip integers are little-endian.
quint32 u32(const QByteArray& b, qsizetype p) {
    return quint32(uchar(b[p])) | quint32(uchar(b[p + 1])) << 8 | quint32(uchar(b[p + 2])) << 16 |
           quint32(uchar(b[p + 3])) << 24;
}
quint16 u16(const QByteArray& b, qsizetype p) { return quint16(uchar(b[p]) | uchar(b[p + 1]) << 8); }

// Zip entries hold raw deflate data, hence the negative window bits (no zlib header). The output
// is sized from the entry's declared size and inflated in one Z_FINISH call. Anything short of
// Z_STREAM_END gives an empty array.
QByteArray infla(const QByteArray& dados, qsizetype tamanho) {
    QByteArray saida(tamanho, Qt::Uninitialized);
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return {};
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(dados.constData()));
    z.avail_in = uInt(dados.size());
    z.next_out = reinterpret_cast<Bytef*>(saida.data());
    z.avail_out = uInt(saida.size());
    const int r = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    return r == Z_STREAM_END ? saida : QByteArray();
}
}  // namespace

QMap<QString, QByteArray> leZip(const QByteArray& zip) {
    QMap<QString, QByteArray> r;
    qsizetype fim = -1;
    // The end-of-central-directory record is 22 bytes followed by a comment of up to 65535 bytes.
    // The search therefore goes backward from size - 22 within that window, looking for its
    // signature.
    for (qsizetype p = zip.size() - 22; p >= 0 && p >= zip.size() - 22 - 65535; --p)
        if (u32(zip, p) == 0x06054b50) {
            fim = p;
            break;
        }
    if (fim < 0)
        return r;
    // Offset 10 holds the entry count and offset 16 the start of the central directory.
    const int n = u16(zip, fim + 10);
    qsizetype p = u32(zip, fim + 16);
    for (int i = 0; i < n; ++i) {
        // Each central header has 46 fixed bytes and begins with its own signature. A mismatch
        // drops the whole map.
        if (p + 46 > zip.size() || u32(zip, p) != 0x02014b50)
            return {};
        const int metodo = u16(zip, p + 10);
        const qsizetype comprimido = u32(zip, p + 20), tamanho = u32(zip, p + 24);
        const int nNome = u16(zip, p + 28), nExtra = u16(zip, p + 30), nComent = u16(zip, p + 32);
        const qsizetype local = u32(zip, p + 42);
        const QString nome = QString::fromUtf8(zip.mid(p + 46, nNome));
        // The local header has 30 fixed bytes. Its name and extra lengths are read from the local
        // header itself, since they can differ from the central one's.
        const qsizetype dados = local + 30 + u16(zip, local + 26) + u16(zip, local + 28);
        const QByteArray bruto = zip.mid(dados, comprimido);
        // Method 0 is stored as is; any other method is inflated.
        r[nome] = metodo == 0 ? bruto : infla(bruto, tamanho);
        // Steps past the fixed part, the name, the extra field and the comment to the next central
        // header.
        p += 46 + nNome + nExtra + nComent;
    }
    return r;
}

namespace {
// Characters XML cannot carry are written _xHHHH_ in a workbook's text.
QString semEscapes(const QString& s) {
    static const QRegularExpression re(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString r;
    qsizetype de = 0;
    for (auto it = re.globalMatch(s); it.hasNext();) {
        const auto m = it.next();
        r += s.mid(de, m.capturedStart() - de);
        r += QChar(char16_t(m.captured(1).toUInt(nullptr, 16)));
        de = m.capturedEnd();
    }
    return r + s.mid(de);
}

// Reads the letters of a reference such as "AB3": A gives 1, then 1 * 26 + 2 = 28, so 0-based
// column 27. It stops at the first digit.
int colunaDe(const QString& ref) {
    int c = 0;
    for (QChar ch : ref) {
        if (!ch.isLetter())
            break;
        c = c * 26 + (ch.unicode() - 'A' + 1);
    }
    return c - 1;
}

struct Estilos {
    QList<QString> formatos;  // by style index
    QList<bool> negritos;
};

// Custom number formats are kept by id, fonts in order with their bold flag, and each xf under
// cellXfs in order, so a cell's s attribute indexes straight into e. An xf outside cellXfs is
// ignored. An id other than 0 with no numFmt becomes "builtin:N", and an unknown fontId counts as
// not bold.
Estilos leEstilos(const QByteArray& xml) {
    QHash<int, QString> formatos{{0, "General"}};
    QList<bool> fontes;
    Estilos e;
    QXmlStreamReader x(xml);
    bool emXfs = false, emFonte = false;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            const auto n = x.name();
            const auto a = x.attributes();
            if (n == u"numFmt")
                formatos[a.value("numFmtId").toInt()] = a.value("formatCode").toString();
            else if (n == u"font") {
                emFonte = true;
                fontes << false;
            } else if (n == u"b" && emFonte)
                fontes.last() = true;
            else if (n == u"cellXfs")
                emXfs = true;
            else if (n == u"xf" && emXfs) {
                const int id = a.value("numFmtId").toInt();
                e.formatos << formatos.value(id, QStringLiteral("builtin:%1").arg(id));
                e.negritos << fontes.value(a.value("fontId").toInt());
            }
        } else if (x.isEndElement()) {
            if (x.name() == u"cellXfs")
                emXfs = false;
            else if (x.name() == u"font")
                emFonte = false;
        }
    }
    return e;
}

// Each si is one string, indexed by its position; the text of several t runs in it is joined.
QStringList leCompartilhadas(const QByteArray& xml) {
    QStringList r;
    QXmlStreamReader x(xml);
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == u"si")
            r << QString();
        else if (x.isStartElement() && x.name() == u"t")
            r.last() += x.readElementText();
    }
    return r;
}

// Row r (1-based) is put at index r - 1, with missing rows added as empty lists. Cells are padded
// with nullopt so that a list index equals the column. Widths are kept by 0-based column.
FolhaXlsx leFolha(const QByteArray& xml, const Estilos& estilos, const QStringList& compartilhadas) {
    FolhaXlsx f;
    QXmlStreamReader x(xml);
    CelulaXlsx cel;
    QString tipo, valor;
    int col = -1;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            const auto n = x.name();
            const auto a = x.attributes();
            if (n == u"pane")
                f.cabecalhoCongelado = a.value("ySplit") == u"1" && a.value("state") == u"frozen";
            else if (n == u"col") {
                for (int c = a.value("min").toInt(); c <= a.value("max").toInt(); ++c)
                    f.larguras[c - 1] = a.value("width").toDouble();
            } else if (n == u"row") {
                const int r = a.value("r").toInt();
                while (f.linhas.size() < r)
                    f.linhas << QList<std::optional<CelulaXlsx>>();
            } else if (n == u"c") {
                col = colunaDe(a.value("r").toString());
                tipo = a.value("t").toString();
                const int s = a.value("s").toInt();
                cel = CelulaXlsx();
                cel.formato = estilos.formatos.value(s, QStringLiteral("General"));
                cel.negrito = estilos.negritos.value(s);
                valor.clear();
            } else if (n == u"v") {
                // Inline strings may come in several t runs, which are added together.
                valor = x.readElementText();
            } else if (n == u"t") {
                valor += x.readElementText();
            }
        } else if (x.isEndElement() && x.name() == u"c") {
            // A cell with no value text falls through to a number and reads as 0.
            if (tipo == u"inlineStr" || tipo == u"str") {
                cel.tipo = CelulaXlsx::Texto;
                cel.texto = semEscapes(valor);
            } else if (tipo == u"s") {
                cel.tipo = CelulaXlsx::Texto;
                cel.texto = semEscapes(compartilhadas.value(valor.toInt()));
            } else {
                cel.tipo = CelulaXlsx::Numero;
                cel.numero = valor.toDouble();
            }
            // A cell belongs to the last row opened.
            auto& linha = f.linhas.last();
            while (linha.size() <= col)
                linha << std::nullopt;
            linha[col] = cel;
        }
    }
    return f;
}
}  // namespace

QList<FolhaXlsx> leXlsx(const QByteArray& arquivo) {
    const QMap<QString, QByteArray> zip = leZip(arquivo);
    if (!zip.contains("xl/workbook.xml"))
        return {};
    // Targets in the relationships are relative to xl/, hence the prefix.
    QHash<QString, QString> alvos;  // relation id -> part
    {
        QXmlStreamReader x(zip.value("xl/_rels/workbook.xml.rels"));
        while (!x.atEnd())
            if (x.readNext() == QXmlStreamReader::StartElement && x.name() == u"Relationship")
                alvos[x.attributes().value("Id").toString()] = "xl/" + x.attributes().value("Target").toString();
    }
    const Estilos estilos = leEstilos(zip.value("xl/styles.xml"));
    const QStringList compartilhadas = leCompartilhadas(zip.value("xl/sharedStrings.xml"));
    QList<FolhaXlsx> folhas;
    QXmlStreamReader x(zip.value("xl/workbook.xml"));
    while (!x.atEnd())
        if (x.readNext() == QXmlStreamReader::StartElement && x.name() == u"sheet") {
            const auto a = x.attributes();
            // The sheet's r:id attribute, by its qualified name, leads through the relationships
            // to its part.
            FolhaXlsx f = leFolha(zip.value(alvos.value(a.value("r:id").toString())), estilos, compartilhadas);
            f.nome = a.value("name").toString();
            folhas << f;
        }
    return folhas;
}

// Serial days counted from 30/12/1899, with the fraction of a day giving the time. For example
// 45433.5 under "dd/mm/yyyy hh:mm:ss" reads "21/05/2024 12:00:00".
QString textoDoNumero(const CelulaXlsx& c) {
    const double v = c.numero;
    const QDate origem(1899, 12, 30);
    const auto data = [&] { return origem.addDays(qint64(std::floor(v))).toString("dd/MM/yyyy"); };
    const auto hora = [&] {
        // Rounds to the nearest second.
        const qint64 s = std::llround((v - std::floor(v)) * 86400);
        return QTime(0, 0).addSecs(int(s)).toString("HH:mm:ss");
    };
    if (c.formato == u"dd/mm/yyyy")
        return data();
    if (c.formato == u"hh:mm:ss")
        return hora();
    if (c.formato == u"dd/mm/yyyy hh:mm:ss")  // as the program writes a moment: no time at midnight
        return v == std::floor(v) ? data() : data() + ' ' + hora();
    // Three decimals, so 2.25 reads as "2.250".
    if (c.formato == u"0.000")
        return QString::number(v, 'f', 3);
    // A whole number below 1e15 prints without decimals, so 120 reads as "120"; anything else
    // prints with 17 significant digits so the double is kept exactly.
    if (v == std::trunc(v) && std::fabs(v) < 1e15)
        return QString::number(qint64(v));
    return QString::number(v, 'g', 17);
}
