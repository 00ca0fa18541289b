#pragma once
// The forwarding in its own thread: a pass after each collection (agora())
// and every minute, retried with growing waits (10 s doubling up to 10 min)
// while the server cannot be reached; never on the thread of the window or
// the bus. Its state is one line for page Configurar; failures and the
// recovery are logged once each.
#include "central/central.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QThread>

class EncaminhadorFundo : public QObject {
    Q_OBJECT
public:
    EncaminhadorFundo(Central::Config config, QString arquivoLocal, QObject* pai = nullptr);
    ~EncaminhadorFundo() override;

    // A pass as soon as the thread is free.
    void agora();
    QString estado() const { return estado_; }

    static constexpr int IntervaloMs = 60000;
    static constexpr int PrimeiraEsperaMs = 10000;
    static constexpr int MaiorEsperaMs = 600000;

    static QString textoDesligado() { return QStringLiteral("Banco central: desligado"); }

signals:
    void estadoMudou(const QString& texto);
    void registro(const QString& linhaLog);
    // Tests and the command line: a pass ended.
    void passou(bool ok);

private:
    void aoPassar(const Central::Passo& p);

    QThread fio_;
    QObject* trabalhador_ = nullptr;
    QString estado_;
    QString origem_;
    bool falhando_ = false;
    int espera_ = PrimeiraEsperaMs;
    QDateTime esperandoDesde_;
    QSet<QString> retidasDitas_;  // each row held back is logged once
};
