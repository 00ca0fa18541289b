#pragma once
// "Caminho BD": moves the collected records (tbHorimetro) to another database file.
#include "database/abertura.h"

void Button13Click(const ContextoBanco& ctx);
