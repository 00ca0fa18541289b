#pragma once
// Control names of the main window, in the order of its pages.
#include "core/controles.h"

// clang-format off
#define CONTROLES_FORM1(C)                                                                   \
    C(Form1) C(PageControl1) C(ListBox1) C(Label5) C(btAbout) C(Button20)                    \
    C(Label1) C(Edit1) C(Label2) C(Edit2) C(Label3) C(Edit3)                                 \
    /* Configurar */                                                                         \
    C(TabSheet1) C(Button1) C(Button10) C(Button12) C(Button13) C(Button14)                  \
    C(ComComboBox1) C(Label6) C(ComComboBaud) C(CheckBox1) C(ckbComunicacaoRapida)           \
    C(GroupBox4) C(RadioButton1) C(RadioButton2) C(RadioButton3) C(lbBancoCentral)          \
    /* Admin */                                                                              \
    C(TabSheet2) C(Button17)                                                                 \
    C(GroupBox9) C(Label23) C(teWdtHorim) C(Label24) C(teWdtCount) C(btWdt) C(btWdtLer)      \
    C(GroupBox1) C(Button4) C(btRstDataLogger)                                               \
    C(GroupBox2) C(btAddMaq) C(btApagaMaq) C(btAlterar)                                      \
    C(btDelTabelas) C(btRstHorim) C(Button15)                                                \
    /* Coletar */                                                                            \
    C(TabSheet3) C(ProgressBar1) C(Button3) C(Button7) C(Button5) C(ckbAtualizaContador)     \
    /* Parcial */                                                                            \
    C(TabSheet4) C(GroupBox3) C(Button16) C(Edit5) C(btAtualizaPecas)                        \
    C(GroupBox5) C(Label10) C(Edit6) C(Label11) C(Edit7) C(Label12) C(Edit8) C(Label15)      \
    C(btLeHorim) C(CheckBox2) C(teData)                                                      \
    C(GroupBox6) C(Edit9) C(Label13) C(Edit10) C(Label14)                                    \
    /* ResultData */                                                                         \
    C(TabSheet5) C(Label22) C(DtEditIni) C(Label4) C(DtEditFim) C(Label7) C(btResultFaixa)   \
    C(Label8) C(Label9)                                                                      \
    C(Label27) C(teTrabalhado) C(teTrabalhoSexa) C(Label28) C(teParado) C(teParadoSexa)      \
    C(Label21) C(teEnergizado) C(teEnergizadoSexa) C(Label26) C(teTDesligado)                \
    C(teTDesligadoSexa) C(CheckBox3) C(Label20) C(Button19) C(tePecas) C(btExportaFiguras)    \
    C(btGraficos) C(btCancelaCalculo) C(ckbCsvBruto)                                         \
    /* Manut */                                                                              \
    C(TabSheet6) C(GroupBox7) C(edTotOn) C(Label17) C(edTotOff) C(Label18) C(edTotLin)       \
    C(Label19) C(Label16) C(GroupBox8) C(btAddManu) C(BtManut) C(btAtualizaMan)              \
    /* Falhas */                                                                             \
    C(TabSheet7) C(GroupBox10) C(btVerificaFalha) C(btAbrirFrmFalha)                         \
    C(GroupBox11) C(teFalhas) C(Label25) C(ckbSinalPopup) C(ckbSom) C(btFalhas)
// clang-format on

KV_CONTROLES(Form1, CONTROLES_FORM1)
