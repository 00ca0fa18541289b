#pragma once
// A bus behind Ethernet, reached as a port named by a URL:
//   tcp://HOST:PORT     a serial device server: raw RTU frames (CRC and all)
//                       over a TCP socket, as they go on the wire;
//   mbtcp://HOST[:PORT] a Modbus TCP gateway: MBAP header, unit id = servo
//                       address, no CRC (port 502 when not given).
// Query options: conexao=MS (connect time-out, default 3000) and resposta=MS
// (how much longer than on a local wire a reply may take through the gateway,
// default 100).
//
// The link above sees a serial port: Modbus TCP frames are turned into RTU
// frames (CRC added) on the way in and back on the way out, so every reply is
// judged as on the wire. A reply whose transaction id is not the last
// request's is a late one and never reaches the link; a gateway's own "no
// answer" exceptions (0x0A, 0x0B) are silence, as the servo's on a local wire.
// A connection the peer closed is opened again by the next request.
#include "link/porta.h"

#include <optional>

struct EnderecoRede {
    bool modbusTcp = false;
    QString host;
    quint16 porta = 0;
    int conexaoMs = 3000;
    int respostaMs = 100;
    // The endpoint as the lock and the messages name it: tcp://host:port.
    QString endpoint() const;
};

// True when `nome` names a network bus (tcp:// or mbtcp://), valid or not.
bool EhEnderecoRede(const QString& nome);
// The address named by `nome`; nothing with the reason in `erro` when it is
// not a valid one.
std::optional<EnderecoRede> LeEnderecoRede(const QString& nome, QString* erro = nullptr);

class PortaRede : public PortaSerial {
public:
    PortaRede() = default;
    ~PortaRede() override;

    void defineNome(const QString& nome) override;
    QString nome() const override { return nome_; }
    // The speed of the bus behind the gateway: the wire times the link paces by.
    void defineVelocidade(qint32 baud) override { baud_ = baud; }
    qint32 velocidade() const override { return baud_; }
    void defineParidade(Paridade p, int bitsParada) override {
        par_ = p;
        stop_ = bitsParada;
    }
    Paridade paridade() const override { return par_; }
    int bitsParada() const override { return stop_; }

    bool abre() override;
    void fecha() override;
    bool aberta() const override { return fd_ >= 0; }
    QString motivoFalha() const override { return motivo_; }
    bool descarta() override;
    bool escreve(const QByteArray& dados) override;
    qint64 bytesEsperando() override;
    QByteArray le(qint64 n) override;
    QByteArray espia(qint64 n) override;
    bool quadrosDelimitados() const override { return end_ && end_->modbusTcp; }
    int retornoMs() const override { return end_ ? end_->respostaMs : 0; }
    bool chegadaPeloFio() const override { return false; }

private:
    bool conecta();
    void fechaConexao();
    bool falha(const QString& motivo);
    bool recolhe();
    bool esperaBytes(int ms);
    bool extraiQuadros();
    bool envia(const QByteArray& dados);

    std::optional<EnderecoRede> end_;
    QString nome_;
    QString erroNome_;
    int fd_ = -1;
    bool falhou_ = false;
    bool fechadaPeloPar_ = false;  // the peer closed it: nothing of ours was lost
    QByteArray entrada_;           // bytes from the socket not yet framed (Modbus TCP)
    QByteArray buffer_;            // RTU bytes for the link
    QString travada_;
    QString motivo_;
    quint16 transacao_ = 0;
    bool respondida_ = true;
    qint32 baud_ = 9600;
    Paridade par_ = Paridade::Nenhuma;
    int stop_ = 2;
};
