#include "analysis/analise.h"
#include "aplicacao.h"
#include "core/gui/form1.h"
#include "core/gui/janelas.h"
#include "export/exporta_janelas.h"

void registraAnalise(Janelas& j, Aplicacao& app) {
    j.Form1->aoClicar("btResultFaixa", [&app] { btResultFaixaClick(app); });
    j.Form1->aoClicar("Button19", [&app] { Button19Click(app); });
    j.Form1->aoClicar("btExportaFiguras", [&app] { btExportaFigurasClick(app, app.lista); });
    // The operator's own ticks only: "Resultado" clears the box and runs the
    // handler itself.
    j.Form1->aoClicar("CheckBox3", [&app] { CheckBox3Change(app); });
}
