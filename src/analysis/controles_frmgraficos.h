/*
 * Lists the charts window's control names once, as an X-macro list that KV_CONTROLES expands for
 * frmGraficos.
 */
#pragma once
// Control names of the charts window.
#include "core/controles.h"

// Each control is one C(name) entry.
#define CONTROLES_FRMGRAFICOS(C)                                                                  \
    C(frmGraficos) C(lbTipo) C(cbTipo) C(lbServos) C(cbServos) C(lbPeriodo) C(cbPeriodo)        \
    C(lbFaixa) C(chvGrafico) C(lbAviso) C(grdFiguras) C(btSalvarImagem) C(btFechar)

KV_CONTROLES(frmGraficos, CONTROLES_FRMGRAFICOS)
