#include "aplicacao.h"
#include "core/gui/form1.h"
#include "core/gui/janelas.h"
#include "lib/simulador_embutido.h"
#include "link/fabrica.h"

#include <QApplication>
#include <QDir>

#include <cstdio>
#include <cstring>

int main(int argc, char* argv[]) {
    // For the run script: the index the simulated port takes in the port list.
    for (int k = 1; k < argc; ++k)
        if (std::strcmp(argv[k], "--indice-porta-simulada") == 0) {
            std::printf("%lld\n", static_cast<long long>(PortasDoSistema().size()));
            return 0;
        }

    QApplication a(argc, argv);
    // No display name: the window manager would append it to every caption.

    // --simulador [N]: serve N simulated servos (default 4) on a built-in bus.
    int servosSimulados = -1;
    const QStringList args = QApplication::arguments();
    const int i = args.indexOf(QStringLiteral("--simulador"));
    if (i >= 0) {
        bool ok = false;
        const int n = i + 1 < args.size() ? args[i + 1].toInt(&ok) : 0;
        servosSimulados = ok && n > 0 ? n : 4;
    }

    Aplicacao app(QDir::currentPath());
    app.porta = CriaPortaReal();
    app.relogio = CriaRelogioReal();
    QString portaSimulada;
    if (servosSimulados > 0)
        portaSimulada = IniciaSimuladorEmbutido(servosSimulados, &a);
    app.listaPortas = [portaSimulada] {
        QStringList l = PortasDoSistema();
        if (!portaSimulada.isEmpty())
            l << portaSimulada;
        return l;
    };

    Janelas j = CriaJanelas(app);
    j.Form1->show();
    return a.exec();
}
