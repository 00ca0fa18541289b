#include "core/arquivos.h"

#include <QFile>
#include <filesystem>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace Arquivos {
bool gravaAtomico(const QString& caminho, const QByteArray& dados) {
    // Every byte is checked on its way out (a buffered writer can report a
    // short write as success), then the temporary file replaces the old one.
    const QString temp = caminho + QStringLiteral(".tmp");
    QFile f(temp);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return false;
    qint64 feito = 0;
    while (feito < dados.size()) {
        const qint64 n = f.write(dados.constData() + feito, dados.size() - feito);
        if (n <= 0)
            break;
        feito += n;
    }
    bool ok = feito == dados.size();
#ifdef Q_OS_UNIX
    ok = ok && ::fsync(f.handle()) == 0;
#endif
    f.close();
    std::error_code ec;
    if (ok)
        std::filesystem::rename(temp.toStdU16String(), caminho.toStdU16String(), ec);
    if (!ok || ec) {
        QFile::remove(temp);
        return false;
    }
    return true;
}

QStringList divideLinhas(const QString& texto) {
    QStringList linhas;
    QString atual;
    bool pendente = false;  // text (or an empty line) since the last line end
    for (int i = 0; i < texto.size(); ++i) {
        const QChar c = texto.at(i);
        if (c == '\r' || c == '\n') {
            linhas << atual;
            atual.clear();
            pendente = false;
            if (c == '\r' && i + 1 < texto.size() && texto.at(i + 1) == '\n')
                ++i;
        } else {
            atual += c;
            pendente = true;
        }
    }
    if (pendente)
        linhas << atual;
    return linhas;
}

QByteArray juntaLinhasCrLf(const QStringList& linhas) {
    QByteArray out;
    for (const QString& l : linhas) {
        out += l.toUtf8();
        out += "\r\n";
    }
    return out;
}
}
