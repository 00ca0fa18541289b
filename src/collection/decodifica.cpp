/*
 * Turns datalogger bytes into events. DecodificaBytes collects up to seven masked fields per
 * record until a byte with bit 7 set. FechaRegistro then turns the fields into time and date texts
 * kept in EstadoDecodificador, and yields an event for every length but 4.
 */
#include "collection/decodifica.h"

namespace {
// "a<s>b<s>c" for three fields, each as two digits, plus `extra` before the last.
QString junta(uint8_t a, uint8_t b, uint8_t c, char16_t s, const char16_t* extra = u"") {
    // At most 2+1+2+1+2+2 = 10 characters. Fields are masked to at most 63, so each is two digits;
    // for example, 5, 7, 24 with ':' gives "05:07:24".
    char16_t t[12];
    int n = 0;
    auto dois = [&](uint8_t v) {
        t[n++] = char16_t(u'0' + v / 10);
        t[n++] = char16_t(u'0' + v % 10);
    };
    dois(a);
    t[n++] = s;
    dois(b);
    t[n++] = s;
    while (*extra)
        t[n++] = *extra++;
    dois(c);
    return QString(reinterpret_cast<const QChar*>(t), n);
}
}  // namespace

QString ColunaDe(TipoEvento tipo) {
    switch (tipo) {
    case TipoEvento::Hoff: return QStringLiteral("Hoff");
    case TipoEvento::HLinOff: return QStringLiteral("HLinOff");
    case TipoEvento::Hon: return QStringLiteral("Hon");
    case TipoEvento::HLinOn: return QStringLiteral("HLinOn");
    }
    return {};
}

std::optional<EventoDatalogger> FechaRegistro(EstadoDecodificador& e, int tamanho, uint8_t b) {
    const auto& f = e.CamposRegistro;
    switch (tamanho) {
    case 3:
        e.HoraEvento = junta(f[2], f[1], f[0], u':');
        break;
    case 4:
        // Fields 24, 5, ?, 25 with "20" give "24/05/2025".
        e.DataEvento = junta(f[0], f[1], f[3], u'/', u"20");
        return std::nullopt;
    case 7:
        e.HoraEvento = junta(f[2], f[1], f[0], u':');
        e.DataEvento = junta(f[3], f[4], f[6], u'/', u"20");
        break;
    default:
        break;  // any other length: the texts stay
    }
    EventoDatalogger ev;
    // From DecodificaBytes, bit 7 of b is set, so the top three bits are always one of the four
    // kinds.
    ev.tipo = TipoEvento(b & 0xE0);
    ev.hora = e.HoraEvento;
    ev.data = e.DataEvento;
    if (ev.tipo == TipoEvento::Hoff)
        ev.contHor = ++e.ContagemHoff;
    return ev;
}

Decodificacao DecodificaBytes(const uint8_t* bytes, int n, EstadoDecodificador& e) {
    Decodificacao r;
    r.eventos.reserve(n / 3);
    int posicao = 0;
    int descartados = 0;  // bytes of a run too long to be a record
    for (int i = 0; i < n; ++i) {
        const uint8_t b = bytes[i];
        const bool fim = b & 0x80;
        // Eight bytes without an end mark: positions 1..7 fill, the eighth starts descartados at
        // 8, and it grows until an end mark closes the run.
        if (descartados > 0 || posicao == 7) {
            // The field table has seven places: drop through the next end mark.
            descartados = descartados > 0 ? descartados + 1 : posicao + 1;
            posicao = 0;
            if (fim) {
                r.descartes << descartados;
                descartados = 0;
            }
            continue;
        }
        ++posicao;
        // Positions 3, 4 and 7 keep five bits (0..31), the others six (0..63).
        const bool cinco = posicao == 3 || posicao == 4 || posicao == 7;
        e.CamposRegistro[size_t(posicao - 1)] = b & (cinco ? 0x1F : 0x3F);
        if (fim) {
            if (auto ev = FechaRegistro(e, posicao, b)) {
                // The offset just past the record's last byte.
                ev->fim = i + 1;
                r.eventos << std::move(*ev);
            }
            posicao = 0;
        }
    }
    // A run still unfinished at the end is reported too.
    if (descartados > 0)
        r.descartes << descartados;
    return r;
}
