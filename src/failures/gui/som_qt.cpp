#include "failures/gui/som_qt.h"

#include <QAudioDevice>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

SomQt::SomQt() = default;
SomQt::~SomQt() = default;

bool SomQt::toca(const QString& arquivo) {
    const QFileInfo f(arquivo);
    if (!f.isFile() || !f.isReadable())
        return false;
    // With no audio output the effect would play silently; the notice is
    // shown all the same.
    if (QMediaDevices::audioOutputs().isEmpty())
        return true;
    if (!efeito_)
        efeito_ = std::make_unique<QSoundEffect>();
    const QUrl url = QUrl::fromLocalFile(f.absoluteFilePath());
    if (efeito_->source() != url)
        efeito_->setSource(url);
    efeito_->setLoopCount(QSoundEffect::Infinite);
    efeito_->play();
    return true;
}

void SomQt::para() {
    if (efeito_)
        efeito_->stop();
}
