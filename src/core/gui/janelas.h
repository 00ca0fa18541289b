#pragma once
// The six windows, created at start-up in this order and living for the whole run.
class TForm1;
class TFDataBase;
class TFColAut;
class TFrmManut;
class TfrmSinal;
class TfrmFalhas;
class VisorLogJanela;
struct Aplicacao;

struct Janelas {
    TForm1* Form1 = nullptr;
    TFDataBase* FDataBase = nullptr;
    TFColAut* FColAut = nullptr;
    TFrmManut* FrmManut = nullptr;
    TfrmSinal* frmSinal = nullptr;
    TfrmFalhas* frmFalhas = nullptr;
    VisorLogJanela* visorLog = nullptr;
};

// Creates the windows in order (each creation handler runs at once) and
// attaches every handler. The caller owns nothing: windows delete themselves at exit.
Janelas CriaJanelas(Aplicacao& app);

// Handler wiring, one function per subsystem.
void registraNucleo(Janelas& j, Aplicacao& app);
void registraComandos(Janelas& j, Aplicacao& app);   // clock, counter, hour meter, admin
void registraBanco(Janelas& j, Aplicacao& app);      // "Caminho BD"
void registraColeta(Janelas& j, Aplicacao& app);     // collection, datalogger buttons
void registraVisor(Janelas& j, Aplicacao& app);      // table viewer, delete all tables
void registraFalhas(Janelas& j, Aplicacao& app);     // failure check, failures window
