#include "simulador_embutido.h"

QString IniciaSimuladorEmbutido(int, QObject*) { return {}; }
