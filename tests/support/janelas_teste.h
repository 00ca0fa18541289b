#pragma once
// The program's windows as start-up creates them, in a test working dir, on a
// recording port with a virtual clock and one serial port listed.
#include "aplicacao.h"
#include "core/gui/form1.h"
#include "core/gui/janelas.h"
#include "dir_teste.h"
#include "porta_teste.h"

struct JanelasTeste {
    DirTeste dir;
    Aplicacao app{dir.caminho()};
    PortaGravadora* porta;
    Janelas j;
    JanelasTeste();
    ~JanelasTeste() { delete j.Form1; }
    // A control of the main window.
    template <class T>
    T* w(const char* nome) { return j.Form1->controle<T>(nome); }
};
