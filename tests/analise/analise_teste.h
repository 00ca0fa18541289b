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

// The data a real bus produces, servo by servo: power lost while working,
// lost and doubled events, runs across midnight. 20/05 and 21/05 are the two days.
inline void dadosReais(BancadaAnalise& b) {
    b.linhas({// 1: power lost while working, across midnight.
              {"1", "20/05/2024", "HLinOn", "20:00:00"},
              {"1", "20/05/2024", "Hon", "23:00:00"},
              {"1", "21/05/2024", "HLinOff", "01:00:00"},
              {"1", "21/05/2024", "HLinOn", "06:00:00"},
              {"1", "21/05/2024", "Hon", "07:00:00"},
              {"1", "21/05/2024", "Hoff", "08:00:00"},
              // 2: power lost while working, within one day.
              {"2", "21/05/2024", "HLinOn", "06:00:00"},
              {"2", "21/05/2024", "Hon", "07:00:00"},
              {"2", "21/05/2024", "HLinOff", "09:00:00"},
              {"2", "21/05/2024", "HLinOn", "10:00:00"},
              {"2", "21/05/2024", "Hon", "11:00:00"},
              {"2", "21/05/2024", "Hoff", "12:00:00"},
              // 3: a doubled stop.
              {"3", "21/05/2024", "Hon", "08:00:00"},
              {"3", "21/05/2024", "Hoff", "12:00:00"},
              {"3", "21/05/2024", "Hoff", "12:00:03"},
              {"3", "21/05/2024", "Hon", "13:00:00"},
              {"3", "21/05/2024", "Hoff", "17:00:00"},
              // 4: a doubled stop after a run across midnight.
              {"4", "20/05/2024", "Hon", "20:00:00"},
              {"4", "21/05/2024", "Hoff", "02:00:00"},
              {"4", "21/05/2024", "Hoff", "02:00:03"},
              {"4", "21/05/2024", "Hon", "05:00:00"},
              {"4", "21/05/2024", "Hoff", "06:00:00"},
              // 5: a lost stop.
              {"5", "21/05/2024", "Hon", "08:00:00"},
              {"5", "21/05/2024", "Hon", "13:00:00"},
              {"5", "21/05/2024", "Hoff", "17:00:00"},
              // 6: a doubled start across midnight, ended by a stop and a power-off.
              {"6", "20/05/2024", "HLinOn", "18:00:00"},
              {"6", "20/05/2024", "Hon", "20:00:00"},
              {"6", "21/05/2024", "Hon", "01:00:00"},
              {"6", "21/05/2024", "Hoff", "03:00:00"},
              {"6", "21/05/2024", "HLinOff", "04:00:00"},
              // 7: a stop while switched off, and a power-on while working (its power-off lost).
              {"7", "21/05/2024", "HLinOn", "06:00:00"},
              {"7", "21/05/2024", "HLinOff", "07:00:00"},
              {"7", "21/05/2024", "Hoff", "07:30:00"},
              {"7", "21/05/2024", "HLinOn", "08:00:00"},
              {"7", "21/05/2024", "Hon", "09:00:00"},
              {"7", "21/05/2024", "HLinOn", "11:00:00"},
              {"7", "21/05/2024", "HLinOff", "12:00:00"},
              // 8: energised and stopped over a day without events.
              {"8", "19/05/2024", "HLinOn", "22:00:00"},
              {"8", "21/05/2024", "HLinOff", "02:00:00"}});
}

// Rows missing or out of order, from Friday 14/06/2024 to Monday 17/06/2024
// and around: lost power-offs, a device clock set back, a day stored out of order.
inline void dadosFaltando(BancadaAnalise& b) {
    b.linhas({// 1: a run from Friday 16:00 whose power-off was lost; power back on Monday.
              {"1", "14/06/2024", "HLinOn", "06:00:00", "10"},
              {"1", "14/06/2024", "Hon", "16:00:00", "10"},
              {"1", "17/06/2024", "HLinOn", "06:00:00", "40"},
              {"1", "17/06/2024", "Hon", "07:00:00", "40"},
              {"1", "17/06/2024", "Hoff", "09:00:00", "45"},
              {"1", "17/06/2024", "HLinOff", "18:00:00", "45"},
              // 2: the same after a stop.
              {"2", "14/06/2024", "HLinOn", "06:00:00", nullptr},
              {"2", "14/06/2024", "Hon", "08:00:00", nullptr},
              {"2", "14/06/2024", "Hoff", "16:00:00", nullptr},
              {"2", "17/06/2024", "HLinOn", "06:00:00", nullptr},
              {"2", "17/06/2024", "HLinOff", "07:00:00", nullptr},
              // 3: a lost power-off, then a run still open on Monday.
              {"3", "14/06/2024", "Hon", "16:00:00"},
              {"3", "17/06/2024", "HLinOn", "06:00:00"},
              {"3", "17/06/2024", "Hon", "07:00:00"},
              // 4: a run on 03/06, then the clock set back to 01/01/2024.
              {"4", "03/06/2024", "HLinOn", "08:00:00"},
              {"4", "03/06/2024", "Hon", "09:00:00"},
              {"4", "01/01/2024", "HLinOn", "00:05:00"},
              {"4", "01/01/2024", "Hon", "00:10:00"},
              {"4", "01/01/2024", "Hoff", "02:00:00"},
              // 5: a day stored out of time order.
              {"5", "05/06/2024", "HLinOn", "07:00:00"},
              {"5", "05/06/2024", "Hoff", "12:00:00"},
              {"5", "05/06/2024", "Hon", "08:00:00"},
              {"5", "05/06/2024", "HLinOff", "18:00:00"}});
}

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// Hours as the page shows them (the tests pin the comma separator).
inline QString h(double horas) { return QString::number(horas, 'f', 3).replace('.', ','); }
