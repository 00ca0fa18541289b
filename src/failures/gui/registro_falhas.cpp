/*
 * Wires the failure watch into the main window: its three buttons, the ticks of Timer2, and the
 * failures window's show and close signals. The sound and the notice board are made here only when
 * none is set yet, so ones set beforehand are kept. The button caption follows the window however
 * it is shown or hidden.
 */
#include "aplicacao.h"
#include "core/controles_form1.h"
#include "core/gui/form1.h"
#include "core/gui/janelas.h"
#include "failures/falhas.h"
#include "failures/gui/frmfalhas.h"
#include "failures/gui/som_qt.h"

namespace {
namespace p = controles::Form1;

// "Abrir Falhas" / "Fechar Falhas": shows or hides the failures window without a check.
void btAbrirFrmFalhaClick(Aplicacao& app, TfrmFalhas* janela, Operador& ui) {
    // The dataset is opened before the window may show, so the grid has its rows at the first
    // showing.
    AbreFalhas(app);
    AlternaJanela(janela, ui, p::btAbrirFrmFalha, Falhas::LegendaAbrir, Falhas::LegendaFechar);
}
}  // namespace

void registraFalhas(Janelas& j, Aplicacao& app) {
    TForm1* form = j.Form1;
    TfrmFalhas* janela = j.frmFalhas;
    if (!app.falhas.som)
        app.falhas.som = std::make_unique<SomQt>();
    if (!app.falhas.avisos)
        app.falhas.avisos = std::make_unique<QuadroAvisosQt>(form);
    form->aoClicar(p::btVerificaFalha, [&app] { btVerificaFalhaClick(app); });
    form->aoClicar(p::btFalhas, [&app] { btFalhasClick(app); });
    form->aoClicar(p::btAbrirFrmFalha,
                   [&app, janela, form] { btAbrirFrmFalhaClick(app, janela, form->operador()); });
    // Each tick of Timer2 runs Timer2Timer inside executaHandler with the main window's operator.
    QObject::connect(&app.falhas.Timer2, &QTimer::timeout, form,
                     [&app, form] { executaHandler(form->operador(), [&app] { Timer2Timer(app); }); });
    // FormShow, FormClose.
    QObject::connect(janela, &TfrmFalhas::mostrada, form, [form] {
        form->operador().escreve(p::btAbrirFrmFalha, Falhas::LegendaFechar);
    });
    QObject::connect(janela, &TfrmFalhas::fechada, form, [form] {
        form->operador().escreve(p::btAbrirFrmFalha, Falhas::LegendaAbrir);
    });
}
