#pragma once
// Index of tbHorimetro by servo: the rows of one servo in table order with
// what the figures read of them (day, event, time of day, counter), so a
// computation over one servo and a range of days reads no row of the table.
//
// A servo's rows are read at its first use through a query on Endereco
// (the index the opening makes on that column), which costs tens of
// milliseconds on a table of millions of rows; several servos at once are
// read in one pass over the table. Stored rows are read straight from the
// file; a handle that reads through a query text or holds changes not yet
// applied is read through the handle. Once read, a servo is kept
// current from the handle's signals: applied, posted, changed and deleted
// rows are updated one by one; an opening or a reload starts again.
#include "database/tabela.h"

#include <QHash>
#include <QMetaObject>
#include <QStringList>
#include <functional>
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

    // Rows of one servo, in table order, with what the figures read of
    // each, so a computation reads no row of the table: `dias[i]` is the day
    // of `ids[i]` (days since 30/12/1899), or SemData when its DataLin is
    // null or not a date; `eventos[i]` its event (eventoDe()); `contadores[i]`
    // its Contador as a number, or SemLeitura / LeituraTexto.
    struct Servo {
        std::vector<IdLinha> ids;
        std::vector<qint32> dias;
        std::vector<qint32> eventos;
        std::vector<qint64> contadores;
        // The dated event rows (positions in the vectors above) in time
        // order: by day, then time of day, then table order. A row whose
        // time does not convert stays after the row before it in table order.
        std::vector<qint32> ordem;
        bool ordenado = false;
        void ordena();
        size_t size() const { return ids.size(); }
    };
    static constexpr qint32 SemData = std::numeric_limits<qint32>::min();
    static constexpr qint64 SemLeitura = -1;    // Contador null or empty
    static constexpr qint64 LeituraTexto = -2;  // not a plain number: read its text from the table
    // Day of a DataLin text (up to 20 characters), SemData when it has none.
    static qint32 diaDe(const QString& dataLin);
    // A row's event: the first of HLinOn, Hon, Hoff, HLinOff holding a text
    // (EstadoAnalise::Evento's numbers, 0 for none) and the time of day of
    // that text in seconds (-1 when it does not convert).
    static qint32 eventoDe(const QString& hlinOn, const QString& hon, const QString& hoff, const QString& hlinOff);
    static int tipo(qint32 evento) { return evento & 7; }
    static int segundos(qint32 evento) { return (evento >> 3) - 1; }
    // A Contador text as kept in `contadores`.
    static qint64 contadorDe(const QString& contador);

    // The rows whose Endereco (up to 20 characters) is `servo`, brought up
    // to date with the open handle.
    const Servo& servo(Tabela& t, const QString& servo);

    // Several servos about to be asked for: when many of them are not read
    // yet, one pass over the whole table reads every servo, cheaper than a
    // query each (each query reads the pages of the whole table again).
    // `progresso` (rows read of about `total`) is told during a whole-table
    // read and stops it by returning false: nothing is kept, and the result
    // is false.
    using Progresso = std::function<bool(qint64 feitos, qint64 total)>;
    bool preparaServos(Tabela& t, const QStringList& servos, const Progresso& progresso = {});
    static constexpr int ServosParaLeituraCompleta = 3;

    // Table order: stored rows by key, then the rows not yet applied.
    static bool antes(const IdLinha& a, const IdLinha& b) {
        return a.novo != b.novo ? !a.novo : a.valor < b.valor;
    }

    qint64 construcoes = 0;  // reads of a servo's rows or of the whole table

private:
    struct Chave {
        bool operator()(const IdLinha& a, const IdLinha& b) const { return antes(a, b); }
    };
    void liga(Tabela& t);
    void acompanha(Tabela& t);
    void desliga();
    void atualiza(Tabela& t);
    void esquece();
    bool constroi(Tabela& t, const Progresso& progresso = {});
    void carrega(Tabela& t, const QString& servo);
    enum class Leitura { Lida, Recusada, Cancelada };
    Leitura leArquivo(Tabela& t, const QString* servo, const Progresso& progresso = {});
    struct Linha {
        qint32 dia = SemData, evento = 0;
        qint64 contador = SemLeitura;
    };
    void insere(const QString& servo, const IdLinha& id, const Linha& l);
    void retira(const IdLinha& id);
    bool colunas(const Tabela& t);
    std::pair<QString, Linha> chaveDe(const Tabela& t, const std::vector<QVariant>& v) const;
    Linha linhaDe(const Tabela& t, const QVariant& data, const QVariant* horas, const QVariant& contador) const;
    void leCauda(Tabela& t, const std::optional<IdLinha>& apos);
    void releLinha(Tabela& t, const IdLinha& id);

    Tabela* tabela_ = nullptr;
    std::vector<QMetaObject::Connection> conexoes_;
    bool completo_ = false;   // every servo is read
    bool aplicando_ = false;  // the next restart is the one of an apply
    bool cauda_ = false;      // rows were appended, posted or applied
    std::set<IdLinha, Chave> alterados_, removidos_;
    // The last stored row read: the servos read so far hold every row up to it.
    std::optional<qint64> ultimoArmazenado_;
    bool ultimoConhecido_ = false;
    QHash<QString, Servo> servos_;  // the servos read so far
    std::vector<IdLinha> novos_;    // posted rows, read again with every tail
    int colEnd_ = -1, colData_ = -1, colContador_ = -1;
    int colHoras_[4] = {-1, -1, -1, -1};  // HLinOn, Hon, Hoff, HLinOff
};
