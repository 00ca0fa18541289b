#include "cli/servico.h"

#include "cli/linha_comando.h"
#include "cli/programa.h"
#include "cli/progresso.h"
#include "cli/sinais.h"
#include "failures/falhas.h"
#include "link/escritor_log.h"
#include "scheduler/agenda.h"
#include "scheduler/estado_agenda.h"
#include "scheduler/selecoes.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

namespace {
// What the log file gained since the last look, to standard error (the
// service's journal): the log is where the schedule tells what it did.
class EcoLog {
public:
    explicit EcoLog(QString arquivo) : arquivo_(std::move(arquivo)) { posicao_ = QFile(arquivo_).size(); }
    void mostra() {
        QFile f(arquivo_);
        if (!f.open(QIODevice::ReadOnly))
            return;
        if (f.size() < posicao_)
            posicao_ = 0;  // emptied by "Apagar Log"
        f.seek(posicao_);
        const QByteArray novo = f.readAll();
        posicao_ += novo.size();
        for (const QByteArray& l : novo.split('\n'))
            if (!l.trimmed().isEmpty())
                Erro(QString::fromUtf8(l.trimmed()));
    }

private:
    QString arquivo_;
    qint64 posicao_ = 0;
};
}  // namespace

int ExecutaAgenda(const QStringList& args) {
    using namespace LinhaComando;
    Programa p;
    QCommandLineParser cl;
    p.adicionaComuns(cl, QStringLiteral("agenda"),
                     QStringLiteral("coleta nos turnos e no periodo gravados pela janela \"Coleta Automatica\" e, "
                                    "com --falhas, verifica as falhas a cada tantos minutos, sem janela, ate "
                                    "SIGTERM ou SIGINT. A porta fica livre entre um trabalho e outro."));
    const QCommandLineOption oFalhas(QStringLiteral("falhas"),
                                     QStringLiteral("Verifica as falhas dos servos de --servos a cada MINUTOS "
                                                    "(1 a 255), como \"Ativar\" na pagina Falhas."),
                                     QStringLiteral("MINUTOS"));
    cl.addOption(oFalhas);
    cl.addOption(p.oServos);
    int status = Sucesso;
    if (!p.analisa(cl, args, &status) || !p.inicia(cl, Programa::Uso::SoBanco, &status))
        return status;
    Aplicacao& app = *p.app;

    OperadorTerminal janela;  // the scheduler window's controls
    app.agenda.janela = &janela;
    QTimer timer1;
    timer1.setInterval(1000);
    app.agenda.aoMudarTimer1 = [&timer1](bool liga) {
        if (!liga)
            timer1.stop();
        else if (!timer1.isActive())
            timer1.start();
    };
    const ContextoAgenda agenda(app);
    FColAut::FormCreate(agenda);

    if (cl.isSet(oFalhas)) {
        const auto lista = p.servos(cl, false, &status);
        if (!lista)
            return status;
        p.seleciona(*lista);
        p.ui.escreve(QStringLiteral("teFalhas"), cl.value(oFalhas));
        btFalhasClick(ContextoFalhas(app));
        if (!app.falhas.VerificacaoAtiva)
            return Uso;  // its message is out
    }
    if (!app.agenda.Timer1Ativo && !app.falhas.VerificacaoAtiva) {
        Erro(QStringLiteral("Nenhum turno nem periodo habilitado na janela \"Coleta Automatica\" e sem --falhas: "
                            "nada a fazer."));
        return Uso;
    }

    EcoLog eco(app.arquivo(Aplicacao::ArquivoLog));
    if (p.central) {
        app.central = std::make_unique<EncaminhadorFundo>(*p.central, app.banco.SqlDset1.caminhoArquivo());
        QObject::connect(app.central.get(), &EncaminhadorFundo::registro, [&app](const QString& linha) {
            EscritorLog{app.arquivo(Aplicacao::ArquivoLog), {}}.grava(linha);
            Erro(linha);
        });
    }
    ProgressoColeta barra(p);
    p.ui.aoProgredir = [&](int atual, int maximo) { barra(atual, maximo); };
    bool emTrabalho = false, parar = false;
    // One job at a time; afterwards the port is closed (and its lock given
    // back) so the window may use the bus between jobs, and a stop asked
    // meanwhile ends the service.
    const auto trabalho = [&](auto&& f) {
        if (emTrabalho)
            return;
        emTrabalho = true;
        const auto coletas = app.agenda.ultimaColeta;
        app.falhas.lidos.clear();
        executaHandler(p.ui, f);
        // New rows (a collection or a failure check): forwarded at once.
        const bool novas = coletas != app.agenda.ultimaColeta || !app.falhas.lidos.empty();
        emTrabalho = false;
        barra.termina();
        if (!LinkOcupado(app.link))
            app.porta->fecha();
        if (app.central && novas)
            app.central->agora();
        eco.mostra();
        if (parar)
            QCoreApplication::quit();
    };
    QObject::connect(&timer1, &QTimer::timeout, [&] { trabalho([&] { Timer1Timer(agenda); }); });
    QObject::connect(&app.falhas.Timer2, &QTimer::timeout,
                     [&] { trabalho([&] { Timer2Timer(ContextoFalhas(app)); }); });

    SinaisParada sinais;
    QObject::connect(&sinais, &SinaisParada::parar, [&](int s) {
        if (parar)
            return;
        parar = true;
        Erro(QStringLiteral("Sinal %1: a agenda termina%2.")
                 .arg(s)
                 .arg(emTrabalho ? QStringLiteral(" depois do servo no barramento") : QString()));
        app.coleta.Interromper = true;
        // Quitting inside a job would end the bus waits early.
        if (!emTrabalho)
            QCoreApplication::quit();
    });

    Erro(QStringLiteral("Agenda ativa na pasta %1, porta %2.").arg(p.dirTrabalho, app.porta->nome()));
    for (int n = 1; n <= EstadoAgenda::QtdSlots; ++n) {
        const QString s = janela.texto(Agenda::campoSituacao(n));
        if (janela.marcado(Agenda::caixa(n)))
            Erro(QStringLiteral("%1 %2 habilitado%3")
                     .arg(n == EstadoAgenda::SlotPeriodo ? QStringLiteral("Periodo") : QStringLiteral("Turno %1").arg(n))
                     .arg(janela.texto(Agenda::campoHorario(n)))
                     .arg(s.isEmpty() ? QString() : QStringLiteral(": ") + s));
    }
    QCoreApplication::exec();
    app.agenda.aoMudarTimer1 = nullptr;
    app.falhas.Timer2.stop();
    app.central.reset();  // ends the pass under way, if any
    Erro(QStringLiteral("Agenda terminada."));
    return Sucesso;
}
