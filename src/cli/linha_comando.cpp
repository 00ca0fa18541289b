/*
 * Runs the program without its window. Each command parses its own options, prepares the
 * application through Programa, drives the same handlers the window's buttons call, and turns what
 * they leave in operator fields and state into lines on standard output. Commands live in one
 * registry, filled once with the built-in ones, to which registra appends. ehComando decides
 * whether the arguments mean a command or the window. executa dispatches, prints help for unknown
 * names and turns a failed write to standard output into a failing status.
 */
#include "cli/linha_comando.h"

#include "analysis/analise.h"
#include "central/central.h"
#include "cli/programa.h"
#include "cli/progresso.h"
#include "cli/servico.h"
#include "cli/sinais.h"
#include "collection/coleta.h"
#include "commands/comandos.h"
#include "core/configuracao.h"
#include "export/exporta.h"
#include "failures/falhas.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

namespace LinhaComando {
namespace {
// A function-local static, built on first use; registraBasicos fills it before any lookup.
std::vector<Comando>& comandos() {
    static std::vector<Comando> c;
    return c;
}

const Comando* acha(const QString& nome) {
    for (const Comando& c : comandos())
        if (c.nome == nome)
            return &c;
    return nullptr;
}

// Rows of tbHorimetro per servo address, read on a connection of our own.
QMap<QString, qint64> linhasPorServo(const QString& arquivo) {
    // Empty when the file cannot be opened or the query fails, so every servo then counts as zero
    // rows.
    QMap<QString, qint64> r;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(arquivo.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        // Waits up to 5 s for a writer's lock instead of failing at once while the collection
        // holds the database.
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT Endereco, COUNT(*) FROM tbHorimetro GROUP BY Endereco", -1, &st,
                               nullptr) == SQLITE_OK) {
            // Keys are the trimmed text of Endereco, the form QString::number gives, so coletar
            // can look them up by address.
            while (sqlite3_step(st) == SQLITE_ROW)
                r[QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))).trimmed()] =
                    sqlite3_column_int64(st, 1);
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return r;
}

// Addresses up to 247 fit in uint8_t, so the cast keeps the value.
bool contem(const std::vector<uint8_t>& v, int a) { return std::find(v.begin(), v.end(), uint8_t(a)) != v.end(); }

// Runs a handler as the window does, its general error printed, never
// escaping the command; the error's text, empty when there was none.
template <class F>
QString executaGuardado(F&& f) {
    // The port error is caught first and reworded by textoFalhaDaPorta. Any other std::exception
    // still ends here, so a failing handler never ends the whole command.
    try {
        f();
    } catch (const ErroPorta& e) {
        const QString t = textoFalhaDaPorta(e.textoOperador());
        Erro(t);
        return t;
    } catch (const ErroGeral& e) {
        Erro(e.textoOperador());
        return e.textoOperador();
    } catch (const std::exception& e) {
        Erro(QString::fromUtf8(e.what()));
        return QString::fromUtf8(e.what());
    }
    return {};
}

int coletar(const QStringList& args) {
    Programa p;
    QCommandLineParser cl;
    p.adicionaComuns(cl, QStringLiteral("coletar"),
                     QStringLiteral("coleta o datalogger dos servos como \"Coletar Dados\"."));
    cl.addOption(p.oServos);
    int status = Sucesso;
    if (!p.analisa(cl, args, &status) || !p.inicia(cl, Programa::Uso::Barramento, &status))
        return status;
    const auto lista = p.servos(cl, false, &status);
    if (!lista)
        return status;

    SinaisParada sinais;
    int sinal = 0;
    // The first signal only asks the collection to stop after the servo on the bus; a second one
    // ends the process at once with the usual 128 + signal status.
    QObject::connect(&sinais, &SinaisParada::parar, [&](int s) {
        if (p.app->coleta.Interromper)
            ::_exit(128 + s);  // asked twice: the servo on the bus is stored whole or not at all
        sinal = s;
        p.app->coleta.Interromper = true;
        Erro(QStringLiteral("Sinal %1: termina o servo no barramento e para.").arg(s));
    });

    // Messages said while a servo is on the bus are that servo's.
    QMap<int, QStringList> mensagens, linhas;
    // Keyed by the address selected at the moment of the message, so each servo's cause can be
    // found after the run.
    p.ui.aoMostrar = [&](const QString& t) { mensagens[p.app->selecao.atual()] << t; };
    p.ui.aoEscreverLinha = [&](const QString& t) {
        // The run's own summary lines name no servo's cause.
        if (t.startsWith(QLatin1String("Servos com falha")) || t.startsWith(QLatin1String("Dados Datalogger = Falha")))
            return;
        // "see the log" says less than the log line it points at.
        const QString log = p.app->link.LinhaLog.simplified();
        // Example: a line "Falha, veja o log" while link.LinhaLog holds "Timeout no servo 3" is
        // stored as the log line.
        linhas[p.app->selecao.atual()] << (t.contains(QLatin1String("log")) && !log.isEmpty() ? log : t);
    };
    ProgressoColeta barra(p);
    p.ui.aoProgredir = [&](int atual, int maximo) { barra(atual, maximo); };

    const QString arquivo = p.app->banco.SqlDset1.caminhoArquivo();
    // Row counts before and after the run; their difference per servo is what "linhas gravadas"
    // reports.
    const auto antes = linhasPorServo(arquivo);
    p.seleciona(*lista);
    const QString erro = executaGuardado([&] { Button3Click(ContextoColeta(*p.app)); });
    barra.termina();
    const auto depois = linhasPorServo(arquivo);

    const EstadoColeta& c = p.app->coleta;
    bool todos = true;
    for (int a : *lista) {
        const QString chave = QString::number(a);
        // Collected servos are reported first; the others need a cause.
        if (contem(c.ServosColetados, a)) {
            Saida(QStringLiteral("%1: %2 linhas gravadas").arg(p.rotulo(a)).arg(depois.value(chave) - antes.value(chave)));
            continue;
        }
        todos = false;
        QString porque;
        // The cause is taken in this order: the servo's own failure message or line, a port
        // failure that stopped the run, the handler's error, the stopping signal, and only then a
        // generic text.
        if (contem(c.ServosComFalha, a))
            porque = !mensagens.value(a).isEmpty() ? mensagens.value(a).last()
                     : !linhas.value(a).isEmpty()  ? linhas.value(a).last()
                                                   : QStringLiteral("falha no barramento ou no banco de dados");
        else if (!c.FalhaDaPorta.isEmpty())
            porque = QStringLiteral("a coleta parou antes dele: ") + c.FalhaDaPorta;
        else if (!erro.isEmpty())
            porque = erro;
        else if (sinal)
            porque = QStringLiteral("interrompido pelo sinal %1").arg(sinal);
        else
            porque = mensagens.value(a).isEmpty() ? QStringLiteral("nao coletado") : mensagens.value(a).last();
        Saida(QStringLiteral("%1: nao coletado: %2").arg(p.rotulo(a), porque));
    }
    // Falhou when any listed servo was not collected, even if others were.
    return todos ? Sucesso : Falhou;
}

// One definition shared by resultado and exportar, so both take the same --csv-bruto.
QCommandLineOption opcaoCsvBruto() {
    return {QStringLiteral("csv-bruto"),
            QStringLiteral("CSV com os textos exatos: sem o apostrofo antes de um texto que comeca com = + - @, "
                           "tabulacao ou CR (que uma planilha tomaria por formula).")};
}

// The figures of page ResultData for one servo, as the window computes them.
struct Figuras {
    // The texts as the fields show them, not parsed numbers; estado comes from Edit1.
    int endereco;
    QString nome, trabalhado, parado, energizado, desligado, pecas, estado;
};

int resultado(const QStringList& args) {
    Programa p;
    QCommandLineParser cl;
    p.adicionaComuns(cl, QStringLiteral("resultado"),
                     QStringLiteral("horas trabalhadas, paradas, energizadas e desligadas e pecas por servo, como "
                                    "\"Resultado\" e \"Total Pecas\"."));
    const QCommandLineOption oDe(QStringLiteral("de"), QStringLiteral("Data inicial (dd/mm/aaaa)."), QStringLiteral("DATA"));
    const QCommandLineOption oAte(QStringLiteral("ate"), QStringLiteral("Data final (dd/mm/aaaa)."), QStringLiteral("DATA"));
    const QCommandLineOption oAgora(QStringLiteral("ate-agora"),
                                    QStringLiteral("Conta o trabalho em curso ate agora (\"Ate agora\")."));
    const QCommandLineOption oFormato(QStringLiteral("formato"), QStringLiteral("tabela, csv ou json."),
                                      QStringLiteral("FORMATO"), QStringLiteral("tabela"));
    const QCommandLineOption oPorDia(QStringLiteral("por-dia"),
                                     QStringLiteral("Uma linha por servo e por dia e o total de cada servo "
                                                    "(so com --formato csv)."));
    const QCommandLineOption oBruto = opcaoCsvBruto();
    for (const auto& o : {oDe, oAte, p.oServos, oAgora, oFormato, oPorDia, p.oSeparador, oBruto})
        cl.addOption(o);
    int status = Sucesso;
    if (!p.analisa(cl, args, &status))
        return status;
    const QString formato = cl.value(oFormato);
    // The format is checked before the dates and before inicia, so a wrong value fails early with
    // status Uso.
    if (formato != QLatin1String("tabela") && formato != QLatin1String("csv") && formato != QLatin1String("json")) {
        Erro(QStringLiteral("Formato desconhecido: %1 (tabela, csv ou json).").arg(formato));
        return Uso;
    }
    const auto de = p.data(cl, oDe, &status);
    // --ate is read only when --de was valid, so a bad --de gives a single error and its status.
    const auto ate = de ? p.data(cl, oAte, &status) : std::nullopt;
    if (!de || !ate)
        return status;
    if (*ate < *de) {
        Erro(textoE066);
        return Uso;
    }
    const auto separador = p.separador(cl, &status);
    if (!separador)
        return status;
    // --por-dia only has a CSV writer, so it is refused with any other format.
    if (cl.isSet(oPorDia) && formato != QLatin1String("csv")) {
        Erro(QStringLiteral("--por-dia vai com --formato csv."));
        return Uso;
    }
    if (!p.inicia(cl, Programa::Uso::SoBanco, &status))
        return status;
    const auto lista = p.servos(cl, false, &status);
    if (!lista)
        return status;

    if (cl.isSet(oPorDia)) {
        QFile out;
        // Opened on the C stdout handle, so the export writes straight to standard output.
        out.open(stdout, QIODevice::WriteOnly);
        OpcoesFiguras f;
        f.destino = &out;
        f.separador = *separador;
        f.csvBruto = cl.isSet(oBruto);
        f.de = *de;
        f.ate = *ate;
        f.ateAgora = cl.isSet(oAgora);
        f.agora = QDateTime::currentDateTime();
        for (int a : *lista)
            f.servos.push_back({QString::number(a), p.app->lista.nome(a).trimmed()});
        const ResultadoExportacao r = ExportaFigurasPorDia(p.app->banco.SqlDset1, p.app->analise, f);
        if (!r.ok()) {
            Erro(r.mensagem);
            return Falhou;
        }
        // Cut by a full disk or a reader gone: said by the caller as for every result.
        if (!out.flush() || out.error() != QFileDevice::NoError)
            MarcaErroDaSaida(errno ? errno : EIO);
        return Sucesso;
    }

    Operador& ui = p.ui;
    // The period goes into the same date fields the window reads, in its dd/MM/yyyy form.
    ui.escreve(QStringLiteral("DtEditIni"), de->toString(QStringLiteral("dd/MM/yyyy")));
    ui.escreve(QStringLiteral("DtEditFim"), ate->toString(QStringLiteral("dd/MM/yyyy")));
    std::vector<Figuras> linhas;
    for (int a : *lista) {
        p.seleciona({a});
        // Unticked before each click, so "Ate agora" from the previous servo does not carry over.
        ui.marca(QStringLiteral("CheckBox3"), false);
        const ContextoAnalise ctx(*p.app);
        btResultFaixaClick(ctx);
        if (cl.isSet(oAgora)) {
            // As ticking "Ate agora" after "Resultado": the worked time runs to now.
            ui.marca(QStringLiteral("CheckBox3"), true);
            CheckBox3Change(ctx);
        }
        linhas.push_back({a, p.app->lista.nome(a).trimmed(), ui.texto(QStringLiteral("teTrabalhado")),
                          ui.texto(QStringLiteral("teParado")), ui.texto(QStringLiteral("teEnergizado")),
                          ui.texto(QStringLiteral("teTDesligado")), ui.texto(QStringLiteral("tePecas")),
                          ui.texto(QStringLiteral("Edit1"))});
    }

    const QStringList cabeca = {QStringLiteral("Endereco"),       QStringLiteral("Nome"),
                                QStringLiteral("Trabalhado (h)"), QStringLiteral("Parado (h)"),
                                QStringLiteral("Energizado (h)"), QStringLiteral("Desligado (h)"),
                                QStringLiteral("Pecas"),          QStringLiteral("Estado")};
    const auto campos = [](const Figuras& f) {
        return QStringList{QString::number(f.endereco), f.nome,      f.trabalhado, f.parado,
                           f.energizado,                f.desligado, f.pecas,      f.estado};
    };
    if (formato == QLatin1String("json")) {
        QJsonArray r;
        const auto numero = [](const QString& t) {
            bool ok = false;
            // The fields may use a decimal comma: "12,5" becomes 12.5, and a text that is no
            // number becomes JSON null.
            const double v = QString(t).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
            return ok ? QJsonValue(v) : QJsonValue(QJsonValue::Null);
        };
        for (const Figuras& f : linhas)
            r.append(QJsonObject{{QStringLiteral("endereco"), f.endereco},
                                 {QStringLiteral("nome"), f.nome},
                                 {QStringLiteral("trabalhado_h"), numero(f.trabalhado)},
                                 {QStringLiteral("parado_h"), numero(f.parado)},
                                 {QStringLiteral("energizado_h"), numero(f.energizado)},
                                 {QStringLiteral("desligado_h"), numero(f.desligado)},
                                 {QStringLiteral("pecas"), numero(f.pecas)},
                                 {QStringLiteral("estado"), f.estado}});
        Saida(QString::fromUtf8(QJsonDocument(r).toJson(QJsonDocument::Indented)).trimmed());
    } else if (formato == QLatin1String("csv")) {
        // ';' goes with the decimal comma, ',' with the decimal point.
        const QChar sep = *separador, decimal = sep == QLatin1Char(';') ? QLatin1Char(',') : QLatin1Char('.');
        const auto campo = [&](const QString& t) { return CampoTextoCsv(t, sep, cl.isSet(oBruto)); };
        const auto linha = [&](QStringList l, bool numeros) {
            QStringList r;
            for (int k = 0; k < l.size(); ++k) {
                // Only the hour columns 2..5 are converted, not pecas: with sep ';' "1.5" becomes
                // "1,5"; with ',' "1,5" becomes "1.5".
                if (numeros && k >= 2 && k <= 5)
                    l[k].replace(QLatin1Char(','), decimal).replace(QLatin1Char('.'), decimal);
                r << campo(l[k]);
            }
            Saida(r.join(sep));
        };
        linha(cabeca, false);
        for (const Figuras& f : linhas)
            linha(campos(f), true);
    } else {
        std::vector<QStringList> tabela{cabeca};
        for (const Figuras& f : linhas)
            tabela.push_back(campos(f));
        // Widths cover the header too, so each column is as wide as its longest cell.
        std::vector<int> largura(cabeca.size(), 0);
        for (const QStringList& l : tabela)
            for (int k = 0; k < l.size(); ++k)
                largura[size_t(k)] = std::max(largura[size_t(k)], int(l[k].size()));
        for (const QStringList& l : tabela) {
            QStringList r;
            for (int k = 0; k < l.size(); ++k)
                r << (k >= 2 && k <= 6 ? l[k].rightJustified(largura[size_t(k)]) : l[k].leftJustified(largura[size_t(k)]));
            Saida(r.join(QStringLiteral("  ")).trimmed());
        }
    }
    return Sucesso;
}

int falhas(const QStringList& args) {
    Programa p;
    QCommandLineParser cl;
    p.adicionaComuns(cl, QStringLiteral("falhas"),
                     QStringLiteral("verifica o estado de falha dos servos uma vez, como \"Verificar Falhas\", e "
                                    "grava as linhas em tbFalhas. Sai com 1 quando algum servo nao esta ok."));
    cl.addOption(p.oServos);
    int status = Sucesso;
    if (!p.analisa(cl, args, &status) || !p.inicia(cl, Programa::Uso::Barramento, &status))
        return status;
    const auto lista = p.servos(cl, false, &status);
    if (!lista)
        return status;
    p.seleciona(*lista);
    QString ultima;
    p.ui.aoMostrar = [&](const QString& t) { ultima = t; };
    const QString erro = executaGuardado([&] { btVerificaFalhaClick(ContextoFalhas(*p.app)); });
    const auto& lidos = p.app->falhas.lidos;
    // A servo with no reading makes ok false before the loop, even if every reading it got is Ok.
    bool ok = lidos.size() == lista->size();
    for (const auto& [a, estado] : lidos) {
        Saida(QStringLiteral("%1: %2").arg(p.rotulo(a), estado));
        ok = ok && estado == Falhas::Ok;
    }
    // The servos the round never reached, and why.
    for (int a : *lista)
        if (std::none_of(lidos.begin(), lidos.end(), [a](const auto& l) { return l.first == a; }))
            Saida(QStringLiteral("%1: sem leitura: %2")
                      .arg(p.rotulo(a), !erro.isEmpty() ? erro : ultima.isEmpty() ? QStringLiteral("nao verificado")
                                                                                    : ultima));
    return ok ? Sucesso : Falhou;
}

int relogio(const QStringList& args) {
    Programa p;
    QCommandLineParser cl;
    p.adicionaComuns(cl, QStringLiteral("relogio"),
                     QStringLiteral("le (--ler) ou acerta pelo relogio do PC (--acertar) o relogio dos servos."));
    const QCommandLineOption oLer(QStringLiteral("ler"), QStringLiteral("Le o relogio de cada servo (\"ler Relogio\")."));
    const QCommandLineOption oAcertar(QStringLiteral("acertar"),
                                      QStringLiteral("Acerta data e hora de cada servo (\"Atualiza Data e Hora\"); "
                                                     "--servos 0 acerta todos de uma vez (broadcast)."));
    for (const auto& o : {oLer, oAcertar, p.oServos})
        cl.addOption(o);
    int status = Sucesso;
    if (!p.analisa(cl, args, &status))
        return status;
    // Equal means both or neither were given; exactly one is required.
    if (cl.isSet(oLer) == cl.isSet(oAcertar)) {
        Erro(QStringLiteral("Use --ler ou --acertar (veja --help)."));
        return Uso;
    }
    if (!p.inicia(cl, Programa::Uso::Barramento, &status))
        return status;
    const bool acertar = cl.isSet(oAcertar);
    // Address 0 is accepted only for --acertar, where it sends one broadcast.
    const auto lista = p.servos(cl, acertar, &status);
    if (!lista)
        return status;
    QStringList mensagens;
    p.ui.aoMostrar = [&](const QString& t) { mensagens << t; };
    bool todos = true;
    QString falhaPorta;
    for (int a : *lista) {
        // Messages and Edit1 are cleared per servo so one servo's result is never read as the next
        // one's.
        mensagens.clear();
        p.ui.escreve(QStringLiteral("Edit1"), QString());
        p.seleciona({a});
        const ContextoComandos ctx(*p.app);
        const QString quem = a == 0 ? QStringLiteral("todos os servos") : p.rotulo(a);
        // After a port failure the remaining servos are reported with that failure and never touch
        // the bus.
        if (!falhaPorta.isEmpty()) {
            Saida(QStringLiteral("%1: %2: %3")
                      .arg(quem, acertar ? QStringLiteral("nao acertado") : QStringLiteral("sem leitura"), falhaPorta));
            todos = false;
            continue;
        }
        // A port that fails under a servo ends the walk: closed, its lock given back.
        const auto guardado = [&](auto&& f) {
            try {
                f();
            } catch (const ErroPorta& e) {
                falhaPorta = textoFalhaDaPorta(e.textoOperador());
                p.app->porta->fecha();
                mensagens << falhaPorta;
                Erro(falhaPorta);
            }
        };
        if (acertar) {
            guardado([&] { Button1Click(ctx); });
            // Setting counts as done on "Tx-Rx -> Ok" or on any message ending in W002.
            const bool ok = mensagens.contains(QStringLiteral("Tx-Rx -> Ok")) ||
                            std::any_of(mensagens.begin(), mensagens.end(),
                                        [](const QString& m) { return m.endsWith(QLatin1String("W002")); });
            todos = todos && ok;
            Saida(QStringLiteral("%1: %2").arg(quem, ok                   ? QStringLiteral("relogio acertado")
                                                     : mensagens.isEmpty() ? QStringLiteral("nao acertado")
                                                                           : QStringLiteral("nao acertado: ") +
                                                                                 mensagens.last()));
        } else {
            guardado([&] { Button10Click(ctx); });
            // A read counts only when Edit1 says "Teste Relogio OK"; the time shown is Edit2.
            const bool ok = p.ui.texto(QStringLiteral("Edit1")) == QLatin1String("Teste Relogio OK");
            todos = todos && ok;
            Saida(QStringLiteral("%1: %2").arg(quem, ok ? p.ui.texto(QStringLiteral("Edit2")).simplified()
                                                        : QStringLiteral("sem leitura: ") +
                                                              (mensagens.isEmpty() ? p.ui.texto(QStringLiteral("Edit1"))
                                                                                   : mensagens.last())));
        }
    }
    return todos ? Sucesso : Falhou;
}

int exportar(const QStringList& args) {
    Programa p;
    QCommandLineParser cl;
    p.adicionaComuns(cl, QStringLiteral("exportar"),
                     QStringLiteral("grava uma tabela (%1) num arquivo .csv ou .xlsx.")
                         .arg(TabelasExportaveis().join(QStringLiteral(", "))));
    const QCommandLineOption oTabela(QStringLiteral("tabela"), QStringLiteral("Nome da tabela."), QStringLiteral("NOME"));
    const QCommandLineOption oDe(QStringLiteral("de"), QStringLiteral("Data inicial (tbHorimetro e tbFalhas)."),
                                 QStringLiteral("DATA"));
    const QCommandLineOption oAte(QStringLiteral("ate"), QStringLiteral("Data final (tbHorimetro e tbFalhas)."),
                                  QStringLiteral("DATA"));
    const QCommandLineOption oSaida(QStringLiteral("saida"), QStringLiteral("Arquivo .csv ou .xlsx a gravar."),
                                    QStringLiteral("ARQUIVO"));
    const QCommandLineOption oBruto = opcaoCsvBruto();
    for (const auto& o : {oTabela, oDe, oAte, p.oServos, oSaida, p.oSeparador, oBruto})
        cl.addOption(o);
    int status = Sucesso;
    if (!p.analisa(cl, args, &status))
        return status;
    if (!cl.isSet(oTabela) || !cl.isSet(oSaida)) {
        Erro(QStringLiteral("Use --tabela NOME e --saida ARQUIVO.csv|.xlsx (veja --help)."));
        return Uso;
    }
    OpcoesExportacao o;
    o.tabela = cl.value(oTabela);
    // Checked ignoring case and outer blanks, before inicia, so a wrong name fails without
    // touching the database.
    if (!TabelasExportaveis().contains(o.tabela.trimmed(), Qt::CaseInsensitive)) {
        Erro(textoE070(o.tabela));
        return Uso;
    }
    // Made absolute so the final line names the exact file written.
    o.saida = QFileInfo(cl.value(oSaida)).absoluteFilePath();
    for (const auto& [opcao, destino] : {std::pair{&oDe, &o.de}, std::pair{&oAte, &o.ate}})
        if (cl.isSet(*opcao)) {
            const auto d = p.data(cl, *opcao, &status);
            if (!d)
                return status;
            *destino = *d;
        }
    if (o.de && o.ate && *o.ate < *o.de) {
        Erro(textoE066);
        return Uso;
    }
    const auto separador = p.separador(cl, &status);
    if (!separador)
        return status;
    o.separador = *separador;
    o.csvBruto = cl.isSet(oBruto);
    if (!p.inicia(cl, Programa::Uso::SoBanco, &status))
        return status;
    // o.servos is filled only when --servos was given.
    if (cl.isSet(p.oServos)) {
        const auto lista = p.servos(cl, false, &status);
        if (!lista)
            return status;
        o.servos = QList<int>(lista->begin(), lista->end());
    }
    // Ctrl+C cancels: nothing is left under the chosen name.
    SinaisParada sinais;
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    int ultimo = -1;
    const ResultadoExportacao r = ExportaTabela(p.app->banco, o, [&](qint64 feitos, qint64 total) {
        // Events are processed so a stop signal is delivered during the export. Example: 250 of
        // 1000 rows gives 25; total 0 gives 0.
        QCoreApplication::processEvents();
        const int pct = total > 0 ? int(feitos * 100 / total) : 0;
        // Progress is drawn only on a terminal and only when the percentage changes.
        if (terminal && pct != ultimo) {
            ultimo = pct;
            std::fprintf(stderr, "\r%s: %d%%", qPrintable(o.tabela), pct);
            std::fflush(stderr);
        }
        // Returning false stops the export once a signal has been asked for.
        return !sinais.pedido();
    });
    // Ends the progress line so later messages start on a new line.
    if (terminal && ultimo >= 0)
        std::fputs("\n", stderr);
    if (!r.ok()) {
        Erro(r.mensagem);
        return Falhou;
    }
    for (const QString& a : r.avisos)
        Erro(a);
    Saida(QStringLiteral("%1: %2 linhas gravadas em %3").arg(o.tabela).arg(r.linhas).arg(o.saida));
    return Sucesso;
}

int sincronizar(const QStringList& args) {
    Programa p;
    QCommandLineParser cl;
    p.adicionaComuns(cl, QStringLiteral("sincronizar"),
                     QStringLiteral("envia uma vez ao banco central (BancoCentral= do arquivo de configuracao) as "
                                    "linhas ainda nao enviadas e mostra as contagens por tabela."));
    int status = Sucesso;
    if (!p.analisa(cl, args, &status) || !p.inicia(cl, Programa::Uso::SoBanco, &status))
        return status;
    if (!p.central) {
        // Defined but refused: its own message (E082, E083) was said at start.
        ArquivoConfig cfg;
        // When BancoCentral is set but no central was made, the refusal was printed at start, so
        // only the status remains.
        if (cfg.carrega(p.app->arquivo(Aplicacao::ArquivoConfiguracao)) &&
            !cfg.valor(QStringLiteral("BancoCentral")).trimmed().isEmpty())
            return Uso;
        Erro(QStringLiteral("Envio ao banco central desligado: defina BancoCentral= no arquivo "
                            "dados/KV4620Konfg.txt (sem a senha, que vai no .pgpass ou em PGPASSWORD)."));
        return Uso;
    }
    Central::Encaminhador enc(*p.central, p.app->banco.SqlDset1.caminhoArquivo());
    // No signal handler here: SIGTERM ends the process at once, and the
    // central database rolls back the batch it had not committed.
    const Central::Passo passo = enc.encaminha();
    for (const Central::Contagem& c : passo.contagens)
        Saida(QStringLiteral("%1: %2 linhas enviadas, %3 esperando%4")
                  .arg(c.tabela)
                  .arg(c.enviadas)
                  .arg(c.esperando)
                  .arg(c.retidas ? QStringLiteral(", %1 retidas").arg(c.retidas) : QString()));
    // Each held-back row's text goes to standard error, after the counts.
    for (const QString& r : passo.retidas)
        Erro(r);
    // A conflict is reported only with its own error, before the general failure text.
    if (passo.conflito) {
        Erro(passo.erro);
        return Falhou;
    }
    if (!passo.ok) {
        Erro(QStringLiteral("Falha no envio ao banco central (%1): %2. As linhas ficam guardadas e serao enviadas "
                            "depois. E081")
                 .arg(Central::semSenha(p.central->conexao), passo.erro));
        return Falhou;
    }
    // A row held back is not sent: the command did not do all its job.
    for (const Central::Contagem& c : passo.contagens)
        if (c.retidas > 0)
            return Falhou;
    return Sucesso;
}

void registraBasicos() {
    // Runs once; later calls find the list filled. The order of the pushes is the order in the
    // help.
    if (!comandos().empty())
        return;
    comandos().push_back({QStringLiteral("coletar"), QStringLiteral("coleta o datalogger dos servos"), coletar});
    comandos().push_back(
        {QStringLiteral("resultado"), QStringLiteral("horas e pecas por servo numa faixa de datas"), resultado});
    comandos().push_back({QStringLiteral("falhas"), QStringLiteral("verifica as falhas dos servos uma vez"), falhas});
    comandos().push_back({QStringLiteral("relogio"), QStringLiteral("le ou acerta o relogio dos servos"), relogio});
    comandos().push_back({QStringLiteral("agenda"),
                          QStringLiteral("coleta por turnos e periodo e verifica falhas sem janela (servico)"),
                          ExecutaAgenda});
    comandos().push_back({QStringLiteral("exportar"), QStringLiteral("grava uma tabela em .csv ou .xlsx"), exportar});
    comandos().push_back({QStringLiteral("sincronizar"),
                          QStringLiteral("envia ao banco central as linhas ainda nao enviadas"), sincronizar});
}

QString ajuda() {
    QStringList l;
    // The help text goes to standard output on request and to standard error after an unknown
    // command.
    l << QStringLiteral("Uso: kv4620 [COMANDO] [opcoes]")
      << QString()
      << QStringLiteral("Sem comando abre a janela (kv4620 --simulador [N] usa o barramento simulado).")
      << QString() << QStringLiteral("Comandos:");
    int largura = 0;
    // The widest name sets the padding, so the summaries line up in one column.
    for (const Comando& c : comandos())
        largura = std::max(largura, int(c.nome.size()));
    for (const Comando& c : comandos())
        l << QStringLiteral("  %1  %2").arg(c.nome.leftJustified(largura), c.resumo);
    l << QString() << QStringLiteral("kv4620 COMANDO --help mostra as opcoes de cada comando.")
      << QStringLiteral("Saida: 0 tudo feito, 1 alguma parte falhou, 2 uso ou pasta errada, 3 porta em uso por "
                        "outro programa.");
    return l.join(QLatin1Char('\n'));
}
}  // namespace

QString ajudaEmPortugues(QString texto) {
    // Replaces the English headings of QCommandLineParser's help text with Portuguese ones.
    texto.replace(QLatin1String("Usage: "), QLatin1String("Uso: "));
    texto.replace(QLatin1String("[options]"), QLatin1String("[opcoes]"));
    texto.replace(QLatin1String("\nOptions:\n"), QLatin1String("\nOpcoes:\n"));
    texto.replace(QLatin1String("\nArguments:\n"), QLatin1String("\nArgumentos:\n"));
    return texto;
}

void registra(Comando c) {
    // The built-in commands are always registered first, so added ones come after them in the
    // help.
    registraBasicos();
    comandos().push_back(std::move(c));
}

bool ehComando(const QStringList& args) {
    registraBasicos();
    // args[0] is the program, so with no second word the window opens.
    if (args.size() < 2)
        return false;
    const QString& a = args[1];
    // A word that is no option is a command, known or mistyped: never the window.
    return acha(a) || a == QLatin1String("--help") || a == QLatin1String("-h") ||
           a == QLatin1String("--help-all") || !a.startsWith(QLatin1Char('-'));
}

int executa(const QStringList& args) {
    registraBasicos();
    // A reader that went away is a write error we report, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
    const Comando* c = args.size() > 1 ? acha(args[1]) : nullptr;
    if (!c) {
        const QString& a = args.size() > 1 ? args[1] : QString();
        // "--help", any other unknown option and "ajuda" print the help and succeed; another
        // unknown word is an error with status Uso.
        if (a.startsWith(QLatin1Char('-')) || a == QLatin1String("ajuda")) {
            Saida(ajuda());
            return Sucesso;
        }
        Erro(QStringLiteral("Comando desconhecido: %1").arg(a));
        Erro(ajuda());
        return Uso;
    }
    // mid(2) drops the program and the command name, leaving only the command's own options.
    const int status = c->executa(args.mid(2));
    if (const int e = ErroDaSaida()) {
        Erro(QStringLiteral("Nao foi possivel escrever o resultado na saida padrao: %1. O resultado esta "
                            "incompleto. E087")
                 .arg(QString::fromLocal8Bit(std::strerror(e))));
        // A command that had already failed keeps its own status.
        return status == Sucesso ? Falhou : status;
    }
    return status;
}
}  // namespace LinhaComando
