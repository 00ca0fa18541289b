#pragma once
// What a routine that talks to the servos works with: the bus (port, clock,
// link state, log file), the last readings of the servos, the servo list and
// selection, and the operator edge. The composition root builds it from the
// application; a program without a window builds it from its own parts.
#include "link/leituras.h"
#include "link/transacao.h"

#include <QString>
#include <memory>

struct Aplicacao;
class ListaServos;
class Operador;
struct Selecao;

struct ContextoBarramento {
    ContextoBarramento(Aplicacao& app);  // NOLINT: routines are called with the application
    ContextoBarramento(std::unique_ptr<PortaSerial>& porta, std::unique_ptr<Relogio>& relogio, EstadoLink& link,
                       EstadoComandos& comandos, QString arquivoLog, ListaServos& lista, Selecao& selecao,
                       Operador& operador)
        : porta(porta), relogio(relogio), link(link), comandos(comandos), arquivoLog(std::move(arquivoLog)),
          lista(lista), selecao(selecao), operador(operador) {}

    // The port and the clock can be replaced while the program runs.
    std::unique_ptr<PortaSerial>& porta;
    std::unique_ptr<Relogio>& relogio;
    EstadoLink& link;
    EstadoComandos& comandos;
    QString arquivoLog;
    ListaServos& lista;
    Selecao& selecao;
    Operador& operador;

    Operador& ui() const { return operador; }
};

// The bus of a context: its port, clock, link state and log of failures.
Barramento BarramentoDe(const ContextoBarramento& ctx);
