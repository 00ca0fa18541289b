#pragma once
// Waiting while the bus works. The windows repaint and timers tick, but the
// clicks and keys that reach the program meanwhile are dropped: held back,
// they would be replayed once the operation is over (a double click on
// "Coletar Dados" would run two collections). The pointer shows the busy
// cursor until control is back in an event loop of its own. Input to a modal
// dialog opened meanwhile goes through.
namespace espera_ocupada {
// Runs pending events (paints, timers) once.
void atualiza();
// Waits ms milliseconds running events.
void espera(int ms);
}  // namespace espera_ocupada
