#include "analysis/indice.h"

#include "analysis/tempo.h"

#include <algorithm>

namespace {
constexpr int Bloco = 4096;
}  // namespace

qint32 IndiceHorimetro::diaDe(const QString& dataLin) {
    const auto d = Tempo::lerData(dataLin.left(20));
    return d ? qint32(*d) : SemData;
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
    const auto it = servos_.constFind(nome);
    return it == servos_.constEnd() ? nenhum : it.value();
}

void IndiceHorimetro::preparaServos(Tabela& t, const QStringList& servos) {
    if (tabela_ != &t)
        liga(t);
    acompanha(t);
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
    leCauda(t, std::nullopt);
    ++construcoes;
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
    if (!ultimoArmazenado_)
        return;
    const QString sql = QStringLiteral("SELECT rowid, DataLin FROM \"%1\" WHERE Endereco = ?1 AND rowid <= ?2 "
                                       "ORDER BY rowid")
                            .arg(QString(t.tabela()).replace('"', QStringLiteral("\"\"")));
    const auto linhas = t.consulta({sql, {nome, *ultimoArmazenado_}});
    s.ids.reserve(size_t(linhas.size()));
    s.dias.reserve(size_t(linhas.size()));
    for (const QVariantList& l : linhas) {
        s.ids.push_back({l[0].toLongLong(), false});
        s.dias.push_back(l[1].isNull() ? SemData : diaDe(t.textoDe(colData_, l[1])));
    }
}

// Servo key and day of a row read by leLinhas.
std::pair<QString, qint32> IndiceHorimetro::chaveDe(const Tabela& t, const std::vector<QVariant>& v) const {
    const QVariant& e = v[size_t(colEnd_)];
    QString servo = e.isValid() && !e.isNull() ? t.textoDe(colEnd_, e).left(20) : QString();
    const QVariant& d = v[size_t(colData_)];
    return {std::move(servo), d.isValid() && !d.isNull() ? diaDe(t.textoDe(colData_, d)) : SemData};
}

bool IndiceHorimetro::colunas(const Tabela& t) {
    colEnd_ = t.indiceColuna(QStringLiteral("Endereco"));
    colData_ = t.indiceColuna(QStringLiteral("DataLin"));
    return colEnd_ >= 0 && colData_ >= 0;
}

void IndiceHorimetro::insere(const QString& servo, const IdLinha& id, qint32 dia) {
    Servo& s = servos_[servo];
    const auto it = std::lower_bound(s.ids.begin(), s.ids.end(), id, antes);
    const auto i = it - s.ids.begin();
    if (it != s.ids.end() && *it == id) {
        s.dias[size_t(i)] = dia;
        return;
    }
    s.dias.insert(s.dias.begin() + i, dia);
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
            auto [servo, dia] = chaveDe(t, valores[i]);
            const IdLinha& id = ids[i];
            if (completo_ || servos_.contains(servo))
                insere(servo, id, dia);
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
    auto [servo, dia] = chaveDe(t, valores[0]);
    if (completo_ || servos_.contains(servo))
        insere(servo, id, dia);
}

void IndiceHorimetro::retira(const IdLinha& id) {
    for (auto it = servos_.begin(); it != servos_.end(); ++it) {
        Servo& s = it.value();
        const auto p = std::lower_bound(s.ids.begin(), s.ids.end(), id, antes);
        if (p != s.ids.end() && *p == id) {
            s.dias.erase(s.dias.begin() + (p - s.ids.begin()));
            s.ids.erase(p);
            return;
        }
    }
}
