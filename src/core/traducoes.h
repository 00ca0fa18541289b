#pragma once
// Qt's own windows (file dialogs, the calendar, the print preview, the command
// line's help) speak the operators' language: Qt's Brazilian Portuguese
// translations and locale. The program's own texts are written in Portuguese
// already; the decimal separator stays the system's (core/regional).
class QCoreApplication;

// Installs the translators on the application (they live as long as it).
// False when Qt's translation files are not installed: Qt then speaks English.
bool CarregaTraducoesQt(QCoreApplication& app);
