/*
 * Registers nothing: registraBanco ignores both its arguments.
 */
#include "core/gui/janelas.h"

void registraBanco(Janelas&, Aplicacao&) {}
