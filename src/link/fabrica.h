#pragma once
// The production port and clock, and the system's serial port names.
#include "link/porta.h"
#include "link/relogio.h"

#include <QStringList>
#include <memory>

std::unique_ptr<PortaSerial> CriaPortaReal();
std::unique_ptr<Relogio> CriaRelogioReal();
QStringList PortasDoSistema();
