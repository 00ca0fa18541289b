#pragma once
// Time as the program sees it: the pacing waits and the PC's date and time.
#include <QDateTime>

class Relogio {
public:
    virtual ~Relogio() = default;
    virtual void espera(int ms) = 0;
    virtual QDateTime agora() const = 0;
};
