#include "analysis/gui/comando_grafico.h"
#include "aplicacao.h"
#include "cli/linha_comando.h"
#include "core/gui/form1.h"
#include "core/gui/janelas.h"
#include "core/traducoes.h"
#include "lib/simulador_embutido.h"
#include "link/fabrica.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char* argv[]) {
    // For the run script: the index the simulated port takes in the port list.
    for (int k = 1; k < argc; ++k)
        if (std::strcmp(argv[k], "--indice-porta-simulada") == 0) {
            std::printf("%lld\n", static_cast<long long>(PortasDoSistema().size()));
            return 0;
        }

    QStringList argumentos;
    for (int k = 0; k < argc; ++k)
        argumentos << QString::fromLocal8Bit(argv[k]);
    registraComandoGrafico();
    if (LinhaComando::ehComando(argumentos)) {
        // No window: the offscreen platform needs no display (a service has none).
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // A service has no session folder; Qt would warn on every start.
        if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
            const QByteArray d = QDir::tempPath().toLocal8Bit() + "/runtime-kv4620-" + QByteArray::number(getuid());
            QDir().mkpath(QString::fromLocal8Bit(d));
            QFile::setPermissions(QString::fromLocal8Bit(d), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            qputenv("XDG_RUNTIME_DIR", d);
        }
        QApplication a(argc, argv);
        CarregaTraducoesQt(a);
        QApplication::setApplicationName(QStringLiteral("kv4620 ") + argumentos[1]);
        return LinhaComando::executa(argumentos);
    }

    QApplication a(argc, argv);
    CarregaTraducoesQt(a);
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
