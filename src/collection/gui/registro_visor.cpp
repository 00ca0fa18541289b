#include "collection/apaga_tabelas.h"
#include "collection/gui/fdatabase.h"
#include "collection/visor.h"
#include "aplicacao.h"
#include "core/gui/form1.h"
#include "core/gui/janelas.h"

#include <QPushButton>
#include <QShortcut>

namespace {
// Shows or hides the viewer; the caption says what the next press does.
void Button7Click(TFDataBase* visor, Operador& ui) {
    if (visor->isVisible()) {
        visor->hide();
        ui.escreve(QStringLiteral("Button7"), Visor::LegendaAbrir);
    } else {
        visor->show();
        visor->raise();
        visor->activateWindow();
        ui.escreve(QStringLiteral("Button7"), Visor::LegendaFechar);
    }
}
}  // namespace

void registraVisor(Janelas& j, Aplicacao& app) {
    TForm1* form = j.Form1;
    TFDataBase* visor = j.FDataBase;
    form->aoClicar(QStringLiteral("Button7"), [visor, &app] { Button7Click(visor, app.ui()); });
    form->aoClicar(QStringLiteral("btDelTabelas"), [&app] { btDelTabelasClick(app); });
    // FormClose.
    QObject::connect(visor, &TFDataBase::fechada, form, [form] {
        form->operador().escreve(QStringLiteral("Button7"), Visor::LegendaAbrirAposFechar);
    });
    // Esc in the viewer works as in the main window: Button7 is the cancel button.
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), visor);
    QObject::connect(esc, &QShortcut::activated, form,
                     [form] { form->controle<QPushButton>(QStringLiteral("Button7"))->click(); });
}
