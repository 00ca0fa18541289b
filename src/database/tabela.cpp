// Reading and moving: opening, the cursor over stored and new rows, column values.
#include "database/tabela_impl.h"

#include "core/regional.h"

#include <QDir>
#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <list>
#include <map>


namespace {
// The query text reads the whole table of the handle, so the table can be
// read lazily instead of being run and held in memory.
bool leTabelaInteira(const QString& sql, const QString& tabela) {
    // Empty query text means the handle reads the table itself.
    if (sql.trimmed().isEmpty())
        return true;
    // Matches only "select * from" plus one name, bare, double-quoted or bracketed, with an
    // optional semicolon; a column list or a WHERE fails the match and the text opens through
    // abreConsulta. For "SELECT * FROM [tbFalhas];" capture 2 holds tbFalhas.
    static const QRegularExpression re(
        QString::fromLatin1(R"re(^\s*select\s+\*\s+from\s+(?:"([^"]+)"|\[([^\]]+)\]|(\w+))\s*;?\s*$)re"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(sql);
    if (!m.hasMatch())
        return false;
    QString nome = m.captured(1);
    if (nome.isEmpty())
        nome = m.captured(2);
    if (nome.isEmpty())
        nome = m.captured(3);
    // The name must also be the handle's own table, compared without case.
    return nome.compare(tabela, Qt::CaseInsensitive) == 0;
}
}  // namespace

Tabela::Tabela(const QString& tabela, const QString& chave, bool gravaAoFechar, QObject* parent)
    : QObject(parent), d(std::make_unique<Impl>()) {
    d->q = this;
    d->tabela = tabela;
    d->chave = chave;
    d->grava = gravaAoFechar;
}

// First leaves the master's detail list and clears the master link of every detail, so no handle
// keeps a pointer to this one.
Tabela::~Tabela() {
    if (d->mestre) {
        auto& v = d->mestre->d->detalhes;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
    for (Tabela* t : d->detalhes)
        t->d->mestre = nullptr;
    d->detalhes.clear();
    // An edit in progress is abandoned, not posted. Pending changes are written only on a handle
    // marked gravaAoFechar, and any failure is swallowed because a destructor has no caller to
    // tell.
    if (d->ativa()) {
        try {
            if (d->editando())
                d->estado = Estado::Navegando;
    d->reabreAoUsar = false;
            if (d->grava && pendentes())
                d->gravaPendentes();
        } catch (...) {
            // Nothing to report to at this point; the file keeps what it had.
        }
        d->fechaInterno();
    }
}

const QString& Tabela::tabela() const { return d->tabela; }
const QString& Tabela::chave() const { return d->chave; }
bool Tabela::gravaAoFechar() const { return d->grava; }

void Tabela::defineArquivo(const QString& nome) { d->arquivo = nome; }
QString Tabela::arquivo() const { return d->arquivo; }
void Tabela::defineDiretorioBase(const QString& dir) { d->base = dir; }

QString Tabela::caminhoArquivo() const {
    QString nome = d->arquivo;
#ifndef Q_OS_WIN
    // A Windows-style name then resolves elsewhere too; with base "/dados" and "bd\x.db" the
    // result is "/dados/bd/x.db".
    nome.replace('\\', '/');
#endif
    // Empty names, absolute names, or a missing base directory are returned unchanged.
    if (nome.isEmpty() || !QDir::isRelativePath(nome) || d->base.isEmpty())
        return nome;
    return QDir(d->base).filePath(nome);
}

void Tabela::defineSql(const QString& sql) { d->sql = sql; }
QString Tabela::sql() const { return d->sql; }

void Tabela::defineMestre(Tabela* mestre, const QString& campo) {
    // Leaving the old master's list first keeps this handle listed under at most one master; it
    // then reloads at once for the new master's row.
    if (d->mestre) {
        auto& v = d->mestre->d->detalhes;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
    d->mestre = mestre;
    d->campoMestre = campo;
    if (mestre)
        mestre->d->detalhes.push_back(this);
    segueMestre();
}

void Tabela::segueMestre() {
    // Only an open handle that reads its table by key follows its master.
    if (!d->ativa() || !d->fonteTabela)
        return;
    // When the master's current row implies the filter already applied, nothing reopens, so moving
    // between master rows with the same value costs nothing.
    if (d->filtroDoMestre() == d->filtro)
        return;
    // Called from the master's navigation: a failure here must not escape
    // through it, so it is signalled instead.
    try {
        // Moving to another master row drops the rows not yet stored; only a
        // master that closes leaves them to this handle's closing rule.
        if (d->mestre->d->ativa()) {
            if (d->editando())
                cancela();
            if (pendentes())
                d->limpaPendentes();
        }
        fecha();
        abre();
    } catch (const std::exception& e) {
        emit falhaAoSeguir(QString::fromUtf8(e.what()));
    }
}

void Tabela::abre() {
    if (d->ativa())
        return;
    // A blank file name is refused before SQLite is called.
    if (d->arquivo.trimmed().isEmpty())
        throw ErroTabela(QStringLiteral("Tabela %1: arquivo do banco de dados nao informado").arg(d->tabela));
    const QString caminho = caminhoArquivo();
    sqlite3* db = nullptr;
    // Never creates the file: a missing file is a failure to open. One
    // connection per handle, used by one thread only.
    const int rc = abreConexao(caminho, &db);
    if (rc != SQLITE_OK) {
        // When no connection could be made db is null and only rc is known; otherwise the text and
        // extended code come from the connection, which is closed before throwing.
        const QString msg = db ? erroSqlite(db) : QStringLiteral("sem memoria");
        const int codigo = db ? sqlite3_extended_errcode(db) : rc;
        sqlite3_close_v2(db);
        // The code and path travel in ErroTabela so DescreveFalhaBanco can name the cause.
        throw ErroTabela(QStringLiteral("%1: %2").arg(caminho, msg), codigo, caminho);
    }
    d->db = db;
    try {
        sqlite3_busy_timeout(db, d->esperaOcupado);
        // Rollback journal: atomic on every file system, network shares
        // included, where a write-ahead log is unsafe.
        executa(db, QStringLiteral("PRAGMA journal_mode=DELETE"));
        executa(db, QStringLiteral("PRAGMA synchronous=FULL"));
        if (leTabelaInteira(d->sql, d->tabela))
            d->abreTabela();
        else
            d->abreConsulta();
    } catch (const std::exception& e) {
        // A failure after connecting closes the handle again, and the outer ErroTabela keeps the
        // inner code and file.
        d->fechaInterno();
        throw ErroTabela(QStringLiteral("Tabela %1: %2").arg(d->tabela, QString::fromUtf8(e.what())), e);
    }
    // The state is set before primeiroInterno places the cursor; then reiniciada lets views
    // recount before the row change is announced.
    d->estado = Estado::Navegando;
    d->primeiroInterno();
    emit reiniciada();
    d->notifica();
}

// Marks only a closed handle; a successful abre() makes aReabrir false again.
void Tabela::reabreAoUsar() { d->reabreAoUsar = !d->ativa(); }
bool Tabela::aReabrir() const { return d->reabreAoUsar && !d->ativa(); }

void Tabela::fecha() {
    // Cleared even when already closed, so a deliberate close stops any retry.
    d->reabreAoUsar = false;
    if (!d->ativa())
        return;
    if (d->editando())
        cancela();
    // A failed write keeps the handle open with its changes, so they are not lost.
    if (d->grava && pendentes())
        d->gravaPendentes();
    d->fechaInterno();
    emit reiniciada();
    d->notifica();
}

void Tabela::recarrega() {
    if (!d->ativa()) {
        abre();
        return;
    }
    d->paraNavegacao();
    // Only a stored row's id is looked for after reopening; otherwise the current row stays the
    // first row that abre() set.
    const bool tinha = d->c.onde == Impl::Onde::Base;
    const IdLinha id = atual();
    fecha();
    abre();
    if (tinha && d->vaiParaInterno(id))
        d->notifica();
}

bool Tabela::ativa() const { return d->ativa(); }

void Tabela::defineEsperaOcupado(int ms) {
    // Negative waits become 0, and an open connection takes the new value at once.
    d->esperaOcupado = std::max(ms, 0);
    if (d->db)
        sqlite3_busy_timeout(d->db, d->esperaOcupado);
}
Tabela::Estado Tabela::estado() const { return d->estado; }

qint64 Tabela::quantidade() const {
    d->exigeAtiva();
    // Visible stored rows plus the new rows not yet applied.
    return d->visiveisBase() + qint64(d->novos.size());
}

bool Tabela::vazia() const {
    d->exigeAtiva();
    // Reads the cursor's place instead of counting, which is why it is cheap.
    return d->c.onde == Impl::Onde::Nada;
}

void Tabela::primeiro() {
    d->exigeAtiva();
    d->paraNavegacao();
    d->primeiroInterno();
    d->notifica();
}

void Tabela::proximo() {
    d->exigeAtiva();
    d->paraNavegacao();
    auto& c = d->c;
    bool moveu = false;
    // Tries the next row in the window, then the block after the window's last id, then the first
    // new row; when none exists the cursor stays put and only eof is set.
    switch (c.onde) {
    case Impl::Onde::Nada:
        break;
    case Impl::Onde::Base:
        if (c.iJ + 1 < c.janela.linhas()) {
            ++c.iJ;
            moveu = true;
        } else if (d->buscaBase(c.janela.ids.back(), false)) {
            moveu = true;
        } else if (!d->novos.empty()) {
            c.onde = Impl::Onde::Novo;
            c.iN = 0;
            moveu = true;
        }
        break;
    case Impl::Onde::Novo:
        if (c.iN + 1 < int(d->novos.size())) {
            ++c.iN;
            moveu = true;
        }
        break;
    }
    if (!moveu) {
        c.eof = true;
        return;
    }
    c.eof = c.bof = false;
    // A negative position is left alone, so posicao() computes it later.
    if (c.pos >= 0)
        ++c.pos;
    d->notifica();
}

void Tabela::anterior() {
    d->exigeAtiva();
    d->paraNavegacao();
    auto& c = d->c;
    bool moveu = false;
    switch (c.onde) {
    case Impl::Onde::Nada:
        break;
    case Impl::Onde::Base:
        if (c.iJ > 0) {
            --c.iJ;
            moveu = true;
        } else if (d->buscaBase(c.janela.ids.front(), true)) {
            moveu = true;
        }
        break;
    case Impl::Onde::Novo:
        if (c.iN > 0) {
            --c.iN;
            moveu = true;
        } else if (d->buscaBase(std::nullopt, true)) {
            moveu = true;
        }
        break;
    }
    if (!moveu) {
        c.bof = true;
        return;
    }
    c.eof = c.bof = false;
    // Position 0 is not decremented, so a known position stays at zero or above.
    if (c.pos > 0)
        --c.pos;
    d->notifica();
}

void Tabela::ultimo() {
    d->exigeAtiva();
    d->paraNavegacao();
    d->ultimoInterno();
    // An empty handle is both at end and at start; otherwise neither.
    d->c.eof = d->c.onde == Impl::Onde::Nada;
    d->c.bof = d->c.eof;
    d->notifica();
}

bool Tabela::fim() const { return !d->ativa() || d->c.eof; }
bool Tabela::inicio() const { return !d->ativa() || d->c.bof; }

qint64 Tabela::posicao() const {
    if (!d->ativa() || d->c.onde == Impl::Onde::Nada)
        return -1;
    // The position is computed on first request and kept in c.pos; for a new row it is the visible
    // stored count plus its index, so 100 stored rows and iN 2 give 102.
    if (d->c.pos == PosicaoDesconhecida)
        d->c.pos = d->c.onde == Impl::Onde::Base ? posicaoDe(atual())
                                                 : d->visiveisBase() + d->c.iN;
    return d->c.pos;
}

qint64 Tabela::posicaoDe(const IdLinha& id) const {
    if (!d->ativa())
        return -1;
    if (id.novo) {
        for (size_t i = 0; i < d->novos.size(); ++i)
            if (d->novos[i].serial == id.valor)
                return d->visiveisBase() + qint64(i);
        return -1;
    }
    // A deleted stored row has no position.
    if (d->excluidos.count(id.valor))
        return -1;
    const auto antes = std::distance(d->excluidos.begin(), d->excluidos.lower_bound(id.valor));
    // Stored rows with smaller ids minus the deleted ones among them: 50 rows before it with 2 of
    // those deleted gives 48.
    return d->fonte->contaAntes(id.valor, d->contagemBase()) - qint64(antes);
}

std::optional<IdLinha> Tabela::idNaPosicao(qint64 p) const {
    if (!d->ativa() || p < 0)
        return std::nullopt;
    const qint64 visiveis = d->visiveisBase();
    if (p >= visiveis) {
        const qint64 i = p - visiveis;
        if (i >= qint64(d->novos.size()))
            return std::nullopt;
        return IdLinha{d->novos[size_t(i)].serial, true};
    }
    // Stored position: step over the deleted rows at or before it.
    const qint64 total = d->contagemBase();
    qint64 q = p;
    // Deleted ids come in ascending order; each one whose stored position is at or below q pushes
    // q one further. With p = 10 and deleted rows at stored positions 3 and 12, the first makes q
    // 11 and the second (12 > 11) stops the walk, so stored position 11 is read.
    for (const auto& [id, chave] : d->excluidos) {
        if (d->fonte->contaAntes(id, total) > q)
            break;
        ++q;
    }
    const auto id = d->fonte->idNaPosicao(q, total);
    if (!id)
        return std::nullopt;
    return IdLinha{*id, false};
}

void Tabela::leLinhasDesde(qint64 posicao, int n, std::vector<IdLinha>& ids,
                           std::vector<std::vector<QVariant>>& valores) const {
    ids.clear();
    valores.clear();
    const auto id = idNaPosicao(posicao);
    if (!id)
        return;
    // A position among new rows reads from novos only, from that index on.
    if (id->novo) {
        for (size_t i = size_t(posicao - d->visiveisBase()); i < d->novos.size() && int(ids.size()) < n; ++i) {
            ids.push_back({d->novos[i].serial, true});
            valores.push_back(d->novos[i].valores);
        }
        return;
    }
    std::optional<IdLinha> apos;
    // Reading after id - 1 makes the row at the position the first one read; at the smallest
    // qint64 there is no id below, and reading from the first row gives the same row.
    if (id->valor != std::numeric_limits<qint64>::min())
        apos = IdLinha{id->valor - 1, false};
    leLinhas(apos, n, ids, valores);
}

IdLinha Tabela::atual() const {
    switch (d->c.onde) {
    case Impl::Onde::Base:
        return {d->idBase(), false};
    case Impl::Onde::Novo:
        return {d->novos[size_t(d->c.iN)].serial, true};
    default:
        // An empty handle gives a default id, which is why atual() means nothing there.
        return {};
    }
}

bool Tabela::vaiPara(const IdLinha& id) {
    d->exigeAtiva();
    d->paraNavegacao();
    if (!d->vaiParaInterno(id))
        return false;
    d->notifica();
    return true;
}

int Tabela::colunas() const { return int(d->nomes.size()); }
QStringList Tabela::nomesColunas() const { return d->nomes; }

QString Tabela::nomeColuna(int coluna) const {
    d->exigeColuna(coluna);
    return d->nomes[coluna];
}

Tabela::Tipo Tabela::tipoColuna(int coluna) const {
    d->exigeColuna(coluna);
    return d->tipos[size_t(coluna)];
}

int Tabela::indiceColuna(const QString& nome) const {
    // An exact name wins; otherwise the lowercased name is tried, and -1 means no match.
    auto it = d->exato.constFind(nome);
    if (it != d->exato.constEnd())
        return *it;
    return d->minusculo.value(nome.toLower(), -1);
}

QVariant Tabela::valor(const QString& coluna) const { return valor(d->coluna(coluna)); }
QString Tabela::texto(const QString& coluna) const { return texto(d->coluna(coluna)); }
qint64 Tabela::inteiro(const QString& coluna) const { return inteiro(d->coluna(coluna)); }
double Tabela::real(const QString& coluna) const { return real(d->coluna(coluna)); }
QDateTime Tabela::dataHora(const QString& coluna) const { return dataHora(d->coluna(coluna)); }
bool Tabela::nulo(const QString& coluna) const { return nulo(d->coluna(coluna)); }

QVariant Tabela::valor(int coluna) const {
    d->exigeColuna(coluna);
    return tipado(d->tipos[size_t(coluna)], d->bruto(coluna));
}

QString Tabela::texto(int coluna) const {
    d->exigeColuna(coluna);
    const Tipo t = d->tipos[size_t(coluna)];
    // Walking a large table reads texts straight from the block.
    if (d->estado == Estado::Navegando && d->c.onde == Impl::Onde::Base &&
        (t == Tipo::Texto || t == Tipo::Indefinido) &&
        (d->alterados.empty() || !d->alterados.count(d->idBase()))) {
        QString s;
        if (d->c.janela.texto(d->c.iJ, coluna, &s))
            return s;
    }
    return textoDeValor(t, d->bruto(coluna));
}

qint64 Tabela::inteiro(int coluna) const {
    d->exigeColuna(coluna);
    return inteiroDe(d->bruto(coluna));
}

double Tabela::real(int coluna) const {
    d->exigeColuna(coluna);
    return realDe(d->bruto(coluna));
}

QDateTime Tabela::dataHora(int coluna) const {
    d->exigeColuna(coluna);
    return dataHoraDe(d->tipos[size_t(coluna)], d->bruto(coluna));
}

bool Tabela::nulo(int coluna) const {
    d->exigeColuna(coluna);
    // Outside an edit, a stored row with no posted change answers from the window without
    // converting its value.
    if (!d->editando() && d->c.onde == Impl::Onde::Base &&
        (d->alterados.empty() || !d->alterados.count(d->idBase())))
        return d->c.janela.nulo(d->c.iJ, coluna);
    return ehNulo(d->bruto(coluna));
}

QList<QVariantList> Tabela::consulta(const ComandoSql& comando) const {
    d->exigeAtiva();
    // Runs on the file's own connection, so pending changes of this handle are not seen.
    Comando k(d->db, comando.texto);
    ReiniciaAoSair r{k};
    for (int i = 0; i < comando.valores.size(); ++i)
        k.liga(i + 1, comando.valores[i]);
    Bloco b;
    b.colunas = sqlite3_column_count(k.get());
    while (k.passo())
        b.adiciona(k.get(), false);
    QList<QVariantList> linhas;
    for (int i = 0; i < b.linhas(); ++i) {
        QVariantList l;
        for (int j = 0; j < b.colunas; ++j)
            l << b.valor(i, j);
        linhas << l;
    }
    return linhas;
}

void Tabela::leLinhas(const std::optional<IdLinha>& apos, int n, std::vector<IdLinha>& ids,
                      std::vector<std::vector<QVariant>>& valores) const {
    ids.clear();
    valores.clear();
    if (!d->ativa() || n <= 0)
        return;
    size_t inicioNovos = 0;
    // After a new row, stored rows are skipped and reading starts after that serial; an unknown
    // serial reads nothing.
    if (apos && apos->novo) {
        inicioNovos = d->novos.size();
        for (size_t i = 0; i < d->novos.size(); ++i)
            if (d->novos[i].serial == apos->valor)
                inicioNovos = i + 1;
    } else {
        std::optional<qint64> de = apos ? std::optional<qint64>(apos->valor) : std::nullopt;
        Bloco b;
        for (;;) {
            // At least 64 rows are asked each time, so many deleted rows cannot cause a run of
            // tiny reads; with n 256 and 250 rows kept, 64 are asked.
            const int pedir = std::max(n - int(ids.size()), 64);
            d->fonte->le(de, false, pedir, b);
            for (int i = 0; i < b.linhas() && int(ids.size()) < n; ++i) {
                const qint64 id = b.ids[size_t(i)];
                if (d->excluidos.count(id))
                    continue;
                ids.push_back({id, false});
                // A row with a posted change shows its changed values, not the stored ones.
                auto it = d->alterados.find(id);
                if (it != d->alterados.end()) {
                    valores.push_back(it->second.valores);
                } else {
                    std::vector<QVariant> linha(size_t(b.colunas));
                    for (int k = 0; k < b.colunas; ++k)
                        linha[size_t(k)] = b.valor(i, k);
                    valores.push_back(std::move(linha));
                }
            }
            if (int(ids.size()) >= n)
                return;
            // A batch shorter than asked means the stored rows are exhausted; the new rows then
            // follow.
            if (b.linhas() < pedir)
                break;
            de = b.ids.back();
        }
    }
    for (size_t i = inicioNovos; i < d->novos.size() && int(ids.size()) < n; ++i) {
        ids.push_back({d->novos[i].serial, true});
        valores.push_back(d->novos[i].valores);
    }
}

QString Tabela::textoDe(int coluna, const QVariant& armazenado) const {
    d->exigeColuna(coluna);
    return textoDeValor(d->tipos[size_t(coluna)], armazenado);
}
