#pragma once
// Control names of the scheduler window.
#include "core/controles.h"

// clang-format off
#define CONTROLES_FCOLAUT(C)                                                                 \
    C(FColAut)                                                                               \
    /* shifts */                                                                             \
    C(Panel1) C(Label13)                                                                     \
    C(ListBox1) C(ListBox2) C(ListBox3) C(ListBox4) C(Label1) C(Label2) C(Label3) C(Label4)   \
    C(Button1) C(Button2) C(Button3) C(Button4) C(Button5) C(Button6) C(Button7) C(Button8)   \
    C(Edit1) C(Edit2) C(Edit3) C(Edit4) C(CheckBox1) C(CheckBox2) C(CheckBox3) C(CheckBox4)   \
    /* period */                                                                             \
    C(GroupBox1) C(Label5) C(DtDataColeta) C(Label6) C(Edit5) C(Label7) C(Edit6)             \
    C(Label8) C(Edit7) C(Label9) C(Edit8) C(ListBox5) C(Button9) C(Button10) C(CheckBox5)    \
    /* counter reset and status */                                                           \
    C(Label10) C(ckbHabilitaReset) C(Label11) C(Shape1) C(Label12)                           \
    /* last and next collection of each slot */                                              \
    C(lbSituacao1) C(lbSituacao2) C(lbSituacao3) C(lbSituacao4) C(lbSituacao5)
// clang-format on

KV_CONTROLES(FColAut, CONTROLES_FCOLAUT)
