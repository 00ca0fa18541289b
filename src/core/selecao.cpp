/*
 * Rebuilds a Selecao from the list's selected positions and writes each chosen address into Edit3
 * as it goes. A position counts as an address, and free positions are skipped. Two rules abort the
 * whole selection, clearing both the list and the selection: a position beyond 247, and position 0
 * selected together with another address.
 */
#include "core/selecao.h"

#include "core/lista_servos.h"
#include "core/operador.h"

void Selecao::limpa() {
    QtdSelecionados = 0;
    TextoSelecao.clear();
    // The array is 1-based, so 1 points at the first chosen address.
    IndiceSelecao = 1;
}

void VerificaSelecao(ListaServos& lista, Selecao& sel, Operador& ui) {
    sel.limpa();
    QString edit3;
    ui.escreve("Edit3", edit3);
    ui.escreve("Label3", "Enderecos Selecionados");
    for (int p = 0; p < lista.quantidade(); ++p) {
        // A position is the servo's Modbus address, and those stop at 247:
        // beyond, an 8-bit address would wrap to another servo or to 0.
        if (lista.selecionado(p) && p > EnderecoMaximo) {
            ui.mensagem(textoW070);
            lista.limpaSelecao();
            sel.limpa();
            ui.escreve("Edit3", QString());
            return;
        }
        // The cap of 255 keeps the 1-based index within the 256-entry array.
        if (lista.selecionado(p) && !lista.livre(p) && sel.QtdSelecionados < 255) {
            ++sel.QtdSelecionados;
            // Positions are carried as 8-bit numbers.
            sel.EnderecosSelecionados[sel.QtdSelecionados] = static_cast<uint8_t>(p);
            edit3 += " * " + QString::number(static_cast<uint8_t>(p));
            sel.TextoSelecao += QString::number(static_cast<uint8_t>(p));
            ui.escreve("Edit3", edit3);
        }
        // This is checked on every pass. With 0 and 5 selected, the count reaches 2 at p = 5 and
        // W053 follows.
        if (sel.QtdSelecionados > 1 && lista.selecionado(0)) {
            ui.mensagem(QStringLiteral(
                "Endereco zero nao pode ser selecionado com outros enderecos. Selecione novamente "
                "sem o endereco zero. W053"));
            lista.limpaSelecao();
            sel.limpa();
            ui.escreve("Edit3", QString());
            return;
        }
    }
}
