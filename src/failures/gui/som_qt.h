#pragma once
// The alert sound through Qt Multimedia (a wave file looping in the
// background) and the notices that do not block.
#include "failures/estado_falhas.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class QSoundEffect;

class SomQt : public Som {
public:
    SomQt();
    ~SomQt() override;
    Resultado toca(const QString& arquivo) override;
    void para() override;

private:
    // Made at the first notice with sound: nothing of the audio system is
    // touched before it is needed.
    std::unique_ptr<QSoundEffect> efeito_;
};

// Failure notices as message boxes that do not block: each one stays until
// the operator closes it, while the program goes on.
class QuadroAvisosQt : public QuadroAvisos {
public:
    explicit QuadroAvisosQt(QWidget* pai);
    void mostra(const QString& texto, std::function<void()> aoFechar) override;

private:
    QPointer<QWidget> pai_;
};
