#pragma once
// What a screen reader and the keyboard need beyond what Qt gives.
class QWidget;

// On Linux Qt announces a drop-down list by its current value and ignores
// the name given to it; from this call on, a named list is announced by
// its name (its value stays its value). Idempotent.
void instalaNomesDasListas();

// Esc closes a secondary window, and Enter clicks the button that has the
// focus (buttons outside dialogs take only Space).
void teclasDaJanela(QWidget* janela);
