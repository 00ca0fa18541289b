#include "analysis/analise.h"

#include "analysis/tempo.h"
#include "core/operador.h"
#include "core/regional.h"
#include "core/selecao.h"
#include "database/erro_banco.h"
#include "link/relogio.h"

#include <QDate>
#include <algorithm>
#include <limits>

namespace {
using Evento = EstadoAnalise::Evento;

const QString DataLin = QStringLiteral("DataLin");
const QString Endereco = QStringLiteral("Endereco");
const QString Hon = QStringLiteral("Hon");
const QString Hoff = QStringLiteral("Hoff");
const QString HLinOn = QStringLiteral("HLinOn");
const QString HLinOff = QStringLiteral("HLinOff");
const QString CheckBox3 = QStringLiteral("CheckBox3");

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
    return ui.texto(QString::fromLatin1(edit)).trimmed().left(max);
}

// Both range days when both convert and the last is before the first.
bool faixaInvertida(Operador& ui, int max) {
    const auto d1 = Tempo::lerData(textoData(ui, "DtEditIni", max));
    const auto d2 = Tempo::lerData(textoData(ui, "DtEditFim", max));
    return d1 && d2 && *d2 < *d1;
}

QString textoAte(const ContextoAnalise& c) {
    if (!c.ui.marcado(CheckBox3))
        return QStringLiteral("Ate agora");
    const QDateTime t = c.relogio.agora();
    return QStringLiteral("Ate ") + Regional::data(t.date()) + ' ' + Regional::hora(t.time());
}

// The present as a moment, to the second, as the up-to-now texts have it.
double momentoAgora(const Relogio& r) {
    const QDateTime t = r.agora();
    return double(QDate(1899, 12, 30).daysTo(t.date())) + t.time().msecsSinceStartOfDay() / 1000 / 86400.0;
}

// The servos a computation covers: the selected addresses when several are
// selected (the selection text runs them together), else the selection text.
QStringList servos(const Selecao& s) {
    QStringList r;
    if (s.QtdSelecionados > 1) {
        for (int i = 1; i <= s.QtdSelecionados; ++i)
            r << QString::number(s.EnderecosSelecionados[size_t(i)]);
    } else if (!s.TextoSelecao.isEmpty()) {
        r << s.TextoSelecao;
    }
    return r;
}

// The rows of one servo in table order: from the index, or from a walk of
// every row (the reference the index must agree with).
IndiceHorimetro::Servo linhasDoServo(const ContextoAnalise& c, const QString& servo) {
    Tabela& t = c.tabela;
    if (c.estado.usaIndice)
        return c.estado.indice.servo(t, servo);
    IndiceHorimetro::Servo s;
    for (t.primeiro(); !t.fim(); t.proximo()) {
        if (t.vazia() || campo(t, Endereco) != servo)
            continue;
        s.ids.push_back(t.atual());
        s.dias.push_back(t.nulo(DataLin) ? IndiceHorimetro::SemData : IndiceHorimetro::diaDe(t.texto(DataLin)));
    }
    return s;
}

// Leaves the shared handle where a walk of every row leaves it: on the last row, at its end.
void termina(Tabela& t) {
    if (!t.vazia()) {
        t.ultimo();
        t.proximo();
    }
}

// The kind of the current row: the first of its time columns holding a text.
Evento tipoDaLinha(const Tabela& t, QString* hora) {
    for (const auto& [coluna, tipo] : {std::pair{&HLinOn, Evento::HLinOn}, std::pair{&Hon, Evento::Hon},
                                       std::pair{&Hoff, Evento::Hoff}, std::pair{&HLinOff, Evento::HLinOff}}) {
        const QString h = campo(t, *coluna);
        if (!h.isEmpty()) {
            *hora = h;
            return tipo;
        }
    }
    return Evento::Nenhum;
}

// What one servo's rows give over a range.
struct Figuras {
    double trabalhado = 0, parado = 0;  // days
    Evento ultimo = Evento::Nenhum;     // the last event in the range
    QString dataUltimo, horaUltimo;
    QString leitura, leituraCheia;  // Contador of the last row in the range, and the last non-empty one
    int semData = 0;                // rows without a date near the range, skipped
    int horasRuins = 0;             // event rows whose time does not convert
};

enum class Estado {
    Desconhecido,  // before the servo's first row: guessed from its first event
    Perdido,       // after a row whose time is unreadable: the next event starts afresh
    Desligado,
    Parado,  // energised, not working
    Trabalhando,
};

Estado estadoApos(Evento e, Estado antes) {
    switch (e) {
    case Evento::HLinOn: return Estado::Parado;  // also ends a run whose power-off was lost
    case Evento::Hon: return Estado::Trabalhando;  // a second start belongs to the same run
    case Evento::Hoff: return antes == Estado::Desligado ? Estado::Desligado : Estado::Parado;
    case Evento::HLinOff: return Estado::Desligado;  // a power cut ends the run
    case Evento::Nenhum: break;
    }
    return antes;
}

// Walks one servo's rows dated in [dia1, dia2] as a sequence of states, from
// the state its last earlier row left. A state with a later row of the
// servo after it lasts up to that row (clipped to the range); the servo's
// last state, with nothing after it, lasts to the midnight after its last
// event, or with `ateAgora` a run lasts to `agora`. `aoLerHoraRuim` hears of
// each event row whose time does not convert (the row is then skipped).
template <typename F>
Figuras percorre(const ContextoAnalise& c, const QString& servo, double dia1, double dia2, bool ateAgora,
                 double agora, F&& aoLerHoraRuim) {
    Tabela& t = c.tabela;
    Figuras f;
    const IndiceHorimetro::Servo linhas = linhasDoServo(c, servo);
    const auto& ids = linhas.ids;
    const auto& dias = linhas.dias;
    const int n = int(ids.size());
    constexpr qint32 SemData = IndiceHorimetro::SemData;
    const auto naFaixa = [&](int i) { return dias[size_t(i)] != SemData && dias[size_t(i)] >= dia1 && dias[size_t(i)] <= dia2; };

    int i0 = -1, i1 = -1;
    for (int i = 0; i < n; ++i)
        if (naFaixa(i)) {
            if (i0 < 0)
                i0 = i;
            i1 = i;
        }

    // Rows without a date whose dated neighbours do not both lie on one side of the range.
    {
        std::vector<qint32> seguinte(size_t(n) + 1, SemData);
        for (int i = n - 1; i >= 0; --i)
            seguinte[size_t(i)] = dias[size_t(i)] != SemData ? dias[size_t(i)] : seguinte[size_t(i) + 1];
        qint32 anterior = SemData;
        for (int i = 0; i < n; ++i) {
            if (dias[size_t(i)] != SemData) {
                anterior = dias[size_t(i)];
                continue;
            }
            const qint32 depois = seguinte[size_t(i) + 1];
            if ((anterior == SemData || anterior <= dia2) && (depois == SemData || depois >= dia1))
                ++f.semData;
        }
    }

    // The state at the range's first midnight: the servo's last dated row before it.
    Estado estado = Estado::Desconhecido;
    double ultimoDia = 0;
    int ate = -1;  // the last row looked at
    {
        int j = i0 >= 0 ? i0 - 1 : -1;
        if (i0 < 0)
            for (j = n - 1; j >= 0 && !(dias[size_t(j)] != SemData && dias[size_t(j)] < dia1); --j) {
            }
        for (; j >= 0; --j) {
            if (dias[size_t(j)] == SemData || !t.vaiPara(ids[size_t(j)]))
                continue;
            QString h;
            const Evento e = tipoDaLinha(t, &h);
            if (e == Evento::Nenhum)
                continue;
            estado = estadoApos(e, Estado::Desconhecido);
            ultimoDia = dias[size_t(j)];
            ate = std::max(ate, j);
            break;
        }
    }

    const double inicio = dia1, fim = dia2 + 1.0;
    const auto soma = [&](Estado e, double de, double a) {
        de = std::max(de, inicio);
        a = std::min(a, fim);
        if (a <= de)
            return;
        if (e == Estado::Trabalhando)
            f.trabalhado += a - de;
        else if (e == Estado::Parado)
            f.parado += a - de;
    };

    double desde = -std::numeric_limits<double>::infinity();
    for (int i = std::max(i0, 0); i0 >= 0 && i <= i1; ++i) {
        if (!naFaixa(i) || !t.vaiPara(ids[size_t(i)]))
            continue;
        ate = i;
        f.leitura = t.texto(QStringLiteral("Contador")).left(255);
        if (!f.leitura.isEmpty())
            f.leituraCheia = f.leitura;
        QString hora;
        const Evento e = tipoDaLinha(t, &hora);
        if (e == Evento::Nenhum)
            continue;
        f.ultimo = e;
        f.dataUltimo = campo(t, DataLin);
        f.horaUltimo = hora;
        ultimoDia = dias[size_t(i)];
        const auto h = Tempo::lerHora(hora);
        if (!h) {
            ++f.horasRuins;
            aoLerHoraRuim();
            estado = Estado::Perdido;
            continue;
        }
        // Rows out of time order never count a stretch twice.
        const double m = std::max(dias[size_t(i)] + *h, desde);
        switch (estado) {
        case Estado::Desconhecido:
            // The first row known: a stop means work since midnight, a start
            // a stop since midnight.
            if (e == Evento::Hoff)
                soma(Estado::Trabalhando, dias[size_t(i)], m);
            else if (e == Evento::Hon)
                soma(Estado::Parado, dias[size_t(i)], m);
            break;
        case Estado::Perdido: break;
        default: soma(estado, desde, m);
        }
        estado = estadoApos(e, estado);
        desde = m;
    }

    bool segue = false;  // a dated row of the servo follows the last one looked at
    for (int j = ate + 1; ate >= 0 && j < n && !segue; ++j)
        segue = dias[size_t(j)] != SemData;
    if (estado == Estado::Trabalhando || estado == Estado::Parado) {
        if (segue)
            soma(estado, desde, fim);
        else if (estado == Estado::Trabalhando && ateAgora)
            soma(estado, desde, agora);
        else
            soma(estado, desde, ultimoDia + 1.0);
    }
    return f;
}

// Range days of a computation, or nullopt after its message (or, for a
// reversed range, silently: the handlers tell the operator once).
struct Faixa {
    double dia1, dia2;
};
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
    if (*dia2 < *dia1)
        return std::nullopt;
    return Faixa{*dia1, *dia2};
}

void anotaSemData(EstadoAnalise& a, const QString& servo, int n) {
    if (n > 0)
        a.semData[servo] = n;
}

// The skipped rows of this action, in one message.
void avisaSemData(const ContextoAnalise& c) {
    if (c.estado.semData.isEmpty())
        return;
    QList<std::pair<QString, int>> l;
    for (auto it = c.estado.semData.cbegin(); it != c.estado.semData.cend(); ++it)
        l << std::pair{it.key(), it.value()};
    c.estado.semData.clear();
    c.ui.mensagem(textoW067(l));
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

QString textoW067(const QList<std::pair<QString, int>>& semData) {
    QStringList partes;
    for (const auto& [servo, n] : semData)
        partes << QStringLiteral("servo %1 (%2 %3)").arg(servo).arg(n).arg(n == 1 ? "linha" : "linhas");
    return QStringLiteral("Linhas sem data ignoradas no calculo: ") + partes.join(QStringLiteral(", ")) +
           QStringLiteral(". W067");
}

double DeltaDataHora(Operador& ui, const QString& dataPosterior, const QString& horaPosterior,
                     const QString& dataAnterior, const QString& horaAnterior) {
    const auto depois = Tempo::lerMomento(dataPosterior + ' ' + horaPosterior);
    const auto antes = Tempo::lerMomento(dataAnterior + ' ' + horaAnterior);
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
        if (t.nulo(DataLin))
            return false;
        const auto dia = Tempo::lerMomento(campo(t, DataLin));
        if (!dia)
            throw ErroGeral("data");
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
    a.TempoDesligado = 0;
    const auto faixa = leFaixa(ui, 20, "Entre com a data inicial. W063", "Entre com a data final. W064",
                               "Data Invalida.(tempo trab)E060");
    if (!faixa)
        return;

    const bool ateAgora = ui.marcado(CheckBox3);
    const double agora = momentoAgora(c.relogio);
    double T = 0;
    for (const QString& servo : servos(c.selecao)) {
        const Figuras f = percorre(c, servo, faixa->dia1, faixa->dia2, ateAgora, agora, [&] {
            ui.mensagem(QStringLiteral("Sequencia incoerente coletada por este servo na tabela tbHorimetro. "
                                       "(Erro: Delta negativo na data) E065"));
        });
        T += f.trabalhado;
        anotaSemData(a, servo, f.semData);
    }
    termina(c.tabela);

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
    a.UltimoEvento = Evento::Nenhum;
    limpa(ui, CamposParado);
    const auto faixa = leFaixa(ui, 20, "Entre com a data inicial. W065", "Entre com a data final. W066",
                               "Data Invalida.(tempo trab). E061");
    if (!faixa)
        return;

    const QStringList lista = servos(c.selecao);
    double T = 0;
    Figuras ultima;
    try {
        for (const QString& servo : lista) {
            Figuras f = percorre(c, servo, faixa->dia1, faixa->dia2, false, 0, [] {});
            if (f.horasRuins > 0)
                throw ErroGeral("hora");
            T += f.parado;
            anotaSemData(a, servo, f.semData);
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

    a.TempoDesligado += double(lista.size()) * (faixa->dia2 - faixa->dia1 + 1) - a.TempoEnergizado;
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
    if (*dia2 < *dia1)
        return;

    const QStringList lista = servos(c.selecao);
    QString ultima, ultimaCheia;
    try {
        if (lista.size() == 1) {
            const Figuras f = percorre(c, lista[0], *dia1, *dia2, false, 0, [] {});
            ultima = f.leitura;
            ultimaCheia = f.leituraCheia;
            anotaSemData(c.estado, lista[0], f.semData);
        } else if (lista.size() > 1) {
            // Each servo's own reading, summed; a servo without one leaves the two notes below.
            quint64 soma = 0;
            bool todos = true;
            for (const QString& servo : lista) {
                const Figuras f = percorre(c, servo, *dia1, *dia2, false, 0, [] {});
                anotaSemData(c.estado, servo, f.semData);
                bool ok = false;
                const quint64 v = f.leituraCheia.trimmed().toULongLong(&ok);
                soma += ok ? v : 0;
                todos = todos && ok && !f.leitura.isEmpty();
            }
            ultimaCheia = QString::number(soma);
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
    if (ultima.isEmpty()) {
        ui.escreve(QStringLiteral("Edit1"), QStringLiteral("Nao existe essa maquina ou a faixa de datas"));
        ui.escreve(QStringLiteral("Edit2"), QStringLiteral("Maquina nao operou nesta Data Final"));
    }
}

void btResultFaixaClick(const ContextoAnalise& c) {
    Operador& ui = c.ui;
    if (c.selecao.TextoSelecao.isEmpty()) {
        ui.mensagem(QStringLiteral("Selecione uma maquina e Entre com as datas. W005"));
        return;
    }
    if (recusaFaixaInvertida(c, 20,
                             {"teTrabalhado", "teTrabalhoSexa", "teParado", "teParadoSexa", "teEnergizado",
                              "teEnergizadoSexa", "teTDesligado", "teTDesligadoSexa", "tePecas"}))
        return;
    c.estado.semData.clear();
    if (ui.marcado(CheckBox3)) {
        ui.marca(CheckBox3, false);
        ui.escreve(QStringLiteral("Label20"), textoAte(c));
        CalculaTotalTrabalhado(c);
    }
    CalculaTotalTrabalhado(c);
    CalculaTempoParado(c);
    CalculaTotalPecas(c);
    avisaSemData(c);
}

void CheckBox3Change(const ContextoAnalise& c) {
    c.ui.escreve(QStringLiteral("Label20"), textoAte(c));
    if (recusaFaixaInvertida(c, 20, {"teTrabalhado", "teTrabalhoSexa"}))
        return;
    c.estado.semData.clear();
    CalculaTotalTrabalhado(c);
    avisaSemData(c);
}

void Button19Click(const ContextoAnalise& c) {
    if (c.selecao.TextoSelecao.isEmpty()) {
        c.ui.mensagem(QStringLiteral("Selecione uma maquina e Entre com as datas. W047"));
        return;
    }
    if (recusaFaixaInvertida(c, 10, {"tePecas"}))
        return;
    c.estado.semData.clear();
    CalculaTotalPecas(c);
    avisaSemData(c);
}
