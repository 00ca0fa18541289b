#pragma once
// Serves a device model on TCP as a gateway in front of an RS-485 bus does:
// raw RTU frames (a serial device server) or Modbus TCP (MBAP header, unit id
// = servo address). Replies leave at the wire time of the bus speed: byte by
// byte for raw RTU, whole once the servo's frame is in for Modbus TCP; or at
// once when unpaced. One master at a time: a new connection replaces the old.
#include "lib/modelo.h"
#include "lib/saida_agendada.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <functional>

class QTcpServer;
class QTcpSocket;
class QTimer;

struct OpcoesTcp {
    bool modbusTcp = false;
    bool ritmo = true;                            // replies at the wire time of the bus speed
    QHostAddress endereco = QHostAddress::LocalHost;
    quint16 porta = 0;                            // 0: any free port
    int derrubaNoPedido = 0;                      // >0: that request (counted from 1) drops the connection
    bool mudo = false;                            // a gateway whose serial side never answers
};

class ServidorTcp : public QObject {
    Q_OBJECT
public:
    ServidorTcp(const sim::OpcoesModelo& modelo, const OpcoesTcp& opcoes, QObject* pai = nullptr);
    ~ServidorTcp() override;

    // Listens; false with the reason.
    bool cria(QString* erro = nullptr);
    quint16 porta() const { return porta_; }
    // The port name the program takes: tcp://127.0.0.1:N or mbtcp://...
    QString url() const;
    // Starts serving; call in the thread that runs this object.
    void inicia();

    sim::Barramento& modelo() { return modelo_; }
    std::function<void(const QByteArray& pedido, const QByteArray& resposta)> aoTratar;
    int conexoes() const { return conexoes_; }

private:
    void novaConexao();
    void leCliente();
    // The model's answer to one RTU request (none from a silent gateway), traced.
    std::optional<sim::Resposta> responde(const QByteArray& q);
    void trataRtu(const QByteArray& q);
    void trataMbap(const QByteArray& quadro);
    bool derruba();
    void enviaDevidos();
    double agoraMs() const { return relogio_.nsecsElapsed() / 1e6; }

    sim::Barramento modelo_;
    OpcoesTcp op_;
    QTcpServer* servidor_ = nullptr;
    QPointer<QTcpSocket> cliente_;
    QTimer* silencio_ = nullptr;
    QTimer* envio_ = nullptr;
    QElapsedTimer relogio_;
    QByteArray pedido_;
    double ultimoByteMs_ = 0;
    SaidaAgendada saida_;
    quint16 porta_ = 0;
    int pedidos_ = 0;
    int conexoes_ = 0;
};
