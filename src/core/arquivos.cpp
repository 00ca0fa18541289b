#include "core/arquivos.h"

#include <QFile>
#include <algorithm>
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

Final leFinal(const QString& caminho, qint64 limite) {
    Final r;
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly))
        return r;
    const qint64 tamanho = f.size();
    qint64 inicio = tamanho > limite ? tamanho - limite : 0;
    // One byte more, to know whether the part starts right after a line end.
    const qint64 de = inicio > 0 ? inicio - 1 : 0;
    if (!f.seek(de))
        return r;
    QByteArray b = f.read(tamanho - de);
    if (b.size() != tamanho - de)
        return r;
    qsizetype corte = 0;
    if (inicio > 0) {
        if (b.at(0) == '\n' || b.at(0) == '\r') {
            corte = 1;
        } else {
            // Skip the cut line: its start lies in the part not read.
            const qsizetype lf = b.indexOf('\n');
            const qsizetype cr = b.indexOf('\r');
            corte = (lf < 0) ? cr : (cr < 0 ? lf : std::min(lf, cr));
            corte = corte < 0 ? 1 : corte + 1;  // one endless line: show its end
        }
        if (corte < b.size() && b.at(corte - 1) == '\r' && b.at(corte) == '\n')
            ++corte;
    }
    r.omitidos = de + corte;
    r.dados = b.mid(corte);
    r.ok = true;
    return r;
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
