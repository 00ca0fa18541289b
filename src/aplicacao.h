#pragma once
// The application context: every piece of shared state, one owner, passed by
// reference. Each subsystem keeps its own state in its own struct here.
#include "analysis/estado_analise.h"
#include "central/fundo.h"
#include "collection/estado_coleta.h"
#include "core/configuracao.h"
#include "core/lista_servos.h"
#include "core/operador.h"
#include "core/selecao.h"
#include "database/banco.h"
#include "failures/estado_falhas.h"
#include "link/contexto.h"
#include "link/estado_link.h"
#include "link/leituras.h"
#include "link/porta.h"
#include "link/relogio.h"
#include "scheduler/estado_agenda.h"

#include <QStringList>
#include <functional>
#include <memory>

struct Aplicacao {
    static inline const QString ArquivoConfiguracao = QStringLiteral("KV4620Konfg.txt");
    static inline const QString ArquivoMaquinas = QStringLiteral("KV4620makina.txt");
    static inline const QString ArquivoLog = QStringLiteral("KV_4620Log.txt");
    static inline const QString ArquivoBanco = QStringLiteral("KV4620.sqlite");

    explicit Aplicacao(const QString& dirTrabalho);
    ~Aplicacao();

    QString dirTrabalho;
    // Path of a file of dados/ under the working directory.
    QString arquivo(const QString& nome) const;

    Configuracao cfg;
    ListaServos lista;
    Selecao selecao;

    std::unique_ptr<PortaSerial> porta;
    std::unique_ptr<Relogio> relogio;
    // Names of the serial ports, as the system reports them (tests inject theirs).
    std::function<QStringList()> listaPortas;
    // A port named by the command line: used instead of the stored PSerial.
    QString portaFixa;

    EstadoLink link;
    EstadoComandos comandos;
    Banco banco;
    EstadoColeta coleta;
    EstadoAnalise analise;
    EstadoAgenda agenda;
    EstadoFalhas falhas;
    // Forwarding to the central database; null while it is off.
    std::unique_ptr<EncaminhadorFundo> central;

    // The main window's controls and dialogs.
    Operador& ui() { return *principal; }
    Operador* principal = nullptr;
};
