#pragma once
// The program's built-in bus: the device model served on a pseudo-terminal.
#include <QString>

class QObject;

// Starts `servos` simulated servos on a pty owned by `dono`; returns the
// port name to list after the system's ports (empty on failure).
QString IniciaSimuladorEmbutido(int servos, QObject* dono);
