#pragma once
// The collection's progress as a command shows it: on a terminal a bar per
// servo (bytes read of the bytes in its datalogger, time left), otherwise
// one line when a servo starts.
#include <QElapsedTimer>

class Programa;

class ProgressoColeta {
public:
    explicit ProgressoColeta(Programa& p);
    void operator()(int atual, int maximo);
    // Ends the bar's line.
    void termina();

private:
    Programa& p_;
    bool terminal_;
    int servo_ = -1;
    bool aberta_ = false;
    QElapsedTimer relogio_;
};
