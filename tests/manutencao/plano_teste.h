#pragma once
// Fixture of the maintenance tests: the fake bus, the plan's tables open as
// the windows open them at start-up, and stand-ins for the two windows.
#include "../comandos/comum.h"  // plan rows, hour-meter replies
#include "barramento_falso.h"
#include "database/abertura.h"
#include "maintenance/controles_frmmanut.h"
#include "maintenance/manutencao.h"

struct JanelasFalsas : JanelasManutencao {
    OperadorGravador ui{controles::FrmManut::todos};  // the maintenance window
    bool visivel = false;
    int sinalMostrado = 0;
    Operador& manut() override { return ui; }
    bool manutVisivel() const override { return visivel; }
    void mostraManut(bool v) override { visivel = v; }
    void mostraSinal() override { ++sinalMostrado; }
};

// An item of servo a, stored.
inline void novoItem(Aplicacao& app, int a, const QString& nome, double periodo, double tempoIni) {
    Tabela& t = app.banco.SQL3dsTempo;
    t.adiciona();
    t.define("Endereco", a);
    t.define("Manutencao", nome);
    t.define("Periodo", periodo);
    t.define("TempoIni", tempoIni);
    t.posta();
    t.aplica();
}

// A column of every row of a table as the file holds it, "key=value" per row.
inline QStringList noArquivo(const Aplicacao& app, const QString& tabela, const QString& coluna,
                             const QString& chave = "Manutencao") {
    Tabela t(tabela, {}, false);
    t.defineArquivo(Banco::ArquivoPadrao);
    t.defineDiretorioBase(app.dirTrabalho);
    t.abre();
    QStringList l;
    for (t.primeiro(); !t.fim(); t.proximo())
        l << t.texto(chave) + "=" + t.texto(coluna);
    return l;
}

struct Plano : BancadaFalsa {
    explicit Plano(const sim::OpcoesModelo& o = OpcoesTeste()) : BancadaFalsa(o) {
        AbreManutencao(app);
        AbreRelatorio(app);
    }
    JanelasFalsas j;
    Tabela& manut() { return app.banco.SQL3DsManut; }
    Tabela& itens() { return app.banco.SQL3dsTempo; }
    Tabela& sinal() { return app.banco.dsetManSinal; }

    // A servo of the plan with stored totals; it becomes the current servo row.
    void noPlano(int a, double totOn, double prevOn = 0, const QString& nome = {}) {
        linhaManutencao(app, a, totOn, prevOn);
        if (nome.isEmpty())
            return;
        manut().edita();
        manut().define("NomeServo", nome);
        manut().posta();
        manut().aplica();
    }
    void item(int a, const QString& nome, double periodo, double tempoIni) {
        novoItem(app, a, nome, periodo, tempoIni);
    }
    QStringList noArquivo(const QString& tabela, const QString& coluna, const QString& chave = "Manutencao") {
        return ::noArquivo(app, tabela, coluna, chave);
    }
};

// Text of a PDF file, through pdftotext (a PDF printed without fonts has none).
QString textoPdf(const QString& caminho);
