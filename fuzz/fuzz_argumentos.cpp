// The command line's dates and servo lists, and the scheduler's stored
// selections: whatever is typed, a date taken is a real day, a servo list
// holds only servos of the machine list (ascending, once each), and a stored
// selection gives only addresses 1..247 that its text names.
#include "cli/argumentos.h"
#include "comum.h"
#include "core/lista_servos.h"
#include "scheduler/agenda.h"
#include "scheduler/selecoes.h"

#include <QSet>

namespace {
const ListaServos& lista() {
    static ListaServos* l = [] {
        auto* x = new ListaServos;
        QStringList nomes = {QStringLiteral("Tx_Todas"), QStringLiteral("Prensa 01"), QStringLiteral("Torno CNC"),
                             QString(), QStringLiteral("Fresadora")};
        for (int i = 5; i < 260; ++i)
            nomes << QStringLiteral("Maquina %1").arg(i);
        x->defineNomes(nomes);
        return x;
    }();
    return *l;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* d, size_t n) {
    const QString texto = QString::fromUtf8(reinterpret_cast<const char*>(d), qsizetype(n));

    if (const auto dia = Argumentos::data(texto, QDate(2026, 12, 17)))
        EXIGE(dia->isValid());

    for (const bool todos : {false, true}) {
        QString erro;
        const auto r = Argumentos::servos(texto, lista(), todos, &erro);
        EXIGE(bool(r) == erro.isEmpty());
        if (!r)
            continue;
        EXIGE(!r->empty());
        for (size_t i = 0; i < r->size(); ++i) {
            const int a = (*r)[i];
            EXIGE(i == 0 || a > (*r)[i - 1]);
            EXIGE(a >= 0 && a <= 247);
            EXIGE(a != 0 || (todos && r->size() == 1));
            EXIGE(a == 0 || !lista().livre(a));
        }
    }

    // A stored selection: cut to what the file keeps, then read as the scheduler does.
    const QString cortada = CortaSelecao(texto);
    EXIGE(cortada.size() <= 255);
    EXIGE(texto.startsWith(cortada));
    QSet<int> nomeados;
    for (const QString& campo : cortada.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int a = campo.trimmed().toInt(&ok);
        if (ok)
            nomeados << a;
    }
    for (int a : LeEnderecosSelecao(cortada)) {
        EXIGE(a >= 1 && a <= 247);
        EXIGE(nomeados.contains(a));
    }
    return 0;
}
