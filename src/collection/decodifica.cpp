#include "collection/decodifica.h"

#include <QStringBuilder>

namespace {
// Two-digit texts of the values a field can hold (0..63).
const std::array<QString, 64>& textosCampo() {
    static const std::array<QString, 64> t = [] {
        std::array<QString, 64> r;
        for (int v = 0; v < 64; ++v)
            r[size_t(v)] = QStringLiteral("%1").arg(v, 2, 10, QChar('0'));
        return r;
    }();
    return t;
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
    const QChar dp(':'), barra('/');
    switch (tamanho) {
    case 3:
        e.HoraEvento = f[2] % dp % f[1] % dp % f[0];
        break;
    case 4:
        e.DataEvento = f[0] % barra % f[1] % barra % QLatin1String("20") % f[3];
        return std::nullopt;
    case 7:
        e.HoraEvento = f[2] % dp % f[1] % dp % f[0];
        e.DataEvento = f[3] % barra % f[4] % barra % QLatin1String("20") % f[6];
        break;
    default:
        break;  // any other length: the texts stay
    }
    EventoDatalogger ev;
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
    const auto& textos = textosCampo();
    int posicao = 0;
    int descartados = 0;  // bytes of a run too long to be a record
    for (int i = 0; i < n; ++i) {
        const uint8_t b = bytes[i];
        const bool fim = b & 0x80;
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
        const bool cinco = posicao == 3 || posicao == 4 || posicao == 7;
        e.CamposRegistro[size_t(posicao - 1)] = textos[b & (cinco ? 0x1F : 0x3F)];
        if (fim) {
            if (auto ev = FechaRegistro(e, posicao, b)) {
                ev->fim = i + 1;
                r.eventos << std::move(*ev);
            }
            posicao = 0;
        }
    }
    if (descartados > 0)
        r.descartes << descartados;
    return r;
}
