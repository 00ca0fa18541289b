#pragma once
// The table handles of the program, one per table, living for the whole run.
// Each belongs to a window (noted below) and is opened by it at start-up
// (collection/abertura.h); only SqlDset1 follows the configured path.
#include "database/tabela.h"

struct Banco {
    Banco();
    Banco(const Banco&) = delete;
    Banco& operator=(const Banco&) = delete;

    // Default database file, relative to the working directory.
    static inline const QString ArquivoPadrao = QStringLiteral("dados/KV4620.sqlite");

    // Gives every handle the working directory that relative file names start from.
    void defineDiretorio(const QString& dirTrabalho);

    // Table viewer: the collected records, on CaminhoBD.
    Tabela SqlDset1{QStringLiteral("tbHorimetro"), QStringLiteral("id"), false};
    // Main window: one row per servo.
    Tabela dsetGeral{QStringLiteral("Geral"), QStringLiteral("Endereco"), true};
    // Maintenance window: servos of the plan, their items (detail by
    // Endereco) and the overdue items.
    Tabela SQL3DsManut{QStringLiteral("Manutencao"), QStringLiteral("Endereco"), true};
    Tabela SQL3dsTempo{QStringLiteral("ManTempo"), QStringLiteral("id"), true};
    Tabela dsetManSinal{QStringLiteral("ManSinal"), QStringLiteral("ID"), true};
    // Overdue list: its own copy of ManSinal for the printed report.
    Tabela dsetRel{QStringLiteral("ManSinal"), QString(), false};
    // Failures window: opened at first use.
    Tabela dsetFalhas{QStringLiteral("tbFalhas"), QStringLiteral("id"), false};
};
