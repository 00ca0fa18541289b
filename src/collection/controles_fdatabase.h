/*
 * Lists the table viewer's control names as an X-macro and passes them, with FDataBase, to
 * KV_CONTROLES.
 */
#pragma once
// Control names of the table viewer.
#include "core/controles.h"

// C is applied to each name in order; a new control needs its own C(name) entry.
#define CONTROLES_FDATABASE(C)                                                                    \
    C(FDataBase) C(Label1) C(Label2) C(DBGrid1) C(Button1) C(ckbExpandir)                        \
    /* Exportar */                                                                               \
    C(Label3) C(DtExpIni) C(Label4) C(DtExpFim) C(ckbExpSelecionados) C(btExportar) C(pbExportar) \
    C(btCancelaExportar) C(ckbExpCsvBruto)

KV_CONTROLES(FDataBase, CONTROLES_FDATABASE)
