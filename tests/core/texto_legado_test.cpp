// Names stored by the older Windows program (Windows-1252) read as the
// names they are; our own UTF-8 texts untouched.
#include "core/texto_legado.h"

#include <gtest/gtest.h>

TEST(TextoLegado, Windows1252BytesReadAsTheirCharactersAndUtf8Untouched) {
    struct Caso {
        QByteArray bytes;
        QString texto;
        bool utf8;
    };
    const Caso casos[] = {
        {"Prensa 01", QStringLiteral("Prensa 01"), true},
        {"Sal\xC3\xA3o 1", QStringLiteral("Salão 1"), true},                // ours
        {"Sal\xE3o 1", QStringLiteral("Salão 1"), false},                   // the older program's
        {"\x80 Inje\xE7\xE3o \x96 A", QStringLiteral("€ Injeção – A"), false},  // the C1 range of Windows-1252
        {"\xEF\xBF\xBD", QString(QChar::ReplacementCharacter), true},       // a real U+FFFD stays one
        {"\xC0\xAF", QStringLiteral("À¯"), false},                          // overlong: not UTF-8
        {"\xED\xA0\x80", QStringLiteral("í\u00A0€"), false},                // a surrogate: not UTF-8
        {"\xF0\x9F\x94\xA7", QStringLiteral("🔧"), true},
        {"ab\xC3", QStringLiteral("abÃ"), false},                           // cut in the middle
    };
    for (const Caso& c : casos) {
        EXPECT_EQ(EhUtf8(c.bytes.constData(), c.bytes.size()), c.utf8) << c.bytes.toHex().constData();
        EXPECT_EQ(TextoDoBanco(c.bytes), c.texto) << c.bytes.toHex().constData();
        EXPECT_EQ(Utf8DoBanco(c.bytes.constData(), c.bytes.size()), c.texto.toUtf8()) << c.bytes.toHex().constData();
    }
}
