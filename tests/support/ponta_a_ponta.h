#pragma once
// End-to-end fixtures: kv4620-sim as a separate process on a pseudo-terminal,
// and the program's state on the real QSerialPort with real waits.
#include "aplicacao.h"
#include "dir_teste.h"
#include "core/controles_form1.h"
#include "gravador.h"

#include <QProcess>

// Starts kv4620-sim; `caminho` is the pty it printed (empty when it failed).
struct SimuladorProcesso {
    QProcess p;
    QString caminho;
    explicit SimuladorProcesso(const QStringList& args);
    ~SimuladorProcesso();
};

// A working dir, a recorder and the application on the real port `porta`,
// with the installed machine list loaded and servo 1 selected.
struct ProgramaReal {
    DirTeste dir;
    OperadorGravador ui{controles::Form1::todos};
    Aplicacao app{dir.caminho()};
    explicit ProgramaReal(const QString& porta);
    // The same program working in an existing directory (a restart).
    ProgramaReal(const QString& porta, const QString& dirTrabalho);
    // Selects servo a alone, as a click in the list does.
    void seleciona(int a);
    // Selects these servos, the first one current.
    void seleciona(std::initializer_list<int> enderecos);
};
