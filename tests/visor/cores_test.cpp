// Colour rules of the viewer's cells, as a pure function of a row.
#include "collection/visor.h"

#include <QHash>
#include <gtest/gtest.h>

namespace {
using F = FundoCelula;

// A row by column name; absent names are columns the table does not have.
struct Linha {
    // Holds the cells of one row, keyed by column name as written in the test's own rows.
    QHash<QString, QVariant> v;
    // Looks the name up without regard to case, so the case that asks for "hlinon" finds the
    // HLinOn cell. It walks every entry because a QHash lookup would compare case-sensitively.
    QVariant operator()(const QString& nome) const {
        for (auto it = v.begin(); it != v.end(); ++it)
            if (it.key().compare(nome, Qt::CaseInsensitive) == 0)
                return it.value();
        // A missing column is thrown as an error. CorDaCelula is expected to treat that throw as a
        // failed rule, as the AFailureKeeps test checks.
        throw std::runtime_error("sem coluna");
    }
};

// A default QVariant is null and stands for an empty SQL cell.
const QVariant N;  // null
}  // namespace

// Google Test finds this PrintTo next to the type and uses it to print CoresCelula values when an
// EXPECT_EQ fails. The enum is cast to int so it prints as a number.
void PrintTo(const CoresCelula& c, std::ostream* os) {
    *os << "{vermelho=" << c.textoVermelho << ", fundo=" << int(c.fundo) << "}";
}

namespace {

// Builds a tbHorimetro-shaped row with every time column null except `tipo`, which gets a time.
// With comStop false, the row lacks HParStop and HTotStop, like a table without those columns.
Linha evento(const char* endereco, const char* tipo, bool comStop = true) {
    Linha l;
    l.v = {{"id", 1}, {"Endereco", endereco}, {"NomeServo", "Prensa"}, {"Contador", 7},
           {"DataLin", "22/05/2024"}, {"Hon", N}, {"Hoff", N}, {"HLinOn", N}, {"HLinOff", N},
           {"ContHor", N}};
    if (comStop) {
        l.v["HParStop"] = N;
        l.v["HTotStop"] = N;
    }
    // An empty `tipo` sets no time at all, which gives the row of the last case in the test below.
    if (*tipo)
        l.v[tipo] = "08:15:00";
    return l;
}

// One expectation: a label streamed on failure, the row, the column asked for, and the colours
// expected.
struct Caso {
    const char* nome;
    Linha linha;
    const char* coluna;
    CoresCelula esperado;
};
}  // namespace

// Later rules override earlier ones. Servo 3's address on a power-on row gets AzulCeu over the
// row's VerdeDinheiro, while its other cells stay green.
TEST(CellColours, RulesInOrderWithLaterOnesOverriding) {
    const Caso casos[] = {
        {"power-on row, plain cell", evento("1", "HLinOn"), "NomeServo", {false, F::VerdeDinheiro}},
        {"power-on row, its time cell", evento("1", "HLinOn"), "HLinOn", {false, F::FaceBotao}},
        {"power-on row, empty HLinOff cell", evento("1", "HLinOn"), "HLinOff", {false, F::VerdeDinheiro}},
        {"power-off row, plain cell", evento("1", "HLinOff"), "DataLin", {false, F::Laranja}},
        {"power-off row, its time cell", evento("1", "HLinOff"), "HLinOff", {false, F::FaceBotao}},
        {"power-off row, empty HLinOn cell", evento("1", "HLinOff"), "hlinon", {false, F::Laranja}},
        {"work start keeps normal colours", evento("1", "Hon"), "Hon", {false, F::Normal}},
        {"work stop keeps normal colours", evento("2", "Hoff"), "Endereco", {false, F::Normal}},
        {"servo 3 address over power-on green", evento("3", "HLinOn"), "Endereco", {false, F::AzulCeu}},
        {"servo 3, other cells of the row", evento("3", "HLinOn"), "Contador", {false, F::VerdeDinheiro}},
        {"servo 4 address over power-off orange", evento("4", "HLinOff"), "Endereco", {false, F::Amarelo}},
        {"servo 4 address in a work row", evento("4", "Hon"), "Endereco", {false, F::Amarelo}},
        {"servo 34 is neither", evento("34", "Hon"), "Endereco", {false, F::Normal}},
        {"HParStop red text", evento("1", "Hon"), "HParStop", {true, F::Normal}},
        {"HTotStop red text on orange", evento("1", "HLinOff"), "HTotStop", {true, F::Laranja}},
        {"no time at all is not a power-on row", evento("1", ""), "NomeServo", {false, F::Normal}},
    };
    // The case name goes into the failure message so a failing entry of the table can be told
    // apart.
    for (const Caso& c : casos)
        EXPECT_EQ(CorDaCelula(c.coluna, c.linha), c.esperado) << c.nome;
}

TEST(CellColours, AFailureKeepsWhatTheEarlierRulesGave) {
    // A table without Hoff: rule 2 fails on a power-on row, the red text of
    // rule 1 stays and nothing after it paints.
    Linha semHoff = evento("3", "HLinOn");
    // Without Hoff, the lookup of Hoff throws, so the rule that reads it fails.
    semHoff.v.remove("Hoff");
    EXPECT_EQ(CorDaCelula("HParStop", semHoff), (CoresCelula{true, F::Normal}));
    EXPECT_EQ(CorDaCelula("Endereco", semHoff), (CoresCelula{false, F::Normal}));
    // An address that is no number: rules 2 to 4 stand.
    EXPECT_EQ(CorDaCelula("Endereco", evento("x3", "HLinOn")), (CoresCelula{false, F::VerdeDinheiro}));
    // A table without the stop columns draws no red text, the rest as usual.
    const Linha semStop = evento("3", "HLinOn", false);
    for (const char* col : {"id", "Endereco", "NomeServo", "HLinOn"})
        EXPECT_FALSE(CorDaCelula(col, semStop).textoVermelho) << col;
    EXPECT_EQ(CorDaCelula("Endereco", semStop).fundo, F::AzulCeu);
}

TEST(CellColours, ColourValues) {
    const QColor face(1, 2, 3);
    // Normal maps to an invalid QColor, meaning no background of its own, and FaceBotao returns
    // whatever face colour the caller passes in.
    EXPECT_FALSE(CorDeFundo(F::Normal, face).isValid());
    EXPECT_EQ(CorDeFundo(F::VerdeDinheiro, face), QColor(192, 220, 192));
    EXPECT_EQ(CorDeFundo(F::Laranja, face), QColor(255, 128, 0));
    EXPECT_EQ(CorDeFundo(F::FaceBotao, face), face);
    EXPECT_EQ(CorDeFundo(F::AzulCeu, face), QColor(166, 202, 240));
    EXPECT_EQ(CorDeFundo(F::Amarelo, face), QColor(255, 255, 0));
    EXPECT_EQ(CorTextoVermelho, QColor(255, 0, 0));
}
