#pragma once
// The alert sound through Qt Multimedia: a wave file looping in the background.
#include "failures/estado_falhas.h"

#include <memory>

class QSoundEffect;

class SomQt : public Som {
public:
    SomQt();
    ~SomQt() override;
    bool toca(const QString& arquivo) override;
    void para() override;

private:
    // Made at the first notice with sound: nothing of the audio system is
    // touched before it is needed.
    std::unique_ptr<QSoundEffect> efeito_;
};
