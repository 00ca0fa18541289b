#pragma once
// State of the failure check and of the failures window, living for the whole run.
#include <QDateTime>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

// The looping alert sound. Production plays a wave file through Qt
// Multimedia; tests record what was asked.
class Som {
public:
    enum class Resultado { Tocando, SemArquivo, SemSaida };
    virtual ~Som() = default;
    // Starts playing `arquivo` in the background, repeating until para().
    // SemArquivo: the file cannot be played (missing, unreadable);
    // SemSaida: the PC has no audio output, nothing can be heard.
    virtual Resultado toca(const QString& arquivo) = 0;
    virtual void para() = 0;
};

// Where failure notices go: shown without waiting for the operator, so the
// timed check goes on under them. The window shows a non-modal box; tests
// record. `aoFechar` runs when the operator closes the notice.
class QuadroAvisos {
public:
    virtual ~QuadroAvisos() = default;
    virtual void mostra(const QString& texto, std::function<void()> aoFechar) = 0;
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
    // Null: notices are message boxes of the operator interface.
    std::unique_ptr<QuadroAvisos> avisos;
    // Notices open now: the timer keeps ticking under a notice, so notices
    // can stack; the sound stops when the last one is closed.
    int avisosAbertos = 0;
    bool somTocando = false;
    // Failures (address, state) named by a notice still open: not named again.
    std::set<std::pair<int, QString>> naTela;
    // Every servo of the last check with the state read (address, state).
    std::vector<std::pair<int, QString>> lidos;
    // "No audio output" is said once per run.
    bool avisouSemSaida = false;
};
