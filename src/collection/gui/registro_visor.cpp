/*
 * Wires the main form's controls for the database viewer. Button7 toggles the viewer window
 * between its open and close captions, and btDelTabelas runs btDelTabelasClick. The viewer's
 * fechada signal restores Button7's caption, and Esc inside the viewer clicks Button7. The lambdas
 * capture app by reference, so the Aplicacao must outlive the form.
 */
#include "aplicacao.h"
#include "collection/gui/fdatabase.h"
#include "collection/visor.h"
#include "commands/apaga_tabelas.h"
#include "core/gui/form1.h"
#include "core/gui/janelas.h"

#include <QPushButton>
#include <QShortcut>

void registraVisor(Janelas& j, Aplicacao& app) {
    TForm1* form = j.Form1;
    TFDataBase* visor = j.FDataBase;
    form->aoClicar(QStringLiteral("Button7"), [visor, &app] {
        AlternaJanela(visor, app.ui(), QStringLiteral("Button7"), Visor::LegendaAbrir, Visor::LegendaFechar);
    });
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
