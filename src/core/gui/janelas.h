#pragma once
// The six windows, and the charts window after them, created at start-up in
// this order and living for the whole run.
class TForm1;
class TFDataBase;
class TFColAut;
class TFrmManut;
class TfrmSinal;
class TfrmFalhas;
class TfrmGraficos;
class VisorLogJanela;
struct Aplicacao;
class Operador;
class QString;
class QWidget;

struct Janelas {
    TForm1* Form1 = nullptr;
    TFDataBase* FDataBase = nullptr;
    TFColAut* FColAut = nullptr;
    TFrmManut* FrmManut = nullptr;
    TfrmSinal* frmSinal = nullptr;
    TfrmFalhas* frmFalhas = nullptr;
    TfrmGraficos* frmGraficos = nullptr;  // charts of page ResultData
    VisorLogJanela* visorLog = nullptr;
};

// Creates the windows in order (each creation handler runs at once) and
// attaches every handler. The caller owns nothing: windows delete themselves at exit.
Janelas CriaJanelas(Aplicacao& app);

// A main window button that shows a secondary window or hides it; its caption
// (the control `botao`) says what the next press does.
void AlternaJanela(QWidget* janela, Operador& ui, const QString& botao, const QString& legendaAbrir,
                   const QString& legendaFechar);

// Handler wiring, one function per subsystem.
void registraNucleo(Janelas& j, Aplicacao& app);
void registraComandos(Janelas& j, Aplicacao& app);   // clock, counter, hour meter, admin
void registraBanco(Janelas& j, Aplicacao& app);      // "Caminho BD"
void registraColeta(Janelas& j, Aplicacao& app);     // collection, datalogger buttons
void registraVisor(Janelas& j, Aplicacao& app);      // table viewer, delete all tables
void registraAnalise(Janelas& j, Aplicacao& app);    // "Resultado", "Total Pecas", "Ate agora", "Graficos"
void registraAgenda(Janelas& j, Aplicacao& app);     // "Abrir Coleta Turnos"
void registraManutencao(Janelas& j, Aplicacao& app); // maintenance plan, overdue list
void registraFalhas(Janelas& j, Aplicacao& app);     // failure check, failures window
