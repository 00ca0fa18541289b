#include "core/texto_legado.h"

namespace {
// 0x80-0x9F of Windows-1252; the rest of the bytes are Latin-1. Bytes with no
// character there (0x81, 0x8D, 0x8F, 0x90, 0x9D) keep their C1 code, as Windows does.
constexpr char16_t C1[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                             0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                             0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString windows1252(const char* dados, qsizetype tamanho) {
    QString s(tamanho, Qt::Uninitialized);
    QChar* p = s.data();
    for (qsizetype k = 0; k < tamanho; ++k) {
        const auto b = static_cast<unsigned char>(dados[k]);
        p[k] = b >= 0x80 && b < 0xA0 ? QChar(C1[b - 0x80]) : QChar(b);
    }
    return s;
}
}  // namespace

QString TextoDoBanco(const char* dados, qsizetype tamanho) {
    QString s = QString::fromUtf8(dados, tamanho);
    // Only a text with a replacement character can have failed to decode.
    if (!s.contains(QChar::ReplacementCharacter) || EhUtf8(dados, tamanho))
        return s;
    return windows1252(dados, tamanho);
}

bool EhUtf8(const char* dados, qsizetype tamanho) {
    const auto* p = reinterpret_cast<const unsigned char*>(dados);
    const auto* fim = p + tamanho;
    while (p < fim) {
        const unsigned c = *p++;
        if (c < 0x80)
            continue;
        int seguem;
        unsigned menor;
        if (c >= 0xC2 && c <= 0xDF) {
            seguem = 1;
            menor = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            seguem = 2;
            menor = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            seguem = 3;
            menor = 0x10000;
        } else {
            return false;
        }
        if (fim - p < seguem)
            return false;
        unsigned v = c & (0x3F >> seguem);
        for (int k = 0; k < seguem; ++k, ++p) {
            if ((*p & 0xC0) != 0x80)
                return false;
            v = (v << 6) | (*p & 0x3F);
        }
        // Overlong forms, surrogates and past U+10FFFF are not UTF-8.
        if (v < menor || (v >= 0xD800 && v <= 0xDFFF) || v > 0x10FFFF)
            return false;
    }
    return true;
}

QByteArray Utf8DoBanco(const char* dados, qsizetype tamanho) {
    if (EhUtf8(dados, tamanho))
        return QByteArray(dados, tamanho);
    return TextoDoBanco(dados, tamanho).toUtf8();
}
