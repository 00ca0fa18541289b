#pragma once
// Port locks of a test in a folder of its own, apart from any other program's.
#include <QTemporaryDir>
#include <QtGlobal>

struct Travas {
    QTemporaryDir dir;
    Travas() { qputenv("KV4620_TRAVAS", dir.path().toUtf8()); }
    ~Travas() { qunsetenv("KV4620_TRAVAS"); }
};
