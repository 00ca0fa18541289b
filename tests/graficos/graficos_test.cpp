// The figures behind the charts: the table is the exported per-day figures
// and its totals what page ResultData shows; the page's checks; what the
// timeline offers and says; "Salvar imagem".
#include "../analise/analise_teste.h"
#include "analysis/graficos.h"
#include "analysis/tempo.h"
#include "export/exporta.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {
// Turns a dd/MM/yyyy text into the day number Tempo works with. It dereferences the optional, so
// only valid dates may be passed.
double dia(const char* texto) { return *Tempo::lerData(texto); }

// Builds one request per address, each named "Servo N"; these names are not taken from the list.
std::vector<Graficos::ServoPedido> pedidos(std::initializer_list<int> enderecos) {
    std::vector<Graficos::ServoPedido> r;
    for (int a : enderecos)
        r.push_back({QString::number(a), QStringLiteral("Servo %1").arg(a)});
    return r;
}

// Several servos selected, as clicks in the list leave them.
void seleciona(BancadaAnalise& b, std::initializer_list<int> enderecos) {
    // Fills the selection directly. The count is pre-incremented before indexing, so each address
    // goes into the slot after the current count. The addresses are appended to TextoSelecao with
    // no separator, so {1, 3} gives "13".
    Selecao& s = b.app.selecao;
    s.limpa();
    for (int a : enderecos) {
        s.EnderecosSelecionados[size_t(++s.QtdSelecionados)] = uint8_t(a);
        s.TextoSelecao += QString::number(a);
    }
}

// The export of the same figures, ';' separated, its rows without the header.
std::vector<QStringList> exportadas(BancadaAnalise& b, const std::vector<Graficos::ServoPedido>& servos,
                                    const char* de, const char* ate) {
    QBuffer saida;
    saida.open(QIODevice::WriteOnly);
    OpcoesFiguras o;
    o.destino = &saida;
    // The range is parsed in the same dd/MM/yyyy format as dia(), so the export and the chart data
    // cover the same days.
    o.de = QDate::fromString(de, "dd/MM/yyyy");
    o.ate = QDate::fromString(ate, "dd/MM/yyyy");
    for (const auto& s : servos)
        o.servos.push_back({s.endereco, s.nome});
    // EXPECT rather than ASSERT: a failed export still returns whatever rows were written, and the
    // caller's size comparison then fails.
    EXPECT_TRUE(ExportaFigurasPorDia(b.t(), b.app.analise, o).ok());
    std::vector<QStringList> r;
    const QStringList linhas = QString::fromUtf8(saida.data()).split("\r\n", Qt::SkipEmptyParts);
    for (qsizetype i = 1; i < linhas.size(); ++i)
        r.push_back(linhas[i].split(';'));
    return r;
}
}  // namespace

TEST(GraficosFiguras, TheTableIsTheExportedFiguresAndItsTotalsAreWhatThePageShows) {
    BancadaAnalise b;
    dadosReais(b);
    const auto servos = pedidos({1, 2, 3, 4, 5, 6, 7, 8});
    const Graficos::Dados d = Graficos::leDados(b.t(), b.app.analise, servos, dia("19/05/2024"), dia("22/05/2024"));
    const std::vector<QStringList> tabela = Graficos::linhas(d, false);
    const std::vector<QStringList> csv = exportadas(b, servos, "19/05/2024", "22/05/2024");
    ASSERT_EQ(tabela.size(), csv.size());
    // 8 servos times 5 rows: the four days 19 to 22 plus a total row for each servo. Servo s's
    // total row is therefore row s*5+4.
    ASSERT_EQ(tabela.size(), 8u * 5);
    for (size_t i = 0; i < tabela.size(); ++i)
        EXPECT_EQ(tabela[i].mid(0, 9), csv[i]) << i;
    EXPECT_EQ(Graficos::colunas().mid(0, 9), ColunasFiguras());

    // Each servo's total row, and the sum's, hold what "Resultado" and "Total Pecas" show.
    b.faixa("19/05/2024", "22/05/2024");
    // Presses the page's range-result button and reads the five fields it fills. They come in the
    // order the table holds them in columns 3 to 6 and 8.
    const auto pagina = [&] {
        btResultFaixaClick(b.ctx());
        return QStringList{b.tx("teTrabalhado"), b.tx("teParado"), b.tx("teEnergizado"), b.tx("teTDesligado"),
                           b.tx("tePecas")};
    };
    // The page has no field for the hours without data (column 7).
    const auto comoAPagina = [](const QStringList& l) { return l.mid(3, 4) << l[8]; };
    for (size_t s = 0; s < servos.size(); ++s) {
        // Picks one servo on the page, so the page's figures match that servo's total row.
        b.servo(servos[s].endereco);
        EXPECT_EQ(comoAPagina(tabela[s * 5 + 4]), pagina()) << "servo " << servos[s].endereco.toStdString();
        EXPECT_EQ(tabela[s * 5 + 4][0], "Total");
    }
    // With all eight servos selected, the page shows their sum, as the summed table does.
    seleciona(b, {1, 2, 3, 4, 5, 6, 7, 8});
    const std::vector<QStringList> soma = Graficos::linhas(d, true);
    ASSERT_EQ(soma.size(), 5u);
    // The summed total row holds the addresses joined by commas in column 1 and "Soma" in column
    // 2.
    EXPECT_EQ(soma[4].mid(0, 3), QStringList({"Total", "1,2,3,4,5,6,7,8", "Soma"}));
    EXPECT_EQ(comoAPagina(soma[4]), pagina());
}

TEST(GraficosFiguras, ManyServosAreReadInOnePassWithTheFiguresOfTheWalkOfEveryRow) {
    BancadaAnalise b;
    dadosReais(b);
    const auto servos = pedidos({1, 2, 3, 4, 5, 6, 7, 8});
    const double de = dia("19/05/2024"), ate = dia("22/05/2024");
    const Graficos::Dados indice = Graficos::leDados(b.t(), b.app.analise, servos, de, ate);
    // One leDados call for eight servos builds the index exactly once, not once per servo.
    EXPECT_EQ(b.app.analise.indice.construcoes, 1);
    // With usaIndice off, leDados reads without the index. Both readings must give identical
    // tables and identical stretches for each servo.
    b.app.analise.usaIndice = false;
    const Graficos::Dados todas = Graficos::leDados(b.t(), b.app.analise, servos, de, ate);
    EXPECT_EQ(Graficos::linhas(indice, false), Graficos::linhas(todas, false));
    for (size_t s = 0; s < servos.size(); ++s)
        EXPECT_EQ(indice.servos[s].figuras.trechos, todas.servos[s].figuras.trechos) << s;
}

TEST(GraficosFiguras, ARangeWithoutRowsIsEmptyAndAServoWithRowsSkippedIsMarked) {
    BancadaAnalise b;
    dadosReais(b);
    // Adds a row for servo 3 with no DataLin. The reading skips it but counts it.
    b.linhas({{"3", nullptr, "Hon", "09:00:00"}});  // no date: skipped
    const Graficos::Dados vazio = Graficos::leDados(b.t(), b.app.analise, pedidos({1, 3}), dia("01/01/2024"),
                                                     dia("31/01/2024"));
    // January has no rows for servos 1 or 3, so the data is empty and textoSemDados names the
    // requested range.
    EXPECT_TRUE(vazio.vazio());
    EXPECT_EQ(Graficos::textoSemDados(vazio), "Nenhum dado dos servos selecionados de 01/01/2024 a 31/01/2024.");

    const Graficos::Dados d =
        Graficos::leDados(b.t(), b.app.analise, pedidos({1, 3}), dia("21/05/2024"), dia("21/05/2024"));
    EXPECT_FALSE(d.vazio());
    EXPECT_EQ(d.servos[0].rotulo(), "1 Servo 1");
    // The skipped row adds a trailing asterisk to servo 3's label. aviso() names that servo with
    // its count of skipped lines and W067.
    EXPECT_EQ(d.servos[1].rotulo(), "3 Servo 3 *");
    EXPECT_EQ(d.aviso(), "* Linhas sem data ignoradas no calculo: servo 3 (1 linha). W067");
}

TEST(GraficosFiguras, TheTimelineShowsAShortRangeWholeOrAnyDayAndEachBandSaysWhatAndWhen) {
    BancadaAnalise b;
    dadosReais(b);
    const Graficos::Dados curta =
        Graficos::leDados(b.t(), b.app.analise, pedidos({3}), dia("20/05/2024"), dia("22/05/2024"));
    // A three-day range offers "Toda a faixa" first and then each day. Period 0 spans the whole
    // range and ends at the day after the last (23/05); period 2 is 21/05 to 22/05, a day closed
    // at the start and open at the end.
    EXPECT_EQ(Graficos::periodosDaLinhaDoTempo(curta),
              QStringList({"Toda a faixa", "20/05/2024", "21/05/2024", "22/05/2024"}));
    EXPECT_EQ(Graficos::periodoDaLinhaDoTempo(curta, 0), std::pair(dia("20/05/2024"), dia("23/05/2024")));
    EXPECT_EQ(Graficos::periodoDaLinhaDoTempo(curta, 2), std::pair(dia("21/05/2024"), dia("22/05/2024")));
    const Graficos::Dados longa =
        Graficos::leDados(b.t(), b.app.analise, pedidos({3}), dia("14/05/2024"), dia("21/05/2024"));
    // The eight-day range 14 to 21 offers 8 entries with no whole-range entry, so index 7 is the
    // last day, 21/05.
    EXPECT_EQ(Graficos::periodosDaLinhaDoTempo(longa).size(), 8);
    EXPECT_EQ(Graficos::periodosDaLinhaDoTempo(longa).first(), "14/05/2024");
    EXPECT_EQ(Graficos::periodoDaLinhaDoTempo(longa, 7), std::pair(dia("21/05/2024"), dia("22/05/2024")));

    const auto [de, ate] = Graficos::periodoDaLinhaDoTempo(curta, 2);
    // trechosEntre clips the stretches to the period, so the first one starts exactly at the
    // period's start.
    const std::vector<Trecho> dia21 = Graficos::trechosEntre(curta.servos[0].figuras.trechos, de, ate);
    ASSERT_EQ(dia21.size(), 5u);
    EXPECT_EQ(dia21.front().inicio, de);
    // A stretch's tip has four lines: the label, the state name, then its start and its end in
    // dd/MM/yyyy hh:mm:ss.
    EXPECT_EQ(Graficos::dicaDoTrecho(curta.servos[0], dia21[1]),
              "3 Servo 3\nTrabalhando\nde 21/05/2024 08:00:00\nate 21/05/2024 12:00:00");
    // The day's last stretch is "Sem dados" and runs up to the next midnight.
    EXPECT_EQ(Graficos::dicaDoTrecho(curta.servos[0], dia21[4]),
              "3 Servo 3\nSem dados\nde 21/05/2024 17:00:00\nate 22/05/2024 00:00:00");
    // The tip for servo 0 on day index 1 (21/05) gives hours with three decimals and a decimal
    // comma; 8 + 9 + 0 + 7 = 24.
    EXPECT_EQ(Graficos::dicaDoDia(curta, 0, 1, Graficos::Tipo::Dias),
              "3 Servo 3 - 21/05/2024\nTrabalhado: 8,000 h\nParado: 9,000 h\nDesligado: 0,000 h\nSem dados: 7,000 h");
}

TEST(GraficosPagina, GraficosChecksThePageAsResultadoDoesAndReadsItsServosAndRange) {
    BancadaAnalise b;
    dadosReais(b);
    const struct {
        const char* servo;
        const char* ini;
        const char* fim;
        QString mensagem;
    } casos[] = {
        {"", "20/05/2024", "21/05/2024", "Selecione uma maquina e Entre com as datas. W005"},
        {"1", "", "21/05/2024", "Entre com a data inicial. W063"},
        {"1", "20/05/2024", "", "Entre com a data final. W064"},
        {"1", "20/05/2024", "31/02/2024", "Data Invalida.(tempo trab)E060"},
        {"1", "21/05/2024", "20/05/2024", textoE066},
    };
    // Each case must be refused with a null result and show exactly one message. 31/02/2024 is an
    // invalid date; the last case has its start after its end.
    for (const auto& c : casos) {
        // Dialogs are cleared every round, so mensagens() holds only this case's messages.
        b.ui.dialogos.clear();
        b.servo(c.servo);
        b.faixa(c.ini, c.fim);
        EXPECT_FALSE(btGraficosClick(b.ctx(), b.app.lista)) << c.mensagem.toStdString();
        EXPECT_EQ(b.ui.mensagens(), QStringList({c.mensagem}));
    }
    b.ui.dialogos.clear();
    seleciona(b, {1, 3});
    b.faixa("20/05/2024", "21/05/2024");
    // On success btGraficosClick returns the data; faixa() gives the range as "de a ate".
    const auto d = btGraficosClick(b.ctx(), b.app.lista);
    ASSERT_TRUE(d);
    EXPECT_TRUE(b.ui.mensagens().isEmpty());
    EXPECT_EQ(d->faixa(), "20/05/2024 a 21/05/2024");
    ASSERT_EQ(d->servos.size(), 2u);
    EXPECT_EQ(d->servos[1].endereco, "3");
    EXPECT_EQ(d->servos[1].nome, b.app.lista.nome(3));
    // The range 20 to 21 gives two days per servo.
    EXPECT_EQ(d->servos[1].figuras.dias.size(), 2u);
}

TEST(GraficosPagina, SalvarImagemAsksForAPngOrPdfAndSaysHowItWent) {
    const struct {
        std::optional<ArquivoEscolhido> resposta;
        QString falha;
        QString gravado;   // the file the chart is drawn into
        QString mensagem;
    } casos[] = {
        {ArquivoEscolhido{"/tmp/x/grafico", 0}, "", "/tmp/x/grafico.png", "Imagem gravada em /tmp/x/grafico.png."},
        {ArquivoEscolhido{"/tmp/x/grafico", 1}, "", "/tmp/x/grafico.pdf", "Imagem gravada em /tmp/x/grafico.pdf."},
        {ArquivoEscolhido{"/tmp/x/maio.PDF", 0}, "", "/tmp/x/maio.PDF", "Imagem gravada em /tmp/x/maio.PDF."},
        {ArquivoEscolhido{"/tmp/x/g.png", 0}, "Nao foi possivel ... E069", "/tmp/x/g.png", "Nao foi possivel ... E069"},
        {std::nullopt, "", "", ""},
    };
    for (const auto& c : casos) {
        // A fresh operator for each case, so its files and warnings start empty.
        OperadorGravador ui{controles::Form1::todos};
        ui.arquivos.push_back(c.resposta);
        QString gravado;
        // The callback records the path it is asked to draw into and returns c.falha as the
        // writer's error text; empty means success.
        btSalvarImagemClick(ui, [&](const QString& arquivo) {
            gravado = arquivo;
            return c.falha;
        });
        EXPECT_EQ(gravado, c.gravado);
        // PNG is offered before PDF, so filter index 0 means PNG.
        EXPECT_EQ(ui.filtrosOferecidos, QStringList({"Imagem PNG (*.png)", "PDF (*.pdf)"}));
        EXPECT_EQ(ui.avisos(), c.mensagem.isEmpty() ? QStringList() : QStringList({c.mensagem}));
    }
}
