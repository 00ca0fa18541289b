#pragma once
// Openings of the table handles at start-up, one per window, each with its
// own failure message. A failed opening leaves its handles closed and
// start-up goes on.
#include <QString>

struct Aplicacao;
struct Banco;
struct Configuracao;
class Operador;

// What the database routines of the windows work with: the table handles,
// the settings (the collected records' path) and the operator edge.
struct ContextoBanco {
    ContextoBanco(Aplicacao& app);  // NOLINT: built at the composition root
    ContextoBanco(Banco& banco, Configuracao& cfg, QString arquivoConfig, Operador& operador)
        : banco(banco), cfg(cfg), arquivoConfig(std::move(arquivoConfig)), operador(operador) {}
    Banco& banco;
    Configuracao& cfg;
    QString arquivoConfig;  // the configuration file
    Operador& operador;
    Operador& ui() const { return operador; }
};

// Main window, end of FormCreate: dsetGeral (E026).
bool AbreGeral(const ContextoBanco& ctx);
// Table viewer: SqlDset1 on CaminhoBD (E053).
bool AbreHorimetro(const ContextoBanco& ctx);
// Maintenance window: SQL3DsManut, SQL3dsTempo, dsetManSinal (E052).
bool AbreManutencao(const ContextoBanco& ctx);
// Overdue list: dsetRel (E055).
bool AbreRelatorio(const ContextoBanco& ctx);
