#include "analysis/indice.h"

#include "analysis/tempo.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int Bloco = 4096;

// Day of a DataLin value: SemData, a whole day, or Especial (anything a
// walk must look at whatever the servo: not a date, or a date with a time).
qint32 diaDe(const Tabela& t, int col, const QVariant& v) {
    if (!v.isValid() || v.isNull())
        return IndiceHorimetro::SemData;
    const QString s = t.textoDe(col, v).left(20);
    if (s.contains(':'))
        return IndiceHorimetro::Especial;
    const auto d = Tempo::lerData(s);
    return d ? qint32(*d) : IndiceHorimetro::Especial;
}
}  // namespace

IndiceHorimetro::~IndiceHorimetro() { desliga(); }

void IndiceHorimetro::desliga() {
    for (auto& c : conexoes_)
        QObject::disconnect(c);
    conexoes_.clear();
    tabela_ = nullptr;
}

void IndiceHorimetro::liga(Tabela& t) {
    desliga();
    tabela_ = &t;
    valido_ = false;
    conexoes_.push_back(QObject::connect(&t, &Tabela::aplicada, [this] { aplicando_ = true; }));
    conexoes_.push_back(QObject::connect(&t, &Tabela::reiniciada, [this] {
        if (aplicando_)
            cauda_ = true;  // stored rows kept their keys; new ones follow them
        else
            valido_ = false;
        aplicando_ = false;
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

void IndiceHorimetro::atualiza(Tabela& t) {
    if (tabela_ != &t)
        liga(t);
    if (!valido_) {
        constroi(t);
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
        leCauda(t, ultimoArmazenado_ ? std::optional<IdLinha>(IdLinha{*ultimoArmazenado_, false})
                                     : std::nullopt);
        cauda_ = false;
    }
}

void IndiceHorimetro::constroi(Tabela& t) {
    servos_.clear();
    novos_.clear();
    especiais_.clear();
    alterados_.clear();
    removidos_.clear();
    ultimoArmazenado_.reset();
    cauda_ = aplicando_ = false;
    leCauda(t, std::nullopt);
    valido_ = true;
    ++construcoes;
}

// Servo key and day of a row read by leLinhas.
std::pair<QString, qint32> IndiceHorimetro::chaveDe(const Tabela& t, const std::vector<QVariant>& v) const {
    const QVariant& e = v[size_t(colEnd_)];
    QString servo = e.isValid() && !e.isNull() ? t.textoDe(colEnd_, e).left(20) : QString();
    return {std::move(servo), diaDe(t, colData_, v[size_t(colData_)])};
}

bool IndiceHorimetro::colunas(const Tabela& t) {
    colEnd_ = t.indiceColuna(QStringLiteral("Endereco"));
    colData_ = t.indiceColuna(QStringLiteral("DataLin"));
    return colEnd_ >= 0 && colData_ >= 0;
}

// Appends every row after `apos`: they all follow the indexed rows.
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
            Servo& s = servos_[servo];
            s.ids.push_back(id);
            s.dias.push_back(dia);
            if (dia == Especial)
                especiais_.insert(especiais_.end(), id);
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
    Servo& s = servos_[servo];
    const auto it = std::lower_bound(s.ids.begin(), s.ids.end(), id, antes);
    s.dias.insert(s.dias.begin() + (it - s.ids.begin()), dia);
    s.ids.insert(it, id);
    if (dia == Especial)
        especiais_.insert(id);
}

void IndiceHorimetro::retira(const IdLinha& id) {
    especiais_.erase(id);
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

const IndiceHorimetro::Servo* IndiceHorimetro::servo(const QString& servo) const {
    const auto it = servos_.constFind(servo);
    return it == servos_.constEnd() ? nullptr : &it.value();
}

std::vector<IdLinha> IndiceHorimetro::visitas(const QString& nome, double dia1, double dia2) const {
    std::vector<IdLinha> dentro;
    // Row texts are cut to 20 characters: a longer selection text matches none.
    const Servo* s = nome.size() <= 20 ? servo(nome) : nullptr;
    if (s) {
        for (size_t i = 0; i < s->ids.size(); ++i) {
            const qint32 d = s->dias[i];
            if (d != SemData && d != Especial && d >= dia1 && d <= dia2)
                dentro.push_back(s->ids[i]);
        }
    }
    std::vector<IdLinha> todas;
    todas.reserve(dentro.size() + especiais_.size());
    std::merge(dentro.begin(), dentro.end(), especiais_.begin(), especiais_.end(), std::back_inserter(todas),
               antes);
    todas.erase(std::unique(todas.begin(), todas.end()), todas.end());
    return todas;
}
