#include "analysis/analise.h"
#include "analysis/graficos.h"
#include "analysis/gui/frmgraficos.h"
#include "aplicacao.h"
#include "core/gui/form1.h"
#include "core/gui/janelas.h"
#include "export/exporta_janelas.h"

void registraAnalise(Janelas& j, Aplicacao& app) {
    j.Form1->aoClicar("btResultFaixa", [&app] { btResultFaixaClick(app); });
    j.Form1->aoClicar("Button19", [&app] { Button19Click(app); });
    j.Form1->aoClicar("btExportaFiguras", [&app] { btExportaFigurasClick(app, app.lista); });
    // Each press draws the page's range and selection anew.
    j.Form1->aoClicar("btGraficos", [&app, janela = j.frmGraficos] {
        auto dados = btGraficosClick(app, app.lista);
        if (!dados)
            return;
        janela->mostra(std::move(*dados));
        janela->show();
        janela->raise();
        janela->activateWindow();
    });
    // The operator's own ticks only: "Resultado" clears the box and runs the
    // handler itself.
    j.Form1->aoClicar("CheckBox3", [&app] { CheckBox3Change(app); });
}
