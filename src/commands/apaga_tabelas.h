#pragma once
// "Deletar Todas Tabelas" (page Admin): returns database and servos to a fresh
// installation. Every table but Geral is emptied, then the hour meters and
// dataloggers of all servos are reset through the broadcast address.
#include <QString>

#include "commands/comandos.h"
class Tabela;

void btDelTabelasClick(const ContextoComandos& ctx);

