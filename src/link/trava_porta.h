#pragma once
// One bus, one master: a lock file per serial port, held while a program has
// the port open, so the window, the service and a command never talk on the
// same bus at once. A lock left by a program that died is taken over.
//
// Locks live in one folder shared by every user of the PC (the temporary
// folder, or KV4620_TRAVAS when set); within one process a port's lock is
// counted, so a command that holds it may open the port again.
#include <QString>

namespace TravaPorta {
// Takes the lock of port `porta`; false when another program holds it, with
// `dono` naming it ("kv4620 agenda, processo 1234, em host").
bool adquire(const QString& porta, QString* dono = nullptr);
// Gives back one hold of this process; the last one removes the file.
void libera(const QString& porta);
// The lock file of a port.
QString arquivo(const QString& porta);
// The message shown when the port is held by another program.
QString textoOcupada(const QString& porta, const QString& dono);
}  // namespace TravaPorta
