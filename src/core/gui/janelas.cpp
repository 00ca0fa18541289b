/*
 * Builds the main window and, parented to it, the log viewer and every secondary window, then
 * connects them all to their handlers. The main window comes first and its operator becomes
 * app.principal. The core handlers are attached before FormCreate runs, and the background
 * forwarder's signals are connected after it. The secondary windows are created next and get their
 * key handling. The per-subsystem registrations run last, once every pointer in Janelas is set.
 * AlternaJanela shows or hides a secondary window from a main-window button and flips that
 * button's caption.
 */
#include "core/gui/janelas.h"

#include "aplicacao.h"
#include "link/escritor_log.h"
#include "collection/gui/fdatabase.h"
#include "core/gui/acessibilidade.h"
#include "core/gui/form1.h"
#include "core/gui/visor_log.h"
#include "analysis/gui/frmgraficos.h"
#include "failures/gui/frmfalhas.h"
#include "maintenance/gui/frmmanut.h"
#include "maintenance/gui/frmsinal.h"
#include "principal.h"
#include "scheduler/gui/fcolaut.h"

#include <QWidget>

Janelas CriaJanelas(Aplicacao& app) {
    Janelas j;
    j.Form1 = new TForm1(app);
    // Closing the main window deletes it, and with it every window created below with it as
    // parent.
    j.Form1->setAttribute(Qt::WA_DeleteOnClose);
    // app.principal points into Form1's operator, so it is valid only while Form1 exists.
    app.principal = &j.Form1->operador();
    j.visorLog = new VisorLogJanela(j.Form1);
    // Handlers are attached before FormCreate so that its control changes
    // look as they will at run time.
    registraNucleo(j, app);
    executaHandler(app.ui(), [&] { FormCreate(app); });
    // Only when a central forwarder exists: its state text goes to the lbBancoCentral control, and
    // each log line is appended to the log file through a new EscritorLog. Form1 is the context
    // object, so both connections end with the window. The lambdas hold app by reference, so app
    // must outlive Form1.
    if (app.central) {
        QObject::connect(app.central.get(), &EncaminhadorFundo::estadoMudou, j.Form1,
                         [&app](const QString& t) { app.ui().escreve(QStringLiteral("lbBancoCentral"), t); });
        QObject::connect(app.central.get(), &EncaminhadorFundo::registro, j.Form1,
                         [&app](const QString& linha) { EscritorLog{app.arquivo(Aplicacao::ArquivoLog), {}}.grava(linha); });
    }

    j.FDataBase = new TFDataBase(app, j.Form1);
    j.FColAut = new TFColAut(app, j.Form1);
    j.FrmManut = new TFrmManut(app, j.Form1);
    j.frmSinal = new TfrmSinal(app, j.Form1);
    j.frmFalhas = new TfrmFalhas(app, j.Form1);
    j.frmGraficos = new TfrmGraficos(j.Form1);

    // The log viewer and the six secondary windows get teclasDaJanela; Form1 is not in this list.
    for (QWidget* janela : std::initializer_list<QWidget*>{j.visorLog, j.FDataBase, j.FColAut, j.FrmManut,
                                                            j.frmSinal, j.frmFalhas, j.frmGraficos})
        teclasDaJanela(janela);

    // These take the filled Janelas, so they must run after every window above exists.
    registraComandos(j, app);
    registraBanco(j, app);
    registraColeta(j, app);
    registraVisor(j, app);
    registraAnalise(j, app);
    registraAgenda(j, app);
    registraManutencao(j, app);
    registraFalhas(j, app);
    return j;
}

// The action depends on whether the window is visible now. Showing also raises and activates it,
// so a window hidden behind others comes to the front. The caption always names the next action.
void AlternaJanela(QWidget* janela, Operador& ui, const QString& botao, const QString& legendaAbrir,
                   const QString& legendaFechar) {
    if (janela->isVisible()) {
        janela->hide();
        ui.escreve(botao, legendaAbrir);
    } else {
        janela->show();
        janela->raise();
        janela->activateWindow();
        ui.escreve(botao, legendaFechar);
    }
}
