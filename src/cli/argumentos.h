#pragma once
// The command line's own arguments: dates and servo lists, as people type them.
#include <QDate>
#include <QString>
#include <optional>
#include <vector>

class ListaServos;

namespace Argumentos {
// A day: dd/mm/aaaa (also d/m/aa, with '-' or '.' between), aaaa-mm-dd,
// ddmmaaaa, "hoje" or "ontem" (from `hoje`). nullopt on anything else.
std::optional<QDate> data(const QString& texto, const QDate& hoje);

// Servos by address or name, separated by commas: "1,3-5,Prensa 01". A name
// is the list's entry (case and outer blanks ignored); addresses 1..247 of
// a servo the list has, or 0 (every servo) only when `aceitaTodos`. The
// addresses ascending, once each; nullopt with `erro` saying which item is
// wrong.
std::optional<std::vector<int>> servos(const QString& texto, const ListaServos& lista, bool aceitaTodos,
                                       QString* erro);

// Every servo of the list: its entries 1..247 that are not free.
std::vector<int> todos(const ListaServos& lista);
}  // namespace Argumentos
