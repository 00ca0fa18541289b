/*
 * Links the main window's Button17 to the scheduler window: each press shows or hides the window,
 * and the caption names the next action. When the scheduler's close box hides the window, the
 * caption is set back to "Abrir" as well.
 */
#include "aplicacao.h"
#include "core/controles_form1.h"
#include "core/gui/form1.h"
#include "core/gui/janelas.h"
#include "scheduler/gui/fcolaut.h"

namespace {
const QString Botao = QLatin1String(controles::Form1::Button17);
const QString LegendaAbrir = QStringLiteral("Abrir Coleta Turno");
const QString LegendaFechar = QStringLiteral("Fechar Coleta Turno");

// Shows or hides the scheduler; the caption says what the next press does.
void Button17Click(TFColAut* agenda, Operador& ui) {
    if (agenda->isVisible()) {
        agenda->hide();
        ui.escreve(Botao, LegendaAbrir);
    } else {
        agenda->show();
        agenda->raise();
        agenda->activateWindow();
        ui.escreve(Botao, LegendaFechar);
    }
}
}  // namespace

void registraAgenda(Janelas& j, Aplicacao& app) {
    TForm1* form = j.Form1;
    TFColAut* agenda = j.FColAut;
    form->aoClicar(Botao, [agenda, &app] { Button17Click(agenda, app.ui()); });
    // The close box hides the window without going through Button17Click, so the caption is reset
    // here instead.
    QObject::connect(agenda, &TFColAut::fechada, form,
                     [form] { form->operador().escreve(Botao, LegendaAbrir); });
}
