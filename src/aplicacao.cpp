/*
 * Builds each subsystem's context from the one Aplicacao that owns all shared state, and resolves
 * data file paths under the working directory's dados folder. The contexts chain: Agenda's is
 * built on Coleta's, which is built on the bus context, while Falhas and Manutencao each take a
 * bus context of their own.
 */
#include "aplicacao.h"

#include "analysis/analise.h"
#include "collection/coleta.h"
#include "core/edicao_lista.h"
#include "database/abertura.h"
#include "failures/falhas.h"
#include "link/fabrica.h"
#include "maintenance/manutencao.h"
#include "maintenance/relatorio.h"
#include "scheduler/agenda.h"

#include <QDir>

// The database learns the working directory at construction, before any context can reach it.
Aplicacao::Aplicacao(const QString& dir) : dirTrabalho(dir) { banco.defineDiretorio(dir); }
Aplicacao::~Aplicacao() = default;

// Example: arquivo(ArquivoLog) gives dirTrabalho + "/dados/" + the log file's name.
QString Aplicacao::arquivo(const QString& nome) const {
    return QDir(dirTrabalho).filePath(QStringLiteral("dados/") + nome);
}

// Each subsystem's context, built from the application's state: the one place
// that knows which piece of state each subsystem works with.
ContextoBarramento::ContextoBarramento(Aplicacao& app)
    : ContextoBarramento(app.porta, app.relogio, app.link, app.comandos, app.arquivo(Aplicacao::ArquivoLog),
                         app.lista, app.selecao, app.ui()) {}

ContextoColeta::ContextoColeta(Aplicacao& app)
    : ContextoColeta(ContextoBarramento(app), app.coleta, app.banco, app.cfg,
                     app.arquivo(Aplicacao::ArquivoConfiguracao)) {}

// Built on the collection context, so the scheduler sees the same port, database and configuration
// as collection.
ContextoAgenda::ContextoAgenda(Aplicacao& app) : ContextoAgenda(ContextoColeta(app), app.agenda) {}

ContextoFalhas::ContextoFalhas(Aplicacao& app)
    : ContextoFalhas(ContextoBarramento(app), app.falhas, app.banco, app.dirTrabalho) {}

ContextoManutencao::ContextoManutencao(Aplicacao& app)
    : ContextoManutencao(ContextoBarramento(app), app.banco, app.arquivo(Relatorio::Modelo)) {}

ContextoBanco::ContextoBanco(Aplicacao& app)
    : ContextoBanco(app.banco, app.cfg, app.arquivo(Aplicacao::ArquivoConfiguracao), app.ui()) {}

ContextoLista::ContextoLista(Aplicacao& app)
    : ContextoLista(app.lista, app.dirTrabalho, app.arquivo(Aplicacao::ArquivoMaquinas), app.banco.dsetGeral,
                    app.ui()) {}

namespace {
// "Ate agora" reads the PC's clock when the program was given no other.
Relogio& relogioDe(Aplicacao& app) {
    // Made on first need and kept in app.relogio, so a clock set earlier (such as one a test
    // injects) is used instead, and later contexts share the same one.
    if (!app.relogio)
        app.relogio = CriaRelogioReal();
    return *app.relogio;
}
}  // namespace

// The analysis reads through banco.SqlDset1 and gets the clock from relogioDe.
ContextoAnalise::ContextoAnalise(Aplicacao& app)
    : ContextoAnalise(app.banco.SqlDset1, app.analise, app.selecao, relogioDe(app), app.ui()) {}
