#pragma once
// What every command starts from: the working folder, the settings and the
// servo list, the port (stored choice, --porta or the built-in simulator),
// the bus lock and the tables, as the window's start-up has them.
#include "aplicacao.h"
#include "central/central.h"
#include "cli/operador_terminal.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDate>
#include <optional>
#include <vector>

class Programa {
public:
    Programa();
    ~Programa();
    Programa(const Programa&) = delete;
    Programa& operator=(const Programa&) = delete;

    // The options every command takes: --dados, --porta, --simulador [N].
    // `args` loses "--simulador [N]" (its number is optional, which the
    // parser cannot say) and the parser gets the others.
    void adicionaComuns(QCommandLineParser& cl, const QString& comando, const QString& descricao);
    // Parses; --help prints the command's help. False with `status` set when the command must end.
    bool analisa(QCommandLineParser& cl, QStringList args, int* status);

    enum class Uso { SoBanco, Barramento };
    // Start-up: settings, list, port; with Uso::Barramento the bus lock
    // first (another holder: E080, nothing touched); then the tables.
    bool inicia(const QCommandLineParser& cl, Uso uso, int* status);

    // The servos of --servos (or every servo of the list).
    std::optional<std::vector<int>> servos(const QCommandLineParser& cl, bool aceitaTodos, int* status);
    // Makes these servos the selection, the first one current, as clicks in the list do.
    void seleciona(const std::vector<int>& enderecos);
    // A date option; nullopt with a message (and `status`) when it is missing or wrong.
    std::optional<QDate> data(const QCommandLineParser& cl, const QCommandLineOption& o, int* status);
    // --separador: ';' (decimal comma, the default) or ','.
    std::optional<QChar> separador(const QCommandLineParser& cl, int* status);
    // "servo 3 (Prensa 01)".
    QString rotulo(int endereco) const;

    QString dirTrabalho;
    std::unique_ptr<Aplicacao> app;
    // The central database's keys when forwarding is on (local file prepared).
    std::optional<Central::Config> central;
    OperadorTerminal ui;

    const QCommandLineOption oDados{QStringLiteral("dados"),
                                    QStringLiteral("Pasta de trabalho que contem dados/ (padrao: a atual)."),
                                    QStringLiteral("PASTA")};
    const QCommandLineOption oPorta{QStringLiteral("porta"),
                                    QStringLiteral("Porta serial pelo nome (ex.: ttyUSB0 ou /dev/ttyUSB0) ou "
                                                   "barramento em rede (tcp://HOST:PORTA, mbtcp://HOST[:PORTA]), no "
                                                   "lugar de Porta/PSerial do arquivo de configuracao."),
                                    QStringLiteral("NOME")};
    const QCommandLineOption oServos{QStringLiteral("servos"),
                                     QStringLiteral("Servos por endereco ou nome, separados por virgula "
                                                    "(ex.: 1,3-5,\"Prensa 01\"). Padrao: todos da lista de "
                                                    "maquinas."),
                                     QStringLiteral("LISTA")};
    const QCommandLineOption oSeparador{QStringLiteral("separador"),
                                        QStringLiteral("CSV: ; (virgula decimal, o padrao) ou , (ponto decimal)."),
                                        QStringLiteral("SEP"), QStringLiteral(";")};

private:
    int simulados_ = 0;
    // Owns the built-in bus, which must stop before the application goes.
    std::unique_ptr<QObject> simulador_;
    QString portaTravada_;
};
