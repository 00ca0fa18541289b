#pragma once
// kv4620 COMMAND [options]: the program's jobs without the window. Each
// command runs the same routines as the window's buttons, on an operator
// that prints (cli/operador_terminal.h).
#include <QString>
#include <QStringList>
#include <functional>

namespace LinhaComando {
// Exit statuses.
constexpr int Sucesso = 0;
constexpr int Falhou = 1;     // the job ran and something in it failed
constexpr int Uso = 2;        // wrong arguments, or the working folder cannot be used
constexpr int Ocupada = 3;    // another program holds the bus

// Whether the arguments name a command (or ask for the commands' help);
// without one the window starts.
bool ehComando(const QStringList& args);
// Runs the command; a QCoreApplication (or Gui) must exist. Returns the exit status.
int executa(const QStringList& args);

// A command added by another part of the program: its name, one line of
// help, and what runs it with the arguments after its name.
struct Comando {
    QString nome;
    QString resumo;
    std::function<int(const QStringList&)> executa;
};
void registra(Comando c);

// A parser's help text with Qt's own headings in Portuguese.
QString ajudaEmPortugues(QString texto);
}  // namespace LinhaComando
