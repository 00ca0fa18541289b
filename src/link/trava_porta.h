#pragma once
// One bus, one master: a lock file per serial device, held while a program
// has the port open, so the window, the service and a command never talk on
// the same bus at once. A lock left by a program that died (its process is
// gone from this host) is taken over, whichever user held it.
//
// Locks live in one folder that every member of the serial group may write
// and that has no sticky bit, so one user can remove another's dead lock:
// KV4620_TRAVAS when set, else /run/kv4620 (made by the package), else
// kv4620-travas in the temporary folder (made open to all on first use).
// One device reached under several names (ttyUSB0, /dev/ttyUSB0, a link in
// /dev/serial/by-id) has one lock; a bus behind a network gateway has one
// lock per endpoint (host and port), whichever framing names it. Within one
// process a lock is counted, so a command that holds it may open the port
// again.
#include <QString>

namespace TravaPorta {
// Takes the lock of port `porta`. False when it cannot: `motivo` then holds
// the operator's text (E080 naming the holder, or E085 naming a lock folder
// that cannot be used) and `pastaFalhou` tells the second case.
bool adquire(const QString& porta, QString* motivo = nullptr, bool* pastaFalhou = nullptr);
// Gives back one hold of this process; the last one removes the file.
void libera(const QString& porta);
// The folder in force and the lock file of a port.
QString pasta();
QString arquivo(const QString& porta);
// The device behind a port name: /dev/ added to a bare name, links resolved;
// rede:host:port for a network bus.
QString dispositivo(const QString& porta);
// The message shown when the port is held by another program.
QString textoOcupada(const QString& porta, const QString& dono);
}  // namespace TravaPorta
