#include "aplicacao.h"
#include "core/edicao_lista.h"
#include "core/gui/form1.h"
#include "core/gui/janelas.h"
#include "core/gui/visor_log.h"
#include "principal.h"

#include <QMessageBox>

void registraNucleo(Janelas& j, Aplicacao& app) {
    TForm1& f = *j.Form1;
    QObject::connect(&f, &TForm1::ListBox1Click, &f, [&app, &f] {
        executaHandler(f.operador(), [&] { VerificaSelecao(app.lista, app.selecao, app.ui()); });
    });
    f.aoClicar("Button14", [&app] { Button14Click(app); });
    f.aoEscolher("ComComboBox1", [&app](int i) { ComComboBox1Change(app, i); });
    f.aoOperadorMudar("ckbAtualizaContador", [&app] { ckbAtualizaContadorChange(app); });
    f.aoOperadorMudar("ckbComunicacaoRapida", [&app] { ckbComunicacaoRapidaChange(app); });
    VisorLogJanela* visor = j.visorLog;
    f.aoClicar("Button5", [&app, visor] { Button5Click(app, *visor); });
    f.aoClicar("Button15", [&app, visor] { Button15Click(app, *visor); });
    f.aoClicar("btAbout", [&app] { btAboutClick(app); });
    f.aoClicar("btAddMaq", [&app] { btAddMaqClick(app); });
    f.aoClicar("btApagaMaq", [&app] { btApagaMaqClick(app); });
    f.aoClicar("btAlterar", [&app] { btAlterarClick(app); });
    f.aoClicar("Button20", [&f] { f.close(); });
}
