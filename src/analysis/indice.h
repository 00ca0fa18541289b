#pragma once
// Index of tbHorimetro by servo and day, so that a computation over one
// servo and a range of days visits only the rows that can match it or that
// raise a message (a DataLin that is not a plain date) instead of walking
// the whole table three times. Built by one walk at its first use and kept
// current from the handle's signals: applied, posted, changed and deleted
// rows are updated one by one; an opening or a reload builds it again.
#include "database/tabela.h"

#include <QHash>
#include <QMetaObject>
#include <limits>
#include <optional>
#include <set>
#include <vector>

class IndiceHorimetro {
public:
    IndiceHorimetro() = default;
    IndiceHorimetro(const IndiceHorimetro&) = delete;
    IndiceHorimetro& operator=(const IndiceHorimetro&) = delete;
    ~IndiceHorimetro();

    // Rows of one servo, in table order; `dias[i]` is the day of `ids[i]`
    // (days since 30/12/1899), SemData for a null DataLin, or Especial.
    struct Servo {
        std::vector<IdLinha> ids;
        std::vector<qint32> dias;
    };
    static constexpr qint32 SemData = std::numeric_limits<qint32>::min();
    static constexpr qint32 Especial = SemData + 1;

    // Brings the index up to date with the open handle.
    void atualiza(Tabela& t);
    // Rows whose Endereco (up to 20 characters) is `servo`; null when none.
    const Servo* servo(const QString& servo) const;
    // Rows to visit for `servo` and days [dia1, dia2], in table order: its
    // rows dated in the range and, of any servo, the rows whose DataLin is
    // not null and not a plain date.
    std::vector<IdLinha> visitas(const QString& servo, double dia1, double dia2) const;

    // Table order: stored rows by key, then the rows not yet applied.
    static bool antes(const IdLinha& a, const IdLinha& b) {
        return a.novo != b.novo ? !a.novo : a.valor < b.valor;
    }

    qint64 construcoes = 0;  // full builds so far

private:
    struct Chave {
        bool operator()(const IdLinha& a, const IdLinha& b) const { return antes(a, b); }
    };
    void liga(Tabela& t);
    void desliga();
    void constroi(Tabela& t);
    void retira(const IdLinha& id);
    bool colunas(const Tabela& t);
    std::pair<QString, qint32> chaveDe(const Tabela& t, const std::vector<QVariant>& v) const;
    void leCauda(Tabela& t, const std::optional<IdLinha>& apos);
    void releLinha(Tabela& t, const IdLinha& id);

    Tabela* tabela_ = nullptr;
    std::vector<QMetaObject::Connection> conexoes_;
    bool valido_ = false;
    bool aplicando_ = false;  // the next restart is the one of an apply
    bool cauda_ = false;      // rows were appended, posted or applied
    std::set<IdLinha, Chave> alterados_, removidos_;
    std::optional<qint64> ultimoArmazenado_;
    QHash<QString, Servo> servos_;
    std::vector<IdLinha> novos_;  // posted rows, read again with every tail
    int colEnd_ = -1, colData_ = -1;
    std::set<IdLinha, Chave> especiais_;
};
