#pragma once
// Control names of the maintenance window and of the overdue list window.
#include "core/controles.h"

#define CONTROLES_FRMMANUT(C)                                                                     \
    C(FrmManut) C(DBGMain) C(DBGManute) C(btDeletarServo) C(GroupBox1) C(btSalvaManu) C(btAddManut) \
    C(btManuEdit) C(btGravar) C(btDelManut)

KV_CONTROLES(FrmManut, CONTROLES_FRMMANUT)

#define CONTROLES_FRMSINAL(C) C(frmSinal) C(Label1) C(DBGrid1) C(btRelatorio) C(btFecharRel)

KV_CONTROLES(frmSinal, CONTROLES_FRMSINAL)
