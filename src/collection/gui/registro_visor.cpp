#include "core/gui/janelas.h"

void registraVisor(Janelas&, Aplicacao&) {}
