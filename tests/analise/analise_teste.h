#pragma once
// A test application with tbHorimetro rows written through its handle, the
// recorder as the main window and a clock that stands still.
#include "analysis/analise.h"
#include "aplicacao.h"
#include "core/controles_form1.h"
#include "dir_teste.h"
#include "gravador.h"
#include "porta_teste.h"

#include <initializer_list>
#include <ostream>

// One event row: servo, DataLin, kind (Hon, Hoff, HLinOn, HLinOff), time, counter.
struct Ev {
    const char* endereco;
    const char* data;
    const char* tipo;
    const char* hora;
    const char* contador = "100";
};

struct BancadaAnalise {
    DirTeste dir;
    OperadorGravador ui{controles::Form1::todos};
    Aplicacao app{dir.caminho()};
    RelogioVirtual* relogio;

    explicit BancadaAnalise(bool usaIndice = true) {
        auto r = std::make_unique<RelogioVirtual>();
        relogio = r.get();
        app.relogio = std::move(r);
        app.principal = &ui;
        app.analise.usaIndice = usaIndice;
        Tabela& t = app.banco.SqlDset1;
        t.defineArquivo(Banco::ArquivoPadrao);
        t.abre();
    }
    Tabela& t() { return app.banco.SqlDset1; }
    ContextoAnalise ctx() { return ContextoAnalise(app); }
    // Posts the rows and applies them (`aplica` false: they stay posted).
    void linhas(std::initializer_list<Ev> evs, bool aplica = true) {
        for (const Ev& e : evs) {
            t().adiciona();
            t().define("Endereco", e.endereco);
            t().define("NomeServo", QStringLiteral("Servo ") + e.endereco);
            if (e.contador)
                t().define("Contador", e.contador);
            t().define("DATATX", "22/05/2024");
            t().define("HORATX", "14:30:45");
            if (e.data)
                t().define("DataLin", e.data);
            t().define(e.tipo, e.hora);
            t().posta();
        }
        if (aplica)
            t().aplica();
    }
    void servo(const QString& texto) { app.selecao.TextoSelecao = texto; }
    void faixa(const QString& ini, const QString& fim) {
        ui.escreve("DtEditIni", ini);
        ui.escreve("DtEditFim", fim);
    }
    QString tx(const char* controle) const { return ui.texto(controle); }
    // The eight figures of the page, hours then h:m, row by row.
    QStringList figuras() const {
        QStringList r;
        for (const char* c : {"teTrabalhado", "teTrabalhoSexa", "teParado", "teParadoSexa", "teEnergizado",
                              "teEnergizadoSexa", "teTDesligado", "teTDesligadoSexa"})
            r << ui.texto(c);
        return r;
    }
};

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
