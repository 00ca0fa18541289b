/*
 * Connects the main form's Button13 click to Button13Click with the application.
 */
#include "aplicacao.h"
#include "core/gui/form1.h"
#include "core/gui/janelas.h"
#include "database/caminho_bd.h"

void registraBanco(Janelas& j, Aplicacao& app) {
    j.Form1->aoClicar("Button13", [&app] { Button13Click(app); });
}
