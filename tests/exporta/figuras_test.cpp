// The figures of the page ResultData per servo and per day: one row per day
// and a total row per servo, in each format.
#include "analysis/estado_analise.h"
#include "export/exporta.h"
#include "exporta_teste.h"

#include <gtest/gtest.h>

namespace {
using V = QVariantMap;

// Servo 1: a power cut across midnight; servo 2: a doubled stop.
void linhas(BancadaExporta& b) {
    const auto ev = [](const char* s, const char* data, const char* tipo, const char* hora, int contador) {
        return V{{"Endereco", s}, {"NomeServo", QString("Servo ") + s}, {"Contador", contador}, {"DataLin", data},
                 {tipo, hora}};
    };
    BancadaExporta::linhas(b.horimetro(), {ev("1", "20/05/2024", "HLinOn", "20:00:00", 100),
                                           ev("1", "20/05/2024", "Hon", "23:00:00", 100),
                                           ev("1", "21/05/2024", "HLinOff", "01:00:00", 110),
                                           ev("1", "21/05/2024", "HLinOn", "06:00:00", 110),
                                           ev("1", "21/05/2024", "Hon", "07:00:00", 115),
                                           ev("1", "21/05/2024", "Hoff", "08:00:00", 120),
                                           ev("2", "21/05/2024", "Hon", "08:00:00", 70),
                                           ev("2", "21/05/2024", "Hoff", "12:00:00", 77),
                                           ev("2", "21/05/2024", "Hoff", "12:00:03", 77)});
}

OpcoesFiguras opcoes(const BancadaExporta& b, const QString& arquivo) {
    OpcoesFiguras o;
    o.saida = b.arquivo(arquivo);
    o.de = QDate(2024, 5, 20);
    o.ate = QDate(2024, 5, 21);
    // A name padded in the list is written as the command line and the window show it: trimmed.
    o.servos = {{"1", "Prensa; 1"}, {"2", "  Torno "}};
    return o;
}
}  // namespace

TEST(ExportaFiguras, OneRowPerServoPerDayThenItsTotalInEachFormat) {
    BancadaExporta b;
    linhas(b);
    EstadoAnalise estado;
    OpcoesFiguras o = opcoes(b, "figuras.csv");
    ResultadoExportacao r = ExportaFigurasPorDia(b.horimetro(), estado, o);
    ASSERT_TRUE(r.ok()) << r.mensagem.toStdString();
    EXPECT_EQ(r.linhas, 4);
    // Hours worked out by hand: off before the first power-on, no data
    // before a servo's first row and after its last stop (servo 2: the
    // doubled one, 3 s after the first); the pieces are each day's last reading.
    EXPECT_EQ(QString::fromUtf8(b.le("figuras.csv")),
              QString("\uFEFF"
                      "Data;Endereco;NomeServo;T.Trabalhado;T.Parado;T. Energizado;T.Desligado;Sem dados;"
                      "Total Pecas\r\n"
                      "20/05/2024;1;\"Prensa; 1\";1,000;3,000;4,000;20,000;0,000;100\r\n"
                      "21/05/2024;1;\"Prensa; 1\";2,000;1,000;3,000;5,000;16,000;120\r\n"
                      "Total;1;\"Prensa; 1\";3,000;4,000;7,000;25,000;16,000;120\r\n"
                      "20/05/2024;2;Torno;0,000;0,000;0,000;0,000;24,000;\r\n"
                      "21/05/2024;2;Torno;4,000;8,001;12,001;0,000;11,999;77\r\n"
                      "Total;2;Torno;4,000;8,001;12,001;0,000;35,999;77\r\n"));

    o.separador = u',';
    ASSERT_TRUE(ExportaFigurasPorDia(b.horimetro(), estado, o).ok());
    EXPECT_TRUE(b.le("figuras.csv").contains("\r\n2024-05-21,1,Prensa; 1,2.000,1.000,3.000,5.000,16.000,120\r\n"));

    o.saida = b.arquivo("figuras.xlsx");
    ASSERT_TRUE(ExportaFigurasPorDia(b.horimetro(), estado, o).ok());
    const QList<FolhaXlsx> folhas = leXlsx(b.le("figuras.xlsx"));
    ASSERT_EQ(folhas.size(), 2);
    EXPECT_EQ(folhas[0].nome, "1 Prensa; 1");
    EXPECT_EQ(folhas[1].nome, "2 Torno");
    const FolhaXlsx& f = folhas[0];
    EXPECT_TRUE(f.cabecalhoCongelado);
    ASSERT_EQ(f.linhas.size(), 4);
    QStringList textos;
    for (const auto& c : f.linhas[2])
        textos << (c->tipo == CelulaXlsx::Texto ? c->texto : textoDoNumero(*c));
    EXPECT_EQ(textos,
              QStringList({"21/05/2024", "1", "Prensa; 1", "2.000", "1.000", "3.000", "5.000", "16.000", "120"}));
    EXPECT_EQ(f.linhas[2][0]->tipo, CelulaXlsx::Numero);
    EXPECT_EQ(f.linhas[3][0]->texto, "Total");
    EXPECT_NEAR(f.linhas[3][3]->numero, 3.0, 1e-9);
    EXPECT_EQ(f.linhas[3][8]->tipo, CelulaXlsx::Numero);
    EXPECT_FALSE(folhas[1].linhas[1].value(8).has_value());  // no reading on a day without rows

    // No servo: the header alone.
    o.servos.clear();
    o.separador = u';';
    o.saida = b.arquivo("vazio.csv");
    ASSERT_TRUE(ExportaFigurasPorDia(b.horimetro(), estado, o).ok());
    EXPECT_EQ(b.le("vazio.csv"),
              "\xEF\xBB\xBF" "Data;Endereco;NomeServo;T.Trabalhado;T.Parado;T. Energizado;T.Desligado;Sem dados;"
              "Total Pecas\r\n");
}
