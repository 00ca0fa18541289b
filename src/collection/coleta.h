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
struct Aplicacao;

// Collects positions 1..QtdSelecionados of the selection (button and scheduler).
void ColetaDatalogger(Aplicacao& app);
// Collects the current servo; `atualizaContador`: the box "Autaliza Contador".
void ColetaServo(Aplicacao& app, bool atualizaContador);
// Asks the current servo's byte count into QtdBytesDatalogger. True when a
// count was received (false: nothing sent, port failure or a bad reply).
bool LeQtdDatalogger(Aplicacao& app);
// Reads and judges one reply of `esperado` bytes and stores what it carries
// (the byte count, or a data block at PosicaoRecepcao). True when good.
bool RecebeDatalogger(Aplicacao& app, int esperado);
// Release after reading (register 4) and erase (register 12), current servo.
// True when the servo confirmed it.
bool LiberaDatalogger(Aplicacao& app);
bool ApagaDatalogger(Aplicacao& app);

void Button3Click(Aplicacao& app);          // "Coletar Dados"
void Button4Click(Aplicacao& app);          // "Bytes no Datalogger"
void btRstDataLoggerClick(Aplicacao& app);  // "Limpa DataLogger"
