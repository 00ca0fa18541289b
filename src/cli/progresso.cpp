#include "cli/progresso.h"

#include "cli/programa.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>

ProgressoColeta::ProgressoColeta(Programa& p) : p_(p), terminal_(::isatty(STDERR_FILENO) == 1) {}

void ProgressoColeta::operator()(int atual, int maximo) {
    const int a = p_.app->selecao.atual();
    // The run resets its bar before it picks its first servo: no servo is
    // collected at address 0.
    if (a <= 0)
        return;
    if (a != servo_) {
        termina();
        servo_ = a;
        relogio_.start();
        if (!terminal_)
            Erro(QStringLiteral("Coletando %1").arg(p_.rotulo(a)));
    }
    (void)atual;
    if (!terminal_ || maximo <= 0)
        return;
    // The bytes read of the servo's datalogger, not the window's bar (which
    // moves by steps of its own).
    const EstadoColeta& c = p_.app->coleta;
    const int total = c.UltimoServoLido == a ? c.QtdBytesDatalogger : 0;
    const int lidos = std::clamp(c.PosicaoRecepcao, 0, total);
    const double fracao = total > 0 ? double(lidos) / total : 0.0;
    QString resta;
    if (fracao > 0.02 && fracao < 1.0)
        resta = QStringLiteral(", faltam %1 s").arg(qRound(relogio_.elapsed() / 1000.0 * (1 - fracao) / fracao));
    const int cheios = int(fracao * 30);
    const QString linha = QStringLiteral("\r%1 [%2%3] %4/%5 bytes%6")
                              .arg(p_.rotulo(a), QString(cheios, QLatin1Char('#')),
                                   QString(30 - cheios, QLatin1Char('-')))
                              .arg(lidos)
                              .arg(total)
                              .arg(resta);
    std::fputs((linha + QStringLiteral("\x1b[K")).toUtf8().constData(), stderr);
    std::fflush(stderr);
    aberta_ = true;
}

void ProgressoColeta::termina() {
    if (aberta_)
        std::fputs("\n", stderr);
    aberta_ = false;
    servo_ = -1;
}
