// Datalogger bytes from any starting state: every event carries a time and a
// date in their fixed forms (two digits per field, "HH:MM:SS" and
// "DD/MM/20YY") or none, a stop its next number, and ends inside the bytes,
// in order. Field values are the device's own (a damaged record may say
// minute 63): the rows keep them and the analysis names them unreadable.
#include "collection/decodifica.h"
#include "comum.h"

#include <QRegularExpression>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* d, size_t n) {
    if (n < 9)
        return 0;
    EstadoDecodificador e;
    for (size_t i = 0; i < e.CamposRegistro.size(); ++i)
        e.CamposRegistro[i] = d[i];
    // The texts a previous collection of the servo may have left.
    switch (d[7] % 3) {
    case 1:
        e.HoraEvento = QStringLiteral("23:59:59");
        e.DataEvento = QStringLiteral("31/12/2099");
        break;
    case 2: e.HoraEvento = QStringLiteral("00:00:00"); break;  // a time, still no date
    default: break;
    }
    e.ContagemHoff = d[8];
    const uint8_t* bytes = d + 9;
    const int tamanho = int(n - 9);
    const int contagemAntes = e.ContagemHoff;
    const Decodificacao r = DecodificaBytes(bytes, tamanho, e);
    int fimAnterior = 0, hoff = contagemAntes;
    static const QRegularExpression hora(QStringLiteral("^([0-5][0-9]|6[0-3]):([0-5][0-9]|6[0-3]):([0-5][0-9]|6[0-3])$"));
    static const QRegularExpression data(QStringLiteral("^([0-5][0-9]|6[0-3])/([0-5][0-9]|6[0-3])/20([0-2][0-9]|3[01])$"));
    for (const EventoDatalogger& ev : r.eventos) {
        EXIGE(ev.hora.isEmpty() || hora.match(ev.hora).hasMatch() || ev.hora == e.HoraEvento);
        EXIGE(ev.data.isEmpty() || data.match(ev.data).hasMatch() || ev.data == QLatin1String("31/12/2099"));
        EXIGE(int(ev.tipo) == 0x80 || int(ev.tipo) == 0xA0 || int(ev.tipo) == 0xC0 || int(ev.tipo) == 0xE0);
        EXIGE(ev.fim > fimAnterior && ev.fim <= tamanho);
        fimAnterior = ev.fim;
        if (ev.tipo == TipoEvento::Hoff)
            EXIGE(ev.contHor == ++hoff);
    }
    for (int descarte : r.descartes)
        EXIGE(descarte > 7 && descarte <= tamanho);
    return 0;
}
