#pragma once
// The table viewer's logic (window TFDataBase over SqlDset1): its captions,
// the colour rules of its grid cells, "Apagar Dados" and the column mode.
#include <QColor>
#include <QString>
#include <QVariant>
#include <functional>

#include "collection/coleta.h"
class Operador;

namespace Visor {
inline const QString Titulo = QStringLiteral("Vexmar K-4620   Tabela Horimetro");

// Captions of the main window's Button7: each names what the next press does.
inline const QString LegendaInicial = QStringLiteral("Bd Tabela (abrir) ");
inline const QString LegendaFechar = QStringLiteral("Bd Tabela (fechar)");
inline const QString LegendaAbrir = QStringLiteral("Bd Tabela (abrir)");
inline const QString LegendaAbrirAposFechar = QStringLiteral("BD Tabela (abrir)");

// Caption of ckbExpandir: what the next click does.
inline const QString LegendaExpandir = QStringLiteral("Expandir Colunas");
inline const QString LegendaEncolher = QStringLiteral("Encolher Colunas");
}  // namespace Visor

// Background of a grid cell.
enum class FundoCelula { Normal, VerdeDinheiro, Laranja, FaceBotao, AzulCeu, Amarelo };

struct CoresCelula {
    bool textoVermelho = false;
    FundoCelula fundo = FundoCelula::Normal;
    friend bool operator==(const CoresCelula&, const CoresCelula&) = default;
};

// Value of a column of the cell's row, by name (any case): a null QVariant
// for null. Throws when the table has no such column.
using CampoLinha = std::function<QVariant(const QString& coluna)>;

// Colours of the cell of `coluna` in one row. The rules run in order and a
// later one overrides an earlier one; a failure inside them keeps what the
// rules before it gave.
CoresCelula CorDaCelula(const QString& coluna, const CampoLinha& campo);

// Colour of a background (invalid for Normal); `faceBotao` is the system's.
QColor CorDeFundo(FundoCelula f, const QColor& faceBotao);
inline const QColor CorTextoVermelho{255, 0, 0};

namespace FDataBase {
// Creation of the viewer: opens SqlDset1 on CaminhoBD (E053) and shows the
// path in Label2. `ui` is the viewer's controls; messages go to ctx.ui().
void FormCreate(const ContextoColeta& ctx, Operador& ui);

// "Apagar Dados": empties tbHorimetro after two confirmations. `ui` is the
// viewer's dialogs. Unguarded: a failing statement throws.
void Button1Click(const ContextoColeta& ctx, Operador& ui);

// Mouse press on ckbExpandir, before the box changes: switches the grid's
// auto fill (DBGrid1 property "preencheColunas"), the caption, and reopens
// SqlDset1. Unguarded.
void ckbExpandirMouseDown(const ContextoColeta& ctx, Operador& ui);
}  // namespace FDataBase
