/*
 * Serves the bus model to one TCP client at a time. Incoming bytes are framed either by the MBAP
 * length field (Modbus TCP) or by the RTU function's known length, with a 3.5-character silence
 * closing anything else. Each complete request passes through derruba, which may script a dropped
 * connection, and then through responde, which sets the model's time, asks the model for a reply
 * and reports both to aoTratar. Replies are queued in saida_ with absolute due times on relogio_,
 * and enviaDevidos writes what is due and re-arms the single-shot envio_ for the next piece. cria
 * must succeed before inicia, which connects to servidor_.
 */
#include "lib/servidor_tcp.h"

#include "link/transacao.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <cmath>

namespace {
// Appends the CRC from CalculaCRC over the whole frame, low byte first, so a Modbus TCP unit+PDU
// becomes the RTU frame the model reads.
QByteArray comCrc(QByteArray q) {
    const uint16_t crc = CalculaCRC(reinterpret_cast<const uint8_t*>(q.constData()), int(q.size()));
    q.append(char(crc & 0xFF));
    q.append(char(crc >> 8));
    return q;
}

// Header: transaction id big-endian, protocol id 0, then the length of unit+PDU big-endian; e.g.
// tid 0x0102 and a 6-byte unit PDU give 01 02 00 00 00 06 before the 6 bytes.
QByteArray mbap(quint16 tid, const QByteArray& unidadePdu) {
    QByteArray r;
    r.append(char(tid >> 8)).append(char(tid & 0xFF)).append('\0').append('\0');
    r.append(char(unidadePdu.size() >> 8)).append(char(unidadePdu.size() & 0xFF));
    return r + unidadePdu;
}

// What a Modbus TCP gateway says when the servo gave no usable answer.
constexpr int RetornoGatewayMs = 100;
}  // namespace

ServidorTcp::ServidorTcp(const sim::OpcoesModelo& modelo, const OpcoesTcp& opcoes, QObject* pai)
    : QObject(pai), modelo_(modelo), op_(opcoes) {
    relogio_.start();
}

ServidorTcp::~ServidorTcp() = default;

bool ServidorTcp::cria(QString* erro) {
    servidor_ = new QTcpServer(this);
    if (!servidor_->listen(op_.endereco, op_.porta)) {
        if (erro)
            *erro = QStringLiteral("escuta em %1:%2: %3")
                        .arg(op_.endereco.toString())
                        .arg(op_.porta)
                        .arg(servidor_->errorString());
        return false;
    }
    // With porta 0 the system picks the port; serverPort reports the one bound, which url() then
    // shows.
    porta_ = servidor_->serverPort();
    return true;
}

QString ServidorTcp::url() const {
    QString host = op_.endereco.toString();
    if (op_.endereco.protocol() == QAbstractSocket::IPv6Protocol)
        host = QStringLiteral("[%1]").arg(host);
    const QString esquema = op_.modbusTcp ? QStringLiteral("mbtcp") : QStringLiteral("tcp");
    return QStringLiteral("%1://%2:%3").arg(esquema, host).arg(porta_);
}

void ServidorTcp::inicia() {
    // Needs servidor_ from a successful cria.
    connect(servidor_, &QTcpServer::newConnection, this, [this] { novaConexao(); });
    silencio_ = new QTimer(this);
    silencio_->setSingleShot(true);
    silencio_->setTimerType(Qt::PreciseTimer);
    connect(silencio_, &QTimer::timeout, this, [this] {
        // What is left after a silence is one frame, or noise the servos ignore.
        const QByteArray q = pedido_;
        pedido_.clear();
        if (!q.isEmpty() && !op_.modbusTcp)
            trataRtu(q);
    });
    envio_ = new QTimer(this);
    envio_->setSingleShot(true);
    envio_->setTimerType(Qt::PreciseTimer);
    connect(envio_, &QTimer::timeout, this, [this] { enviaDevidos(); });
    // Moves the model's real time forward every second, also while no request arrives.
    auto* mundo = new QTimer(this);
    connect(mundo, &QTimer::timeout, this, [this] { modelo_.defineTempoReal(qint64(agoraMs())); });
    mundo->start(1000);
}

void ServidorTcp::novaConexao() {
    // Loops because several connections can be pending on one signal; each replaces the previous,
    // so only the last stays cliente_.
    while (QTcpSocket* s = servidor_->nextPendingConnection()) {
        if (cliente_)
            cliente_->abort();  // a new master takes the bus
        cliente_ = s;
        ++conexoes_;
        s->setParent(this);
        s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // Buffered bytes and queued replies of the old master are discarded.
        pedido_.clear();
        saida_.limpa();
        connect(s, &QTcpSocket::readyRead, this, [this, s] {
            // A replaced socket that is not yet deleted may still signal; only the current client
            // is read.
            if (s == cliente_)
                leCliente();
        });
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    }
}

bool ServidorTcp::derruba() {
    // Every complete request counts, answered or not; with derrubaNoPedido 3, requests 1 and 2 are
    // answered and request 3 resets the connection.
    ++pedidos_;
    if (op_.derrubaNoPedido <= 0 || pedidos_ != op_.derrubaNoPedido || !cliente_)
        return false;
    // The connection goes without a word of reply (a reset, as a gateway that reboots).
    cliente_->abort();
    pedido_.clear();
    saida_.limpa();
    return true;
}

void ServidorTcp::leCliente() {
    pedido_ += cliente_->readAll();
    // Arrival time of the latest chunk, taken by trataRtu as the request's end on the wire.
    ultimoByteMs_ = agoraMs();
    if (op_.modbusTcp) {
        while (pedido_.size() >= 7) {
            // Frame length is the MBAP length field plus the 6 header bytes; e.g. length 00 06
            // gives a 12-byte frame.
            const int n = 6 + (uint8_t(pedido_[4]) << 8 | uint8_t(pedido_[5]));
            if (pedido_.size() < n)
                break;
            trataMbap(pedido_.left(n));
            pedido_.remove(0, n);
            // derruba may have aborted the connection; what is left is not parsed.
            if (!cliente_)
                return;
        }
        return;
    }
    // RTU frames by their length (reads and writes); anything else ends at a silence.
    while (pedido_.size() >= 2) {
        const uint8_t f = uint8_t(pedido_[1]);
        int n = 0;
        // Read: address, function, 4 data bytes, CRC = 8 bytes. Write multiple: the byte count
        // sits at offset 6, so 7 + count + 2 CRC; count 4 gives 13.
        if (f == 0x03)
            n = 8;
        else if (f == 0x10 && pedido_.size() >= 7)
            n = 9 + uint8_t(pedido_[6]);
        // Other functions and incomplete frames wait for more bytes or for the silence.
        if (n == 0 || pedido_.size() < n)
            break;
        trataRtu(pedido_.left(n));
        pedido_.remove(0, n);
        if (!cliente_)
            return;
    }
    if (!pedido_.isEmpty())
        silencio_->start(std::max(2, int(std::ceil(modelo_.tempoBytesMs(1) * 3.5))));
}

std::optional<sim::Resposta> ServidorTcp::responde(const QByteArray& q) {
    modelo_.defineTempoReal(qint64(agoraMs()));
    std::optional<sim::Resposta> r;
    // A mudo gateway never asks the model; aoTratar still sees the request, with an empty reply.
    if (!op_.mudo)
        r = modelo_.trata(q);
    if (aoTratar)
        aoTratar(q, r ? r->bytes : QByteArray());
    return r;
}

void ServidorTcp::trataRtu(const QByteArray& q) {
    if (derruba())
        return;
    const std::optional<sim::Resposta> r = responde(q);
    if (!r)
        return;
    std::deque<SaidaAgendada::Pedaco> resposta;
    if (op_.ritmo) {
        // The request's wire time, the servo's turnaround, then the reply byte by byte.
        const double inicio =
            std::max(agoraMs(), ultimoByteMs_ + modelo_.tempoBytesMs(int(q.size())) + r->atrasoMs);
        for (int k = 0; k < r->bytes.size(); ++k)
            resposta.push_back({inicio + modelo_.tempoBytesMs(k + 1), r->bytes.mid(k, 1)});
    } else {
        // Unpaced: the whole reply in one piece after only the model's delay.
        resposta.push_back({agoraMs() + r->atrasoMs, r->bytes});
    }
    saida_.agenda(resposta);
    // Writes what is already due and arms envio_ for the rest.
    enviaDevidos();
}

void ServidorTcp::trataMbap(const QByteArray& quadro) {
    if (derruba())
        return;
    const quint16 tid = quint16(uint8_t(quadro[0]) << 8 | uint8_t(quadro[1]));
    const QByteArray unidadePdu = quadro.mid(6);
    const uint8_t unidade = uint8_t(unidadePdu[0]);
    const QByteArray q = comCrc(unidadePdu);
    // The model gets and traces the request even for unit 0; only the reply is withheld.
    const std::optional<sim::Resposta> r = responde(q);
    if (unidade == 0)
        return;  // a broadcast has no answer
    QByteArray resposta;
    double quando = agoraMs();
    // A frame's CRC computed over the frame with its CRC yields 0, so this checks that the reply
    // is readable.
    const bool valida = r && r->bytes.size() >= 4 &&
                        CalculaCRC(reinterpret_cast<const uint8_t*>(r->bytes.constData()), int(r->bytes.size())) == 0;
    if (valida) {
        // The CRC is removed; the unit id stays first after the header.
        resposta = mbap(tid, r->bytes.left(r->bytes.size() - 2));
        if (op_.ritmo)
            quando += modelo_.tempoBytesMs(int(q.size()) + int(r->bytes.size())) + r->atrasoMs;
        else
            quando += r->atrasoMs;
    } else if (!op_.mudo) {
        // No answer, or one the gateway could not read: "target failed to respond".
        const uint8_t funcao = uint8_t(unidadePdu.size() > 1 ? unidadePdu[1] : 0);
        // Exception 0x0B with the function's high bit set, sent after the fixed gateway delay.
        const char excecao[] = {char(unidade), char(funcao | 0x80), char(0x0B)};
        resposta = mbap(tid, QByteArray(excecao, 3));
        quando += RetornoGatewayMs;
    } else {
        return;
    }
    saida_.agenda({{quando, resposta}});
    enviaDevidos();
}

void ServidorTcp::enviaDevidos() {
    // Due bytes are dropped when the client has gone.
    const QByteArray lote = saida_.devidos(agoraMs());
    if (!lote.isEmpty() && cliente_)
        cliente_->write(lote);
    if (!saida_.vazia())
        envio_->start(std::max(0, int(std::ceil(saida_.proxima() - agoraMs()))));
}
