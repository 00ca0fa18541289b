/*
 * Writes rows through the Planilha interface into CSV or XLSX. A caller gets one from planilhaCsv
 * or planilhaXlsx, calls folha with a sheet's columns, linha for each row and conclui at the end;
 * once a failure sets the message that erro returns, every later call returns false. PlanilhaCsv
 * builds UTF-8 text in a buffer flushed every mebibyte to an atomic file or an open device, and
 * writes the header row only on the first folha. PlanilhaXlsx drives xlsxwriter in constant-memory
 * mode, splits a sheet past the row limit into numbered parts and records texts cut to a cell.
 * After closing, it reads the package back with conferePacoteZip before renaming it into place.
 * Date and time cells carry spreadsheet serial days.
 */
#include "export/planilha.h"

#include "core/arquivos.h"
#include "export/pacote_zip.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QSet>
#include <cerrno>
#include <cstdio>
#include <cmath>
#include <xlsxwriter.h>

namespace exporta {
namespace {
// Serial day 0: serial 1.5 is 31 December 1899 at noon.
const qint64 Origem = QDate(1899, 12, 30).toJulianDay();

// Right only for 0 to 99; callers pass days, months, hours, minutes and seconds.
void doisDigitos(QByteArray& b, int v) {
    b += char('0' + v / 10);
    b += char('0' + v % 10);
}

void escreveData(QByteArray& b, double dia, bool iso) {
    int a = 0, m = 0, d = 0;
    // The integer part is the day: 45413 gives 2024-05-01, written 01/05/2024 or, with iso,
    // 2024-05-01. The year is padded to four digits.
    QDate::fromJulianDay(qint64(std::floor(dia)) + Origem).getDate(&a, &m, &d);
    if (iso) {
        b += QByteArray::number(a).rightJustified(4, '0');
        b += '-';
        doisDigitos(b, m);
        b += '-';
        doisDigitos(b, d);
        return;
    }
    doisDigitos(b, d);
    b += '/';
    doisDigitos(b, m);
    b += '/';
    b += QByteArray::number(a).rightJustified(4, '0');
}

void escreveHora(QByteArray& b, double fracao) {
    // The day's fraction in whole seconds, rounded: 0.25 gives 21600, written 06:00:00. The hour
    // is capped at 23.
    const qint64 s = std::llround((fracao - std::floor(fracao)) * 86400.0);
    const int h = int(std::min<qint64>(s / 3600, 23)), mi = int(s / 60 % 60), se = int(s % 60);
    doisDigitos(b, h);
    b += ':';
    doisDigitos(b, mi);
    b += ':';
    doisDigitos(b, se);
}

// Shortest digits that read back as the same number, never an exponent.
QByteArray textoReal(double v, int casas) {
    // A column's casasCsv fixes the decimals when it is 0 or more. Otherwise a whole number under
    // 1e15 goes as an integer (3.0 is "3"), and any other value goes in its shortest fixed form
    // (0.1 is "0.1").
    if (casas >= 0)
        return QByteArray::number(v, 'f', casas);
    if (v == std::trunc(v) && std::fabs(v) < 1e15)
        return QByteArray::number(qint64(v));
    return QByteArray::number(v, 'f', QLocale::FloatingPointShortest);
}

// Appends a text as UTF-8; most texts here are ASCII and go byte by byte.
void anexaUtf8(QByteArray& b, const QString& s) {
    // A single unit at or above 0x80 sends the whole text through toUtf8; otherwise each UTF-16
    // unit is already its own byte.
    const qsizetype n = s.size();
    const char16_t* p = reinterpret_cast<const char16_t*>(s.utf16());
    for (qsizetype i = 0; i < n; ++i)
        if (p[i] >= 0x80) {
            b += s.toUtf8();
            return;
        }
    const qsizetype antes = b.size();
    b.resize(antes + n);
    char* d = b.data() + antes;
    for (qsizetype i = 0; i < n; ++i)
        d[i] = char(p[i]);
}

// A cell's text as a spreadsheet shows it: for column widths.
int largura(const Celula& c) {
    // Counts characters, not pixels. Reals are measured with three decimals, as the hours format
    // shows them, and a text is measured by its widest line: "ab\ncde" is 3.
    switch (c.tipo) {
    case Celula::Vazia: return 0;
    case Celula::Texto: {
        // The widest line of a text with line breaks.
        int maior = 0, atual = 0;
        for (QChar ch : c.texto) {
            if (ch == u'\n' || ch == u'\r') {
                atual = 0;
                continue;
            }
            maior = std::max(maior, ++atual);
        }
        return maior;
    }
    case Celula::Inteiro: return int(QByteArray::number(c.inteiro).size());
    case Celula::Real: return int(QByteArray::number(c.real, 'f', 3).size());
    case Celula::Data: return 10;
    case Celula::Hora: return 8;
    case Celula::DataHora: return 19;
    }
    return 0;
}

class PlanilhaCsv : public Planilha {
public:
    // Dates are ISO exactly when the separator is ','; with ';' they are dd/MM/yyyy.
    PlanilhaCsv(const QString& caminho, FormaCsv forma)
        : arquivo_(std::make_unique<Arquivos::GravacaoAtomica>(caminho)), forma_(forma), sep_(forma.separador),
          iso_(sep_ == ',') {}
    PlanilhaCsv(QIODevice* destino, FormaCsv forma)
        : destino_(destino), forma_(forma), sep_(forma.separador), iso_(sep_ == ',') {}

    // The byte order mark leads the buffer, so it goes out with the first flush. With a device
    // there is nothing to open, so this succeeds.
    bool abre() {
        if (arquivo_ && !arquivo_->abre()) {
            erro_ = arquivo_->erro();
            return false;
        }
        buf_.reserve(Limite + 4096);
        buf_ += "\xEF\xBB\xBF";
        return true;
    }

    // Later calls, as for the figures' one table per servo, only swap the columns, because a CSV
    // keeps a single header row for everything.
    bool folha(const QString&, const std::vector<Coluna>& colunas) override {
        colunas_ = colunas;
        if (cabecalho_)
            return erro_.isEmpty();
        cabecalho_ = true;
        for (size_t i = 0; i < colunas.size(); ++i) {
            if (i > 0)
                buf_ += sep_;
            buf_ += campoCsv(colunas[i].nome, sep_);
        }
        buf_ += "\r\n";
        return descarrega(false);
    }

    bool linha(const std::vector<Celula>& celulas) override {
        for (size_t i = 0; i < celulas.size(); ++i) {
            if (i > 0)
                buf_ += sep_;
            const Celula& c = celulas[i];
            // A time or number read from its text; a date too, where the text is the file's form.
            if (c.tipo != Celula::Texto && !c.texto.isEmpty() && !(iso_ && c.tipo == Celula::Data)) {
                anexaUtf8(buf_, c.texto);
                continue;
            }
            switch (c.tipo) {
            case Celula::Vazia: break;
            case Celula::Texto: anexaTexto(buf_, c.texto, forma_); break;
            case Celula::Inteiro: buf_ += QByteArray::number(c.inteiro); break;
            case Celula::Real: {
                // Columns past the declared ones get the shortest form. With ';' the point becomes
                // a decimal comma, so 2.5 is written 2,5.
                QByteArray n = textoReal(c.real, i < colunas_.size() ? colunas_[i].casasCsv : -1);
                if (sep_ == ';')
                    n.replace('.', ',');
                buf_ += n;
                break;
            }
            case Celula::Data: escreveData(buf_, c.real, iso_); break;
            case Celula::Hora: escreveHora(buf_, c.real); break;
            case Celula::DataHora:
                // As the program writes a moment: no time at midnight.
                escreveData(buf_, c.real, iso_);
                // Example: 45413.25 writes 01/05/2024 06:00:00, while 45413.0 writes only
                // 01/05/2024.
                if (c.real != std::floor(c.real)) {
                    buf_ += ' ';
                    escreveHora(buf_, c.real);
                }
                break;
            }
        }
        buf_ += "\r\n";
        return descarrega(false);
    }

    // Flushes the rest and then completes the atomic write, which puts the file under its name; a
    // device is neither renamed nor closed here.
    bool conclui() override {
        if (!descarrega(true))
            return false;
        if (arquivo_ && !arquivo_->conclui()) {
            erro_ = arquivo_->erro();
            return false;
        }
        return true;
    }

    QString erro() const override { return erro_; }

private:
    static constexpr qsizetype Limite = 1 << 20;

    // Writes only at a mebibyte or at the end. For a device, a short write counts as a failure,
    // and after any failure nothing more is written.
    bool descarrega(bool tudo) {
        if (!erro_.isEmpty())
            return false;
        if (buf_.size() < Limite && !tudo)
            return true;
        if (arquivo_) {
            if (!arquivo_->escreve(buf_)) {
                erro_ = arquivo_->erro();
                return false;
            }
        } else if (destino_->write(buf_) != buf_.size()) {
            erro_ = destino_->errorString();
            return false;
        }
        buf_.clear();
        return true;
    }

    std::unique_ptr<Arquivos::GravacaoAtomica> arquivo_;
    QIODevice* destino_ = nullptr;
    FormaCsv forma_;
    char sep_;
    bool iso_;
    QByteArray buf_;
    QString erro_;
    bool cabecalho_ = false;
    std::vector<Coluna> colunas_;
};

class PlanilhaXlsx : public Planilha {
public:
    explicit PlanilhaXlsx(const QString& caminho) : caminho_(caminho), arquivo_(caminho) {}
    ~PlanilhaXlsx() override {
        // Not concluded: drop the workbook without writing it.
        if (wb_)
            lxw_workbook_free(wb_);
    }

    // The workbook is written to the atomic write's temporary file, so the target name keeps its
    // old content until conclui.
    bool abre() {
        if (!arquivo_.abre()) {
            erro_ = arquivo_.erro();
            return false;
        }
        nomeArquivo_ = QFile::encodeName(arquivo_.caminhoTemporario());
        // The library's own temporary files beside the file: a disk that
        // fills up under them fails the file as well, and /tmp may be memory.
        temporarios_ = QFile::encodeName(QFileInfo(Arquivos::alvoReal(caminho_)).absolutePath());
        lxw_workbook_options op{};
        op.constant_memory = LXW_TRUE;
        op.tmpdir = temporarios_.data();
        // A null workbook is reported with the system's reason for lack of memory.
        wb_ = workbook_new_opt(nomeArquivo_.constData(), &op);
        if (!wb_) {
            erro_ = Arquivos::motivoDoSistema(ENOMEM);
            return false;
        }
        negrito_ = workbook_add_format(wb_);
        format_set_bold(negrito_);
        // The formats are made once per workbook and shared by every sheet.
        data_ = formato("dd/mm/yyyy");
        hora_ = formato("hh:mm:ss");
        dataHora_ = formato("dd/mm/yyyy hh:mm:ss");
        horas_ = formato("0.000");
        return true;
    }

    // Each call starts a fresh sheet and resets the part counter; later parts of the same sheet
    // reuse its base name.
    bool folha(const QString& nome, const std::vector<Coluna>& colunas) override {
        nomeBase_ = nome;
        parte_ = 1;
        colunas_ = colunas;
        return novaFolha(nome);
    }

    bool linha(const std::vector<Celula>& celulas) override {
        if (!erro_.isEmpty() || !ws_)
            return false;
        // linha_ counts the header as row 0; when it reaches LXW_ROW_MAX the rows go on in "<name>
        // (2)", which gets its own header.
        if (linha_ >= LXW_ROW_MAX && !novaFolha(QStringLiteral("%1 (%2)").arg(nomeBase_).arg(++parte_)))
            return false;
        // Cells beyond the declared columns are dropped.
        const auto n = lxw_col_t(std::min(celulas.size(), colunas_.size()));
        for (lxw_col_t c = 0; c < n; ++c) {
            const Celula& cel = celulas[c];
            lxw_error e = LXW_NO_ERROR;
            switch (cel.tipo) {
            case Celula::Vazia: break;
            case Celula::Texto: {
                qsizetype n = cel.texto.size();
                if (n > MaximoCelula) {
                    // The cut never splits a surrogate pair: if the last unit kept would be a high
                    // surrogate, one fewer is kept.
                    n = cel.texto[MaximoCelula - 1].isHighSurrogate() ? MaximoCelula - 1 : MaximoCelula;
                    cortado(c, cel.texto.size());
                }
                texto_ = QStringView(cel.texto).left(n).toUtf8();
                e = worksheet_write_string(ws_, linha_, c, texto_.constData(), nullptr);
                break;
            }
            case Celula::Inteiro: e = worksheet_write_number(ws_, linha_, c, double(cel.inteiro), nullptr); break;
            case Celula::Real:
                e = worksheet_write_number(ws_, linha_, c, cel.real, colunas_[c].horas ? horas_ : nullptr);
                break;
            case Celula::Data: e = worksheet_write_number(ws_, linha_, c, cel.real, data_); break;
            case Celula::Hora: e = worksheet_write_number(ws_, linha_, c, cel.real, hora_); break;
            case Celula::DataHora: e = worksheet_write_number(ws_, linha_, c, cel.real, dataHora_); break;
            }
            if (e != LXW_NO_ERROR) {
                erro_ = QString::fromUtf8(lxw_strerror(e));
                return false;
            }
            // Tracks the widest content per column, used later by ajustaLarguras.
            largura_[c] = std::max(largura_[c], largura(cel));
        }
        ++linha_;
        // After every row, the current sheet's temporary file is checked for a write error.
        return temporariosBons(false);
    }

    // The order is: set the last sheet's widths, flush and size each temporary file, close the
    // workbook, read the package back, then rename. wb_ is cleared right after the close so the
    // destructor does not free it again.
    bool conclui() override {
        if (!erro_.isEmpty() || !wb_)
            return false;
        ajustaLarguras();
        if (!temporariosBons(true))
            return false;
        // errno is cleared so that any value it holds afterwards comes from the close.
        errno = 0;
        const lxw_error e = workbook_close(wb_);
        wb_ = nullptr;
        if (e != LXW_NO_ERROR) {
            erro_ = errno != 0 ? Arquivos::motivoDoSistema(errno) : QString::fromUtf8(lxw_strerror(e));
            return false;
        }
        // The library copies each sheet's rows into the archive without
        // checking the writes: only reading the package back tells it whole.
        const int depois = errno;
        if (const QString falta = conferePacoteZip(arquivo_.caminhoTemporario(), minimos_); !falta.isEmpty()) {
            erro_ = doDisco(depois) ? Arquivos::motivoDoSistema(depois) + QStringLiteral(": ") + falta : falta;
            return false;
        }
        if (!arquivo_.conclui()) {
            erro_ = arquivo_.erro();
            return false;
        }
        return true;
    }

    QString erro() const override { return erro_; }
    // At most 20 cuts are named one by one, then one line counts the rest: 25 cuts give 20 lines
    // plus "Mais 5 ...".
    QStringList avisos() const override {
        QStringList r = avisos_;
        if (cortados_ > int(avisos_.size()))
            r << QStringLiteral("Mais %1 textos cortados do mesmo modo. W100").arg(cortados_ - avisos_.size());
        return r;
    }

private:
    // A text longer than a cell holds: named, the first ones one by one.
    void cortado(lxw_col_t c, qsizetype tamanho) {
        ++cortados_;
        if (avisos_.size() >= 20)
            return;
        // The record number runs across parts, each earlier part holding LXW_ROW_MAX - 1 data
        // rows: row 3 of the second part is record LXW_ROW_MAX + 2.
        const qint64 registro = qint64(parte_ - 1) * (LXW_ROW_MAX - 1) + linha_;
        avisos_ << QStringLiteral("Texto de %1 caracteres cortado em %2 (o maximo de uma celula): tabela %3, "
                                  "linha %4, coluna %5. W100")
                       .arg(tamanho)
                       .arg(MaximoCelula)
                       .arg(nomeBase_)
                       .arg(registro)
                       .arg(colunas_[c].nome);
    }

    lxw_format* formato(const char* numero) {
        lxw_format* f = workbook_add_format(wb_);
        format_set_num_format(f, numero);
        return f;
    }

    // A sheet name Excel takes: no []:*?/\, at most 31 characters, unique.
    QString nomeValido(const QString& nome) {
        // Example: "Servo: 5" becomes "Servo_ 5", and a later "servo_ 5", compared without case,
        // becomes "servo_ 5 (2)". The base is shortened so the name plus its suffix fit
        // LXW_SHEETNAME_MAX, with apostrophes removed from both ends.
        QString base = nome;
        for (QChar& c : base)
            if (QStringLiteral("[]:*?/\\").contains(c) || c.unicode() < 0x20)
                c = u'_';
        while (base.startsWith(u'\''))
            base.remove(0, 1);
        base = base.trimmed();
        if (base.isEmpty())
            base = QStringLiteral("Planilha");
        for (int n = 1;; ++n) {
            const QString sufixo = n == 1 ? QString() : QStringLiteral(" (%1)").arg(n);
            QString candidato = base.left(LXW_SHEETNAME_MAX - int(sufixo.size())).trimmed();
            while (candidato.endsWith(u'\''))
                candidato.chop(1);
            candidato += sufixo;
            if (!usados_.contains(candidato.toLower())) {
                usados_.insert(candidato.toLower());
                return candidato;
            }
        }
    }

    // The library writes each finished row to the sheet's temporary file
    // without looking at the outcome: a full disk shows only on that file's
    // error mark, which is read after every row, and once more flushed.
    static bool doDisco(int e) {
#ifdef EDQUOT
        if (e == EDQUOT)
            return true;
#endif
        return e == ENOSPC || e == EFBIG || e == EIO;
    }

    // Flushed, each sheet's rows so far are the least its part of the archive holds.
    bool temporariosBons(bool descarrega) {
        // folhas_ holds the newest sheet first, so after a row only index 0 is checked. On the
        // final pass each flushed size becomes the floor of its member; sheets are numbered from
        // the oldest, so with three sheets, index 0 is sheet3.xml.
        for (size_t i = 0; i < folhas_.size(); ++i) {
            FILE* f = folhas_[i]->optimize_tmpfile;
            if (!f)
                continue;
            if ((descarrega && std::fflush(f) != 0) || std::ferror(f)) {
                // The failed write's own reason, when it still stands.
                const int e = errno;
                // ENOSPC is reported unless errno still holds a disk error of its own.
                erro_ = Arquivos::motivoDoSistema(doDisco(e) ? e : ENOSPC);
                return false;
            }
            if (!descarrega)
                break;  // after a row only the current sheet takes writes
            const long tamanho = std::ftell(f);
            if (tamanho > 0)
                minimos_.insert(QStringLiteral("xl/worksheets/sheet%1.xml").arg(folhas_.size() - i), tamanho);
        }
        return true;
    }

    // The widths of the sheet being left are set before the new sheet becomes current. The bold
    // header goes in row 0 and is frozen; its names seed the column widths, and data starts at row
    // 1.
    bool novaFolha(const QString& nome) {
        if (!erro_.isEmpty())
            return false;
        ajustaLarguras();
        ws_ = workbook_add_worksheet(wb_, nomeValido(nome).toUtf8().constData());
        if (!ws_) {
            erro_ = QStringLiteral("planilha invalida");
            return false;
        }
        folhas_.insert(folhas_.begin(), ws_);  // the current sheet first
        largura_.assign(colunas_.size(), 0);
        for (lxw_col_t c = 0; c < lxw_col_t(colunas_.size()); ++c) {
            worksheet_write_string(ws_, 0, c, colunas_[c].nome.toUtf8().constData(), negrito_);
            largura_[c] = int(colunas_[c].nome.size());
        }
        worksheet_freeze_panes(ws_, 1, 0);
        linha_ = 1;
        return true;
    }

    // Adds two characters of margin and keeps the result between 6 and 60: a 3-wide column gets 6,
    // a 100-wide one 60.
    void ajustaLarguras() {
        if (!ws_)
            return;
        for (lxw_col_t c = 0; c < lxw_col_t(largura_.size()); ++c)
            worksheet_set_column(ws_, c, c, std::clamp(largura_[c] + 2, 6, 60), nullptr);
    }

    QString caminho_;
    Arquivos::GravacaoAtomica arquivo_;
    QByteArray nomeArquivo_, temporarios_, texto_;
    lxw_workbook* wb_ = nullptr;
    lxw_worksheet* ws_ = nullptr;
    std::vector<lxw_worksheet*> folhas_;
    lxw_format *negrito_ = nullptr, *data_ = nullptr, *hora_ = nullptr, *dataHora_ = nullptr, *horas_ = nullptr;
    std::vector<Coluna> colunas_;
    std::vector<int> largura_;
    lxw_row_t linha_ = 0;
    QString nomeBase_;
    int parte_ = 1;
    QSet<QString> usados_;
    QHash<QString, qint64> minimos_;
    QStringList avisos_;
    int cortados_ = 0;
    QString erro_;
};
}  // namespace

// A field is quoted only when it holds the separator, a quote, CR or LF, and any quotes inside are
// doubled: a"b;c with ';' becomes "a""b;c".
void anexaCampo(QByteArray& b, const QString& texto, char separador) {
    bool cita = false;
    for (QChar c : texto)
        if (c == QLatin1Char(separador) || c == u'"' || c == u'\r' || c == u'\n') {
            cita = true;
            break;
        }
    if (!cita) {
        anexaUtf8(b, texto);
        return;
    }
    QByteArray q = texto.toUtf8();
    q.replace("\"", "\"\"");
    b += '"' + q + '"';
}

namespace {
// A text starting with = + - @, a tab or CR is one a spreadsheet could take for a formula.
bool pareceFormula(const QString& t) {
    return !t.isEmpty() && (t[0] == u'=' || t[0] == u'+' || t[0] == u'-' || t[0] == u'@' || t[0] == u'\t' ||
                            t[0] == u'\r');
}
}  // namespace

// Example: the text -5 is written '-5 unless forma.bruto.
void anexaTexto(QByteArray& b, const QString& texto, FormaCsv forma) {
    if (forma.bruto || !pareceFormula(texto))
        anexaCampo(b, texto, forma.separador);
    else
        anexaCampo(b, QLatin1Char('\'') + texto, forma.separador);
}

QString textoCsv(const QString& texto, FormaCsv forma) {
    QByteArray b;
    anexaTexto(b, texto, forma);
    return QString::fromUtf8(b);
}

QByteArray campoCsv(const QString& texto, char separador) {
    QByteArray b;
    anexaCampo(b, texto, separador);
    return b;
}

// When the file cannot be opened, the result is null and the reason is written to *erro.
std::unique_ptr<Planilha> planilhaCsv(const QString& caminho, FormaCsv forma, QString* erro) {
    auto p = std::make_unique<PlanilhaCsv>(caminho, forma);
    if (!p->abre()) {
        *erro = p->erro();
        return nullptr;
    }
    return p;
}

// A device needs no opening, so this form always returns a sheet.
std::unique_ptr<Planilha> planilhaCsv(QIODevice* destino, FormaCsv forma) {
    auto p = std::make_unique<PlanilhaCsv>(destino, forma);
    p->abre();
    return p;
}

// When the file cannot be opened or the workbook cannot be made, the result is null and the reason
// is written to *erro.
std::unique_ptr<Planilha> planilhaXlsx(const QString& caminho, QString* erro) {
    auto p = std::make_unique<PlanilhaXlsx>(caminho);
    if (!p->abre()) {
        *erro = p->erro();
        return nullptr;
    }
    return p;
}

}  // namespace exporta
