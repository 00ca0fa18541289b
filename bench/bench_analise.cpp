// "Resultado" over a large tbHorimetro: one servo, one month, on a table of
// 1,000,000 rows of 20 servos (first argument overrides the row count).
// Prints the time of one plain first-to-last walk beside it, the build of the
// index at the first use and its upkeep after a collection, and checks that
// the index gives the figures and messages of the walk of every row.
#include "analysis/analise.h"
#include "aplicacao.h"
#include "comum.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {
class Gravador : public bench::SemTela {
public:
    void mensagem(const QString& t, const QString& titulo, Icone i) override {
        mensagens << t;
        SemTela::mensagem(t, titulo, i);
    }
    QStringList mensagens;
};

QStringList figuras(const Gravador& ui) {
    QStringList r;
    for (const char* c : {"teTrabalhado", "teTrabalhoSexa", "teParado", "teParadoSexa", "teEnergizado",
                          "teEnergizadoSexa", "teTDesligado", "teTDesligadoSexa", "Edit1", "tePecas"})
        r << ui.texto(c);
    return r + ui.mensagens;
}

double ms(QElapsedTimer& r) { return r.nsecsElapsed() / 1e6; }
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication qapp(argc, argv);
    const qint64 n = argc > 1 ? QString(argv[1]).toLongLong() : 1000000;
    QTemporaryDir dir;
    const QString arquivo = bench::copiaBancoInstalado(dir.path());
    if (arquivo.isEmpty())
        return 1;
    std::printf("Building tbHorimetro with %lld rows...\n", static_cast<long long>(n));
    if (!bench::preencheHorimetro(arquivo, n))
        return 1;

    Gravador ui;
    Aplicacao app(dir.path());
    app.principal = &ui;
    Tabela& t = app.banco.SqlDset1;
    t.defineArquivo(arquivo);
    t.abre();
    // Servo 5 in May 2020: 1000 of the table's rows.
    app.selecao.TextoSelecao = QStringLiteral("5");
    ui.escreve("DtEditIni", "01/05/2020");
    ui.escreve("DtEditFim", "31/05/2020");
    QElapsedTimer rel;

    double walk = 1e30;
    for (int vez = 0; vez < 2; ++vez) {
        rel.start();
        qint64 soma = 0;
        for (t.primeiro(); !t.fim(); t.proximo())
            soma += t.texto(QStringLiteral("Endereco")).size() + t.texto(QStringLiteral("DataLin")).size();
        walk = std::min(walk, ms(rel));
    }
    bench::linha("one plain walk first-to-last (Endereco, DataLin)", walk, "ms");

    const long rssAntes = bench::kbStatus("VmRSS");
    rel.start();
    btResultFaixaClick(app);
    bench::linha("Resultado, first use (builds the index)", ms(rel), "ms");
    bench::linha("index memory", (bench::kbStatus("VmRSS") - rssAntes) / 1024.0, "MB");
    const QStringList comIndice = figuras(ui);

    double resultado = 1e30;
    for (int vez = 0; vez < 5; ++vez) {
        ui.mensagens.clear();
        rel.start();
        btResultFaixaClick(app);
        resultado = std::min(resultado, ms(rel));
    }
    bench::linha("Resultado, one servo, one month (index ready)", resultado, "ms", 300);

    // A collection: rows appended and applied, then the next Resultado.
    for (int i = 0; i < 5000; ++i) {
        t.adiciona();
        t.define(QStringLiteral("Endereco"), QString::number(i % 20 + 1));
        t.define(QStringLiteral("Contador"), 12345);
        t.define(QStringLiteral("DataLin"), QStringLiteral("21/05/2024"));
        t.define(i % 2 ? QStringLiteral("Hoff") : QStringLiteral("Hon"), QStringLiteral("08:30:00"));
        t.posta();
    }
    t.aplica();
    ui.mensagens.clear();
    rel.start();
    btResultFaixaClick(app);
    bench::linha("Resultado after a collection of 5000 rows", ms(rel), "ms", 300);
    const bool igualDepois = figuras(ui) == comIndice;

    app.analise.usaIndice = false;
    ui.mensagens.clear();
    rel.start();
    btResultFaixaClick(app);
    bench::linha("Resultado walking every row three times", ms(rel), "ms");
    const bool igual = figuras(ui) == comIndice;

    std::printf("\nfigures %s\nchecks: index and full walk %s, unchanged after the collection %s, builds %lld\n",
                qPrintable(comIndice.join(" | ")), igual ? "agree" : "DIFFER", igualDepois ? "yes" : "NO",
                static_cast<long long>(app.analise.indice.construcoes));
    return igual && igualDepois && app.analise.indice.construcoes == 1 ? 0 : 2;
}
