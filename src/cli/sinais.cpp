/*
 * Turns SIGTERM and SIGINT into the parar signal: the handler writes the signal number as one byte
 * into one end of a socket pair, and a notifier on the other end reads it in the event loop, sets
 * pedido_ and emits. If socketpair fails, no handler is installed.
 */
#include "cli/sinais.h"

#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int par[2] = {-1, -1};

void aoSinal(int s) {
    const char c = char(s);
    [[maybe_unused]] const auto n = ::write(par[0], &c, 1);
}
}  // namespace

SinaisParada::SinaisParada(QObject* pai) : QObject(pai) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, par) != 0)
        return;
    ::fcntl(par[0], F_SETFL, O_NONBLOCK);
    notificador_ = new QSocketNotifier(par[1], QSocketNotifier::Read, this);
    connect(notificador_, &QSocketNotifier::activated, this, [this] {
        char c = 0;
        if (::read(par[1], &c, 1) != 1)
            return;
        pedido_ = true;
        emit parar(int(c));
    });
    struct sigaction sa = {};
    sa.sa_handler = aoSinal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

SinaisParada::~SinaisParada() {
    // Defaults go back before the sockets close, so a late signal cannot write to a closed
    // descriptor.
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    delete notificador_;
    for (int& fd : par)
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
}
