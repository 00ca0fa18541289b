/*
 * Runs the central forwarding in a background thread and turns each pass's result into status text
 * and log lines for the owner. A worker object, moved into its own QThread, owns the Encaminhador
 * and a single-shot timer; each timeout runs one pass and sends the Passo back through a queued
 * signal. The owner's slot chooses the delay before the next pass and queues it back into the
 * worker's thread, so passes run one at a time there. Destruction asks the running pass to stop,
 * then ends the thread, which deletes the worker.
 */
#include "central/fundo.h"

#include "core/regional.h"

#include <QTimer>
#include <memory>

namespace {
// Lives in the forwarding thread: the connections and the timer.
class Trabalhador : public QObject {
    Q_OBJECT
public:
    Trabalhador(Central::Config c, QString arquivo) : enc_(std::move(c), std::move(arquivo)) {}
    // Queued from the constructor, so it runs in the worker's thread: the timer is created there
    // and its timeouts are handled there, with the first pass as soon as that loop turns.
    void inicia() {
        timer_ = new QTimer(this);
        timer_->setSingleShot(true);
        connect(timer_, &QTimer::timeout, this, &Trabalhador::passa);
        timer_->start(0);
    }
    void passa() {
        const Central::Passo p = enc_.encaminha();
        emit passou(p);
    }
    // Starting an active single-shot timer restarts it, so a call from agora() while one is
    // pending brings the next pass forward instead of adding one.
    void proxima(int ms) { timer_->start(ms); }
    // From the owner's thread: the pass under way ends at once.
    void pare() { enc_.parar = true; }

signals:
    void passou(const Central::Passo& p);

private:
    Central::Encaminhador enc_;
    QTimer* timer_ = nullptr;
};
}  // namespace

EncaminhadorFundo::EncaminhadorFundo(Central::Config config, QString arquivoLocal, QObject* pai)
    : QObject(pai), origem_(config.origem) {
    // Passo must be registered to travel through the queued connection to aoPassar.
    qRegisterMetaType<Central::Passo>("Central::Passo");
    auto* t = new Trabalhador(std::move(config), std::move(arquivoLocal));
    trabalhador_ = t;
    t->moveToThread(&fio_);
    fio_.setObjectName(QStringLiteral("banco-central"));
    // The worker is deleted in its own thread once that thread's loop ends.
    connect(&fio_, &QThread::finished, t, &QObject::deleteLater);
    connect(t, &Trabalhador::passou, this, &EncaminhadorFundo::aoPassar, Qt::QueuedConnection);
    fio_.start();
    QMetaObject::invokeMethod(t, &Trabalhador::inicia, Qt::QueuedConnection);
}

EncaminhadorFundo::~EncaminhadorFundo() {
    // Stop comes before quit: quit only takes effect after the current pass returns, and parar
    // makes that pass end promptly, so wait() is not held by a slow server.
    static_cast<Trabalhador*>(trabalhador_)->pare();
    fio_.quit();
    fio_.wait();
}

void EncaminhadorFundo::agora() {
    auto* t = static_cast<Trabalhador*>(trabalhador_);
    // Queued because the timer belongs to the worker's thread.
    QMetaObject::invokeMethod(t, [t] { t->proxima(0); }, Qt::QueuedConnection);
}

void EncaminhadorFundo::aoPassar(const Central::Passo& p) {
    const qint64 esperando = p.esperando();
    const QDateTime agora = QDateTime::currentDateTime();
    // Keeps the moment rows were first seen waiting, across failed passes, until a pass finds
    // none.
    if (esperando > 0 && !esperandoDesde_.isValid())
        esperandoDesde_ = agora;
    if (esperando == 0)
        esperandoDesde_ = {};
    int proxima = IntervaloMs;
    // Each held-back row is logged once for this object's life, however many passes offer it
    // again.
    for (const QString& r : p.retidas)
        if (!retidasDitas_.contains(r)) {
            retidasDitas_.insert(r);
            emit registro(QStringLiteral("%1 %2").arg(r, Regional::dataHora(agora)));
        }
    if (p.ok) {
        if (falhando_)
            emit registro(QStringLiteral("Banco central acessivel de novo; envio retomado. W090 %1")
                              .arg(Regional::dataHora(agora)));
        falhando_ = false;
        espera_ = PrimeiraEsperaMs;
        estado_ = esperando == 0 ? QStringLiteral("Banco central: em dia (origem %1), ultimo envio %2")
                                       .arg(origem_, Regional::dataHora(agora))
                                 : QStringLiteral("Banco central: %1 linhas esperando desde %2")
                                       .arg(esperando)
                                       .arg(Regional::dataHora(esperandoDesde_));
        if (esperando > 0)
            proxima = 0;  // more than one pass's worth: go on at once
    } else {
        // Only the first failure of a run is logged; a conflict carries its own E086 text instead
        // of the E081 message.
        if (!falhando_ && p.conflito)
            emit registro(QStringLiteral("%1 %2").arg(p.erro, Regional::dataHora(agora)));
        else if (!falhando_)
            emit registro(QStringLiteral("Falha no envio ao banco central: %1. As linhas ficam guardadas e serao "
                                         "enviadas depois. E081 %2")
                              .arg(p.erro, Regional::dataHora(agora)));
        falhando_ = true;
        proxima = espera_;
        // Backoff doubles per failure up to MaiorEsperaMs; a success resets it to
        // PrimeiraEsperaMs.
        espera_ = std::min(espera_ * 2, MaiorEsperaMs);
        estado_ = QStringLiteral("Banco central: %1%2 linhas esperando%3. Ultimo erro: %4")
                      .arg(p.conflito ? QStringLiteral("envio parado, ") : QString())
                      .arg(esperando)
                      .arg(esperandoDesde_.isValid() ? QStringLiteral(" desde ") + Regional::dataHora(esperandoDesde_)
                                                     : QString())
                      .arg(p.erro);
    }
    emit estadoMudou(estado_);
    emit passou(p.ok);
    auto* t = static_cast<Trabalhador*>(trabalhador_);
    // Next pass: IntervaloMs when in step, 0 while rows still wait, the backoff delay after a
    // failure.
    QMetaObject::invokeMethod(t, [t, proxima] { t->proxima(proxima); }, Qt::QueuedConnection);
}

#include "fundo.moc"
