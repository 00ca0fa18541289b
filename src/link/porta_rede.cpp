#include "link/porta_rede.h"

#include "link/transacao.h"
#include "link/trava_porta.h"

#include <QElapsedTimer>
#include <QUrl>
#include <QUrlQuery>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {
// Gives short texts for the usual socket errors and falls back to the C library's strerror text
// for any other errno.
QString textoErrno(int e) {
    switch (e) {
    case ECONNREFUSED: return QStringLiteral("conexao recusada");
    case ETIMEDOUT: return QStringLiteral("sem resposta da rede");
    case EHOSTUNREACH:
    case ENETUNREACH: return QStringLiteral("rede ou endereco inalcancavel");
    case ECONNRESET:
    case EPIPE: return QStringLiteral("conexao encerrada pelo conversor");
    default: return QString::fromLocal8Bit(std::strerror(e));
    }
}

QString textoConexao(const QString& endpoint, const QString& motivo) {
    return QStringLiteral("Nao foi possivel conectar ao conversor de rede %1: %2. Verifique o endereco, a rede e se o "
                          "conversor esta ligado. E090")
        .arg(endpoint, motivo);
}

// An absent key yields the default. A present value is returned even when bad, but then *ok is
// cleared; *ok is never set back to true, so the caller starts it true and checks it once after
// both options.
int opcaoMs(const QUrlQuery& q, const QString& chave, int padrao, bool* ok) {
    if (!q.hasQueryItem(chave))
        return padrao;
    bool certo = false;
    const int v = q.queryItemValue(chave).toInt(&certo);
    if (!certo || v < 1 || v > 600000)
        *ok = false;
    return v;
}
}  // namespace

QString EnderecoRede::endpoint() const {
    const QString h = host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(host) : host;
    return QStringLiteral("%1://%2:%3").arg(modbusTcp ? QStringLiteral("mbtcp") : QStringLiteral("tcp"), h).arg(porta);
}

bool EhEnderecoRede(const QString& nome) {
    const QString n = nome.trimmed();
    return n.startsWith(QLatin1String("tcp://"), Qt::CaseInsensitive) ||
           n.startsWith(QLatin1String("mbtcp://"), Qt::CaseInsensitive);
}

std::optional<EnderecoRede> LeEnderecoRede(const QString& nome, QString* erro) {
    auto recusa = [&](const QString& motivo) -> std::optional<EnderecoRede> {
        if (erro)
            *erro = QStringLiteral("Endereco de rede invalido \"%1\": %2. Use tcp://HOST:PORTA (conversor serial) ou "
                                   "mbtcp://HOST[:PORTA] (gateway Modbus TCP). E091")
                        .arg(nome, motivo);
        return std::nullopt;
    };
    const QUrl url(nome.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || !EhEnderecoRede(nome))
        return recusa(QStringLiteral("nao e um endereco"));
    EnderecoRede e;
    e.modbusTcp = url.scheme().compare(QLatin1String("mbtcp"), Qt::CaseInsensitive) == 0;
    e.host = url.host();
    if (e.host.isEmpty())
        return recusa(QStringLiteral("falta o host"));
    if (!url.path().isEmpty() && url.path() != QLatin1String("/"))
        return recusa(QStringLiteral("caminho nao se aplica"));
    if (!url.userInfo().isEmpty() || !url.fragment().isEmpty())
        return recusa(QStringLiteral("so host, porta e opcoes"));
    const int porta = url.port(e.modbusTcp ? 502 : -1);
    if (porta < 1 || porta > 65535)
        return recusa(QStringLiteral("falta a porta"));
    e.porta = quint16(porta);
    const QUrlQuery q(url);
    // Any query key other than conexao and resposta is refused, so a misspelt option cannot
    // silently fall back to its default.
    for (const auto& item : q.queryItems())
        if (item.first != QLatin1String("conexao") && item.first != QLatin1String("resposta"))
            return recusa(QStringLiteral("opcao desconhecida %1").arg(item.first));
    bool ok = true;
    e.conexaoMs = opcaoMs(q, QStringLiteral("conexao"), e.conexaoMs, &ok);
    e.respostaMs = opcaoMs(q, QStringLiteral("resposta"), e.respostaMs, &ok);
    if (!ok)
        return recusa(QStringLiteral("conexao e resposta em ms, de 1 a 600000"));
    return e;
}

#ifdef Q_OS_UNIX

PortaRede::~PortaRede() { fecha(); }

void PortaRede::defineNome(const QString& nome) {
    // The same name changes nothing and keeps the connection and lock. A new name closes the port,
    // which releases the lock, and parses the name again. A bad name leaves end_ empty with the
    // reason in erroNome_ for abre to report, and a port that was open is reopened.
    if (nome == nome_)
        return;
    const bool estava = aberta();
    fecha();
    nome_ = nome;
    end_ = LeEnderecoRede(nome, &erroNome_);
    if (estava)
        abre();
}

// Only the first reason is kept until motivo_ is cleared, so a later symptom does not hide the
// cause. The result is always false, letting callers return it directly.
bool PortaRede::falha(const QString& motivo) {
    falhou_ = true;
    if (motivo_.isEmpty())
        motivo_ = motivo;
    return false;
}

bool PortaRede::abre() {
    // A healthy connection is left as it is. A failed one falls through and reconnects while
    // keeping the lock it already holds.
    if (fd_ >= 0 && !falhou_)
        return true;
    motivo_.clear();
    if (!end_) {
        motivo_ = erroNome_;
        return false;
    }
    // The lock is taken once per open and kept across reconnects; travada_ names what fecha must
    // release.
    if (travada_.isEmpty()) {
        if (!TravaPorta::adquire(nome_, &motivo_))
            return false;
        travada_ = nome_;
    }
    if (!conecta()) {
        const QString motivo = motivo_;
        // A failed connect releases the lock, so a port that did not open holds nothing; the
        // reason survives for motivoFalha.
        fecha();
        motivo_ = motivo;
        return false;
    }
    return true;
}

bool PortaRede::conecta() {
    fechaConexao();
    const QByteArray host = end_->host.toUtf8();
    const QByteArray servico = QByteArray::number(end_->porta);
    addrinfo dica{};
    dica.ai_family = AF_UNSPEC;
    dica.ai_socktype = SOCK_STREAM;
    // The service string is the numeric port, so no service-name lookup happens.
    dica.ai_flags = AI_NUMERICSERV;
    addrinfo* lista = nullptr;
    if (const int r = ::getaddrinfo(host.constData(), servico.constData(), &dica, &lista); r != 0) {
        motivo_ = textoConexao(end_->endpoint(), QStringLiteral("nome nao encontrado (%1)")
                                                     .arg(QString::fromLocal8Bit(::gai_strerror(r))));
        return false;
    }
    QElapsedTimer t;
    t.start();
    int erro = ETIMEDOUT;
    // Resolved addresses are tried in turn until one connects, sharing one conexaoMs budget. erro
    // keeps the last failure and starts as ETIMEDOUT, which yields the "sem resposta em N ms" text
    // when time runs out before a real error.
    for (addrinfo* a = lista; a && fd_ < 0 && t.elapsed() < end_->conexaoMs; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            erro = errno;
            continue;
        }
        int r = ::connect(fd, a->ai_addr, a->ai_addrlen);
        // A non-blocking connect reports EINPROGRESS. Writability within the remaining time, and a
        // zero SO_ERROR, mean it succeeded; the poll is retried on EINTR.
        if (r != 0 && errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            do
                r = ::poll(&p, 1, int(std::max<qint64>(end_->conexaoMs - t.elapsed(), 0)));
            while (r < 0 && errno == EINTR);
            int so = 0;
            socklen_t n = sizeof so;
            const int esperou = r;
            if (esperou == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &so, &n) == 0 && so == 0) {
                r = 0;
            } else {
                // A poll time-out becomes ETIMEDOUT and a pending socket error becomes its own
                // code; otherwise errno from poll stands.
                if (esperou == 0)
                    errno = ETIMEDOUT;
                else if (so != 0)
                    errno = so;
                r = -1;
            }
        }
        if (r != 0) {
            erro = errno;
            ::close(fd);
            continue;
        }
        fd_ = fd;
    }
    ::freeaddrinfo(lista);
    if (fd_ < 0) {
        motivo_ = textoConexao(end_->endpoint(), erro == ETIMEDOUT ? QStringLiteral("sem resposta em %1 ms")
                                                                          .arg(end_->conexaoMs)
                                                                    : textoErrno(erro));
        return false;
    }
    // Small frames go at once; a peer gone without a word (power cut, cable)
    // is found by the kernel within seconds instead of a quarter of an hour.
    int um = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &um, sizeof um);
    ::setsockopt(fd_, SOL_SOCKET, SO_KEEPALIVE, &um, sizeof um);
    // Keepalive probes start after 10 s idle and repeat every 3 s, three times, so a silent peer
    // is dropped after about 10 + 3 × 3 = 19 s. Unacknowledged sent data gives up after 10 000 ms.
    int ocioso = 10, intervalo = 3, vezes = 3;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_KEEPIDLE, &ocioso, sizeof ocioso);
    ::setsockopt(fd_, IPPROTO_TCP, TCP_KEEPINTVL, &intervalo, sizeof intervalo);
    ::setsockopt(fd_, IPPROTO_TCP, TCP_KEEPCNT, &vezes, sizeof vezes);
    unsigned int limite = 10000;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_USER_TIMEOUT, &limite, sizeof limite);
    motivo_.clear();
    return true;
}

// Resets every per-connection state, including respondida_ = true, so no frame is accepted as a
// reply until a new request is sent.
void PortaRede::fechaConexao() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    falhou_ = false;
    fechadaPeloPar_ = false;
    entrada_.clear();
    buffer_.clear();
    respondida_ = true;
}

void PortaRede::fecha() {
    fechaConexao();
    if (!travada_.isEmpty()) {
        TravaPorta::libera(travada_);
        travada_.clear();
    }
}

// Reads without waiting until EAGAIN. On end of stream or error, frames already complete are still
// extracted before the failure is recorded, so a reply that came with the close is kept.
// fechadaPeloPar_ marks an orderly close (0 bytes) or a reset.
bool PortaRede::recolhe() {
    if (fd_ < 0 || falhou_)
        return false;
    char b[4096];
    for (;;) {
        const ssize_t n = ::recv(fd_, b, sizeof b, 0);
        if (n > 0) {
            (quadrosDelimitados() ? entrada_ : buffer_).append(b, qsizetype(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        fechadaPeloPar_ = n == 0 || errno == ECONNRESET;
        const QString motivo = n == 0 ? QStringLiteral("conexao encerrada pelo conversor") : textoErrno(errno);
        extraiQuadros();
        return falha(motivo);
    }
    return extraiQuadros();
}

bool PortaRede::extraiQuadros() {
    if (!quadrosDelimitados())
        return true;
    // Seven bytes cover the MBAP header plus the unit id. The length field counts unit id and PDU:
    // a 13-byte RTU read reply arrives as 6 + 11 bytes and is rebuilt as 11 + 2 CRC bytes.
    while (entrada_.size() >= 7) {
        const auto u = [this](int i) { return uint8_t(entrada_[i]); };
        const quint16 tid = quint16(u(0) << 8 | u(1));
        const int protocolo = u(2) << 8 | u(3);
        const int tamanho = u(4) << 8 | u(5);
        if (protocolo != 0 || tamanho < 2 || tamanho > 254) {
            // Out of step with the gateway: nothing after this can be framed.
            fechadaPeloPar_ = false;
            return falha(QStringLiteral("quadro Modbus TCP invalido"));
        }
        if (entrada_.size() < 6 + tamanho)
            break;
        const QByteArray unidadePdu = entrada_.mid(6, tamanho);
        entrada_.remove(0, 6 + tamanho);
        // A frame with another transaction id, or one after the first answer, is dropped. Each
        // request thus yields at most one reply.
        if (tid != transacao_ || respondida_)
            continue;  // a late answer to an earlier request
        respondida_ = true;
        const uint8_t funcao = uint8_t(unidadePdu[1]);
        // The gateway's own word that the servo did not answer: silence, as on the wire.
        const uint8_t codigo = unidadePdu.size() == 3 ? uint8_t(unidadePdu[2]) : 0;
        // Exception codes 0x0A and 0x0B are the gateway's path-unavailable and target-no-response
        // replies. They mark the request answered yet add nothing, so the link sees silence; a PDU
        // of 2 or more bytes guarantees index 1 exists.
        if ((funcao & 0x80) && (codigo == 0x0A || codigo == 0x0B))
            continue;
        const auto* bytes = reinterpret_cast<const uint8_t*>(unidadePdu.constData());
        // The CRC is appended low byte first, as on an RTU wire.
        const uint16_t crc = CalculaCRC(bytes, int(unidadePdu.size()));
        buffer_ += unidadePdu;
        buffer_.append(char(crc & 0xFF));
        buffer_.append(char(crc >> 8));
    }
    return true;
}

bool PortaRede::esperaBytes(int ms) {
    pollfd p{fd_, POLLIN, 0};
    int r;
    do
        r = ::poll(&p, 1, ms);
    while (r < 0 && errno == EINTR);
    // A time-out or poll error returns false without reading; otherwise whatever arrived is
    // drained.
    if (r <= 0)
        return false;
    return recolhe();
}

// Pending RTU bytes are dropped after draining. A peer close still counts as success because the
// next write reconnects.
bool PortaRede::descarta() {
    if (fd_ < 0)
        return false;
    const bool ok = recolhe();
    buffer_.clear();
    // A connection the peer closed since the last request: nothing is lost,
    // the write opens it again.
    return ok || fechadaPeloPar_;
}

// MSG_NOSIGNAL turns a write to a closed peer into EPIPE instead of a signal. EAGAIN waits are
// bounded by conexaoMs in total. Any failure clears fechadaPeloPar_, because part of the request
// may have gone out, so escreve will not resend it.
bool PortaRede::envia(const QByteArray& dados) {
    qsizetype feito = 0;
    QElapsedTimer t;
    t.start();
    const int limite = end_->conexaoMs;
    while (feito < dados.size()) {
        const ssize_t n = ::send(fd_, dados.constData() + feito, size_t(dados.size() - feito), MSG_NOSIGNAL);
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
        fechadaPeloPar_ = false;
        return falha(n < 0 ? textoErrno(errno) : QStringLiteral("envio parado"));
    }
    return true;
}

bool PortaRede::escreve(const QByteArray& dados) {
    if (fd_ < 0)
        return false;
    // Draining first reveals a close that happened while idle before anything is sent.
    recolhe();
    if (falhou_) {
        // Closed by the peer while idle (gateways drop quiet connections):
        // nothing of this request went out, so it goes on a new one.
        if (!fechadaPeloPar_)
            return false;
        motivo_.clear();
        if (!conecta())
            return falha(motivo_);
    }
    buffer_.clear();
    if (!quadrosDelimitados())
        return envia(dados);
    // Fewer than 4 bytes cannot hold address, function and CRC, and such a frame is refused
    // without sending.
    if (dados.size() < 4)
        return false;
    // RTU frame -> MBAP: the address is the unit, the CRC stays behind.
    const QByteArray unidadePdu = dados.left(dados.size() - 2);
    // The 16-bit id wraps from 65535 to 0. An 8-byte RTU read becomes a 6-byte unit+PDU behind the
    // header: id, 00 00, 00 06, then those 6 bytes, 12 bytes in all.
    ++transacao_;
    QByteArray q;
    q.reserve(6 + unidadePdu.size());
    q.append(char(transacao_ >> 8)).append(char(transacao_ & 0xFF)).append('\0').append('\0');
    q.append(char(unidadePdu.size() >> 8)).append(char(unidadePdu.size() & 0xFF));
    q += unidadePdu;
    respondida_ = false;
    return envia(q);
}

// -1 only when the connection is unusable and no reply bytes remain.
qint64 PortaRede::bytesEsperando() {
    // A reply that came with the connection's end is still read.
    if (!recolhe() && buffer_.isEmpty())
        return -1;
    return buffer_.size();
}

QByteArray PortaRede::espia(qint64 n) {
    if (n <= 0)
        return {};
    recolhe();
    return buffer_.left(qsizetype(n));
}

// Waits in SilencioEntreBytesMs steps until n bytes, LeituraTotalMs in total, a failure or a
// silent step. It then takes up to n bytes off the front of buffer_.
QByteArray PortaRede::le(qint64 n) {
    if (fd_ < 0 || n <= 0)
        return {};
    recolhe();
    QElapsedTimer total;
    total.start();
    while (buffer_.size() < n && total.elapsed() < LeituraTotalMs && !falhou_)
        if (!esperaBytes(SilencioEntreBytesMs))
            break;
    const QByteArray r = buffer_.left(qsizetype(n));
    buffer_.remove(0, r.size());
    return r;
}

#else

PortaRede::~PortaRede() = default;
void PortaRede::defineNome(const QString& nome) { nome_ = nome; }
// Without Unix sockets every open fails with this E090 text, and the other calls report no port or
// no data.
bool PortaRede::abre() {
    motivo_ = QStringLiteral("Barramento em rede nao disponivel neste sistema. E090");
    return false;
}
void PortaRede::fecha() {}
bool PortaRede::descarta() { return false; }
bool PortaRede::escreve(const QByteArray&) { return false; }
qint64 PortaRede::bytesEsperando() { return -1; }
QByteArray PortaRede::le(qint64) { return {}; }
QByteArray PortaRede::espia(qint64) { return {}; }

#endif
