#pragma once
// Handlers of the main window that touch stored settings, not the device.
#include "central/central.h"

#include <QString>
#include <optional>

struct Aplicacao;

// Shows and closes the log file in a read-only viewer of our own.
class VisorLog {
public:
    virtual ~VisorLog() = default;
    virtual void abre(const QString& caminho) = 0;
    virtual void fecha() = 0;
};

// Start-up up to the database: machine list, settings, the port. False when
// start-up stops there (its message shown); FormCreate then opens no table.
bool PreparaInicio(Aplicacao& app);
// The central database's keys, with the local file prepared for forwarding
// (before any table is opened); nullopt when forwarding is off.
std::optional<Central::Config> PreparaCentral(Aplicacao& app);
void FormCreate(Aplicacao& app);
void Button14Click(Aplicacao& app);
void ComComboBox1Change(Aplicacao& app, int indice);
// A port typed in full in the list's field (a device path, tcp://HOST:PORTA,
// mbtcp://HOST[:PORTA]): chosen and stored as Porta=, standing for PSerial.
void ComComboBox1Digitada(Aplicacao& app, const QString& texto);
// The counter-update box changed by the operator's hand (click, double
// click, keyboard): stores its new state.
void ckbAtualizaContadorChange(Aplicacao& app);
// The fast-pacing box changed by the operator: stores it and paces the bus by it.
void ckbComunicacaoRapidaChange(Aplicacao& app);
void Button5Click(Aplicacao& app, VisorLog& visor);
// The log window closed by the operator there (Esc, its close button): the button says so.
void LogFechado(Aplicacao& app);
void Button15Click(Aplicacao& app, VisorLog& visor);
void btAboutClick(Aplicacao& app);

// Applies the configuration byte to the port and to the boxes of the
// page "Configurar" (speed bits, summer time, parity).
void AplicaConfig(Aplicacao& app);
