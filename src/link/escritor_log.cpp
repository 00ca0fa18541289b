/*
 * Appends one UTF-8 line ending in CR LF to a log file that already exists; the file is never
 * created here.
 */
#include "link/escritor_log.h"

#include <QFile>

bool EscritorLog::grava(const QString& linha) const {
    QFile f(arquivo);
    if (!f.exists() || !f.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QByteArray bytes = linha.toUtf8() + "\r\n";
    bool ok = f.write(bytes) == bytes.size() && f.flush();
    f.close();
    return ok && f.error() == QFileDevice::NoError;
}
