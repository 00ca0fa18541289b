#pragma once
// The collection run: for every selected servo, the datalogger byte count,
// the data blocks (up to 125 registers each, from register 50), the piece
// counter, the decoding into tbHorimetro and the release. Also the two other
// datalogger commands of the main window: byte count and erase.
//
// A servo whose byte count or any data block fails is logged and skipped,
// keeping its events; its rows reach the database, all of them in one
// transaction, before its release, and a servo whose rows could not all be
// stored is not released.
#include "link/contexto.h"

struct Banco;
struct Configuracao;
struct EstadoColeta;

// What the collection works with: the bus, its own state, the table handles
// (the collected records) and the settings (their file's path).
struct ContextoColeta : ContextoBarramento {
    ContextoColeta(Aplicacao& app);  // NOLINT: built at the composition root
    ContextoColeta(const ContextoBarramento& bus, EstadoColeta& coleta, Banco& banco, Configuracao& cfg,
                   QString arquivoConfig)
        : ContextoBarramento(bus), coleta(coleta), banco(banco), cfg(cfg), arquivoConfig(std::move(arquivoConfig)) {}
    EstadoColeta& coleta;
    Banco& banco;
    Configuracao& cfg;
    QString arquivoConfig;  // the configuration file
};

// Collects positions 1..QtdSelecionados of the selection (button and scheduler).
void ColetaDatalogger(const ContextoColeta& ctx);
// Collects the current servo; `atualizaContador`: the box "Autaliza Contador".
void ColetaServo(const ContextoColeta& ctx, bool atualizaContador);
// Asks the current servo's byte count into QtdBytesDatalogger. True when a
// count was received (false: nothing sent, port failure or a bad reply).
bool LeQtdDatalogger(const ContextoColeta& ctx);
// Reads and judges one reply of `esperado` bytes and stores what it carries
// (the byte count, or a data block at PosicaoRecepcao). True when good.
bool RecebeDatalogger(const ContextoColeta& ctx, int esperado);
// Release after reading (register 4) and erase (register 12), current servo.
// True when the servo confirmed it.
bool LiberaDatalogger(const ContextoColeta& ctx);
bool ApagaDatalogger(const ContextoColeta& ctx);

void Button3Click(const ContextoColeta& ctx);          // "Coletar Dados"
void Button4Click(const ContextoColeta& ctx);          // "Bytes no Datalogger"
void btRstDataLoggerClick(const ContextoColeta& ctx);  // "Limpa DataLogger"
