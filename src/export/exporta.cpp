/*
 * Writes a table, or per-day figures of servos, to a CSV or XLSX file through a Planilha writer,
 * reporting progress and honoring cancellation. ExportaTabela finds a name in Conhecidas, opens a
 * handle of its own on the window's file and hands it to exportaHandle. exportaHandle checks the
 * Filtro, opens the writer with abreDestino and writes the header with folha. It then pages
 * through rows after the last id read, filters them, turns each value into a Celula through
 * Conversor, writes each row with linha and calls conclui last. ExportaFigurasPorDia writes one
 * sheet per servo, with a row per day and a Total row. Failures and cancellations come back as a
 * ResultadoExportacao carrying a state and a message.
 */
#include "export/exporta.h"

#include "analysis/analise.h"
#include "analysis/figuras.h"
#include "analysis/tempo.h"
#include "database/banco.h"
#include "database/tabela.h"
#include "database/valores.h"
#include "export/planilha.h"

#include <QFileInfo>
#include <QSet>

using exporta::Celula;
using exporta::Coluna;
using exporta::Planilha;

namespace {
constexpr int Bloco = 2048;  // rows read at a time, and between two progress calls

// Either a writer ready for folha calls or, when it could not be opened, the result to return
// instead.
struct Destino {
    std::unique_ptr<Planilha> planilha;
    ResultadoExportacao falha;  // when planilha is null
};

ResultadoExportacao erro(const QString& mensagem) {
    ResultadoExportacao r;
    r.estado = ResultadoExportacao::Erro;
    r.mensagem = mensagem;
    return r;
}

// The writer the options ask for, or the message that refuses them.
Destino abreDestino(const SaidaExportacao& s) {
    // Only ';' and ',' are accepted as separators. An output device in s.destino always gets CSV.
    // Otherwise the lower-cased suffix picks the format, so "dados.CSV" writes CSV and "dados.txt"
    // is refused with W086. When the writer cannot open, the reason it put in motivo goes into
    // E069.
    Destino d;
    if (s.separador != u';' && s.separador != u',') {
        d.falha = erro(textoW087);
        return d;
    }
    const exporta::FormaCsv forma{char(s.separador.unicode()), s.csvBruto};
    if (s.destino) {
        d.planilha = exporta::planilhaCsv(s.destino, forma);
        return d;
    }
    const QString ext = QFileInfo(s.saida).suffix().toLower();
    QString motivo;
    if (ext == QLatin1String("csv"))
        d.planilha = exporta::planilhaCsv(s.saida, forma, &motivo);
    else if (ext == QLatin1String("xlsx"))
        d.planilha = exporta::planilhaXlsx(s.saida, &motivo);
    else {
        d.falha = erro(textoW086(s.saida));
        return d;
    }
    if (!d.planilha)
        d.falha = erro(textoE069(s.saida, motivo));
    return d;
}

// The write failed: the file's message.
ResultadoExportacao falhaDeGravacao(const SaidaExportacao& s, const Planilha& p) {
    // A device has no file name, so the message names "(saida)" instead.
    return erro(textoE069(s.destino ? QStringLiteral("(saida)") : s.saida, p.erro()));
}

ResultadoExportacao cancelada() {
    ResultadoExportacao r;
    r.estado = ResultadoExportacao::Cancelado;
    r.mensagem = textoW084;
    return r;
}

struct Conhecida {
    const char* nome;
    Tabela Banco::*handle;
    const char* chave;
    const char* colunaData;  // the column a range of days picks rows by
};
// Each entry ties an exportable name to the Banco member holding the window's handle, the key its
// own handle pages by, and its date column. Only tbHorimetro and tbFalhas can be filtered by days.
const Conhecida Conhecidas[] = {
    {"tbHorimetro", &Banco::SqlDset1, "id", "DataLin"},  {"Geral", &Banco::dsetGeral, "Endereco", nullptr},
    {"Manutencao", &Banco::SQL3DsManut, "Endereco", nullptr}, {"ManTempo", &Banco::SQL3dsTempo, "id", nullptr},
    {"ManSinal", &Banco::dsetManSinal, "ID", nullptr},    {"tbFalhas", &Banco::dsetFalhas, "id", "Data_Tx"},
};

// The comparison ignores case, so "TBFALHAS" finds tbFalhas. An unknown name gives nullptr.
const Conhecida* conhecida(const QString& nome) {
    for (const Conhecida& c : Conhecidas)
        if (nome.compare(QLatin1String(c.nome), Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

// Text columns of tbHorimetro that hold dates, times and addresses: their
// values become date, time and number cells when written in that form, so
// that a spreadsheet reads them as it shows them and back to the same text.
enum class Sugestao { Nenhuma, Data, Hora, Inteiro };
Sugestao sugestao(const QString& coluna) {
    static const QHash<QString, Sugestao> s{{"datalin", Sugestao::Data}, {"datatx", Sugestao::Data},
                                            {"horatx", Sugestao::Hora},  {"hon", Sugestao::Hora},
                                            {"hoff", Sugestao::Hora},    {"hlinon", Sugestao::Hora},
                                            {"hlinoff", Sugestao::Hora}, {"endereco", Sugestao::Inteiro}};
    // The name is lower-cased first, so "DataLin" and "DATALIN" both suggest a date.
    return s.value(coluna.toLower(), Sugestao::Nenhuma);
}

// Callers check the string's length first, so every index read here is in range.
bool digitos(const QString& s, int de, int n) {
    for (int i = de; i < de + n; ++i)
        if (s[i] < u'0' || s[i] > u'9')
            return false;
    return true;
}

// The number of n digits at `de` (checked by digitos), read in place: a
// million rows' dates and times allocate nothing.
int numero(const QString& s, int de, int n) {
    int v = 0;
    for (int i = de; i < de + n; ++i)
        v = v * 10 + (s[i].unicode() - u'0');
    return v;
}

// "dd/MM/yyyy" exactly, as a day.
std::optional<double> dataExata(const QString& s) {
    // Only fixed positions are accepted. A one-digit day or month, surrounding spaces, or an
    // impossible day such as 31/02 fails the checks, and the value stays text.
    if (s.size() != 10 || s[2] != u'/' || s[5] != u'/' || !digitos(s, 0, 2) || !digitos(s, 3, 2) || !digitos(s, 6, 4))
        return std::nullopt;
    const QDate d(numero(s, 6, 4), numero(s, 3, 2), numero(s, 0, 2));
    // Spreadsheets count days from 1900 and have a 29/02/1900: earlier stays text.
    if (!d.isValid() || d < QDate(1900, 3, 1))
        return std::nullopt;
    return Tempo::dia(d);
}

// "HH:mm:ss" exactly, as a fraction of a day.
std::optional<double> horaExata(const QString& s) {
    // Each field is range-checked, so "24:00:00" stays text. "12:00:00" gives 43200 / 86400 = 0.5.
    if (s.size() != 8 || s[2] != u':' || s[5] != u':' || !digitos(s, 0, 2) || !digitos(s, 3, 2) || !digitos(s, 6, 2))
        return std::nullopt;
    const int h = numero(s, 0, 2), m = numero(s, 3, 2), se = numero(s, 6, 2);
    if (h > 23 || m > 59 || se > 59)
        return std::nullopt;
    return (h * 3600 + m * 60 + se) / 86400.0;
}

// A whole number written the one way it reads back: no sign but '-', no
// leading zero, at most 15 digits.
std::optional<qint64> inteiroExato(const QString& s) {
    // Rejects "", "-", "007", "-0" and "+5", whose integer would write back differently. It also
    // rejects more than 15 digits, which stays within the range a double holds exactly.
    const int de = s.startsWith(u'-') ? 1 : 0;
    const qsizetype n = s.size() - de;
    if (n < 1 || n > 15 || !digitos(s, de, int(n)) || (s[de] == u'0' && (n > 1 || de == 1)))
        return std::nullopt;
    return s.toLongLong();
}

class Conversor {
public:
    // Column types and suggestions are read once here, so each cell costs a vector lookup. The
    // converter keeps a reference and must not outlive the table.
    explicit Conversor(const Tabela& t) : t_(t) {
        for (int c = 0; c < t.colunas(); ++c) {
            tipos_.push_back(t.tipoColuna(c));
            sugestoes_.push_back(sugestao(t.nomeColuna(c)));
        }
    }

    // Stored numbers become number cells as they are. Text in a date, time or date-time column
    // becomes a date serial only when it is ISO and on or after 01/03/1900; otherwise it goes out
    // as the table's regional text. Any other text keeps its value and is retyped only when its
    // column's suggestion matches the exact form.
    Celula celula(int c, const QVariant& v) const {
        if (v.isNull())
            return {};
        const Tabela::Tipo tipo = tipos_[size_t(c)];
        switch (v.typeId()) {
        case QMetaType::LongLong: return Celula::deInteiro(v.toLongLong());
        case QMetaType::Double: return Celula::deReal(v.toDouble());
        case QMetaType::QString: break;
        // Bytes and other kinds go out as the table's text of the value.
        default: return Celula::deTexto(t_.textoDe(c, v));
        }
        if (tipo == Tabela::Tipo::Data || tipo == Tabela::Tipo::Hora || tipo == Tabela::Tipo::DataHora) {
            const QVariant q = tabela_interno::tipado(tipo, v);
            if (q.typeId() == QMetaType::QDate && q.toDate() >= QDate(1900, 3, 1))
                return Celula::deData(Tempo::dia(q.toDate()));
            if (q.typeId() == QMetaType::QTime)
                return Celula::deHora(q.toTime().msecsSinceStartOfDay() / 1000 / 86400.0);
            if (q.typeId() == QMetaType::QDateTime && q.toDateTime().date() >= QDate(1900, 3, 1))
                return Celula::deDataHora(Tempo::momento(q.toDateTime()));
            return Celula::deTexto(t_.textoDe(c, v));
        }
        // The text goes along: it is the CSV form already.
        const QString s = v.toString();
        Celula r = Celula::deTexto(s);
        switch (sugestoes_[size_t(c)]) {
        case Sugestao::Data:
            if (const auto d = dataExata(s)) {
                r.tipo = Celula::Data;
                r.real = *d;
            }
            break;
        case Sugestao::Hora:
            if (const auto h = horaExata(s)) {
                r.tipo = Celula::Hora;
                r.real = *h;
            }
            break;
        case Sugestao::Inteiro:
            if (const auto i = inteiroExato(s)) {
                r.tipo = Celula::Inteiro;
                r.inteiro = *i;
            }
            break;
        case Sugestao::Nenhuma: break;
        }
        return r;
    }

private:
    const Tabela& t_;
    std::vector<Tabela::Tipo> tipos_;
    std::vector<Sugestao> sugestoes_;
};

// The row filter of the options: its range of days and its servos.
class Filtro {
public:
    // Checks run before any file is opened. A reversed range gives E066, a range on a table
    // without a date column gives W085, and servos on a table without Endereco give W088. An open
    // end of the range becomes ±1e18, so one comparison serves both ends.
    std::optional<ResultadoExportacao> prepara(const Tabela& t, const OpcoesExportacao& o, const char* colunaData) {
        if (o.de && o.ate && *o.ate < *o.de)
            return erro(textoE066);
        if (o.de || o.ate) {
            colData_ = colunaData ? t.indiceColuna(QLatin1String(colunaData)) : -1;
            if (colData_ < 0)
                return erro(textoW085(t.tabela()));
            de_ = o.de ? Tempo::dia(*o.de) : -1e18;
            ate_ = o.ate ? Tempo::dia(*o.ate) : 1e18;
        }
        if (!o.servos.isEmpty()) {
            colEnd_ = t.indiceColuna(QStringLiteral("Endereco"));
            if (colEnd_ < 0)
                return erro(textoW088(t.tabela()));
            servos_ = QSet<int>(o.servos.begin(), o.servos.end());
        }
        return std::nullopt;
    }

    // Both bounds are inclusive. A row is dropped when its date is null or does not read as a
    // date, or when its Endereco text is not a whole number in the chosen set.
    bool aceita(const Tabela& t, const std::vector<QVariant>& v) const {
        if (colData_ >= 0) {
            const QVariant& d = v[size_t(colData_)];
            if (d.isNull())
                return false;
            const auto dia = Tempo::lerData(t.textoDe(colData_, d).left(20));
            if (!dia || *dia < de_ || *dia > ate_)
                return false;
        }
        if (colEnd_ >= 0) {
            bool ok = false;
            const int e = t.textoDe(colEnd_, v[size_t(colEnd_)]).trimmed().toInt(&ok);
            if (!ok || !servos_.contains(e))
                return false;
        }
        return true;
    }

private:
    int colData_ = -1, colEnd_ = -1;
    double de_ = 0, ate_ = 0;
    QSet<int> servos_;
};

// The table must be open. The filter is prepared before the writer is opened, so a bad option
// fails first.
ResultadoExportacao exportaHandle(Tabela& t, const OpcoesExportacao& o, const char* colunaData,
                                  const ProgressoExportacao& progresso) {
    if (!t.ativa())
        return erro(textoE071(t.tabela(), QStringLiteral("a tabela nao esta aberta")));
    Filtro filtro;
    if (auto e = filtro.prepara(t, o, colunaData))
        return *e;
    Destino d = abreDestino(o);
    if (!d.planilha)
        return d.falha;
    Planilha& p = *d.planilha;

    ResultadoExportacao r;
    try {
        std::vector<Coluna> colunas;
        for (int c = 0; c < t.colunas(); ++c)
            colunas.push_back({t.nomeColuna(c), t.tipoColuna(c) == Tabela::Tipo::Real});
        if (!p.folha(t.tabela(), colunas))
            return falhaDeGravacao(o, p);
        const Conversor conv(t);
        const qint64 total = t.quantidade();
        qint64 lidas = 0;
        std::optional<IdLinha> apos;
        std::vector<IdLinha> ids;
        std::vector<std::vector<QVariant>> valores;
        std::vector<Celula> celulas(colunas.size());
        // Progress first gets 0 of the row count. After each block the total is raised to the rows
        // read if the table grew meanwhile, so the count never passes the total. A false return
        // from the callback cancels.
        if (progresso && !progresso(0, total))
            return cancelada();
        for (;;) {
            // Pages by key: each call reads up to Bloco rows after the last id of the previous
            // block, starting from the first row. An empty block ends the walk.
            t.leLinhas(apos, Bloco, ids, valores);
            if (ids.empty())
                break;
            apos = ids.back();
            for (const auto& v : valores) {
                if (!filtro.aceita(t, v))
                    continue;
                for (size_t c = 0; c < celulas.size(); ++c)
                    celulas[c] = conv.celula(int(c), v[c]);
                if (!p.linha(celulas))
                    return falhaDeGravacao(o, p);
                // Counts only rows that passed the filter and were written.
                ++r.linhas;
            }
            lidas += qint64(ids.size());
            if (progresso && !progresso(lidas, std::max(total, lidas)))
                return cancelada();
        }
    } catch (const ErroTabela& e) {
        // A read failure inside the loop ends the export with E071 and the table's message.
        return erro(textoE071(t.tabela(), e.textoOperador()));
    }
    // Only a concluded writer completes the file. Its warnings go back together with the row
    // count.
    if (!p.conclui())
        return falhaDeGravacao(o, p);
    r.avisos = p.avisos();
    return r;
}

// Leaves the shared handle where a walk of every row leaves it, as "Resultado" does.
void termina(Tabela& t) {
    if (!t.vazia()) {
        t.ultimo();
        t.proximo();
    }
}

// An empty reading gives an empty cell, and an exact integer gives a number cell. Any other text
// stays text.
Celula leituraDe(const QString& s) {
    if (s.isEmpty())
        return {};
    if (const auto i = inteiroExato(s))
        return Celula::deInteiro(*i);
    return Celula::deTexto(s);
}

void linhaFiguras(std::vector<Celula>& l, Celula data, const ServoExportado& s, const FigurasServo& f) {
    l = {std::move(data),
         inteiroExato(s.endereco) ? Celula::deInteiro(*inteiroExato(s.endereco)) : Celula::deTexto(s.endereco),
         Celula::deTexto(s.nome.trimmed()),
         Celula::deReal(f.trabalhado * 24),
         Celula::deReal(f.parado * 24),
         Celula::deReal(f.energizado() * 24),
         Celula::deReal(f.desligado * 24),
         Celula::deReal(f.semDados * 24),
         leituraDe(f.leituraCheia)};
}
}  // namespace

// Listed in the order of Conhecidas. E070's message lists them too.
QStringList TabelasExportaveis() {
    QStringList l;
    for (const Conhecida& c : Conhecidas)
        l << QLatin1String(c.nome);
    return l;
}

// Only names in Conhecidas, after trimming, can be exported. Any other name gets E070, which lists
// them.
ResultadoExportacao ExportaTabela(Banco& banco, const OpcoesExportacao& o, const ProgressoExportacao& progresso) {
    const Conhecida* c = conhecida(o.tabela.trimmed());
    if (!c)
        return erro(textoE070(o.tabela));
    // A handle of our own: a window's handle may follow a master row or hold a query text.
    Tabela t(QLatin1String(c->nome), QLatin1String(c->chave), false);
    const Tabela& daJanela = banco.*(c->handle);
    // Opens the same database file as the window's handle.
    t.defineArquivo(daJanela.caminhoArquivo());
    try {
        t.abre();
    } catch (const ErroTabela& e) {
        return erro(textoE071(QLatin1String(c->nome), e.textoOperador()));
    }
    return exportaHandle(t, o, c->colunaData, progresso);
}

// Exports through the caller's handle as it stands. A name not in Conhecidas has no date column,
// so a range of days then gives W085.
ResultadoExportacao ExportaTabela(Tabela& tabela, const OpcoesExportacao& o, const ProgressoExportacao& progresso) {
    const Conhecida* c = conhecida(tabela.tabela());
    return exportaHandle(tabela, o, c ? c->colunaData : nullptr, progresso);
}

// Quotes one field as the CSV writer would, with the same separator and raw setting.
QString CampoTextoCsv(const QString& texto, QChar separador, bool bruto) {
    return exporta::textoCsv(texto, {char(separador.unicode()), bruto});
}

// The layout of each figures sheet, in the order linhaFiguras fills its cells.
QStringList ColunasFiguras() {
    return {QStringLiteral("Data"),          QStringLiteral("Endereco"),         QStringLiteral("NomeServo"),
            QStringLiteral("T.Trabalhado"), QStringLiteral("T.Parado"),         QStringLiteral("T. Energizado"),
            QStringLiteral("T.Desligado"),  QStringLiteral("Sem dados"),        QStringLiteral("Total Pecas")};
}

// Needs a valid, ordered range. When estado.usaIndice is set, every chosen servo's rows are
// indexed first in one pass. Each servo then gets a sheet named by its address and trimmed name,
// with one row per day from dia1 and a Total row. The handle is left where termina leaves it.
ResultadoExportacao ExportaFigurasPorDia(Tabela& horimetro, EstadoAnalise& estado, const OpcoesFiguras& o,
                                         const ProgressoExportacao& progresso) {
    if (!o.de.isValid() || !o.ate.isValid() || o.ate < o.de)
        return erro(textoE066);
    Destino d = abreDestino(o);
    if (!d.planilha)
        return d.falha;
    Planilha& p = *d.planilha;

    std::vector<Coluna> colunas;
    const QStringList nomes = ColunasFiguras();
    for (int i = 0; i < nomes.size(); ++i)
        colunas.push_back({nomes[i], i >= 3 && i <= 7, i >= 3 && i <= 7 ? 3 : -1});
    const double dia1 = Tempo::dia(o.de), dia2 = Tempo::dia(o.ate);
    const double agora = o.agora.isValid() ? Tempo::momento(o.agora) : 0;
    // Two more than the day difference: the days themselves plus the Total row. Three days give 2
    // + 2 = 4 rows per servo, which is what feitos grows by when FigurasPorDia returns three days.
    const qint64 total = qint64(o.servos.size()) * (qint64(dia2 - dia1) + 2);
    ResultadoExportacao r;
    qint64 feitos = 0;
    try {
        if (estado.usaIndice) {
            // One pass over the table reads every servo's rows, cheaper than a query each.
            QStringList nomes;
            for (const ServoExportado& s : o.servos)
                nomes << s.endereco;
            // The window repaints and may stop meanwhile.
            IndiceHorimetro::Progresso passo;
            if (progresso)
                passo = [&](qint64, qint64) { return progresso(0, total); };
            if (!estado.indice.preparaServos(horimetro, nomes, passo))
                return cancelada();
        }
        std::vector<Celula> l;
        for (const ServoExportado& s : o.servos) {
            if (progresso && !progresso(feitos, total))
                return cancelada();
            const FigurasDiarias f = FigurasPorDia(horimetro, estado, s.endereco, dia1, dia2, o.ateAgora, agora);
            if (!p.folha(s.endereco + QStringLiteral(" ") + s.nome.trimmed(), colunas))
                return falhaDeGravacao(o, p);
            for (size_t k = 0; k < f.dias.size(); ++k) {
                linhaFiguras(l, Celula::deData(dia1 + double(k)), s, f.dias[k]);
                if (!p.linha(l))
                    return falhaDeGravacao(o, p);
                ++r.linhas;
            }
            linhaFiguras(l, Celula::deTexto(QStringLiteral("Total")), s, f.total);
            if (!p.linha(l))
                return falhaDeGravacao(o, p);
            feitos += qint64(f.dias.size()) + 1;
        }
        termina(horimetro);
    } catch (const ErroTabela& e) {
        return erro(textoE071(horimetro.tabela(), e.textoOperador()));
    }
    if (progresso && !progresso(feitos, total))
        return cancelada();
    // With no servos chosen, a sheet with just the header is still written, so the file has one
    // sheet.
    if (o.servos.empty() && !p.folha(QStringLiteral("Figuras"), colunas))
        return falhaDeGravacao(o, p);
    if (!p.conclui())
        return falhaDeGravacao(o, p);
    r.avisos = p.avisos();
    return r;
}

// Each message carries its code at the end.
QString textoE069(const QString& arquivo, const QString& motivo) {
    return QStringLiteral("Nao foi possivel gravar o arquivo %1 (%2). Nada foi gravado. E069").arg(arquivo, motivo);
}

QString textoE070(const QString& tabela) {
    return QStringLiteral("Tabela desconhecida: %1. Exporte uma destas: %2. E070")
        .arg(tabela, TabelasExportaveis().join(QStringLiteral(", ")));
}

QString textoE071(const QString& tabela, const QString& motivo) {
    return QStringLiteral("Nao foi possivel ler a tabela %1: %2. E071").arg(tabela, motivo);
}

QString textoW085(const QString& tabela) {
    return QStringLiteral("A tabela %1 nao tem data por linha: exporte sem faixa de datas. W085").arg(tabela);
}

QString textoW086(const QString& arquivo) {
    return QStringLiteral("O arquivo %1 deve terminar em .csv ou .xlsx. W086").arg(arquivo);
}

QString textoW088(const QString& tabela) {
    return QStringLiteral("A tabela %1 nao tem a coluna Endereco: exporte sem escolher servos. W088").arg(tabela);
}
