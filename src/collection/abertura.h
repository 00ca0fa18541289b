#pragma once
struct Aplicacao;

// Opens dsetGeral at the end of the main window's start-up (E026 on failure).
bool AbreGeral(Aplicacao& app);
