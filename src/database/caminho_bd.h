#pragma once
// "Caminho BD": moves the collected records (tbHorimetro) to another database file.
struct Aplicacao;

void Button13Click(Aplicacao& app);
