#pragma once
// The selection every device command works on, rebuilt from the servo list.
#include <QString>
#include <array>
#include <cstdint>

class ListaServos;
class Operador;

struct Selecao {
    std::array<uint8_t, 256> EnderecosSelecionados{};  // 1-based, ascending
    int QtdSelecionados = 0;
    int IndiceSelecao = 0;  // 1-based
    QString TextoSelecao;

    // The current servo: EnderecosSelecionados[IndiceSelecao].
    uint8_t atual() const { return EnderecosSelecionados[static_cast<uint8_t>(IndiceSelecao)]; }
    void limpa();
};

// The highest Modbus address; list entries beyond it are never addressed.
inline constexpr int EnderecoMaximo = 247;
inline const QString textoW070 = QStringLiteral(
    "Endereco acima de 247 nao existe na rede Modbus. Selecione somente maquinas de 1 a 247. W070");

// Rebuilds the selection from the list's selected entries; W053 when the
// broadcast entry is selected with others, W070 (nothing selected) when an
// entry beyond address 247 is.
void VerificaSelecao(ListaServos& lista, Selecao& sel, Operador& ui);
