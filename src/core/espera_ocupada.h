#pragma once
// Waiting while the bus works. The windows repaint and timers tick, but the
// clicks and keys that reach the program meanwhile are dropped: held back,
// they would be replayed once the operation is over (a double click on
// "Coletar Dados" would run two collections). The pointer shows the busy
// cursor until control is back in an event loop of its own. Input to a modal
// dialog opened meanwhile goes through.
#include <functional>

class QObject;

namespace espera_ocupada {
// Runs pending events (paints, timers) once.
void atualiza();
// The same, but clicks and keys aimed at `permitido` (a button that stops
// the work under way) go through.
void atualizaPermitindo(QObject* permitido);
// Waits ms milliseconds running events.
void espera(int ms);
// Waits up to ms milliseconds running events, returning as soon as `pronto`
// holds (tested every millisecond); true when it held.
bool esperaAte(int ms, const std::function<bool()>& pronto);
}  // namespace espera_ocupada
