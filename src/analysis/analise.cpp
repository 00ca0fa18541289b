#include "analysis/analise.h"

#include "aplicacao.h"
#include "database/erro_banco.h"
#include "analysis/tempo.h"
#include "core/regional.h"

#include <algorithm>

namespace {
using Evento = EstadoAnalise::Evento;

const QString DataLin = QStringLiteral("DataLin");
const QString Endereco = QStringLiteral("Endereco");
const QString Hon = QStringLiteral("Hon");
const QString Hoff = QStringLiteral("Hoff");
const QString HLinOn = QStringLiteral("HLinOn");
const QString HLinOff = QStringLiteral("HLinOff");

// Row texts are taken up to 20 characters.
QString campo(const Tabela& t, const QString& coluna) { return t.texto(coluna).left(20); }

// A date edit's text; an empty edit may show blanks.
QString textoData(Operador& ui, const char* edit, int max) {
    return ui.texto(QString::fromLatin1(edit)).trimmed().left(max);
}

// Unguarded conversions: their failure is the general error report.
double momento(const QString& s) {
    const auto m = Tempo::lerMomento(s);
    if (!m)
        throw ErroGeral(QStringLiteral("'%1' nao e uma data valida").arg(s));
    return *m;
}
double horaDoDia(const QString& s) {
    const auto h = Tempo::lerHora(s);
    if (!h)
        throw ErroGeral(QStringLiteral("'%1' nao e uma hora valida").arg(s));
    return *h;
}

QDateTime agora(const Aplicacao& app) {
    return app.relogio ? app.relogio->agora() : QDateTime::currentDateTime();
}

QString textoAte(const Aplicacao& app, Operador& ui) {
    if (!ui.marcado(QStringLiteral("CheckBox3")))
        return QStringLiteral("Ate agora");
    const QDateTime t = agora(app);
    return QStringLiteral("Ate ") + Regional::data(t.date()) + ' ' + Regional::hora(t.time());
}

// The rows a walk visits, in table order, on the handle's current row:
// every row, or with the index only those of the servo dated in the range
// and those whose date any walk must read. Either way a walk sees the same
// rows that can match or raise a message, in the same order.
class Percurso {
public:
    Percurso(Aplicacao& app, const QString& servo, double dia1, double dia2) : t_(app.banco.SqlDset1) {
        t_.primeiro();
        if (!app.analise.usaIndice)
            return;
        IndiceHorimetro& idx = app.analise.indice;
        idx.atualiza(t_);
        indice_ = &idx;
        servo_ = servo.size() <= 20 ? idx.servo(servo) : nullptr;
        visitas_ = idx.visitas(servo, dia1, dia2);
        posiciona();
    }

    bool fim() const { return indice_ ? i_ >= visitas_.size() : t_.fim(); }

    void proximo() {
        if (!indice_) {
            t_.proximo();
            return;
        }
        ++i_;
        posiciona();
    }

    // The partner of an on-row: the next row of the same servo in table
    // order. With none, the on-row is its own partner.
    void parceiro(const QString& servo) {
        const IdLinha on = t_.atual();
        if (!indice_) {
            for (;;) {
                t_.proximo();
                if (t_.fim()) {
                    t_.vaiPara(on);
                    return;
                }
                if (campo(t_, Endereco) == servo)
                    return;
            }
        }
        if (!servo_)
            return;
        const auto& ids = servo_->ids;
        auto it = std::upper_bound(ids.begin(), ids.end(), on, IndiceHorimetro::antes);
        for (; it != ids.end(); ++it)
            if (t_.vaiPara(*it))
                break;
        if (it == ids.end()) {
            t_.vaiPara(on);
            return;
        }
        // The walk goes on past the partner.
        i_ = size_t(std::upper_bound(visitas_.begin(), visitas_.end(), *it, IndiceHorimetro::antes) -
                    visitas_.begin()) - 1;
    }

    // Leaves the handle where a walk of every row leaves it: on the last row, at its end.
    void termina() {
        if (indice_ && fim() && !t_.vazia()) {
            t_.ultimo();
            t_.proximo();
        }
    }

private:
    void posiciona() {
        while (i_ < visitas_.size() && !t_.vaiPara(visitas_[i_]))
            ++i_;  // gone since the index saw it
    }

    Tabela& t_;
    IndiceHorimetro* indice_ = nullptr;
    const IndiceHorimetro::Servo* servo_ = nullptr;
    std::vector<IdLinha> visitas_;
    size_t i_ = 0;
};
}  // namespace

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

void CalculaTotalTrabalhado(Aplicacao& app) {
    Operador& ui = app.ui();
    EstadoAnalise& a = app.analise;
    Tabela& t = app.banco.SqlDset1;
    ui.escreve(QStringLiteral("teTrabalhado"), QString());
    a.TempoDesligado = 0;
    double T = 0;
    t.primeiro();

    const QString ini = textoData(ui, "DtEditIni", 20);
    if (ini.isEmpty()) {
        ui.mensagem(QStringLiteral("Entre com a data inicial. W063"));
        return;
    }
    const QString fim = textoData(ui, "DtEditFim", 20);
    if (fim.isEmpty()) {
        ui.mensagem(QStringLiteral("Entre com a data final. W064"));
        return;
    }
    const auto dia1 = Tempo::lerData(ini), dia2 = Tempo::lerData(fim);
    if (!dia1 || !dia2) {
        ui.mensagem(QStringLiteral("Data Invalida.(tempo trab)E060"));
        return;
    }

    const QString& servo = app.selecao.TextoSelecao;
    const bool ateAgora = ui.marcado(QStringLiteral("CheckBox3"));
    bool aberto = false;
    bool semOn = false;  // a matching row without an on-time was met
    QString dataOn, horaOn, dataParceiro, horaOff;
    Percurso p(app, servo, *dia1, *dia2);
    while (!p.fim()) {
        if (t.nulo(DataLin)) {
            p.proximo();
            continue;
        }
        const double dia = momento(campo(t, DataLin));
        if (dia < *dia1 || dia > *dia2 || campo(t, Endereco) != servo) {
            p.proximo();
            continue;
        }
        // Working at midnight: the range starts with work up to the first stop.
        if (!semOn && !campo(t, Hoff).isEmpty())
            T = horaDoDia(campo(t, Hoff));
        dataOn = campo(t, DataLin);
        horaOn = campo(t, Hon);
        if (horaOn.isEmpty()) {
            semOn = true;
            p.proximo();
            continue;
        }
        aberto = true;
        p.parceiro(servo);
        dataParceiro = campo(t, DataLin);
        if (momento(dataParceiro) > *dia2)
            break;
        horaOff = campo(t, Hoff);
        if (!horaOff.isEmpty()) {
            aberto = false;
        } else {
            horaOff = horaOn;
            if (ateAgora) {
                // Closed at the present second: no remainder of its day on top.
                const QDateTime agoraMesmo = agora(app);
                horaOff = Regional::hora(agoraMesmo.time());
                dataParceiro = Regional::data(agoraMesmo.date());
                aberto = false;
            }
        }
        T += DeltaDataHora(ui, dataParceiro, horaOff, dataOn, horaOn);
        p.proximo();
    }
    p.termina();

    if (aberto) {
        const auto h = Tempo::lerHora(horaOn);
        if (!h) {
            ui.mensagem(QStringLiteral("Erro desconhecido. E060A"));
            return;
        }
        T += 1 - *h;  // from the last start to the following midnight
    }
    a.TempoEnergizado = T;
    ui.escreve(QStringLiteral("teTrabalhoSexa"), Tempo::horasMinutos(T));
    ui.escreve(QStringLiteral("teTrabalhado"), Tempo::horas(T));
    ui.escreve(QStringLiteral("Edit2"), Tempo::informacao(T));
    ui.escreve(QStringLiteral("Label3"), QStringLiteral("Endereco do Servo"));
    ui.escreve(QStringLiteral("Label2"), QStringLiteral("Total Trabalhado 1/1000 h"));
    ui.escreve(QStringLiteral("Label20"), textoAte(app, ui));
}

void CalculaTempoParado(Aplicacao& app) {
    Operador& ui = app.ui();
    EstadoAnalise& a = app.analise;
    Tabela& t = app.banco.SqlDset1;
    a.UltimoEvento = Evento::Nenhum;
    ui.escreve(QStringLiteral("teParado"), QString());

    const QString ini = textoData(ui, "DtEditIni", 20);
    if (ini.isEmpty()) {
        ui.mensagem(QStringLiteral("Entre com a data inicial. W065"));
        return;
    }
    const QString fim = textoData(ui, "DtEditFim", 20);
    if (fim.isEmpty()) {
        ui.mensagem(QStringLiteral("Entre com a data final. W066"));
        return;
    }
    const auto dia1 = Tempo::lerData(ini), dia2 = Tempo::lerData(fim);
    if (!dia1 || !dia2) {
        ui.mensagem(QStringLiteral("Data Invalida.(tempo trab). E061"));
        return;
    }

    const QString& servo = app.selecao.TextoSelecao;
    double T = 0;
    int n = 0;
    QString horaLigou, dataLigou, horaOn, dataOn, horaOff, dataOff, horaDesligou, dataDesligou,
        horaDesligouGuardada;
    try {
        Percurso p(app, servo, *dia1, *dia2);
        for (; !p.fim(); p.proximo()) {
            if (!LinhaNaFaixa(t, ui, servo, *dia1, *dia2))
                continue;
            if (!t.nulo(HLinOn)) {
                horaLigou = campo(t, HLinOn);
                dataLigou = campo(t, DataLin);
                a.UltimoEvento = Evento::HLinOn;
            } else if (!t.nulo(Hon)) {
                horaOn = campo(t, Hon);
                dataOn = campo(t, DataLin);
                a.UltimoEvento = Evento::Hon;
                if (n == 0)
                    T += horaDoDia(horaOn);  // stopped from midnight to the first start
                if (!horaLigou.isEmpty()) {
                    T += DeltaDataHora(ui, dataOn, horaOn, dataLigou, horaLigou);
                    horaLigou.clear();
                } else if (!horaOff.isEmpty()) {
                    T += DeltaDataHora(ui, dataOn, horaOn, dataOff, horaOff);
                }
            } else if (!t.nulo(Hoff)) {
                horaOff = campo(t, Hoff);
                dataOff = campo(t, DataLin);
                a.UltimoEvento = Evento::Hoff;
            } else if (!t.nulo(HLinOff)) {
                horaDesligou = campo(t, HLinOff);
                dataDesligou = campo(t, DataLin);
                horaDesligouGuardada = horaDesligou;
                a.UltimoEvento = Evento::HLinOff;
                if (!horaOff.isEmpty()) {
                    T += DeltaDataHora(ui, dataDesligou, horaDesligou, dataOff, horaOff);
                    horaOff.clear();
                    horaDesligou.clear();
                }
            }
            ++n;
        }
        p.termina();
    } catch (const std::exception&) {
        ui.mensagem(QStringLiteral("Inconsistencia na tabela de dados deste servo(tempo parado)E062"));
        return;
    }

    if (a.UltimoEvento == Evento::Hoff)
        T += 1 - horaDoDia(horaOff);  // from the last stop to midnight
    a.TempoEnergizado += T;
    try {
        ui.escreve(QStringLiteral("Label2"), QStringLiteral("Tempo Parado 1/1000h"));
        ui.escreve(QStringLiteral("teParadoSexa"), Tempo::horasMinutos(T));
        ui.escreve(QStringLiteral("teParado"), Tempo::horas(T));
        ui.escreve(QStringLiteral("Edit2"), Tempo::informacao(T));
    } catch (const std::exception&) {
        ui.mensagem(QStringLiteral("Valor nulo ou incoerente na tabela de dados deste servo(tempo parado) E063"));
        return;
    }

    ui.escreve(QStringLiteral("Label1"), QStringLiteral("Estado do Servo em:"));
    ui.escreve(QStringLiteral("Label3"), QStringLiteral("Endereco do Servo"));
    const auto estado = [&](const QString& data, const QString& hora, const char* palavra, QColor cor) {
        ui.escreve(QStringLiteral("Edit1"), data + QStringLiteral("  ") + hora + ' ' + QLatin1String(palavra));
        ui.defineCor(QStringLiteral("Edit1"), cor);
    };
    switch (a.UltimoEvento) {
    case Evento::HLinOn: estado(dataLigou, horaLigou, "Energizado", QColor(255, 255, 0)); break;
    case Evento::Hon: estado(dataOn, horaOn, "Trabalhando", QColor(0, 255, 0)); break;
    case Evento::Hoff: estado(dataOff, horaOff, "Parado", QColor(255, 0, 0)); break;
    case Evento::HLinOff: estado(dataDesligou, horaDesligouGuardada, "Desligado", QColor(128, 128, 128)); break;
    case Evento::Nenhum: break;
    }

    a.TempoDesligado += (*dia2 - *dia1 + 1) - a.TempoEnergizado;
    ui.escreve(QStringLiteral("teEnergizadoSexa"), Tempo::horasMinutos(a.TempoEnergizado));
    ui.escreve(QStringLiteral("teEnergizado"), Tempo::horas(a.TempoEnergizado));
    ui.escreve(QStringLiteral("Edit2"), Tempo::informacao(a.TempoEnergizado));
    ui.escreve(QStringLiteral("teTDesligado"), Tempo::horas(a.TempoDesligado));
    ui.escreve(QStringLiteral("teTDesligadoSexa"), Tempo::horasMinutos(a.TempoDesligado));
}

void CalculaTotalPecas(Aplicacao& app) {
    Operador& ui = app.ui();
    Tabela& t = app.banco.SqlDset1;
    QString ultima, ultimaCheia;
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

    const QString& servo = app.selecao.TextoSelecao;
    try {
        Percurso p(app, servo, *dia1, *dia2);
        for (; !p.fim(); p.proximo()) {
            if (!LinhaNaFaixa(t, ui, servo, *dia1, *dia2))
                continue;
            ultima = t.texto(QStringLiteral("Contador")).left(255);
            if (!ultima.isEmpty())
                ultimaCheia = ultima;
        }
        p.termina();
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

void btResultFaixaClick(Aplicacao& app) {
    Operador& ui = app.ui();
    if (app.selecao.TextoSelecao.isEmpty()) {
        ui.mensagem(QStringLiteral("Selecione uma maquina e Entre com as datas. W005"));
        return;
    }
    if (ui.marcado(QStringLiteral("CheckBox3"))) {
        ui.marca(QStringLiteral("CheckBox3"), false);
        CheckBox3Change(app);
    }
    CalculaTotalTrabalhado(app);
    CalculaTempoParado(app);
    CalculaTotalPecas(app);
}

void CheckBox3Change(Aplicacao& app) {
    app.ui().escreve(QStringLiteral("Label20"), textoAte(app, app.ui()));
    CalculaTotalTrabalhado(app);
}

void Button19Click(Aplicacao& app) {
    if (app.selecao.TextoSelecao.isEmpty()) {
        app.ui().mensagem(QStringLiteral("Selecione uma maquina e Entre com as datas. W047"));
        return;
    }
    CalculaTotalPecas(app);
}
