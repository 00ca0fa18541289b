#include "analysis/indice.h"

#include "analysis/tempo.h"
#include "core/texto_legado.h"

#include <QDate>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>

namespace {
constexpr int Bloco = 4096;

bool iguais(const QByteArray& a, const char* p, int n) {
    return !a.isNull() && a.size() == n && std::memcmp(a.constData(), p, size_t(n)) == 0;
}

// Texts straight from the file, parsed as Tempo::lerData and Tempo::lerHora
// parse the handle's texts (cut to 20 characters, outer blanks dropped);
// nullopt for a text they must see as a QString (not plain ASCII).
struct Bytes {
    const char* p = nullptr;
    int n = 0;
};

std::optional<Bytes> ascii(const char* p, int n) {
    for (int i = 0; i < n; ++i)
        if (static_cast<unsigned char>(p[i]) >= 0x80)
            return std::nullopt;
    n = std::min(n, 20);
    const auto branco = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (n > 0 && branco(*p))
        ++p, --n;
    while (n > 0 && branco(p[n - 1]))
        --n;
    return Bytes{p, n};
}

// Up to `max` digits up to `fim` (exclusive); -1 on anything else.
int digitos(const char* de, const char* ate, int max) {
    if (ate <= de || ate - de > max)
        return -1;
    int v = 0;
    for (const char* c = de; c < ate; ++c) {
        if (*c < '0' || *c > '9')
            return -1;
        v = v * 10 + (*c - '0');
    }
    return v;
}

// The parts of a text split at `sep`: up to 3, -1 when there are more.
int partes(Bytes b, char sep, const char* (&ini)[4], const char* (&fim)[4]) {
    int k = 0;
    ini[0] = b.p;
    for (int i = 0; i < b.n; ++i)
        if (b.p[i] == sep) {
            if (k == 2)
                return -1;
            fim[k] = b.p + i;
            ini[++k] = b.p + i + 1;
        }
    fim[k] = b.p + b.n;
    return k + 1;
}

qint32 diaDosBytes(Bytes b) {
    const char* ini[4];
    const char* fim[4];
    if (partes(b, '/', ini, fim) != 3)
        return IndiceHorimetro::SemData;
    const int d = digitos(ini[0], fim[0], 2), m = digitos(ini[1], fim[1], 2), a = digitos(ini[2], fim[2], 4);
    if (d < 0 || m < 0 || a < 0 || fim[2] - ini[2] == 3)
        return IndiceHorimetro::SemData;
    const QDate data(fim[2] - ini[2] <= 2 ? a + 2000 : a, m, d);
    return data.isValid() ? qint32(Tempo::dia(data)) : IndiceHorimetro::SemData;
}

int segundosDosBytes(Bytes b) {
    const char* ini[4];
    const char* fim[4];
    const int k = partes(b, ':', ini, fim);
    if (k < 2)
        return -1;
    const int h = digitos(ini[0], fim[0], 2), m = digitos(ini[1], fim[1], 2);
    const int s = k == 3 ? digitos(ini[2], fim[2], 2) : 0;
    if (h < 0 || m < 0 || s < 0 || h > 23 || m > 59 || s > 59)
        return -1;
    return h * 3600 + m * 60 + s;
}

QString textoDe(sqlite3_stmt* st, int col) {
    return TextoDoBanco(reinterpret_cast<const char*>(sqlite3_column_text(st, col)), sqlite3_column_bytes(st, col));
}

// A column's text bytes, not copied to end them with a NUL (null for NULL
// and for an empty text; numbers as SQLite writes them, which the handle's
// texts of numbers match where a date or time is concerned).
const char* texto(sqlite3_stmt* st, int col, int* n) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_blob(st, col));
    *n = sqlite3_column_bytes(st, col);
    return p;
}
}  // namespace

qint32 IndiceHorimetro::diaDe(const QString& dataLin) {
    const auto d = Tempo::lerData(dataLin.left(20));
    return d ? qint32(*d) : SemData;
}

qint32 IndiceHorimetro::eventoDe(const QString& hlinOn, const QString& hon, const QString& hoff,
                                 const QString& hlinOff) {
    const QString* horas[] = {&hlinOn, &hon, &hoff, &hlinOff};
    for (int k = 0; k < 4; ++k) {
        // Row texts are taken up to 20 characters.
        const QString h = horas[k]->left(20);
        if (h.isEmpty())
            continue;
        const auto fracao = Tempo::lerHora(h);
        const int s = fracao ? int(std::lround(*fracao * 86400)) : -1;
        return (k + 1) | ((s + 1) << 3);
    }
    return 0;
}

qint64 IndiceHorimetro::contadorDe(const QString& contador) {
    const QString c = contador.left(255);
    if (c.isEmpty())
        return SemLeitura;
    // Only a plain number is kept as one: any other text is shown as stored.
    if (c.size() > 18 || (c.size() > 1 && c[0] == u'0'))
        return LeituraTexto;
    for (QChar ch : c)
        if (ch < u'0' || ch > u'9')
            return LeituraTexto;
    return c.toLongLong();
}

void IndiceHorimetro::Servo::ordena() {
    ordem.clear();
    std::vector<qint32> chave(size(), -1);
    qint32 diaAnterior = SemData;
    qint32 chaveAnterior = -1;
    for (size_t i = 0; i < size(); ++i) {
        if (dias[i] == SemData || tipo(eventos[i]) == 0)
            continue;
        qint32 s = segundos(eventos[i]);
        if (s < 0)
            s = dias[i] == diaAnterior ? chaveAnterior : -1;
        chave[i] = s;
        diaAnterior = dias[i];
        chaveAnterior = s;
        ordem.push_back(qint32(i));
    }
    const auto antes = [&](qint32 a, qint32 b) {
        return dias[size_t(a)] != dias[size_t(b)] ? dias[size_t(a)] < dias[size_t(b)]
                                                  : chave[size_t(a)] < chave[size_t(b)];
    };
    if (!std::is_sorted(ordem.begin(), ordem.end(), antes))
        std::stable_sort(ordem.begin(), ordem.end(), antes);
    ordenado = true;
}

IndiceHorimetro::~IndiceHorimetro() { desliga(); }

void IndiceHorimetro::desliga() {
    for (auto& c : conexoes_)
        QObject::disconnect(c);
    conexoes_.clear();
    tabela_ = nullptr;
}

void IndiceHorimetro::esquece() {
    servos_.clear();
    novos_.clear();
    alterados_.clear();
    removidos_.clear();
    ultimoArmazenado_.reset();
    ultimoConhecido_ = completo_ = cauda_ = aplicando_ = false;
}

void IndiceHorimetro::liga(Tabela& t) {
    desliga();
    esquece();
    tabela_ = &t;
    conexoes_.push_back(QObject::connect(&t, &Tabela::aplicada, [this] { aplicando_ = true; }));
    conexoes_.push_back(QObject::connect(&t, &Tabela::reiniciada, [this] {
        if (aplicando_) {
            cauda_ = true;  // stored rows kept their keys; new ones follow them
            aplicando_ = false;
        } else {
            esquece();
        }
    }));
    conexoes_.push_back(QObject::connect(&t, &Tabela::linhaAdicionada, [this](const IdLinha&) { cauda_ = true; }));
    conexoes_.push_back(QObject::connect(&t, &Tabela::linhaAlterada, [this](const IdLinha& id) {
        if (id.novo)
            cauda_ = true;
        else
            alterados_.insert(id);
    }));
    conexoes_.push_back(QObject::connect(&t, &Tabela::linhaRemovida, [this](const IdLinha& id) {
        removidos_.insert(id);
        alterados_.erase(id);
    }));
    conexoes_.push_back(QObject::connect(&t, &QObject::destroyed, [this] { desliga(); }));
}

// Rows another program stored meanwhile come in first (as an apply's do).
void IndiceHorimetro::acompanha(Tabela& t) {
    try {
        t.acompanhaArquivo();
    } catch (const std::exception&) {
        // A file busy right now: the figures are those of the rows read so far.
    }
}

const IndiceHorimetro::Servo& IndiceHorimetro::servo(Tabela& t, const QString& nome) {
    static const Servo nenhum;
    if (tabela_ != &t)
        liga(t);
    acompanha(t);
    atualiza(t);
    // Row texts are cut to 20 characters: a longer address matches none.
    if (nome.size() > 20)
        return nenhum;
    if (!completo_ && !servos_.contains(nome))
        carrega(t, nome);
    const auto it = servos_.find(nome);
    if (it == servos_.end())
        return nenhum;
    if (!it->ordenado)
        it->ordena();
    return it.value();
}

bool IndiceHorimetro::preparaServos(Tabela& t, const QStringList& servos, const Progresso& progresso) {
    if (tabela_ != &t)
        liga(t);
    acompanha(t);
    atualiza(t);
    if (completo_)
        return true;
    int faltam = 0;
    for (const QString& s : servos)
        faltam += s.size() <= 20 && !servos_.contains(s);
    return faltam < ServosParaLeituraCompleta || constroi(t, progresso);
}

void IndiceHorimetro::atualiza(Tabela& t) {
    if (!ultimoConhecido_) {
        // Nothing read yet: the first servo asked for is read as it stands.
        removidos_.clear();
        alterados_.clear();
        cauda_ = false;
        return;
    }
    for (const IdLinha& id : removidos_)
        retira(id);
    removidos_.clear();
    for (const IdLinha& id : alterados_)
        releLinha(t, id);
    alterados_.clear();
    if (cauda_) {
        // Posted rows are read again with what follows the last stored row.
        for (const IdLinha& id : novos_)
            retira(id);
        novos_.clear();
        leCauda(t, ultimoArmazenado_ ? std::optional<IdLinha>(IdLinha{*ultimoArmazenado_, false}) : std::nullopt);
    }
    cauda_ = false;
}

bool IndiceHorimetro::constroi(Tabela& t, const Progresso& progresso) {
    servos_.clear();
    novos_.clear();
    ultimoArmazenado_.reset();
    completo_ = ultimoConhecido_ = true;
    ++construcoes;
    if (t.sql().isEmpty() && !t.pendentes() && colunas(t)) {
        switch (leArquivo(t, nullptr, progresso)) {
        case Leitura::Lida: return true;
        case Leitura::Cancelada: esquece(); return false;
        case Leitura::Recusada: break;
        }
    }
    servos_.clear();
    ultimoArmazenado_.reset();
    leCauda(t, std::nullopt);
    return true;
}

// One servo's stored rows through the index on Endereco. A handle reading a
// query text, or holding changes the file has not got, is read whole instead.
void IndiceHorimetro::carrega(Tabela& t, const QString& nome) {
    if (!t.sql().isEmpty() || t.pendentes() || !colunas(t)) {
        constroi(t);
        return;
    }
    if (!ultimoConhecido_) {
        // The handle shows stored rows up to the highest it has seen.
        if (!t.vazia()) {
            t.ultimo();
            ultimoArmazenado_ = t.atual().valor;
        }
        ultimoConhecido_ = true;
    }
    Servo& s = servos_[nome];
    ++construcoes;
    if (!ultimoArmazenado_ || leArquivo(t, &nome) == Leitura::Lida)
        return;
    s = Servo();
    const QString sql = QStringLiteral("SELECT rowid, DataLin, HLinOn, Hon, Hoff, HLinOff, Contador FROM \"%1\" "
                                       "WHERE Endereco = ?1 AND rowid <= ?2 ORDER BY rowid")
                            .arg(QString(t.tabela()).replace('"', QStringLiteral("\"\"")));
    const auto linhas = t.consulta({sql, {nome, *ultimoArmazenado_}});
    s.ids.reserve(size_t(linhas.size()));
    s.dias.reserve(size_t(linhas.size()));
    s.eventos.reserve(size_t(linhas.size()));
    s.contadores.reserve(size_t(linhas.size()));
    for (const QVariantList& l : linhas) {
        const Linha d = linhaDe(t, l[1], &l[2], l[6]);
        s.ids.push_back({l[0].toLongLong(), false});
        s.dias.push_back(d.dia);
        s.eventos.push_back(d.evento);
        s.contadores.push_back(d.contador);
    }
}

// What the figures read of a row: stored DataLin, the four times (HLinOn,
// Hon, Hoff, HLinOff) and Contador, as the handle's texts.
IndiceHorimetro::Linha IndiceHorimetro::linhaDe(const Tabela& t, const QVariant& data, const QVariant* horas,
                                                const QVariant& contador) const {
    const auto texto = [&](int coluna, const QVariant& v) {
        return coluna < 0 || !v.isValid() || v.isNull() ? QString() : t.textoDe(coluna, v);
    };
    Linha l;
    l.dia = data.isValid() && !data.isNull() ? diaDe(t.textoDe(colData_, data)) : SemData;
    l.evento = eventoDe(texto(colHoras_[0], horas[0]), texto(colHoras_[1], horas[1]), texto(colHoras_[2], horas[2]),
                        texto(colHoras_[3], horas[3]));
    l.contador = contadorDe(texto(colContador_, contador));
    return l;
}

namespace {
// One slice of the stored rows, (de, ate] by rowid, read straight from the
// file (of one servo when `nome` is set) into `servos`, in its own connection.
// Servos by their Endereco bytes (references stay put as servos are added).
struct HashBytes {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};
struct Fatia {
    std::unordered_map<std::string, IndiceHorimetro::Servo, HashBytes, std::equal_to<>> servos;
    qint64 ultimo = -1;
    bool ok = false;
};

// `passo` (in the caller's thread only) hears of the rows read now and then
// and stops both slices by returning false.
void leFatia(const QByteArray& arquivo, const QByteArray& sql, qint64 de, qint64 ate, const QString* nome,
             Fatia& f, std::atomic<bool>& parar, const std::function<bool(qint64)>* progresso = nullptr) {
    using I = IndiceHorimetro;
    sqlite3* db = nullptr;
    // A connection of this slice alone: no mutex around each column read.
    if (sqlite3_open_v2(arquivo.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        return;
    }
    sqlite3_busy_timeout(db, 10000);
    sqlite3_stmt* st = nullptr;
    bool ok = sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) == SQLITE_OK;
    const QByteArray chave = nome ? nome->toUtf8() : QByteArray();
    if (ok) {
        sqlite3_bind_int64(st, 1, de);
        sqlite3_bind_int64(st, 2, ate);
        if (nome)
            sqlite3_bind_text(st, 3, chave.constData(), int(chave.size()), SQLITE_STATIC);
    }
    QByteArray dataAnterior;
    std::string_view endAnterior;
    I::Servo* s = nome ? &f.servos[chave.toStdString()] : nullptr;
    qint32 diaAnterior = I::SemData;
    int passo = SQLITE_ROW;
    qint64 lidas = 0;
    while (ok && (passo = sqlite3_step(st)) == SQLITE_ROW) {
        if ((++lidas & 0x7fff) == 1 && ((progresso && !(*progresso)(lidas)) || parar)) {
            parar = true;
            break;
        }
        f.ultimo = sqlite3_column_int64(st, 0);
        int n = 0;
        if (!nome) {
            // Rows of one servo often come in runs: its key is looked up once per run.
            const char* e = texto(st, 1, &n);
            const std::string_view chaveLinha = e ? std::string_view(e, size_t(n)) : std::string_view();
            if (!s || chaveLinha != endAnterior) {
                auto it = f.servos.find(chaveLinha);
                if (it == f.servos.end())
                    it = f.servos.emplace(std::string(chaveLinha), I::Servo()).first;
                s = &it->second;
                endAnterior = it->first;
            }
        }
        qint32 dia = I::SemData, evento = 0;
        qint64 contador = I::SemLeitura;
        if (const char* p = texto(st, 2, &n)) {
            if (iguais(dataAnterior, p, n)) {
                dia = diaAnterior;
            } else {
                const auto b = ascii(p, n);
                dia = b ? diaDosBytes(*b) : I::diaDe(textoDe(st, 2));
                dataAnterior = QByteArray(p, n);
                diaAnterior = dia;
            }
        }
        for (int k = 0; k < 4; ++k) {
            const char* p = texto(st, 3 + k, &n);
            if (!p || n == 0)
                continue;
            int seg = -1;
            if (const auto b = ascii(p, n)) {
                seg = segundosDosBytes(*b);
            } else {
                const auto h = Tempo::lerHora(textoDe(st, 3 + k).left(20));
                seg = h ? int(std::lround(*h * 86400)) : -1;
            }
            evento = (k + 1) | ((seg + 1) << 3);
            break;
        }
        switch (sqlite3_column_type(st, 7)) {
        case SQLITE_NULL: break;
        case SQLITE_INTEGER: {
            const qint64 v = sqlite3_column_int64(st, 7);
            contador = v >= 0 ? v : I::LeituraTexto;
            break;
        }
        case SQLITE_TEXT: contador = I::contadorDe(textoDe(st, 7)); break;
        default: contador = I::LeituraTexto;
        }
        s->ids.push_back({f.ultimo, false});
        s->dias.push_back(dia);
        s->eventos.push_back(evento);
        s->contadores.push_back(contador);
    }
    f.ok = ok && passo == SQLITE_DONE && !parar;
    sqlite3_finalize(st);
    sqlite3_close(db);
}
}  // namespace

// Reads the stored rows (of one servo, or every row) straight from the file,
// up to the last one the handle has seen, the whole table in two slices at
// once: a million rows in a fraction of a second, where the handle's blocks
// of values take seconds. False (nothing read) where the handle's texts are
// not the stored ones or the file cannot be read so.
IndiceHorimetro::Leitura IndiceHorimetro::leArquivo(Tabela& t, const QString* servo, const Progresso& progresso) {
    const char* const nomes[] = {"DataLin", "HLinOn", "Hon", "Hoff", "HLinOff"};
    for (const char* nome : nomes) {
        const auto tipo = t.tipoColuna(t.indiceColuna(QLatin1String(nome)));
        if (tipo != Tabela::Tipo::Texto && tipo != Tabela::Tipo::Indefinido)
            return Leitura::Recusada;
    }
    std::atomic<bool> parar = false;
    const QString tabela = QString(t.tabela()).replace('"', QStringLiteral("\"\""));
    const QByteArray sql = QStringLiteral("SELECT rowid, Endereco, DataLin, HLinOn, Hon, Hoff, HLinOff, Contador "
                                          "FROM \"%1\" WHERE rowid > ?1 AND rowid <= ?2%2 ORDER BY rowid")
                               .arg(tabela, servo ? QStringLiteral(" AND Endereco = ?3") : QString())
                               .toUtf8();
    const QByteArray arquivo = t.caminhoArquivo().toUtf8();
    qint64 de = std::numeric_limits<qint64>::min();
    qint64 ate = ultimoArmazenado_.value_or(std::numeric_limits<qint64>::max());
    Fatia fatias[2];
    if (servo) {
        leFatia(arquivo, sql, de, ate, servo, fatias[0], parar);
        fatias[1].ok = true;
    } else {
        // The rowid range, cut in two halves read side by side.
        const auto r = t.consulta({QStringLiteral("SELECT min(rowid), max(rowid) FROM \"%1\"").arg(tabela), {}});
        if (r.isEmpty() || r[0].size() < 2 || r[0][0].isNull())
            return Leitura::Lida;  // no stored row
        de = r[0][0].toLongLong() - 1;
        ate = std::min(ate, r[0][1].toLongLong());
        const qint64 meio = de + (ate - de) / 2;
        // The other half goes at the same pace: this one's rows, twice, are about all of them.
        const std::function<bool(qint64)> passo = [&](qint64 lidas) {
            return progresso(2 * lidas, ate - de);
        };
        std::thread outra([&] { leFatia(arquivo, sql, de, meio, nullptr, fatias[0], parar); });
        leFatia(arquivo, sql, meio, ate, nullptr, fatias[1], parar, progresso ? &passo : nullptr);
        outra.join();
        if (parar)
            return Leitura::Cancelada;
    }
    if (!fatias[0].ok || !fatias[1].ok)
        return Leitura::Recusada;
    std::set<QString> longos;  // addresses of more than 20 characters: several may be cut to one
    for (Fatia& f : fatias) {
        for (auto& [bytes, o] : f.servos) {
            QString chave = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
            if (chave.size() > 20)
                longos.insert(chave = chave.left(20));
            Servo& d = servos_[chave];
            if (d.ids.empty()) {
                d = std::move(o);
            } else {
                d.ids.insert(d.ids.end(), o.ids.begin(), o.ids.end());
                d.dias.insert(d.dias.end(), o.dias.begin(), o.dias.end());
                d.eventos.insert(d.eventos.end(), o.eventos.begin(), o.eventos.end());
                d.contadores.insert(d.contadores.end(), o.contadores.begin(), o.contadores.end());
            }
            d.ordenado = false;
        }
        if (!servo && f.ultimo >= 0)
            ultimoArmazenado_ = std::max(ultimoArmazenado_.value_or(f.ultimo), f.ultimo);
    }
    for (const QString& chave : longos) {
        // Back to table order.
        Servo& d = servos_[chave];
        Servo o;
        std::vector<size_t> ordem(d.size());
        for (size_t i = 0; i < ordem.size(); ++i)
            ordem[i] = i;
        std::sort(ordem.begin(), ordem.end(), [&](size_t a, size_t b) { return antes(d.ids[a], d.ids[b]); });
        for (size_t i : ordem) {
            o.ids.push_back(d.ids[i]);
            o.dias.push_back(d.dias[i]);
            o.eventos.push_back(d.eventos[i]);
            o.contadores.push_back(d.contadores[i]);
        }
        d = std::move(o);
    }
    return Leitura::Lida;
}

// Servo key and the figures' data of a row read by leLinhas.
std::pair<QString, IndiceHorimetro::Linha> IndiceHorimetro::chaveDe(const Tabela& t,
                                                                      const std::vector<QVariant>& v) const {
    const QVariant& e = v[size_t(colEnd_)];
    QString servo = e.isValid() && !e.isNull() ? t.textoDe(colEnd_, e).left(20) : QString();
    QVariant horas[4];
    for (int k = 0; k < 4; ++k)
        if (colHoras_[k] >= 0)
            horas[k] = v[size_t(colHoras_[k])];
    return {std::move(servo),
            linhaDe(t, v[size_t(colData_)], horas, colContador_ >= 0 ? v[size_t(colContador_)] : QVariant())};
}

bool IndiceHorimetro::colunas(const Tabela& t) {
    colEnd_ = t.indiceColuna(QStringLiteral("Endereco"));
    colData_ = t.indiceColuna(QStringLiteral("DataLin"));
    colContador_ = t.indiceColuna(QStringLiteral("Contador"));
    const char* const horas[] = {"HLinOn", "Hon", "Hoff", "HLinOff"};
    for (int k = 0; k < 4; ++k)
        colHoras_[k] = t.indiceColuna(QLatin1String(horas[k]));
    return colEnd_ >= 0 && colData_ >= 0 && colContador_ >= 0 &&
           std::all_of(std::begin(colHoras_), std::end(colHoras_), [](int c) { return c >= 0; });
}

void IndiceHorimetro::insere(const QString& servo, const IdLinha& id, const Linha& l) {
    Servo& s = servos_[servo];
    s.ordenado = false;
    const auto it = std::lower_bound(s.ids.begin(), s.ids.end(), id, antes);
    const auto i = it - s.ids.begin();
    if (it != s.ids.end() && *it == id) {
        s.dias[size_t(i)] = l.dia;
        s.eventos[size_t(i)] = l.evento;
        s.contadores[size_t(i)] = l.contador;
        return;
    }
    s.dias.insert(s.dias.begin() + i, l.dia);
    s.eventos.insert(s.eventos.begin() + i, l.evento);
    s.contadores.insert(s.contadores.begin() + i, l.contador);
    s.ids.insert(it, id);
}

// Reads every row after `apos`: they all follow the rows read so far.
void IndiceHorimetro::leCauda(Tabela& t, const std::optional<IdLinha>& apos) {
    if (!colunas(t))
        return;  // the walks report the missing column
    std::vector<IdLinha> ids;
    std::vector<std::vector<QVariant>> valores;
    std::optional<IdLinha> de = apos;
    for (;;) {
        t.leLinhas(de, Bloco, ids, valores);
        for (size_t i = 0; i < ids.size(); ++i) {
            auto [servo, linha] = chaveDe(t, valores[i]);
            const IdLinha& id = ids[i];
            if (completo_ || servos_.contains(servo))
                insere(servo, id, linha);
            if (id.novo)
                novos_.push_back(id);
            else
                ultimoArmazenado_ = id.valor;
        }
        if (int(ids.size()) < Bloco)
            break;
        de = ids.back();
    }
}

// A stored row changed: its servo or its day may be others now.
void IndiceHorimetro::releLinha(Tabela& t, const IdLinha& id) {
    retira(id);
    if (!colunas(t))
        return;
    std::vector<IdLinha> ids;
    std::vector<std::vector<QVariant>> valores;
    t.leLinhas(IdLinha{id.valor - 1, false}, 1, ids, valores);
    if (ids.empty() || !(ids[0] == id))
        return;
    auto [servo, linha] = chaveDe(t, valores[0]);
    if (completo_ || servos_.contains(servo))
        insere(servo, id, linha);
}

void IndiceHorimetro::retira(const IdLinha& id) {
    for (auto it = servos_.begin(); it != servos_.end(); ++it) {
        Servo& s = it.value();
        const auto p = std::lower_bound(s.ids.begin(), s.ids.end(), id, antes);
        if (p != s.ids.end() && *p == id) {
            const auto i = p - s.ids.begin();
            s.dias.erase(s.dias.begin() + i);
            s.eventos.erase(s.eventos.begin() + i);
            s.contadores.erase(s.contadores.begin() + i);
            s.ids.erase(p);
            s.ordenado = false;
            return;
        }
    }
}
