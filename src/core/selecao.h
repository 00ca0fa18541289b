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

// Rebuilds the selection from the list's selected entries; W053 when the
// broadcast entry is selected with others.
void VerificaSelecao(ListaServos& lista, Selecao& sel, Operador& ui);
