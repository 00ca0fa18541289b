#pragma once
// The production port (a local serial port or a bus behind a network gateway,
// chosen by its name) and clock, and the system's serial port names.
#include "link/porta.h"
#include "link/relogio.h"

#include <QStringList>
#include <memory>

std::unique_ptr<PortaSerial> CriaPortaReal();
std::unique_ptr<Relogio> CriaRelogioReal();
QStringList PortasDoSistema();
