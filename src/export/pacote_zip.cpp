/*
 * Checks a just-written ZIP package starting from its end. conferePacoteZip finds the end record
 * in the file's last 64 KiB plus 22 bytes and requires the central directory to end exactly where
 * that record starts. It reads each directory entry into a Membro, widening ZIP64 fields, and
 * checks the size floors in `minimos` before having confereMembro inflate every member.
 * confereMembro streams a member through zlib and keeps only its CRC, its total size and its first
 * 512 and last 64 bytes, so memory stays fixed whatever the member's size. The first fault found
 * is returned as text; an empty result means the package is whole.
 */
#include "export/pacote_zip.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <vector>
#include <zlib.h>

namespace exporta {
namespace {
// ZIP stores every integer little-endian; these read 2, 4 and 8 bytes at p.
quint16 u16(const uchar* p) { return quint16(p[0] | p[1] << 8); }
quint32 u32(const uchar* p) { return quint32(u16(p)) | quint32(u16(p + 2)) << 16; }
quint64 u64(const uchar* p) { return quint64(u32(p)) | quint64(u32(p + 4)) << 32; }

// Sizes and offset are 64-bit so ZIP64 values fit; metodo is 0 for stored or Z_DEFLATED, and
// anything else fails the member.
struct Membro {
    QString nome;
    quint16 metodo = 0;
    quint32 crc = 0;
    quint64 comprimido = 0, tamanho = 0, local = 0;
};

// The root element's name of an XML text's head ("worksheet" for a sheet).
QByteArray raiz(const QByteArray& inicio) {
    // Skips <?...?> declarations and <!...> comments or doctypes to the first element. It returns
    // empty when none starts within the bytes given. Example: "<?xml ...?><worksheet xmlns=..."
    // gives "worksheet".
    qsizetype i = 0;
    for (;;) {
        i = inicio.indexOf('<', i);
        if (i < 0 || i + 1 >= inicio.size())
            return {};
        if (inicio[i + 1] != '?' && inicio[i + 1] != '!')
            break;
        ++i;
    }
    qsizetype f = i + 1;
    while (f < inicio.size() && !std::strchr(" \t\r\n/>", inicio[f]))
        ++f;
    return inicio.mid(i + 1, f - i - 1);
}

// Inflates one member, keeping only its head and its tail, with its CRC and size.
QString confereMembro(QFile& f, const Membro& m) {
    const QString incompleto = QStringLiteral("o membro %1 do pacote esta incompleto").arg(m.nome);
    uchar local[30];
    // The local header is 30 bytes. The data starts after it plus the local name and extra lengths
    // (offsets 26 and 28), which may differ from the directory's, so the local ones are used.
    if (!f.seek(qint64(m.local)) || f.read(reinterpret_cast<char*>(local), 30) != 30 || u32(local) != 0x04034b50)
        return incompleto;
    if (!f.seek(qint64(m.local) + 30 + u16(local + 26) + u16(local + 28)))
        return incompleto;
    if (m.metodo != 0 && m.metodo != Z_DEFLATED)
        return incompleto;
    z_stream z{};
    // A negative window size makes zlib take raw deflate data with no zlib header, which is how
    // ZIP stores it.
    if (m.metodo == Z_DEFLATED && inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return QStringLiteral("sem memoria");
    std::vector<char> entrada(1 << 16), saida(1 << 17);
    QByteArray inicio, fim;
    quint64 resta = m.comprimido, tamanho = 0;
    uLong crc = crc32(0, nullptr, 0);
    // A stored member has no end marker, so it counts as finished at once and rests on its size
    // and CRC alone.
    bool acabou = m.metodo == 0;
    // Every inflated byte feeds the CRC and size. inicio fills up to 512 bytes and then stops,
    // while fim keeps the last 64: two 40-byte chunks leave 40, then 80 cut back to 64.
    const auto recebe = [&](const char* p, size_t n) {
        crc = crc32(crc, reinterpret_cast<const Bytef*>(p), uInt(n));
        tamanho += n;
        if (inicio.size() < 512)
            inicio.append(p, qsizetype(std::min<size_t>(n, 512 - size_t(inicio.size()))));
        fim.append(p + (n > 64 ? n - 64 : 0), qsizetype(std::min<size_t>(n, 64)));
        if (fim.size() > 64)
            fim.remove(0, fim.size() - 64);
    };
    bool erro = false;
    // Reads no more than the compressed size the directory gives, in 64 KiB chunks; a short or
    // failed read means the member is truncated.
    while (resta > 0 && !erro) {
        const qint64 lidos = f.read(entrada.data(), qint64(std::min<quint64>(resta, entrada.size())));
        if (lidos <= 0) {
            erro = true;
            break;
        }
        resta -= quint64(lidos);
        if (m.metodo == 0) {
            recebe(entrada.data(), size_t(lidos));
            continue;
        }
        z.next_in = reinterpret_cast<Bytef*>(entrada.data());
        z.avail_in = uInt(lidos);
        // Each input chunk is drained through a 128 KiB output buffer until zlib reports the
        // stream's end, after which any leftover input is ignored.
        while (z.avail_in > 0 && !acabou) {
            z.next_out = reinterpret_cast<Bytef*>(saida.data());
            z.avail_out = uInt(saida.size());
            const int r = inflate(&z, Z_NO_FLUSH);
            recebe(saida.data(), saida.size() - z.avail_out);
            if (r == Z_STREAM_END)
                acabou = true;
            else if (r != Z_OK) {
                erro = true;
                break;
            }
        }
    }
    if (m.metodo == Z_DEFLATED)
        inflateEnd(&z);
    // The stream must have reached its end, and both the inflated size and the CRC must match the
    // directory.
    if (erro || !acabou || tamanho != m.tamanho || crc != m.crc)
        return incompleto;
    // An XML or .rels member must also end in the closing tag of its root, once trailing
    // whitespace is trimmed.
    if (m.nome.endsWith(QLatin1String(".xml")) || m.nome.endsWith(QLatin1String(".rels"))) {
        const QByteArray r = raiz(inicio);
        if (r.isEmpty() || !fim.trimmed().endsWith("</" + r + ">"))
            return incompleto;
    }
    return {};
}
}  // namespace

QString conferePacoteZip(const QString& arquivo, const QHash<QString, qint64>& minimos) {
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly))
        return f.errorString();
    const QString incompleto = QStringLiteral("pacote incompleto");
    const qint64 total = f.size();
    // The end record: last in the file, after a comment of at most 64 KiB.
    const qint64 cauda = std::min<qint64>(total, 22 + 0xFFFF);
    if (!f.seek(total - cauda))
        return incompleto;
    const QByteArray fim = f.read(cauda);
    qsizetype e = -1;
    // Searches backwards for the signature whose comment length reaches exactly the file's end, so
    // a matching byte run inside the comment is not taken for the record.
    for (qsizetype i = fim.size() - 22; i >= 0; --i) {
        const auto* p = reinterpret_cast<const uchar*>(fim.constData() + i);
        if (u32(p) == 0x06054b50 && i + 22 + u16(p + 20) == fim.size()) {
            e = i;
            break;
        }
    }
    if (e < 0)
        return incompleto;
    const auto* fe = reinterpret_cast<const uchar*>(fim.constData() + e);
    const quint32 tamDir = u32(fe + 12), inicioDir = u32(fe + 16);
    const quint16 n = u16(fe + 10);
    // The directory must end exactly where the end record begins; any gap or overlap fails the
    // package.
    if (quint64(inicioDir) + tamDir != quint64(total - cauda + e) || !f.seek(inicioDir))
        return incompleto;
    const QByteArray dir = f.read(tamDir);
    if (dir.size() != qsizetype(tamDir))
        return incompleto;
    std::vector<Membro> membros;
    qsizetype i = 0;
    // Each entry has 46 fixed bytes followed by its name, extra block and comment, and every one
    // must lie inside the directory read.
    for (quint16 k = 0; k < n; ++k) {
        const auto* p = reinterpret_cast<const uchar*>(dir.constData() + i);
        if (i + 46 > dir.size() || u32(p) != 0x02014b50)
            return incompleto;
        const quint16 nNome = u16(p + 28), nExtra = u16(p + 30), nComentario = u16(p + 32);
        if (i + 46 + nNome + nExtra + nComentario > dir.size())
            return incompleto;
        Membro m;
        m.metodo = u16(p + 10);
        m.crc = u32(p + 16);
        m.comprimido = u32(p + 20);
        m.tamanho = u32(p + 24);
        m.local = u32(p + 42);
        m.nome = QString::fromUtf8(dir.constData() + i + 46, nNome);
        // ZIP64: the fields that overflowed, in this order, in the extra block 0x0001.
        for (const uchar *x = p + 46 + nNome, *xf = x + nExtra; x + 4 <= xf; x += 4 + u16(x + 2)) {
            if (u16(x) != 1)
                continue;
            const uchar* v = x + 4;
            const uchar* vf = std::min(xf, v + u16(x + 2));
            // Only fields holding 0xFFFFFFFF appear in the block, in this order, so each such
            // field takes the next 8 bytes.
            for (quint64* campo : {&m.tamanho, &m.comprimido, &m.local})
                if (*campo == 0xFFFFFFFF && v + 8 <= vf) {
                    *campo = u64(v);
                    v += 8;
                }
        }
        membros.push_back(m);
        i += 46 + nNome + nExtra + nComentario;
    }
    // A named member that is missing, or shorter than its floor, fails even when its CRC matches,
    // since the CRC only covers what was written.
    for (auto it = minimos.cbegin(); it != minimos.cend(); ++it) {
        const auto m =
            std::find_if(membros.begin(), membros.end(), [&](const Membro& m) { return m.nome == it.key(); });
        if (m == membros.end() || qint64(m->tamanho) < it.value())
            return QStringLiteral("o membro %1 do pacote esta incompleto").arg(it.key());
    }
    // The cheap directory checks come first; inflating every member is the costly part.
    for (const Membro& m : membros)
        if (const QString erro = confereMembro(f, m); !erro.isEmpty())
            return erro;
    return {};
}

}  // namespace exporta
