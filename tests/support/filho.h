#pragma once
// Tests that kill the program at a bad moment run their own test program
// again as a child, with variables that tell it to play the program.
#include <QByteArray>
#include <QMap>
#include <QString>

// Runs the current test again in a child process with `env` added, waits
// until it prints `marca` (30 s at most), waits `msDepois` more, then kills
// it. What the child printed, for the failure message; empty `marca` in it
// when the child never got there.
QByteArray MataFilhoNaMarca(const QMap<QString, QString>& env, const QByteArray& marca, int msDepois = 0);
