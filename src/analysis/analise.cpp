/*
 * Computes, for the selected servos and a date range, worked time, stopped time, switched-off time
 * and the piece count from the tbHorimetro table, and writes them into the operator's fields. The
 * click handlers at the end check the selection and the range, clear pending notes, read the table
 * once through the index when usaIndice is set, then call the Calcula functions. Each of these
 * reads the range, sums FigurasDoServo per servo, keeps totals in EstadoAnalise and leaves the
 * table handle at its end. Rows without a date or out of order are noted per servo while computing
 * and shown once at the end of the handler. CalculaTempoParado adds to totals that
 * CalculaTotalTrabalhado sets, so their order matters.
 */
#include "analysis/analise.h"

#include "analysis/figuras.h"
#include "analysis/tempo.h"
#include "core/operador.h"
#include "core/regional.h"
#include "core/selecao.h"
#include "database/erro_banco.h"
#include "link/relogio.h"

#include <QDate>

namespace {
using Evento = EstadoAnalise::Evento;

const QString DataLin = QStringLiteral("DataLin");
const QString Endereco = QStringLiteral("Endereco");
const QString CheckBox3 = QStringLiteral("CheckBox3");

// Fields each computation clears first, so no figure of an earlier run stays after a refusal.
const char* const CamposTrabalhado[] = {"teTrabalhado", "teTrabalhoSexa"};
const char* const CamposParado[] = {"teParado", "teParadoSexa", "teEnergizado", "teEnergizadoSexa",
                                    "teTDesligado", "teTDesligadoSexa"};

// Row texts are taken up to 20 characters.
QString campo(const Tabela& t, const QString& coluna) { return t.texto(coluna).left(20); }

template <size_t N>
void limpa(Operador& ui, const char* const (&campos)[N]) {
    for (const char* c : campos)
        ui.escreve(QString::fromLatin1(c), QString());
}

// A date edit's text; an empty edit may show blanks.
QString textoData(Operador& ui, const char* edit, int max) {
    // Trimmed, then cut to max: 20 characters for the time ranges, 10 for the piece count.
    return ui.texto(QString::fromLatin1(edit)).trimmed().left(max);
}

// Both range days when both convert and the last is before the first.
bool faixaInvertida(Operador& ui, int max) {
    // An empty or unreadable date gives false here; leFaixa then gives that case its own message.
    const auto d1 = Tempo::lerData(textoData(ui, "DtEditIni", max));
    const auto d2 = Tempo::lerData(textoData(ui, "DtEditFim", max));
    return d1 && d2 && *d2 < *d1;
}

QString textoAte(const ContextoAnalise& c) {
    // Unchecked shows "Ate agora"; checked shows the clock's current date and time in regional
    // form.
    if (!c.ui.marcado(CheckBox3))
        return QStringLiteral("Ate agora");
    const QDateTime t = c.relogio.agora();
    return QStringLiteral("Ate ") + Regional::data(t.date()) + ' ' + Regional::hora(t.time());
}

// The present as a moment, to the second, as the up-to-now texts have it.
double momentoAgora(const Relogio& r) { return Tempo::momento(r.agora()); }

// Leaves the shared handle where a walk of every row leaves it: on the last row, at its end.
void termina(Tabela& t) {
    // An empty table is left as it is; otherwise proximo moves past the last row.
    if (!t.vazia()) {
        t.ultimo();
        t.proximo();
    }
}

// Range days of a computation, or nullopt after its message (or, for a
// reversed range, silently: the handlers tell the operator once).
struct Faixa {
    double dia1, dia2;
};
// Checked in order: missing start, missing end, unreadable date, each with its own message.
std::optional<Faixa> leFaixa(Operador& ui, int max, const char* semIni, const char* semFim, const char* invalida) {
    const QString ini = textoData(ui, "DtEditIni", max);
    if (ini.isEmpty()) {
        ui.mensagem(QString::fromLatin1(semIni));
        return std::nullopt;
    }
    const QString fim = textoData(ui, "DtEditFim", max);
    if (fim.isEmpty()) {
        ui.mensagem(QString::fromLatin1(semFim));
        return std::nullopt;
    }
    const auto dia1 = Tempo::lerData(ini), dia2 = Tempo::lerData(fim);
    if (!dia1 || !dia2) {
        ui.mensagem(QString::fromLatin1(invalida));
        return std::nullopt;
    }
    // A reversed range returns with no message, as recusaFaixaInvertida has already spoken.
    if (*dia2 < *dia1)
        return std::nullopt;
    return Faixa{*dia1, *dia2};
}

// What the walk of one servo skipped or found out of order, for the notes after the figures.
void anotaSemData(EstadoAnalise& a, const QString& servo, const FigurasServo& f) {
    // Only positive counts are kept, by servo, so another walk of the same servo replaces its
    // entry.
    if (f.semData > 0)
        a.semData[servo] = f.semData;
    if (f.reinicios > 0)
        a.reinicios[servo] = {f.reinicios, f.dataReinicio, f.dataAntesReinicio};
}

void esqueceAvisos(EstadoAnalise& a) {
    a.semData.clear();
    a.reinicios.clear();
}

// The skipped and out-of-order rows of this action, one message each.
void avisaSemData(const ContextoAnalise& c) {
    if (!c.estado.semData.isEmpty()) {
        QList<std::pair<QString, int>> l;
        for (auto it = c.estado.semData.cbegin(); it != c.estado.semData.cend(); ++it)
            l << std::pair{it.key(), it.value()};
        c.ui.mensagem(textoW067(l));
    }
    if (!c.estado.reinicios.isEmpty())
        c.ui.mensagem(textoW097(c.estado.reinicios));
    // Notes are forgotten once shown, so the next action starts with none.
    esqueceAvisos(c.estado);
}

const QString Cancela = QStringLiteral("btCancelaCalculo");

// Many servos not read yet: the whole table is read once, with the main
// window's bar and its button "Cancelar"; false when the operator stopped
// it (the fields are then cleared, with W098).
bool preparaServos(const ContextoAnalise& c, std::initializer_list<const char*> campos) {
    if (!c.estado.usaIndice)
        return true;
    Operador& ui = c.ui;
    bool mostrou = false;
    const bool lido =
        c.estado.indice.preparaServos(c.tabela, ServosDaSelecao(c.selecao), [&](qint64 feitos, qint64 total) {
            if (!mostrou)
                ui.define(Cancela, "enabled", true);
            mostrou = true;
            ui.progresso(int(std::min<qint64>(feitos * 1000 / std::max<qint64>(total, 1), 1000)), 1000);
            return !ui.atualizaTelaAteCancelar(Cancela);
        });
    // The button and bar are reset only if they were shown.
    if (mostrou) {
        ui.define(Cancela, "enabled", false);
        ui.progresso(0, 1000);
    }
    if (lido)
        return true;
    for (const char* campo : campos)
        ui.escreve(QString::fromLatin1(campo), QString());
    ui.mensagem(textoW098);
    return false;
}

// E066 and no figure.
bool recusaFaixaInvertida(const ContextoAnalise& c, int max, std::initializer_list<const char*> campos) {
    if (!faixaInvertida(c.ui, max))
        return false;
    for (const char* campo : campos)
        c.ui.escreve(QString::fromLatin1(campo), QString());
    c.ui.mensagem(textoE066);
    return true;
}
}  // namespace

QStringList ServosDaSelecao(const Selecao& s) {
    QStringList r;
    // With several selected, addresses come from positions 1..QtdSelecionados of
    // EnderecosSelecionados; otherwise the selection text itself, or an empty list.
    if (s.QtdSelecionados > 1) {
        for (int i = 1; i <= s.QtdSelecionados; ++i)
            r << QString::number(s.EnderecosSelecionados[size_t(i)]);
    } else if (!s.TextoSelecao.isEmpty()) {
        r << s.TextoSelecao;
    }
    return r;
}

QString textoW067(const QList<std::pair<QString, int>>& semData) {
    QStringList partes;
    for (const auto& [servo, n] : semData)
        partes << QStringLiteral("servo %1 (%2 %3)").arg(servo).arg(n).arg(n == 1 ? "linha" : "linhas");
    return QStringLiteral("Linhas sem data ignoradas no calculo: ") + partes.join(QStringLiteral(", ")) +
           QStringLiteral(". W067");
}

bool PreparaServosDaSelecao(const ContextoAnalise& c) { return preparaServos(c, {}); }

QString textoW097(const QMap<QString, EstadoAnalise::Reinicio>& reinicios) {
    QStringList partes;
    for (auto it = reinicios.cbegin(); it != reinicios.cend(); ++it) {
        const auto& r = it.value();
        QString p =
            QStringLiteral("servo %1 (linha de %2 gravada depois de uma de %3").arg(it.key(), r.data, r.dataAntes);
        // The jump count appears only when more than one row was out of order.
        if (r.linhas > 1)
            p += QStringLiteral(", %1 saltos").arg(r.linhas);
        partes << p + ')';
    }
    return QStringLiteral("Provavel relogio reiniciado: ") + partes.join(QStringLiteral(", ")) +
           QStringLiteral(". As linhas foram calculadas na ordem de data e hora. W097");
}

double DeltaDataHora(Operador& ui, const QString& dataPosterior, const QString& horaPosterior,
                     const QString& dataAnterior, const QString& horaAnterior) {
    const auto depois = Tempo::lerMomento(dataPosterior + ' ' + horaPosterior);
    const auto antes = Tempo::lerMomento(dataAnterior + ' ' + horaAnterior);
    // Either moment unreadable gives E065 and a zero delta.
    if (!depois || !antes) {
        ui.mensagem(QStringLiteral("Sequencia incoerente coletada por este servo na tabela tbHorimetro. "
                                   "(Erro: Delta negativo na data) E065"));
        return 0;
    }
    return *depois - *antes;
}

bool LinhaNaFaixa(const Tabela& t, Operador& ui, const QString& endereco, double primeiroDia,
                  double ultimoDia) {
    try {
        // A null date leaves the row out silently; an unreadable one is thrown to the catch,
        // giving E064 and false.
        if (t.nulo(DataLin))
            return false;
        const auto dia = Tempo::lerMomento(campo(t, DataLin));
        if (!dia)
            throw ErroGeral("data");
        // Both range ends are inclusive; the address is compared as text, up to 20 characters.
        if (*dia < primeiroDia || *dia > ultimoDia)
            return false;
        return campo(t, Endereco) == endereco;
    } catch (const std::exception&) {
        ui.mensagem(QStringLiteral("Data no padrao errado ou nula. E064"));
        return false;
    }
}

void CalculaTotalTrabalhado(const ContextoAnalise& c) {
    Operador& ui = c.ui;
    EstadoAnalise& a = c.estado;
    limpa(ui, CamposTrabalhado);
    // Reset here because CalculaTempoParado adds to it.
    a.TempoDesligado = 0;
    const auto faixa = leFaixa(ui, 20, "Entre com a data inicial. W063", "Entre com a data final. W064",
                               "Data Invalida.(tempo trab)E060");
    if (!faixa)
        return;

    const bool ateAgora = ui.marcado(CheckBox3);
    const double agora = momentoAgora(c.relogio);
    const QStringList lista = ServosDaSelecao(c.selecao);
    // Read without a progress callback, unlike preparaServos, so it cannot be cancelled.
    if (a.usaIndice)
        a.indice.preparaServos(c.tabela, lista);  // many servos: one pass over the table
    double T = 0;
    for (const QString& servo : lista) {
        // Only this sum takes the up-to-now box and the present moment.
        const FigurasServo f = FigurasDoServo(c.tabela, a, servo, faixa->dia1, faixa->dia2, ateAgora, agora);
        // One E065 message for each bad hour the walk found.
        for (int i = 0; i < f.horasRuins; ++i)
            ui.mensagem(QStringLiteral("Sequencia incoerente coletada por este servo na tabela tbHorimetro. "
                                       "(Erro: Delta negativo na data) E065"));
        T += f.trabalhado;
        anotaSemData(a, servo, f);
    }
    termina(c.tabela);

    // Worked time starts the energized total; CalculaTempoParado adds the stopped time to it.
    a.TempoEnergizado = T;
    ui.escreve(QStringLiteral("teTrabalhoSexa"), Tempo::horasMinutos(T));
    ui.escreve(QStringLiteral("teTrabalhado"), Tempo::horas(T));
    ui.escreve(QStringLiteral("Edit2"), Tempo::informacao(T));
    ui.escreve(QStringLiteral("Label3"), QStringLiteral("Endereco do Servo"));
    ui.escreve(QStringLiteral("Label2"), QStringLiteral("Total Trabalhado 1/1000 h"));
    ui.escreve(QStringLiteral("Label20"), textoAte(c));
}

void CalculaTempoParado(const ContextoAnalise& c) {
    Operador& ui = c.ui;
    EstadoAnalise& a = c.estado;
    // Reset so several summed servos leave no last event behind.
    a.UltimoEvento = Evento::Nenhum;
    limpa(ui, CamposParado);
    const auto faixa = leFaixa(ui, 20, "Entre com a data inicial. W065", "Entre com a data final. W066",
                               "Data Invalida.(tempo trab). E061");
    if (!faixa)
        return;

    const QStringList lista = ServosDaSelecao(c.selecao);
    double T = 0, desligado = 0;
    FigurasServo ultima;
    try {
        for (const QString& servo : lista) {
            FigurasServo f = FigurasDoServo(c.tabela, a, servo, faixa->dia1, faixa->dia2);
            // Any bad hour aborts the whole sum with E062; the fields stay as cleared at the
            // start.
            if (f.horasRuins > 0)
                throw ErroGeral("hora");
            T += f.parado;
            desligado += f.desligado;
            anotaSemData(a, servo, f);
            // The last servo's figures give the state line when only one servo is summed.
            ultima = std::move(f);
        }
        termina(c.tabela);
    } catch (const std::exception&) {
        termina(c.tabela);
        ui.mensagem(QStringLiteral("Inconsistencia na tabela de dados deste servo(tempo parado)E062"));
        return;
    }

    a.TempoEnergizado += T;
    ui.escreve(QStringLiteral("Label2"), QStringLiteral("Tempo Parado 1/1000h"));
    ui.escreve(QStringLiteral("teParadoSexa"), Tempo::horasMinutos(T));
    ui.escreve(QStringLiteral("teParado"), Tempo::horas(T));
    ui.escreve(QStringLiteral("Edit2"), Tempo::informacao(T));

    ui.escreve(QStringLiteral("Label1"), QStringLiteral("Estado do Servo em:"));
    ui.escreve(QStringLiteral("Label3"), QStringLiteral("Endereco do Servo"));
    if (lista.size() > 1) {
        // No one state line stands for several servos: say which were summed.
        ui.escreve(QStringLiteral("Label1"), QStringLiteral("Servos somados:"));
        ui.escreve(QStringLiteral("Edit1"),
                   QStringLiteral("%1 servos: %2").arg(lista.size()).arg(lista.join(QStringLiteral(", "))));
        ui.defineCor(QStringLiteral("Edit1"), QColor(255, 255, 255));
    } else {
        // Colour by the last event; with Nenhum, Edit1 is left unwritten.
        a.UltimoEvento = ultima.ultimo;
        const auto estado = [&](const char* palavra, QColor cor) {
            ui.escreve(QStringLiteral("Edit1"), ultima.dataUltimo + QStringLiteral("  ") + ultima.horaUltimo + ' ' +
                                                    QLatin1String(palavra));
            ui.defineCor(QStringLiteral("Edit1"), cor);
        };
        switch (ultima.ultimo) {
        case Evento::HLinOn: estado("Energizado", QColor(255, 255, 0)); break;
        case Evento::Hon: estado("Trabalhando", QColor(0, 255, 0)); break;
        case Evento::Hoff: estado("Parado", QColor(255, 0, 0)); break;
        case Evento::HLinOff: estado("Desligado", QColor(128, 128, 128)); break;
        case Evento::Nenhum: break;
        }
    }

    // Only time the rows show switched off: time without data is no figure.
    a.TempoDesligado += desligado;
    ui.escreve(QStringLiteral("teEnergizadoSexa"), Tempo::horasMinutos(a.TempoEnergizado));
    ui.escreve(QStringLiteral("teEnergizado"), Tempo::horas(a.TempoEnergizado));
    ui.escreve(QStringLiteral("Edit2"), Tempo::informacao(a.TempoEnergizado));
    ui.escreve(QStringLiteral("teTDesligado"), Tempo::horas(a.TempoDesligado));
    ui.escreve(QStringLiteral("teTDesligadoSexa"), Tempo::horasMinutos(a.TempoDesligado));
}

void CalculaTotalPecas(const ContextoAnalise& c) {
    Operador& ui = c.ui;
    Tabela& t = c.tabela;
    ui.escreve(QStringLiteral("tePecas"), QString());

    // Only 10 characters: this count goes by day, not by time of day.
    const QString ini = textoData(ui, "DtEditIni", 10);
    if (ini.isEmpty()) {
        ui.mensagem(QStringLiteral("Entre com a data inicial. W061"));
        return;
    }
    const QString fim = textoData(ui, "DtEditFim", 10);
    if (fim.isEmpty()) {
        ui.mensagem(QStringLiteral("Entre com a data final. W062"));
        return;
    }
    try {
        // Moving to the first row tests the database; a failure gives E056 before the dates are
        // read.
        t.primeiro();
    } catch (const std::exception& e) {
        ui.mensagem(MensagemBanco(
            QStringLiteral("Problema no banco de dados. Verifique o caminho do mesmo.(total pecas) E056"), e));
        return;
    }
    const auto dia1 = Tempo::lerData(ini), dia2 = Tempo::lerData(fim);
    if (!dia1 || !dia2) {
        ui.mensagem(QStringLiteral("Data invalida. (total pecas) E058"));
        return;
    }
    // A reversed range ends silently, as the handlers report it.
    if (*dia2 < *dia1)
        return;

    const QStringList lista = ServosDaSelecao(c.selecao);
    QString ultima, ultimaCheia;
    try {
        if (lista.size() == 1) {
            const FigurasServo f = FigurasDoServo(t, c.estado, lista[0], *dia1, *dia2);
            ultima = f.leitura;
            ultimaCheia = f.leituraCheia;
            anotaSemData(c.estado, lista[0], f);
        } else if (lista.size() > 1) {
            // Each servo's own reading, summed; a servo without one leaves the
            // two notes below, and none with one shows none, as one servo does.
            quint64 soma = 0;
            bool todos = true, algum = false;
            for (const QString& servo : lista) {
                const FigurasServo f = FigurasDoServo(t, c.estado, servo, *dia1, *dia2);
                anotaSemData(c.estado, servo, f);
                bool ok = false;
                const quint64 v = f.leituraCheia.trimmed().toULongLong(&ok);
                soma += ok ? v : 0;
                algum = algum || ok;
                todos = todos && ok && !f.leitura.isEmpty();
            }
            ultimaCheia = algum ? QString::number(soma) : QString();
            ultima = todos ? ultimaCheia : QString();
        }
        termina(t);
    } catch (const std::exception&) {
        ui.mensagem(QStringLiteral("Inconsistencia na tabela de dados deste servo(total pecas) E059 "));
        return;
    }

    ui.escreve(QStringLiteral("Edit2"), ultima);
    ui.escreve(QStringLiteral("Label2"), QStringLiteral(" Total Pecas"));
    ui.escreve(QStringLiteral("tePecas"), ultimaCheia);
    ui.escreve(QStringLiteral("Label3"), QStringLiteral("Endereco do Servo"));
    // No reading: both notes replace the empty figures.
    if (ultima.isEmpty()) {
        ui.escreve(QStringLiteral("Edit1"), QStringLiteral("Nao existe essa maquina ou a faixa de datas"));
        ui.escreve(QStringLiteral("Edit2"), QStringLiteral("Maquina nao operou nesta Data Final"));
    }
}

void btResultFaixaClick(const ContextoAnalise& c) {
    Operador& ui = c.ui;
    // With no servo selected, every field is cleared before W005.
    if (c.selecao.TextoSelecao.isEmpty()) {
        // No figure of an earlier servo may stay beside the message.
        limpa(ui, CamposTrabalhado);
        limpa(ui, CamposParado);
        ui.escreve(QStringLiteral("tePecas"), QString());
        ui.mensagem(QStringLiteral("Selecione uma maquina e Entre com as datas. W005"));
        return;
    }
    if (recusaFaixaInvertida(c, 20,
                             {"teTrabalhado", "teTrabalhoSexa", "teParado", "teParadoSexa", "teEnergizado",
                              "teEnergizadoSexa", "teTDesligado", "teTDesligadoSexa", "tePecas"}))
        return;
    // Notes are cleared before the computations, so those shown belong to this action only.
    esqueceAvisos(c.estado);
    if (!preparaServos(c, {"teTrabalhado", "teTrabalhoSexa", "teParado", "teParadoSexa", "teEnergizado",
                           "teEnergizadoSexa", "teTDesligado", "teTDesligadoSexa", "tePecas"}))
        return;
    if (ui.marcado(CheckBox3)) {
        ui.marca(CheckBox3, false);
        ui.escreve(QStringLiteral("Label20"), textoAte(c));
        CalculaTotalTrabalhado(c);
    }
    // Worked time must come before stopped time: it sets TempoEnergizado and resets
    // TempoDesligado, which the next call adds to.
    CalculaTotalTrabalhado(c);
    CalculaTempoParado(c);
    CalculaTotalPecas(c);
    avisaSemData(c);
}

void CheckBox3Change(const ContextoAnalise& c) {
    // Label20 follows the box even when the range is then refused.
    c.ui.escreve(QStringLiteral("Label20"), textoAte(c));
    if (recusaFaixaInvertida(c, 20, {"teTrabalhado", "teTrabalhoSexa"}))
        return;
    esqueceAvisos(c.estado);
    if (!preparaServos(c, {"teTrabalhado", "teTrabalhoSexa"}))
        return;
    CalculaTotalTrabalhado(c);
    avisaSemData(c);
}

void Button19Click(const ContextoAnalise& c) {
    if (c.selecao.TextoSelecao.isEmpty()) {
        c.ui.escreve(QStringLiteral("tePecas"), QString());
        c.ui.mensagem(QStringLiteral("Selecione uma maquina e Entre com as datas. W047"));
        return;
    }
    // The piece range is compared on 10 characters, as CalculaTotalPecas reads it.
    if (recusaFaixaInvertida(c, 10, {"tePecas"}))
        return;
    esqueceAvisos(c.estado);
    if (!preparaServos(c, {"tePecas"}))
        return;
    CalculaTotalPecas(c);
    avisaSemData(c);
}
