#pragma once
// Adding, removing and renaming servos of the list (page "Admin", group
// "Edicao"): the list, the machine list file and the table Geral.
struct Aplicacao;

void btAddMaqClick(Aplicacao& app);
void btApagaMaqClick(Aplicacao& app);
void btAlterarClick(Aplicacao& app);
