#pragma once
// Control names of the table viewer.
#include "core/controles.h"

#define CONTROLES_FDATABASE(C) C(FDataBase) C(Label1) C(Label2) C(DBGrid1) C(Button1) C(ckbExpandir)

KV_CONTROLES(FDataBase, CONTROLES_FDATABASE)
