#pragma once
// The control names of a window, declared once. A window's header of names
// lists them with KV_CONTROLES; the window builds its controls with these
// constants (as objectName), and tests hand the list to the test recorder,
// which refuses any other name: a misspelt name fails a unit test instead of
// a running program.
//
//   // src/scheduler/controles_fcolaut.h
//   #include "core/controles.h"
//   #define CONTROLES_FCOLAUT(C) C(FColAut) C(Button1) C(Edit1)
//   KV_CONTROLES(FColAut, CONTROLES_FCOLAUT)
//
// gives controles::FColAut::Button1 == "Button1" and the whole list
// controles::FColAut::todos (the window's own name included: routines write
// its caption through it). Then build with the constants, construct the
// recorder as OperadorGravador ui{controles::FColAut::todos}, and add the
// window to the table of tests/core/controles_test.cpp, which checks that a
// window and its list name the same controls.
#include <span>

using ListaControles = std::span<const char* const>;

#define KV_CONTROLE_NOME(nome) inline constexpr char nome[] = #nome;
#define KV_CONTROLE_ITEM(nome) nome,
#define KV_CONTROLES(janela, LISTA)                                          \
    namespace controles::janela {                                           \
    LISTA(KV_CONTROLE_NOME)                                                  \
    inline constexpr const char* const todos[] = {LISTA(KV_CONTROLE_ITEM)}; \
    }
