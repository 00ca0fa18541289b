/*
 * Builds the windows on a recording port, a virtual clock and one listed port.
 */
#include "janelas_teste.h"

JanelasTeste::JanelasTeste() {
    auto p = std::make_unique<PortaGravadora>();
    porta = p.get();
    app.porta = std::move(p);
    app.relogio = std::make_unique<RelogioVirtual>();
    app.listaPortas = [] { return QStringList{"/dev/ttyUSB0"}; };
    j = CriaJanelas(app);
}
