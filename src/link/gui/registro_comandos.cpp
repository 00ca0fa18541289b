/*
 * An empty registration that connects no handlers to any window.
 */
#include "core/gui/janelas.h"

void registraComandos(Janelas&, Aplicacao&) {}
