/*
 * Always reports success; the application argument is not used.
 */
#include "collection/abertura.h"

#include "core/aplicacao.h"

bool AbreGeral(Aplicacao&) { return true; }
