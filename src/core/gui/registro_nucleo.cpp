/*
 * Connects the main window's core controls, the servo list, the COM port box, the counter and
 * fast-link checkboxes, the log buttons and the machine add, delete and change buttons, to their
 * handlers. Each handler holds app by reference. Signals connected directly on TForm1 are wrapped
 * in executaHandler with the window's operator. A five-second timer gives the serial port back
 * whenever it is open and the link is idle.
 */
#include "aplicacao.h"
#include "core/edicao_lista.h"
#include "core/gui/form1.h"
#include "core/gui/janelas.h"
#include "core/gui/visor_log.h"
#include "link/transacao.h"
#include "principal.h"

#include <QMessageBox>
#include <QTimer>

void registraNucleo(Janelas& j, Aplicacao& app) {
    TForm1& f = *j.Form1;
    // ListBox1Click checks the servo selection against the list through the window's operator.
    QObject::connect(&f, &TForm1::ListBox1Click, &f, [&app, &f] {
        executaHandler(f.operador(), [&] { VerificaSelecao(app.lista, app.selecao, app.ui()); });
    });
    f.aoClicar("Button14", [&app] { Button14Click(app); });
    f.aoEscolher("ComComboBox1", [&app](int i) { ComComboBox1Change(app, i); });
    QObject::connect(&f, &TForm1::PortaDigitada, &f, [&app, &f](const QString& texto) {
        executaHandler(f.operador(), [&] { ComComboBox1Digitada(app, texto); });
    });
    f.aoOperadorMudar("ckbAtualizaContador", [&app] { ckbAtualizaContadorChange(app); });
    f.aoOperadorMudar("ckbComunicacaoRapida", [&app] { ckbComunicacaoRapidaChange(app); });
    // The viewer pointer is copied into the lambdas instead of capturing j. j is CriaJanelas'
    // local, returned by value, so a reference to it would dangle.
    VisorLogJanela* visor = j.visorLog;
    f.aoClicar("Button5", [&app, visor] { Button5Click(app, *visor); });
    // Only the operator closing the viewer sends fechada; hiding it from code does not trigger
    // LogFechado.
    QObject::connect(visor, &VisorLogJanela::fechada, &f,
                     [&app, &f] { executaHandler(f.operador(), [&app] { LogFechado(app); }); });
    f.aoClicar("Button15", [&app, visor] { Button15Click(app, *visor); });
    f.aoClicar("btAbout", [&app] { btAboutClick(app); });
    f.aoClicar("btAddMaq", [&app] { btAddMaqClick(app); });
    f.aoClicar("btApagaMaq", [&app] { btApagaMaqClick(app); });
    f.aoClicar("btAlterar", [&app] { btAlterarClick(app); });
    // Closing Form1 deletes it (it has WA_DeleteOnClose), and with it the windows parented to it.
    f.aoClicar("Button20", [&f] { f.close(); });

    // Between commands the port, and with it the bus lock, is given back, so
    // the collection service can work while the window stays open.
    auto* livre = new QTimer(&f);
    // The timer is owned by Form1 and stops with it. On each tick the port is closed only if it is
    // open and the link reports no operation in progress.
    livre->setInterval(5000);
    QObject::connect(livre, &QTimer::timeout, &f, [&app] {
        if (app.porta && app.porta->aberta() && !LinkOcupado(app.link))
            app.porta->fecha();
    });
    livre->start();
}
