#pragma once
// Serves a device model on a pseudo-terminal: requests end at a line silence,
// replies go out byte by byte at the wire time of the bus speed.
#include "lib/modelo.h"
#include "lib/saida_agendada.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

class QSocketNotifier;

class ServidorPty : public QObject {
    Q_OBJECT
public:
    explicit ServidorPty(const sim::OpcoesModelo& opcoes, QObject* pai = nullptr);
    ~ServidorPty() override;

    // Opens the pty (raw, at the bus line settings); false with the reason.
    bool cria(QString* erro = nullptr);
    // Path of the terminal side the master program opens.
    QString caminho() const { return caminho_; }
    // A symlink to the terminal (replacing an old link there); removed on destruction.
    bool criaLink(const QString& link, QString* erro = nullptr);

    // Starts serving; call in the thread that runs this object.
    void inicia();

    sim::Barramento& modelo() { return modelo_; }
    // Called for every request and its reply (empty: none), for the program's trace.
    std::function<void(const QByteArray& pedido, const QByteArray& resposta)> aoTratar;

private:
    void leMestre();
    void fimDoPedido();
    void enviaDevidos();
    bool linhaDoTerminal(int* baud, Paridade* p) const;
    double agoraMs() const { return relogio_.nsecsElapsed() / 1e6; }

    sim::Barramento modelo_;
    int mestre_ = -1;
    int escravo_ = -1;
    QString caminho_;
    QString link_;
    QSocketNotifier* leitor_ = nullptr;
    QTimer* silencio_ = nullptr;
    QTimer* envio_ = nullptr;
    QElapsedTimer relogio_;
    QByteArray pedido_;
    double ultimoByteMs_ = 0;
    SaidaAgendada saida_;
};
