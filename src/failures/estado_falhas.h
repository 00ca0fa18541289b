#pragma once
// State of the failure check and of the failures window, living for the whole run.
#include <QString>
#include <QTimer>
#include <memory>

// The looping alert sound. Production plays a wave file through Qt
// Multimedia; tests record what was asked.
class Som {
public:
    virtual ~Som() = default;
    // Starts playing `arquivo` in the background, repeating until para().
    // False when the file cannot be played (missing, unreadable).
    virtual bool toca(const QString& arquivo) = 0;
    virtual void para() = 0;
};

struct EstadoFalhas {
    static constexpr int PeriodoTimer2 = 60000;  // ms

    EstadoFalhas() {
        Timer2.setInterval(PeriodoTimer2);
        Timer2.setObjectName(QStringLiteral("Timer2"));
    }

    // The timed check: Timer2 ticks every minute while it is on.
    bool VerificacaoAtiva = false;
    int MinutosFalha = 0;
    QTimer Timer2;

    // Failures window: a search is under way (it goes on from the current row).
    int BuscaIniciada = 0;

    // Null: no sound (nothing is played).
    std::unique_ptr<Som> som;
    // Notices open now: the timer keeps ticking under a notice, so notices
    // can stack; the sound stops when the last one is closed.
    int avisosAbertos = 0;
};
