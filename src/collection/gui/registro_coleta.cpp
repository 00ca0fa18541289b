#include "core/gui/janelas.h"

void registraColeta(Janelas&, Aplicacao&) {}
