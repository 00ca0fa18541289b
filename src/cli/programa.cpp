/*
 * Builds the start-up that every command runs before its job: the options, the parsing, the
 * working folder, the application object with its port and clock, the optional built-in simulator,
 * the bus lock and the databases. A command calls adicionaComuns, then analisa, then inicia.
 * servos, seleciona and rotulo read app, which only inicia creates. Each failing step prints one
 * line to standard error and sets *status to a LinhaComando exit code. The destructor closes the
 * port, releases the lock, then destroys the application and after it the simulator.
 */
#include "cli/programa.h"

#include "cli/argumentos.h"
#include "cli/linha_comando.h"
#include "database/abertura.h"
#include "export/exporta.h"
#include "lib/simulador_embutido.h"
#include "link/fabrica.h"
#include "link/trava_porta.h"
#include "principal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

Programa::Programa() = default;

// The port is closed before its lock is released, so the lock is never free while this program
// still has the port open.
Programa::~Programa() {
    if (app && app->porta)
        app->porta->fecha();
    if (!portaTravada_.isEmpty())
        TravaPorta::libera(portaTravada_);
    app.reset();
    simulador_.reset();
}

void Programa::adicionaComuns(QCommandLineParser& cl, const QString& comando, const QString& descricao) {
    // The description reads as, for example, "kv4620 agenda: coleta ...", which heads the
    // command's --help output.
    cl.setApplicationDescription(QStringLiteral("kv4620 %1: %2").arg(comando, descricao));
    // Our own help option: Qt's would list --help-all and speak English.
    cl.addOption(QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                                    QStringLiteral("Mostra esta ajuda.")));
    cl.addOption(oDados);
    cl.addOption(oPorta);
    cl.addOption(QCommandLineOption(QStringLiteral("simulador"),
                                    QStringLiteral("Usa o barramento simulado embutido com N servos (padrao 4); "
                                                   "escreva --simulador [N].")));
}

bool Programa::analisa(QCommandLineParser& cl, QStringList args, int* status) {
    // --simulador takes an optional number: taken out before the parser sees it.
    const int i = args.indexOf(QStringLiteral("--simulador"));
    if (i >= 0) {
        bool ok = false;
        // Only the first --simulador is handled. "--simulador 6" gives 6 and removes both items.
        // "--simulador --porta X" leaves --porta in place and uses 4. "--simulador 0" parses as a
        // number, so 0 is removed but 4 is used.
        const int n = i + 1 < args.size() ? args[i + 1].toInt(&ok) : 0;
        simulados_ = ok && n > 0 ? n : 4;
        if (ok)
            args.removeAt(i + 1);
        args.removeAt(i);
    }
    // QCommandLineParser takes the first item as the program name, so one is put in front.
    args.prepend(QStringLiteral("kv4620"));
    if (!cl.parse(args)) {
        Erro(cl.errorText() + QStringLiteral(" (veja --help)"));
        *status = LinhaComando::Uso;
        return false;
    }
    // Help ends the command with Sucesso and nothing else is run.
    if (cl.isSet(QStringLiteral("help"))) {
        Saida(LinhaComando::ajudaEmPortugues(cl.helpText()));
        *status = LinhaComando::Sucesso;
        return false;
    }
    // No command takes positional arguments, so any leftover word is a usage error.
    if (!cl.positionalArguments().isEmpty()) {
        Erro(QStringLiteral("Argumento inesperado: %1 (veja --help)").arg(cl.positionalArguments().first()));
        *status = LinhaComando::Uso;
        return false;
    }
    return true;
}

bool Programa::inicia(const QCommandLineParser& cl, Uso uso, int* status) {
    // A relative --dados path is resolved against the current directory.
    dirTrabalho = QDir(cl.isSet(oDados) ? cl.value(oDados) : QDir::currentPath()).absolutePath();
    // The working folder must contain a dados subfolder, or the command stops with Uso before
    // anything is built.
    if (!QFileInfo(QDir(dirTrabalho).filePath(QStringLiteral("dados"))).isDir()) {
        Erro(QStringLiteral("A pasta de trabalho %1 nao tem a pasta dados. Use --dados PASTA.").arg(dirTrabalho));
        *status = LinhaComando::Uso;
        return false;
    }
    app = std::make_unique<Aplicacao>(dirTrabalho);
    app->principal = &ui;
    app->porta = CriaPortaReal();
    app->relogio = CriaRelogioReal();
    app->listaPortas = PortasDoSistema;
    // The simulator takes precedence, so --porta is ignored when --simulador is given.
    if (simulados_ > 0) {
        simulador_ = std::make_unique<QObject>();
        app->portaFixa = IniciaSimuladorEmbutido(simulados_, simulador_.get());
        // An empty port name from the simulator is the only sign that it could not start.
        if (app->portaFixa.isEmpty()) {
            Erro(QStringLiteral("O barramento simulado nao pode ser criado."));
            *status = LinhaComando::Falhou;
            return false;
        }
    } else if (cl.isSet(oPorta)) {
        app->portaFixa = cl.value(oPorta);
    }
    if (!PreparaInicio(*app)) {
        *status = LinhaComando::Uso;
        return false;
    }
    if (uso == Uso::Barramento) {
        // Before any table: a refused program leaves the bus and the database alone.
        const QString porta = app->porta->nome();
        QString motivo;
        bool pasta = false;
        if (!TravaPorta::adquire(porta, &motivo, &pasta)) {
            Erro(motivo);
            *status = pasta ? LinhaComando::Uso : LinhaComando::Ocupada;
            return false;
        }
        // Kept only after a successful acquire, so the destructor releases only a lock this
        // program holds.
        portaTravada_ = porta;
    }
    central = PreparaCentral(*app);
    const ContextoBanco banco(app->banco, app->cfg, app->arquivo(Aplicacao::ArquivoConfiguracao), ui);
    if (!AbreGeral(banco) || !AbreHorimetro(banco)) {
        *status = LinhaComando::Falhou;
        return false;
    }
    return true;
}

std::optional<std::vector<int>> Programa::servos(const QCommandLineParser& cl, bool aceitaTodos, int* status) {
    // Without --servos every servo of the list is used, and an empty list is a usage error.
    if (!cl.isSet(oServos)) {
        auto t = Argumentos::todos(app->lista);
        if (t.empty()) {
            Erro(QStringLiteral("A lista de maquinas nao tem servos (dados/KV4620makina.txt)."));
            *status = LinhaComando::Uso;
            return std::nullopt;
        }
        return t;
    }
    QString erro;
    auto r = Argumentos::servos(cl.value(oServos), app->lista, aceitaTodos, &erro);
    if (!r) {
        Erro(erro);
        *status = LinhaComando::Uso;
    }
    return r;
}

void Programa::seleciona(const std::vector<int>& enderecos) {
    // Addresses outside the list's size are skipped. The first address given becomes current, or
    // -1 when none is given: {3,1} selects 1 and 3, with 3 current.
    QVector<bool> sel(app->lista.quantidade(), false);
    for (int a : enderecos)
        if (a >= 0 && a < sel.size())
            sel[a] = true;
    app->lista.defineSelecao(sel, enderecos.empty() ? -1 : enderecos.front());
    VerificaSelecao(app->lista, app->selecao, ui);
}

std::optional<QDate> Programa::data(const QCommandLineParser& cl, const QCommandLineOption& o, int* status) {
    const QString nome = QStringLiteral("--") + o.names().first();
    if (!cl.isSet(o)) {
        Erro(QStringLiteral("Falta %1 DATA (veja --help).").arg(nome));
        *status = LinhaComando::Uso;
        return std::nullopt;
    }
    // Today's date is passed to the parser along with the text; a failed parse prints the option
    // name and the text given.
    const auto d = Argumentos::data(cl.value(o), QDate::currentDate());
    if (!d) {
        Erro(QStringLiteral("Data invalida em %1: \"%2\". Use dd/mm/aaaa.").arg(nome, cl.value(o)));
        *status = LinhaComando::Uso;
    }
    return d;
}

std::optional<QChar> Programa::separador(const QCommandLineParser& cl, int* status) {
    const QString v = cl.value(oSeparador);
    // Only exactly ";" or "," is accepted; the option's default is ";".
    if (v == QLatin1String(";") || v == QLatin1String(","))
        return v[0];
    Erro(textoW087);
    *status = LinhaComando::Uso;
    return std::nullopt;
}

QString Programa::rotulo(int endereco) const {
    const QString nome = app->lista.nome(endereco).trimmed();
    // An empty or blank name gives just "servo 3".
    return nome.isEmpty() ? QStringLiteral("servo %1").arg(endereco)
                          : QStringLiteral("servo %1 (%2)").arg(endereco).arg(nome);
}
