#pragma once
// Time as the program sees it: the pacing waits and the PC's date and time.
#include <QDateTime>
#include <functional>

class Relogio {
public:
    virtual ~Relogio() = default;
    virtual void espera(int ms) = 0;
    virtual QDateTime agora() const = 0;
    // Waits up to ms, returning as soon as `pronto` holds (tested every
    // millisecond); true when it held.
    virtual bool esperaAte(int ms, const std::function<bool()>& pronto) {
        for (int t = 0;; ++t) {
            if (pronto())
                return true;
            if (t >= ms)
                return false;
            espera(1);
        }
    }
};
