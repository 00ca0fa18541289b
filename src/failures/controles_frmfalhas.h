/*
 * Lists the failures window's control names as an X-macro and passes that list to KV_CONTROLES.
 */
#pragma once
// Control names of the failures window.
#include "core/controles.h"

#define CONTROLES_FRMFALHAS(C)                                                                   \
    C(frmFalhas) C(dbgFalhas) C(btAnotarFalha) C(btBuscaMan) C(btDeletarReg) C(btApagarTab)      \
    C(Button1) C(GroupBox1) C(Label1)

KV_CONTROLES(frmFalhas, CONTROLES_FRMFALHAS)
