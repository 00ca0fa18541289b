#include <QtGlobal>
#ifdef Q_OS_UNIX
#include "link/porta_termios.h"

#include "link/trava_porta.h"

#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {
speed_t velocidadeTermios(qint32 baud) {
    switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return 0;
    }
}

QByteArray caminhoDe(const QString& nome) {
    return QFile::encodeName(nome.startsWith(QLatin1Char('/')) ? nome : QStringLiteral("/dev/") + nome);
}
}  // namespace

PortaTermios::~PortaTermios() { fecha(); }

void PortaTermios::defineNome(const QString& nome) {
    if (nome == nome_)
        return;
    nome_ = nome;
    if (aberta()) {
        // An open port follows its new name at once.
        fecha();
        abre();
    }
}

void PortaTermios::defineVelocidade(qint32 baud) {
    baud_ = baud;
    if (aberta())
        aplicaLinha();
}

void PortaTermios::defineParidade(Paridade p, int bitsParada) {
    par_ = p;
    stop_ = bitsParada;
    if (aberta())
        aplicaLinha();
}

bool PortaTermios::aplicaLinha() {
    termios t{};
    if (::tcgetattr(fd_, &t) != 0)
        return false;
    ::cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8;
    if (par_ != Paridade::Nenhuma)
        t.c_cflag |= PARENB | (par_ == Paridade::Impar ? PARODD : 0);
    if (stop_ == 2)
        t.c_cflag |= CSTOPB;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    // With O_NONBLOCK an empty line reads EAGAIN (VMIN 0 would read 0, the
    // same as a hang-up).
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    const speed_t v = velocidadeTermios(baud_);
    if (v == 0 || ::cfsetispeed(&t, v) != 0 || ::cfsetospeed(&t, v) != 0)
        return false;
    if (::tcsetattr(fd_, TCSANOW, &t) == 0)
        return true;
    // A pseudo-terminal drops the parity bit, and the C library then reports
    // the whole setting as failed: what counts is that the rest was taken.
    termios r{};
    return ::tcgetattr(fd_, &r) == 0 && ::cfgetospeed(&r) == v && (r.c_cflag & CSIZE) == CS8;
}

bool PortaTermios::abre() {
    if (aberta())
        return true;
    motivo_.clear();
    falhou_ = false;
    buffer_.clear();
    if (!TravaPorta::adquire(nome_, &motivo_))
        return false;
    travada_ = nome_;
    fd_ = ::open(caminhoDe(nome_).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        if (errno == EBUSY)
            motivo_ = TravaPorta::textoOcupada(nome_, QStringLiteral("um programa que nao e o kv4620"));
        fecha();
        return false;
    }
    // The device held as other serial tools hold it (an advisory lock on the
    // descriptor): it ends with the descriptor, so a crash leaves nothing
    // behind (TIOCEXCL would stay on a terminal another process keeps open).
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        motivo_ = TravaPorta::textoOcupada(nome_, QStringLiteral("um programa que nao e o kv4620"));
        fecha();
        return false;
    }
    if (!aplicaLinha()) {
        fecha();
        return false;
    }
    // The converter switches the bus direction by itself. Pseudo-terminals
    // refuse the modem lines: that is not a failure.
    int linhas = TIOCM_DTR | TIOCM_RTS;
    (void)::ioctl(fd_, TIOCMBIC, &linhas);
    return true;
}

void PortaTermios::fecha() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    buffer_.clear();
    if (!travada_.isEmpty()) {
        TravaPorta::libera(travada_);
        travada_.clear();
    }
}

bool PortaTermios::recolhe() {
    if (!aberta() || falhou_)
        return false;
    char b[512];
    for (;;) {
        const ssize_t n = ::read(fd_, b, sizeof b);
        if (n > 0) {
            buffer_.append(b, qsizetype(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        // 0 on a terminal whose other side is gone (hang-up), or EIO: unplugged.
        falhou_ = true;
        return false;
    }
}

bool PortaTermios::esperaBytes(int ms) {
    pollfd p{fd_, POLLIN, 0};
    int r;
    do
        r = ::poll(&p, 1, ms);
    while (r < 0 && errno == EINTR);
    if (r <= 0)
        return false;
    if (p.revents & (POLLERR | POLLNVAL)) {
        falhou_ = true;
        return false;
    }
    return recolhe();
}

bool PortaTermios::descarta() {
    if (!aberta() || falhou_)
        return false;
    buffer_.clear();
    if (::tcflush(fd_, TCIOFLUSH) != 0)
        return false;
    // A hang-up shows here; bytes that raced the flush go with it.
    const bool ok = recolhe();
    buffer_.clear();
    return ok;
}

bool PortaTermios::escreve(const QByteArray& dados) {
    if (!aberta() || falhou_)
        return false;
    qsizetype feito = 0;
    const int limite = 100 * int(dados.size()) + 1000;
    QElapsedTimer t;
    t.start();
    while (feito < dados.size()) {
        const ssize_t n = ::write(fd_, dados.constData() + feito, size_t(dados.size() - feito));
        if (n > 0) {
            feito += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && t.elapsed() < limite) {
            pollfd p{fd_, POLLOUT, 0};
            ::poll(&p, 1, int(limite - t.elapsed()));
            continue;
        }
        falhou_ = true;
        return false;
    }
    // Returns when the frame has left the driver: a reply can only come after.
    int r;
    do
        r = ::tcdrain(fd_);
    while (r != 0 && errno == EINTR);
    if (r != 0) {
        falhou_ = true;
        return false;
    }
    return true;
}

qint64 PortaTermios::bytesEsperando() {
    if (!recolhe())
        return -1;
    return buffer_.size();
}

QByteArray PortaTermios::espia(qint64 n) {
    if (n <= 0 || !recolhe())
        return {};
    return buffer_.left(qsizetype(n));
}

QByteArray PortaTermios::le(qint64 n) {
    if (!aberta() || n <= 0)
        return {};
    recolhe();
    QElapsedTimer total;
    total.start();
    while (buffer_.size() < n && total.elapsed() < LeituraTotalMs && !falhou_)
        if (!esperaBytes(SilencioEntreBytesMs))
            break;  // the line stayed silent
    const QByteArray r = buffer_.left(qsizetype(n));
    buffer_.remove(0, r.size());
    return r;
}
#endif  // Q_OS_UNIX
