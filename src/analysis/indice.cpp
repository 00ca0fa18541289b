#include "analysis/indice.h"

#include "analysis/tempo.h"

#include <QDate>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <sqlite3.h>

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

std::optional<Bytes> ascii(sqlite3_stmt* st, int col) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
    int n = sqlite3_column_bytes(st, col);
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
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, col)),
                             sqlite3_column_bytes(st, col));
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

const IndiceHorimetro::Servo& IndiceHorimetro::servo(Tabela& t, const QString& nome) {
    static const Servo nenhum;
    if (tabela_ != &t)
        liga(t);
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

void IndiceHorimetro::preparaServos(Tabela& t, const QStringList& servos) {
    if (tabela_ != &t)
        liga(t);
    atualiza(t);
    if (completo_)
        return;
    int faltam = 0;
    for (const QString& s : servos)
        faltam += s.size() <= 20 && !servos_.contains(s);
    if (faltam >= ServosParaLeituraCompleta)
        constroi(t);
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

void IndiceHorimetro::constroi(Tabela& t) {
    servos_.clear();
    novos_.clear();
    ultimoArmazenado_.reset();
    completo_ = ultimoConhecido_ = true;
    ++construcoes;
    if (t.sql().isEmpty() && !t.pendentes() && colunas(t) && leArquivo(t, nullptr))
        return;
    servos_.clear();
    ultimoArmazenado_.reset();
    leCauda(t, std::nullopt);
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
    if (!ultimoArmazenado_ || leArquivo(t, &nome))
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

// Reads the stored rows (of one servo, or every row) straight from the file,
// up to the last one the handle has seen: a pass over a million rows in a
// fraction of a second, where the handle's blocks of values take seconds.
// False (nothing read) where the handle's texts are not the stored ones.
bool IndiceHorimetro::leArquivo(Tabela& t, const QString* servo) {
    const char* const nomes[] = {"DataLin", "HLinOn", "Hon", "Hoff", "HLinOff"};
    for (const char* nome : nomes) {
        const auto tipo = t.tipoColuna(t.indiceColuna(QLatin1String(nome)));
        if (tipo != Tabela::Tipo::Texto && tipo != Tabela::Tipo::Indefinido)
            return false;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(t.caminhoArquivo().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    sqlite3_busy_timeout(db, 10000);
    const QString sql = QStringLiteral("SELECT rowid, Endereco, DataLin, HLinOn, Hon, Hoff, HLinOff, Contador "
                                       "FROM \"%1\" WHERE rowid <= ?1%2 ORDER BY rowid")
                            .arg(QString(t.tabela()).replace('"', QStringLiteral("\"\"")),
                                 servo ? QStringLiteral(" AND Endereco = ?2") : QString());
    sqlite3_stmt* st = nullptr;
    bool ok = sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK;
    const QByteArray nome = servo ? servo->toUtf8() : QByteArray();
    if (ok) {
        sqlite3_bind_int64(st, 1, ultimoArmazenado_ ? *ultimoArmazenado_ : std::numeric_limits<qint64>::max());
        if (servo)
            sqlite3_bind_text(st, 2, nome.constData(), int(nome.size()), SQLITE_STATIC);
    }
    QByteArray endAnterior, dataAnterior;
    Servo* s = servo ? &servos_[*servo] : nullptr;
    qint32 diaAnterior = SemData;
    qint64 ultimo = -1;
    int passo = SQLITE_ROW;
    while (ok && (passo = sqlite3_step(st)) == SQLITE_ROW) {
        ultimo = sqlite3_column_int64(st, 0);
        if (!servo) {
            // Rows of one servo come in runs: its key is looked up once per run.
            const auto* e = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
            const int n = sqlite3_column_bytes(st, 1);
            if (sqlite3_column_type(st, 1) == SQLITE_NULL) {
                s = &servos_[QString()];
                endAnterior = QByteArray();
            } else if (!s || !iguais(endAnterior, e, n)) {
                endAnterior = QByteArray(e, n);
                s = &servos_[textoDe(st, 1).left(20)];
            }
        }
        Linha l;
        if (sqlite3_column_type(st, 2) != SQLITE_NULL) {
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
            const int n = sqlite3_column_bytes(st, 2);
            if (iguais(dataAnterior, p, n)) {
                l.dia = diaAnterior;
            } else {
                const auto b = ascii(st, 2);
                l.dia = b ? diaDosBytes(*b) : diaDe(textoDe(st, 2));
                dataAnterior = QByteArray(p, n);
                diaAnterior = l.dia;
            }
        }
        for (int k = 0; k < 4; ++k) {
            const int col = 3 + k;
            if (sqlite3_column_type(st, col) == SQLITE_NULL || sqlite3_column_bytes(st, col) == 0)
                continue;
            int seg = -1;
            if (sqlite3_column_type(st, col) == SQLITE_TEXT) {
                const auto b = ascii(st, col);
                if (b) {
                    seg = segundosDosBytes(*b);
                } else {
                    const auto f = Tempo::lerHora(textoDe(st, col).left(20));
                    seg = f ? int(std::lround(*f * 86400)) : -1;
                }
            }
            l.evento = (k + 1) | ((seg + 1) << 3);
            break;
        }
        switch (sqlite3_column_type(st, 7)) {
        case SQLITE_NULL: break;
        case SQLITE_INTEGER: {
            const qint64 v = sqlite3_column_int64(st, 7);
            l.contador = v >= 0 ? v : LeituraTexto;
            break;
        }
        case SQLITE_TEXT: l.contador = contadorDe(textoDe(st, 7)); break;
        default: l.contador = LeituraTexto;
        }
        s->ids.push_back({ultimo, false});
        s->dias.push_back(l.dia);
        s->eventos.push_back(l.evento);
        s->contadores.push_back(l.contador);
        s->ordenado = false;
    }
    ok = ok && passo == SQLITE_DONE;
    sqlite3_finalize(st);
    sqlite3_close(db);
    if (ok && !servo && ultimo >= 0)
        ultimoArmazenado_ = ultimo;
    return ok;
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
