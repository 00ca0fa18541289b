/*
 * Plays the alert as a QSoundEffect that loops until para is called. It first checks that the file
 * is a readable regular file and that an audio output exists. Each notice is a non-modal warning
 * box that deletes itself when closed and then calls its callback.
 */
#include "failures/gui/som_qt.h"

#include <QAudioDevice>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMessageBox>
#include <QSoundEffect>
#include <QUrl>

SomQt::SomQt() = default;
SomQt::~SomQt() = default;

Som::Resultado SomQt::toca(const QString& arquivo) {
    const QFileInfo f(arquivo);
    if (!f.isFile() || !f.isReadable())
        return Resultado::SemArquivo;
    // With no audio output the effect would play silently and say nothing.
    if (QMediaDevices::audioOutputs().isEmpty())
        return Resultado::SemSaida;
    if (!efeito_)
        efeito_ = std::make_unique<QSoundEffect>();
    const QUrl url = QUrl::fromLocalFile(f.absoluteFilePath());
    // The source is set only when it differs, so a repeated notice reuses the file already loaded.
    if (efeito_->source() != url)
        efeito_->setSource(url);
    efeito_->setLoopCount(QSoundEffect::Infinite);
    efeito_->play();
    return Resultado::Tocando;
}

void SomQt::para() {
    if (efeito_)
        efeito_->stop();
}

QuadroAvisosQt::QuadroAvisosQt(QWidget* pai) : pai_(pai) {}

void QuadroAvisosQt::mostra(const QString& texto, std::function<void()> aoFechar) {
    // Not modal and not waited for: timers, checks and rows go on under it.
    auto* caixa = new QMessageBox(QMessageBox::Warning, QStringLiteral("Falha"), texto, QMessageBox::Ok, pai_);
    caixa->setObjectName(QStringLiteral("AvisoFalha"));
    caixa->setAccessibleName(QStringLiteral("Aviso de falha"));
    caixa->setWindowModality(Qt::NonModal);
    caixa->setAttribute(Qt::WA_DeleteOnClose);
    // The callback is moved into the box's own connection, so it runs when the box finishes,
    // whether by OK or by its close box.
    QObject::connect(caixa, &QMessageBox::finished, caixa, [f = std::move(aoFechar)] {
        if (f)
            f();
    });
    caixa->show();
}
