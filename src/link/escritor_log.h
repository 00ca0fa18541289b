#pragma once
// The log of device failures (dados/KV_4620Log.txt): one appended line each.
#include <QString>
#include <functional>

struct EscritorLog {
    QString arquivo;
    // The servo list's name of an address (the list holds the servos in address order).
    std::function<QString(int)> nomeServo;

    // Appends the line with CR LF to the file, which must already exist;
    // false when it does not or the write fails.
    bool grava(const QString& linha) const;
};
