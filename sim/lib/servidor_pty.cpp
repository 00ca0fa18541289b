#include "lib/servidor_pty.h"

#ifndef Q_OS_UNIX
// Pseudo-terminals are a Unix service: elsewhere the simulator cannot serve.
ServidorPty::ServidorPty(const sim::OpcoesModelo& opcoes, QObject* pai) : QObject(pai), modelo_(opcoes) {}
ServidorPty::~ServidorPty() = default;
bool ServidorPty::cria(QString* erro) {
    if (erro)
        *erro = QStringLiteral("pseudo-terminais nao existem neste sistema");
    return false;
}
bool ServidorPty::criaLink(const QString&, QString* erro) { return cria(erro); }
void ServidorPty::inicia() {}
void ServidorPty::leMestre() {}
void ServidorPty::fimDoPedido() {}
void ServidorPty::enviaDevidos() {}
bool ServidorPty::linhaDoTerminal(int*, Paridade*) const { return false; }
#else

#include <QFile>
#include <algorithm>
#include <QFileInfo>
#include <QSocketNotifier>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace {
speed_t velocidadeTermios(int baud) { return baud == 19200 ? B19200 : B9600; }
}

ServidorPty::ServidorPty(const sim::OpcoesModelo& opcoes, QObject* pai) : QObject(pai), modelo_(opcoes) {
    relogio_.start();
}

ServidorPty::~ServidorPty() {
    if (!link_.isEmpty() && QFileInfo(link_).isSymLink())
        QFile::remove(link_);
    delete leitor_;
    if (mestre_ >= 0)
        ::close(mestre_);
    if (escravo_ >= 0)
        ::close(escravo_);
}

bool ServidorPty::cria(QString* erro) {
    auto falha = [&](const char* passo) {
        if (erro)
            *erro = QStringLiteral("%1: %2").arg(QLatin1String(passo), QString::fromLocal8Bit(strerror(errno)));
        return false;
    };
    // Not inherited by programs started meanwhile: the bus must go away with
    // the simulator (a test pulls it out from under a running program).
    mestre_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (mestre_ < 0)
        return falha("posix_openpt");
    if (::grantpt(mestre_) != 0 || ::unlockpt(mestre_) != 0)
        return falha("grantpt/unlockpt");
    const char* nome = ::ptsname(mestre_);
    if (!nome)
        return falha("ptsname");
    caminho_ = QString::fromLocal8Bit(nome);
    // Holding the terminal side open keeps the pty alive between the master's
    // opens, and lets it start raw: no echo of our replies back to us.
    escravo_ = ::open(nome, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (escravo_ < 0)
        return falha("open pts");
    termios t{};
    if (::tcgetattr(escravo_, &t) != 0)
        return falha("tcgetattr");
    ::cfmakeraw(&t);
    const sim::Linha l = modelo_.linha();
    ::cfsetispeed(&t, velocidadeTermios(l.baud));
    ::cfsetospeed(&t, velocidadeTermios(l.baud));
    if (::tcsetattr(escravo_, TCSANOW, &t) != 0)
        return falha("tcsetattr");
    ::fcntl(mestre_, F_SETFL, ::fcntl(mestre_, F_GETFL) | O_NONBLOCK);
    return true;
}

bool ServidorPty::criaLink(const QString& link, QString* erro) {
    const QFileInfo info(link);
    if (info.isSymLink() || info.exists()) {
        if (!info.isSymLink()) {
            if (erro)
                *erro = QStringLiteral("%1 existe e nao e um link").arg(link);
            return false;
        }
        QFile::remove(link);
    }
    if (!QFile::link(caminho_, link)) {
        if (erro)
            *erro = QStringLiteral("nao foi possivel criar o link %1").arg(link);
        return false;
    }
    link_ = link;
    return true;
}

void ServidorPty::inicia() {
    leitor_ = new QSocketNotifier(mestre_, QSocketNotifier::Read, this);
    connect(leitor_, &QSocketNotifier::activated, this, [this] { leMestre(); });
    silencio_ = new QTimer(this);
    silencio_->setSingleShot(true);
    silencio_->setTimerType(Qt::PreciseTimer);
    connect(silencio_, &QTimer::timeout, this, [this] { fimDoPedido(); });
    envio_ = new QTimer(this);
    envio_->setSingleShot(true);
    envio_->setTimerType(Qt::PreciseTimer);
    connect(envio_, &QTimer::timeout, this, [this] { enviaDevidos(); });
    // The world keeps moving even when nobody asks.
    auto* mundo = new QTimer(this);
    connect(mundo, &QTimer::timeout, this, [this] { modelo_.defineTempoReal(qint64(agoraMs())); });
    mundo->start(1000);
}

void ServidorPty::leMestre() {
    char buf[512];
    for (;;) {
        const ssize_t n = ::read(mestre_, buf, sizeof buf);
        if (n > 0) {
            pedido_.append(buf, int(n));
            ultimoByteMs_ = agoraMs();
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;  // EAGAIN, or nobody on the terminal side
    }
    if (!pedido_.isEmpty()) {
        // A request ends after 3.5 characters of silence.
        const int ms = std::max(2, int(std::ceil(modelo_.tempoBytesMs(1) * 3.5)));
        silencio_->start(ms);
    }
}

bool ServidorPty::linhaDoTerminal(int* baud, Paridade* p) const {
    // The terminal side's settings are those the master program set.
    termios t{};
    if (::tcgetattr(mestre_, &t) != 0 && ::tcgetattr(escravo_, &t) != 0)
        return false;
    const speed_t v = ::cfgetospeed(&t);
    *baud = v == B19200 ? 19200 : v == B9600 ? 9600 : v == B38400 ? 38400 : v == B4800 ? 4800 : 0;
    // A Linux pseudo-terminal clears PARENB whatever the master sets: without
    // it the parity cannot be told, so the servos' own is taken.
    *p = !(t.c_cflag & PARENB) ? modelo_.linha().paridade
         : (t.c_cflag & PARODD) ? Paridade::Impar
                                : Paridade::Par;
    return true;
}

void ServidorPty::fimDoPedido() {
    const QByteArray q = pedido_;
    pedido_.clear();
    modelo_.defineTempoReal(qint64(agoraMs()));
    int baud = 0;
    Paridade p = Paridade::Nenhuma;
    std::optional<sim::Resposta> r;
    if (!linhaDoTerminal(&baud, &p) || modelo_.linhaConfere(baud, p))
        r = modelo_.trata(q);  // else the servos hear noise
    if (aoTratar)
        aoTratar(q, r ? r->bytes : QByteArray());
    if (!r)
        return;
    // The request took its wire time; the reply starts a turnaround later.
    const double inicio = std::max(agoraMs(), ultimoByteMs_ + modelo_.tempoBytesMs(int(q.size())) + r->atrasoMs);
    std::deque<SaidaAgendada::Pedaco> resposta;
    for (int k = 0; k < r->bytes.size(); ++k)
        resposta.push_back({inicio + modelo_.tempoBytesMs(k + 1), r->bytes.mid(k, 1)});
    saida_.agenda(resposta);
    enviaDevidos();
}

void ServidorPty::enviaDevidos() {
    const QByteArray lote = saida_.devidos(agoraMs());
    if (!lote.isEmpty()) {
        const char* d = lote.constData();
        qsizetype falta = lote.size();
        while (falta > 0) {
            const ssize_t n = ::write(mestre_, d, size_t(falta));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;  // the pty is full: the rest is lost, as on a jammed line
            d += n;
            falta -= n;
        }
    }
    if (!saida_.vazia())
        envio_->start(std::max(0, int(std::ceil(saida_.proxima() - agoraMs()))));
}
#endif
