/*
 * Runs the agenda command, a long-lived service that drives the scheduler and failure-check
 * routines from two timers until SIGTERM or SIGINT. Start-up parses the options, prepares the
 * program without the bus lock, and builds the scheduler's controls in memory. With --falhas it
 * also arms the failure check. Every timer tick goes through one job wrapper, which runs a single
 * job at a time, closes the port afterwards, forwards new rows to the central database and echoes
 * the log to standard error. A separate timer rereads the shifts when the configuration file
 * changes and reports the state to systemd.
 */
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
#include <QFileInfo>
#include <QTimer>

#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// The service's one-line state for `systemctl status` (sd_notify's STATUS=,
// spoken on the socket systemd names; nothing outside a unit).
void AvisaSystemd(const QString& situacao) {
    // An absent NOTIFY_SOCKET, or one too long for sun_path, sends nothing. A leading '@' marks an
    // abstract socket, whose address begins with a zero byte.
    const QByteArray caminho = qgetenv("NOTIFY_SOCKET");
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    if (caminho.isEmpty() || size_t(caminho.size()) >= sizeof(a.sun_path))
        return;
    std::memcpy(a.sun_path, caminho.constData(), size_t(caminho.size()));
    if (a.sun_path[0] == '@')
        a.sun_path[0] = 0;  // an abstract socket
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    // The address length counts the path's bytes exactly, with no terminating zero, which an
    // abstract name needs. MSG_NOSIGNAL keeps a vanished receiver from raising SIGPIPE.
    const QByteArray m = "STATUS=" + situacao.toUtf8();
    ::sendto(fd, m.constData(), size_t(m.size()), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&a),
             socklen_t(offsetof(sockaddr_un, sun_path) + size_t(caminho.size())));
    ::close(fd);
}

// What the log file gained since the last look, to standard error (the
// service's journal): the log is where the schedule tells what it did.
class EcoLog {
public:
    // Starts at the file's current size, so only lines written after the service starts are
    // echoed.
    explicit EcoLog(QString arquivo) : arquivo_(std::move(arquivo)) { posicao_ = QFile(arquivo_).size(); }
    void mostra() {
        QFile f(arquivo_);
        if (!f.open(QIODevice::ReadOnly))
            return;
        if (f.size() < posicao_)
            posicao_ = 0;  // emptied by "Apagar Log"
        f.seek(posicao_);
        const QByteArray novo = f.readAll();
        // posicao_ moves past everything read, so each byte is echoed once, and blank lines are
        // dropped.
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
    // SoBanco: no bus lock is taken at start, because the port is opened only by the jobs and
    // closed after each one.
    if (!p.analisa(cl, args, &status) || !p.inicia(cl, Programa::Uso::SoBanco, &status))
        return status;
    Aplicacao& app = *p.app;

    // A second operator holds the scheduler window's controls, apart from p.ui, which speaks for
    // the routines.
    OperadorTerminal janela;  // the scheduler window's controls
    app.agenda.janela = &janela;
    QTimer timer1;
    timer1.setInterval(1000);
    // The scheduler switches its one-second timer through this callback. Starting it only when
    // inactive keeps a running timer's phase instead of restarting it.
    app.agenda.aoMudarTimer1 = [&timer1](bool liga) {
        if (!liga)
            timer1.stop();
        else if (!timer1.isActive())
            timer1.start();
    };
    const ContextoAgenda agenda(app);
    // The same call the reread timer repeats after clearing the slot checkboxes.
    FColAut::FormCreate(agenda);

    QString minutosFalhas;
    if (cl.isSet(oFalhas)) {
        bool numero = false;
        const int minutos = cl.value(oFalhas).trimmed().toInt(&numero);
        // Anything that is not a whole number from 1 to 255 stops the service with Uso before any
        // job runs.
        if (!numero || minutos < 1 || minutos > 255) {
            // 0 would arm a check that never comes.
            Erro(QStringLiteral("--falhas vai de 1 a 255 minutos: \"%1\".").arg(cl.value(oFalhas)));
            return Uso;
        }
        // Failure checks need explicit servos, so aceitaTodos is false.
        const auto lista = p.servos(cl, false, &status);
        if (!lista)
            return status;
        p.seleciona(*lista);
        minutosFalhas = QString::number(minutos);
        // The minutes are written into the page's field and the page's own button handler is run.
        // If that leaves the check inactive, the handler has already printed why.
        p.ui.escreve(QStringLiteral("teFalhas"), minutosFalhas);
        btFalhasClick(ContextoFalhas(app));
        if (!app.falhas.VerificacaoAtiva)
            return Uso;  // its message is out
    }
    // The shifts are stored by the window: read again whenever the file
    // changes, so a service started before any shift exists waits for one.
    const QString config = app.arquivo(Aplicacao::ArquivoConfiguracao);
    // A change in either the modification time or the size counts as a change of the file.
    const auto marcaConfig = [&config] {
        const QFileInfo i(config);
        return std::pair(i.lastModified(), i.size());
    };
    auto lida = marcaConfig();
    const auto dizSituacao = [&] {
        QString situacao;
        if (!app.agenda.Timer1Ativo && !app.falhas.VerificacaoAtiva) {
            situacao = QStringLiteral("Nenhum turno nem periodo habilitado na janela \"Coleta Automatica\" e sem "
                                      "--falhas: a agenda espera que um seja gravado.");
            Erro(situacao);
        } else {
            QStringList ativos;
            // Each checked slot is listed and printed. The slot numbered SlotPeriodo is called
            // "Periodo" and any other slot n is called "Turno n", followed by its time text and
            // its status text when that is not empty.
            for (int n = 1; n <= EstadoAgenda::QtdSlots; ++n) {
                const QString s = janela.texto(Agenda::campoSituacao(n));
                if (!janela.marcado(Agenda::caixa(n)))
                    continue;
                ativos << QStringLiteral("%1 %2")
                              .arg(n == EstadoAgenda::SlotPeriodo ? QStringLiteral("Periodo")
                                                                 : QStringLiteral("Turno %1").arg(n))
                              .arg(janela.texto(Agenda::campoHorario(n)));
                Erro(ativos.last() + QStringLiteral(" habilitado") +
                     (s.isEmpty() ? QString() : QStringLiteral(": ") + s));
            }
            if (app.falhas.VerificacaoAtiva)
                ativos << QStringLiteral("falhas a cada %1 min").arg(minutosFalhas);
            situacao = QStringLiteral("Agenda ativa: ") + ativos.join(QStringLiteral(", "));
        }
        // The same line reaches systemctl status; outside a unit nothing is sent.
        AvisaSystemd(situacao);
    };

    EcoLog eco(app.arquivo(Aplicacao::ArquivoLog));
    if (p.central) {
        app.central = std::make_unique<EncaminhadorFundo>(*p.central, app.banco.SqlDset1.caminhoArquivo());
        // Into the log; the echo of the log shows it in the journal, once.
        QObject::connect(app.central.get(), &EncaminhadorFundo::registro, [&app, &eco](const QString& linha) {
            // The forwarder's line goes into the log file, and the echo then carries it to the
            // journal, so it is printed only once.
            EscritorLog{app.arquivo(Aplicacao::ArquivoLog), {}}.grava(linha);
            eco.mostra();
        });
    }
    ProgressoColeta barra(p);
    p.ui.aoProgredir = [&](int atual, int maximo) { barra(atual, maximo); };
    bool emTrabalho = false, parar = false;
    // One job at a time; afterwards the port is closed (and its lock given
    // back) so the window may use the bus between jobs, and a stop asked
    // meanwhile ends the service.
    const auto trabalho = [&](auto&& f) {
        // A tick that arrives while a job is still waiting on the bus is dropped, not queued.
        if (emTrabalho)
            return;
        emTrabalho = true;
        // The last collection is copied and the failure rows are cleared beforehand, so a change
        // in either after the job means new rows.
        const auto coletas = app.agenda.ultimaColeta;
        app.falhas.lidos.clear();
        executaHandler(p.ui, f);
        // New rows (a collection or a failure check): forwarded at once.
        const bool novas = coletas != app.agenda.ultimaColeta || !app.falhas.lidos.empty();
        emTrabalho = false;
        barra.termina();
        // The port is closed unless the link is still busy, leaving the bus free for the window
        // between jobs.
        if (!LinkOcupado(app.link))
            app.porta->fecha();
        if (app.central && novas)
            app.central->agora();
        eco.mostra();
        // A stop asked during the job is carried out only here, after the job ends.
        if (parar)
            QCoreApplication::quit();
    };
    QObject::connect(&timer1, &QTimer::timeout, [&] { trabalho([&] { Timer1Timer(agenda); }); });
    QObject::connect(&app.falhas.Timer2, &QTimer::timeout,
                     [&] { trabalho([&] { Timer2Timer(ContextoFalhas(app)); }); });

    SinaisParada sinais;
    // A repeated signal is ignored once a stop is under way.
    QObject::connect(&sinais, &SinaisParada::parar, [&](int s) {
        if (parar)
            return;
        parar = true;
        Erro(QStringLiteral("Sinal %1: a agenda termina%2.")
                 .arg(s)
                 .arg(emTrabalho ? QStringLiteral(" depois do servo no barramento") : QString()));
        // Asks the collection to stop; if a job is running, the loop quits in the wrapper after it
        // returns.
        app.coleta.Interromper = true;
        // Quitting inside a job would end the bus waits early.
        if (!emTrabalho)
            QCoreApplication::quit();
    });

    Erro(QStringLiteral("Agenda ativa na pasta %1, porta %2.").arg(p.dirTrabalho, app.porta->nome()));
    dizSituacao();
    QTimer releitura;
    // KV4620_RELEITURA_MS sets the reread period in milliseconds; when it is unset, zero or not a
    // number, 10000 is used.
    releitura.setInterval(qEnvironmentVariableIntValue("KV4620_RELEITURA_MS") > 0
                              ? qEnvironmentVariableIntValue("KV4620_RELEITURA_MS")
                              : 10000);
    QObject::connect(&releitura, &QTimer::timeout, [&] {
        // Rereading waits while a job runs or a stop is pending, and is skipped while the file is
        // unchanged.
        if (emTrabalho || parar || marcaConfig() == lida)
            return;
        lida = marcaConfig();
        Erro(QStringLiteral("Arquivo de configuracao alterado: a agenda le de novo os turnos e o periodo."));
        // Every slot box is unchecked first, so a slot no longer stored does not stay checked.
        for (int n = 1; n <= EstadoAgenda::QtdSlots; ++n)
            janela.marca(Agenda::caixa(n), false);
        FColAut::FormCreate(agenda);
        AtualizaStatusColeta(agenda);
        dizSituacao();
    });
    releitura.start();
    QCoreApplication::exec();
    // timer1 is a local and app outlives it, so the callback is cleared to stop the scheduler
    // reaching a destroyed timer; Timer2 is stopped so no further failure tick fires.
    app.agenda.aoMudarTimer1 = nullptr;
    app.falhas.Timer2.stop();
    app.central.reset();  // ends the pass under way, if any
    Erro(QStringLiteral("Agenda terminada."));
    return Sucesso;
}
