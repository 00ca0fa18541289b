#include "collection/coleta.h"
#include "aplicacao.h"
#include "core/gui/form1.h"
#include "core/gui/janelas.h"

void registraColeta(Janelas& j, Aplicacao& app) {
    // Button3 is the window's default button: Enter clicks it too.
    j.Form1->aoClicar("Button3", [&app] {
        Button3Click(app);
        if (app.central)
            app.central->agora();  // the new rows leave for the central database at once
    });
    j.Form1->aoClicar("Button4", [&app] { Button4Click(app); });
    j.Form1->aoClicar("btRstDataLogger", [&app] { btRstDataLoggerClick(app); });
}
