// The table viewer over a large tbHorimetro: creation with the first screen
// drawn, page-by-page scrolling with the colour rules, and memory.
// Builds a copy of the installed database with N event rows (default
// 1,000,000; first argument overrides), then prints its figures and goals.
#include "collection/gui/fdatabase.h"
#include "collection/visor_modelo.h"
#include "core/aplicacao.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <cstdio>
#include <fstream>
#include <sqlite3.h>
#include <string>

namespace {
long kbStatus(const char* campo) {
    std::ifstream f("/proc/self/status");
    std::string linha;
    const std::string chave = std::string(campo) + ":";
    while (std::getline(f, linha))
        if (linha.rfind(chave, 0) == 0)
            return std::stol(linha.substr(chave.size()));
    return -1;
}

// Rows of every kind, servos 1 to 20.
bool preenche(const QString& caminho, qint64 n) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(caminho.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return false;
    sqlite3_exec(db, "PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO tbHorimetro (Endereco, NomeServo, Contador, DATATX, HORATX, DataLin, "
                       "Hon, Hoff, HLinOn, HLinOff) VALUES (?,?,?,'22/05/2024','14:30:45',?,?,?,?,?)",
                       -1, &s, nullptr);
    for (qint64 i = 0; i < n; ++i) {
        const std::string end = std::to_string(int(i % 20) + 1);
        const std::string nome = "Servo " + end;
        char hora[16];
        std::snprintf(hora, sizeof hora, "%02d:%02d:%02d", int(i / 3600 % 24), int(i / 60 % 60),
                      int(i % 60));
        sqlite3_bind_text(s, 1, end.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 2, nome.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(s, 3, 1000 + i);
        sqlite3_bind_text(s, 4, "21/05/2024", -1, SQLITE_STATIC);
        for (int k = 0; k < 4; ++k) {
            if (k == int(i / 20 % 4))
                sqlite3_bind_text(s, 5 + k, hora, -1, SQLITE_TRANSIENT);
            else
                sqlite3_bind_null(s, 5 + k);
        }
        if (sqlite3_step(s) != SQLITE_DONE)
            return false;
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    const bool ok = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

struct OperadorMudo : Operador {
    void define(const QString&, const char*, const QVariant&) override {}
    QVariant valor(const QString&, const char*) const override { return {}; }
    void defineCor(const QString&, const QColor&) override {}
    void defineCorTexto(const QString&, const QColor&) override {}
    void defineFoco(const QString&) override {}
    void defineItens(const QString&, const QStringList&) override {}
    QStringList itens(const QString&) const override { return {}; }
    void mensagem(const QString& t, const QString&, Icone) override {
        std::fprintf(stderr, "message: %s\n", qPrintable(t));
    }
    Resposta pergunta(const QString&, Botoes, const QString&, Resposta) override { return Resposta::Cancelar; }
    std::optional<QString> entrada(const QString&, const QString&, const QString&) override { return {}; }
};

void linha(const char* oque, double valor, const char* unidade, double meta) {
    if (meta > 0)
        std::printf("%-48s %10.2f %-3s (goal < %.0f %s) %s\n", oque, valor, unidade, meta, unidade,
                    valor < meta ? "ok" : "MISSED");
    else
        std::printf("%-48s %10.2f %s\n", oque, valor, unidade);
}
}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    const qint64 n = argc > 1 ? QString(argv[1]).toLongLong() : 1000000;
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("dados");
    const QString origem = QStringLiteral(KV_BINARY_DIR "/share/dados/KV4620.sqlite");
    const QString arquivo = dir.filePath("dados/KV4620.sqlite");
    if (!QFile::copy(origem, arquivo)) {
        std::fprintf(stderr, "missing %s (build the target kv_dados)\n", qPrintable(origem));
        return 1;
    }
    QFile(arquivo).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    std::printf("Building tbHorimetro with %lld rows...\n", static_cast<long long>(n));
    if (!preenche(arquivo, n))
        return 1;

    OperadorMudo ui;
    Aplicacao app(dir.path());
    app.principal = &ui;
    app.cfg.CaminhoBD = QStringLiteral("dados/KV4620.sqlite");
    const long rssAntes = kbStatus("VmRSS");
    QElapsedTimer rel;

    rel.start();
    TFDataBase visor(app);
    visor.resize(1100, 700);
    visor.show();
    QAbstractItemModel* m = visor.DBGrid1()->model();
    while (m->rowCount() == 0 && rel.elapsed() < 10000)
        QCoreApplication::processEvents();
    visor.DBGrid1()->viewport()->grab();
    linha("create, open and draw the first screen", rel.nsecsElapsed() / 1e6, "ms", 300);
    std::printf("  rows in the model after the first screen: %d of %lld\n", m->rowCount(),
                static_cast<long long>(n));

    // Page by page, as the operator scrolls: each page drawn with its colours.
    QScrollBar* barra = visor.DBGrid1()->verticalScrollBar();
    const int paginas = 400;
    double pior = 0;
    rel.start();
    for (int p = 0; p < paginas; ++p) {
        QElapsedTimer uma;
        uma.start();
        barra->triggerAction(QAbstractSlider::SliderPageStepAdd);
        QCoreApplication::processEvents();
        visor.DBGrid1()->viewport()->grab();
        pior = std::max(pior, uma.nsecsElapsed() / 1e6);
    }
    const double total = rel.nsecsElapsed() / 1e6;
    linha("page down and draw, mean", total / paginas, "ms", 16);
    linha("page down and draw, worst", pior, "ms", 100);
    std::printf("  rows in the model after %d pages: %d\n", paginas, m->rowCount());

    // The colour rules alone, for every cell of a page.
    ModeloCoresVisor* cores = visor.modelo();
    rel.start();
    int pintadas = 0;
    const int reps = 100;
    for (int r = 0; r < reps; ++r)
        for (int linhaGrade = 0; linhaGrade < 40; ++linhaGrade)
            for (int c = 0; c < cores->columnCount(); ++c)
                pintadas += cores->index(linhaGrade, c).data(Qt::BackgroundRole).isValid();
    linha("colour roles of one page of 40 rows", rel.nsecsElapsed() / 1e6 / reps, "ms", 2);

    linha("memory growth", (kbStatus("VmRSS") - rssAntes) / 1024.0, "MB", 50);
    std::printf("\nchecks: coloured cells per page %d\n", pintadas / reps);
    return m->rowCount() < n ? 0 : 2;  // the table was not loaded whole
}
