#include "analysis/gui/graficos_qt.h"

#include "analysis/tempo.h"
#include "core/arquivos.h"
#include "core/regional.h"
#include "export/exporta.h"

#include <QAreaSeries>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QBuffer>
#include <QCategoryAxis>
#include <QChart>
#include <QCursor>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QImage>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QPdfWriter>
#include <QStackedBarSeries>
#include <QToolTip>
#include <QValueAxis>
#include <algorithm>
#include <iterator>
#include <optional>
#include <cmath>
#include <memory>

using namespace Graficos;

namespace {
using DadosPartilhados = std::shared_ptr<const Dados>;

// Pieces of several servos: colours that tell neighbours apart, enough for a
// plant's bus. No pure green, red or grey: those are states on the other charts.
QColor corDoServo(int i) {
    static const QColor cores[] = {
        QColor(31, 119, 180),  QColor(255, 127, 14),  QColor(148, 103, 189), QColor(140, 86, 75),
        QColor(227, 119, 194), QColor(23, 190, 207),  QColor(188, 189, 34),  QColor(0, 0, 128),
        QColor(174, 199, 232), QColor(255, 187, 120), QColor(197, 176, 213), QColor(196, 156, 148),
        QColor(247, 182, 210), QColor(158, 218, 229), QColor(219, 219, 141), QColor(128, 0, 128),
        QColor(0, 128, 128),   QColor(184, 134, 11),  QColor(70, 70, 200),   QColor(255, 215, 0),
        QColor(205, 92, 92),   QColor(95, 158, 160),  QColor(210, 105, 30),  QColor(72, 61, 139)};
    return cores[i % int(std::size(cores))];
}

constexpr int MaxBarrasEmGrupos = 64;  // more bars of servos' days than this: a heatmap

// A band's rectangle of the area series of its state. Between two bands both
// lines run together along the lane's lower edge, enclosing nothing; to change
// lanes they leave the plot (to `fora`, clipped away), so that no seam of a
// renderer that widens empty areas to a hairline crosses between lanes.
struct Retangulos {
    QList<QPointF> cima, baixo;
    double fora = 0;
    std::optional<double> base;  // lower edge of the last lane drawn

    void anexa(double x0, double x1, double y0, double y1) {
        if (base && *base != y0) {
            cima << QPointF(fora, *base) << QPointF(fora, *base) << QPointF(fora, y0) << QPointF(fora, y0);
            baixo << QPointF(fora, *base) << QPointF(fora, *base) << QPointF(fora, y0) << QPointF(fora, y0);
        }
        base = y0;
        cima << QPointF(x0, y0) << QPointF(x0, y1) << QPointF(x1, y1) << QPointF(x1, y0);
        baixo << QPointF(x0, y0) << QPointF(x0, y0) << QPointF(x1, y0) << QPointF(x1, y0);
    }
};

QBrush pincelDoEstado(Trecho::Estado e) {
    return e == Trecho::SemDados ? QBrush(corDoEstado(e).darker(130), Qt::BDiagPattern) : QBrush(corDoEstado(e));
}

void mostraDica(const QString& texto) {
    if (texto.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(QCursor::pos(), texto);
}

// Day labels of a category axis must differ: with the year once the range passes one.
QString rotuloDoDia(const Dados& d, int k) {
    const QDate dia = Tempo::data(d.dia1 + k);
    return dia.toString(d.dias() > 365 ? QStringLiteral("dd/MM/yy") : QStringLiteral("dd/MM"));
}

QString nomeDoMes(const QDate& d) {
    static const char* meses[] = {"janeiro", "fevereiro", "marco",    "abril",   "maio",     "junho",
                                  "julho",   "agosto",    "setembro", "outubro", "novembro", "dezembro"};
    return QString::fromLatin1(meses[d.month() - 1]);
}

// The months of the range, under the day labels: "maio de 2024", "maio a julho de 2024".
QString mesesDaFaixa(const Dados& d) {
    const QDate a = Tempo::data(d.dia1), b = Tempo::data(d.dia2);
    if (a.year() == b.year() && a.month() == b.month())
        return QStringLiteral("%1 de %2").arg(nomeDoMes(a)).arg(a.year());
    if (a.year() == b.year())
        return QStringLiteral("%1 a %2 de %3").arg(nomeDoMes(a), nomeDoMes(b)).arg(a.year());
    return QStringLiteral("%1 de %2 a %3 de %4").arg(nomeDoMes(a)).arg(a.year()).arg(nomeDoMes(b)).arg(b.year());
}

// Days between two labels: every label upright and apart at the smallest
// chart the window allows (about 400 points of plot for at most 20 labels
// across, 8 along).
int passoDosDias(int dias) {
    for (int passo : {1, 2, 3, 7, 14})
        if ((dias + passo - 1) / passo <= 20)
            return passo;
    return (dias + 19) / 20;
}

// A servo's label on a crowded axis: its address alone.
QString rotuloCurto(const Servo& s, int servos) {
    if (servos <= 4)
        return s.rotulo();
    return s.marcado() ? s.endereco + QStringLiteral(" *") : s.endereco;
}

// A lane per servo, the first at the top; many servos' names in a smaller
// type, so that each fits its lane.
QCategoryAxis* eixoDasRaias(const Dados& d) {
    const int n = int(d.servos.size());
    auto* y = new QCategoryAxis;
    y->setRange(-0.5, n - 0.5);
    y->setStartValue(-0.5);
    y->setLabelsPosition(QCategoryAxis::AxisLabelsPositionCenter);
    for (int raia = 0; raia < n; ++raia)
        y->append(d.servos[size_t(n - 1 - raia)].rotulo(), raia + 0.5);
    y->setGridLineVisible(false);
    if (n > 10) {
        QFont f = y->labelsFont();
        f.setPixelSize(n <= 16 ? 11 : 10);
        y->setLabelsFont(f);
    }
    return y;
}

// Day k at value k: a label every few days (those that fit), the months as the title.
QCategoryAxis* eixoDosDias(const Dados& d) {
    auto* x = new QCategoryAxis;
    x->setRange(-0.5, d.dias() - 0.5);
    x->setStartValue(-0.5);
    x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    const int passo = passoDosDias(d.dias());
    for (int k = 0; k < d.dias(); k += passo)
        x->append(rotuloDoDia(d, k), k);
    if (d.dias() > 8)
        x->setLabelsAngle(-90);
    x->setGridLineVisible(false);
    x->setTitleText(mesesDaFaixa(d));
    return x;
}

// A count from 0 to at least `max` in whole steps: never the same label twice.
QValueAxis* eixoDeValores(double max, const QString& titulo) {
    auto* y = new QValueAxis;
    double passo = 1;
    for (double base = 1; max / passo > 8; base *= 10)
        for (double m : {1.0, 2.0, 5.0})
            if (max / passo > 8)
                passo = m * base;
    const double topo = std::max(1.0, std::ceil(max / passo)) * passo;
    y->setRange(0, topo);
    y->setTickCount(int(std::lround(topo / passo)) + 1);
    y->setTitleText(titulo);
    y->setLabelFormat(QStringLiteral("%.0f"));
    return y;
}

void anexa(QChart* c, QAbstractSeries* s, QAbstractAxis* x, QAbstractAxis* y) {
    c->addSeries(s);
    s->attachAxis(x);
    s->attachAxis(y);
}

// Bars of one day of one servo (or of the sum, s < 0); k < 0 is the gap between groups.
struct Posicao {
    int s, k;
};

std::vector<Posicao> posicoes(const Dados& d, bool grupos) {
    std::vector<Posicao> r;
    const int n = int(d.servos.size());
    if (!grupos) {
        for (int k = 0; k < d.dias(); ++k)
            r.push_back({n > 1 ? -1 : 0, k});
        return r;
    }
    for (int s = 0; s < n; ++s) {
        for (int k = 0; k < d.dias(); ++k)
            r.push_back({s, k});
        if (s + 1 < n)
            r.push_back({s, -1});
    }
    return r;
}

// Many servos' days: a lane per servo, a cell per day coloured by its worked hours.
void mapaDeHoras(QChart* c, const DadosPartilhados& d) {
    const int n = int(d->servos.size());
    auto* x = eixoDosDias(*d);
    auto* y = eixoDasRaias(*d);
    c->addAxis(x, Qt::AlignBottom);
    c->addAxis(y, Qt::AlignLeft);
    struct Faixa {
        QString nome;
        QBrush pincel;
    };
    // Light to dark green; a day with no known hour is hatched as "Sem dados".
    const Faixa faixas[] = {{QStringLiteral("0 h"), QColor(235, 245, 232)},
                            {QStringLiteral("ate 4 h"), QColor(199, 233, 192)},
                            {QStringLiteral("4 a 8 h"), QColor(161, 217, 155)},
                            {QStringLiteral("8 a 12 h"), QColor(116, 196, 118)},
                            {QStringLiteral("12 a 16 h"), QColor(49, 163, 84)},
                            {QStringLiteral("mais de 16 h"), QColor(0, 109, 44)},
                            {nomeDoEstado(Trecho::SemDados), pincelDoEstado(Trecho::SemDados)}};
    const auto faixaDe = [](const FigurasServo& f) {
        if (f.semDados >= 1 - 1e-9)
            return 6;
        const double h = f.trabalhado * 24;
        return h <= 0 ? 0 : h <= 4 ? 1 : h <= 8 ? 2 : h <= 12 ? 3 : h <= 16 ? 4 : 5;
    };
    constexpr double Meia = 0.45;
    for (int i = 0; i < int(std::size(faixas)); ++i) {
        Retangulos r;
        r.fora = d->dias() + 10;
        for (int s = 0; s < n; ++s) {
            const int raia = n - 1 - s;
            for (int k = 0; k < d->dias(); ++k)
                if (faixaDe(figurasDe(*d, s, k)) == i)
                    r.anexa(k - 0.5, k + 0.5, raia - Meia, raia + Meia);
        }
        auto* cima = new QLineSeries;
        auto* baixo = new QLineSeries;
        cima->replace(r.cima);
        baixo->replace(r.baixo);
        auto* serie = new QAreaSeries(cima, baixo);
        serie->setName(faixas[i].nome);
        serie->setPen(Qt::NoPen);
        serie->setBrush(faixas[i].pincel);
        QObject::connect(serie, &QAreaSeries::hovered, serie, [d, n](const QPointF& p, bool sim) {
            const int s = n - 1 - int(std::lround(p.y())), k = int(std::lround(p.x()));
            mostraDica(sim && s >= 0 && s < n && k >= 0 && k < d->dias() ? dicaDoDia(*d, s, k, Tipo::Dias)
                                                                         : QString());
        });
        anexa(c, serie, x, y);
    }
}

void horasPorDia(QChart* c, const DadosPartilhados& d, bool somados) {
    const int n = int(d->servos.size());
    const bool grupos = !somados && n > 1;
    if (grupos && n * (d->dias() + 1) > MaxBarrasEmGrupos) {
        mapaDeHoras(c, d);
        return;
    }
    const std::vector<Posicao> pos = posicoes(*d, grupos);
    auto* serie = new QStackedBarSeries;
    serie->setBarWidth(grupos ? 0.9 : 0.7);
    const std::pair<Trecho::Estado, double FigurasServo::*> estados[] = {
        {Trecho::Trabalhando, &FigurasServo::trabalhado},
        {Trecho::Parado, &FigurasServo::parado},
        {Trecho::Desligado, &FigurasServo::desligado},
        {Trecho::SemDados, &FigurasServo::semDados}};
    const QString nomes[] = {QStringLiteral("Trabalhado"), QStringLiteral("Parado"), QStringLiteral("Desligado"),
                             QStringLiteral("Sem dados")};
    for (int e = 0; e < 4; ++e) {
        auto* set = new QBarSet(nomes[e]);
        set->setBrush(pincelDoEstado(estados[e].first));
        set->setPen(Qt::NoPen);
        for (const Posicao& p : pos)
            *set << (p.k < 0 ? 0.0 : figurasDe(*d, p.s, p.k).*estados[e].second * 24);
        QObject::connect(set, &QBarSet::hovered, set, [d, pos](bool sim, int i) {
            mostraDica(sim && i >= 0 && size_t(i) < pos.size() && pos[size_t(i)].k >= 0
                           ? dicaDoDia(*d, pos[size_t(i)].s, pos[size_t(i)].k, Tipo::Dias)
                           : QString());
        });
        serie->append(set);
    }
    QAbstractAxis* x = nullptr;
    if (grupos) {
        // A group's category runs from the middle of the gap before it to the
        // middle of the gap after it: its label stands under its bars and the
        // grid line between groups is the gap's middle.
        auto* eixo = new QCategoryAxis;
        eixo->setRange(-1, double(pos.size()));
        eixo->setStartValue(-1);
        for (int s = 0; s < n; ++s)
            eixo->append(rotuloCurto(d->servos[size_t(s)], n), double(s * (d->dias() + 1) + d->dias()));
        eixo->setLabelsPosition(QCategoryAxis::AxisLabelsPositionCenter);
        x = eixo;
    } else {
        x = eixoDosDias(*d);
    }
    c->addAxis(x, Qt::AlignBottom);
    auto* y = eixoDeValores(24.0 * (somados ? std::max(n, 1) : 1), QStringLiteral("horas"));
    y->setRange(0, 24.0 * (somados ? std::max(n, 1) : 1));
    y->setTickCount(7);  // every 4 hours of a servo
    c->addAxis(y, Qt::AlignLeft);
    anexa(c, serie, x, y);
}

void pecasPorDia(QChart* c, const DadosPartilhados& d, bool somados) {
    const int n = int(d->servos.size());
    auto* serie = new QBarSeries;
    double max = 0;
    const auto conjunto = [&](int s, const QString& nome, const QColor& cor) {
        auto* set = new QBarSet(nome);
        set->setColor(cor);
        set->setPen(Qt::NoPen);
        for (int k = 0; k < d->dias(); ++k) {
            const double v = double(figurasDe(*d, s, k).pecas);
            max = std::max(max, v);
            *set << v;
        }
        QObject::connect(set, &QBarSet::hovered, set, [d, s](bool sim, int k) {
            mostraDica(sim && k >= 0 && k < d->dias() ? dicaDoDia(*d, s, k, Tipo::Pecas) : QString());
        });
        serie->append(set);
    };
    if (somados || n == 1)
        conjunto(n > 1 ? -1 : 0, n > 1 ? QStringLiteral("Soma dos servos") : d->servos[0].rotulo(),
                 corDoServo(0));
    else
        for (int s = 0; s < n; ++s)
            conjunto(s, d->servos[size_t(s)].rotulo(), corDoServo(s));
    // Many servos' names stand in a column beside the plot, whole.
    if (serie->count() > 4) {
        c->legend()->setAlignment(Qt::AlignRight);
        if (serie->count() > 10) {
            QFont f = c->legend()->font();
            f.setPixelSize(10);
            c->legend()->setFont(f);
        }
    }
    auto* x = eixoDosDias(*d);
    c->addAxis(x, Qt::AlignBottom);
    auto* y = eixoDeValores(max, QStringLiteral("pecas"));
    c->addAxis(y, Qt::AlignLeft);
    anexa(c, serie, x, y);
}

// The bands of one state, all lanes, for the tooltips.
class BandasDaSerie : public QObject {
public:
    using QObject::QObject;
    struct Banda {
        int raia;
        Trecho trecho;
        QString dica;
    };
    std::vector<Banda> bandas;
    double inicio = 0;  // the moment at x = 0 (x in hours)
};

void linhaDoTempo(QChart* c, const DadosPartilhados& d, int periodo) {
    const auto [de, ate] = periodoDaLinhaDoTempo(*d, periodo);
    const int n = int(d->servos.size());
    constexpr double Meia = 0.35;  // half a band's height; lanes are 1 apart
    const double horas = (ate - de) * 24;
    auto* x = new QCategoryAxis;
    x->setRange(0, horas);
    // Labels stand at the ends of categories: a first one ending at 0 labels the start.
    x->setStartValue(-1e-6);
    x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    if (ate - de <= 1) {
        for (int h = 0; h <= 24; h += 2)
            x->append(QStringLiteral("%1:00").arg(h, 2, 10, QLatin1Char('0')), h);
        x->setTitleText(Regional::data(Tempo::data(de)));
    } else {
        for (double dia = de; dia <= ate; dia += 1)
            x->append(Tempo::data(dia).toString(QStringLiteral("dd/MM")), (dia - de) * 24);
    }
    auto* y = eixoDasRaias(*d);
    c->addAxis(x, Qt::AlignBottom);
    c->addAxis(y, Qt::AlignLeft);

    for (Trecho::Estado e : {Trecho::Trabalhando, Trecho::Parado, Trecho::Desligado, Trecho::SemDados}) {
        auto* cima = new QLineSeries;
        auto* baixo = new QLineSeries;
        auto* serie = new QAreaSeries(cima, baixo);
        auto* bandas = new BandasDaSerie(serie);
        bandas->setObjectName(QStringLiteral("bandas"));
        bandas->inicio = de;
        Retangulos r;
        r.fora = horas + 10;
        for (int s = 0; s < n; ++s) {
            const int raia = n - 1 - s;
            for (const Trecho& t : trechosEntre(d->servos[size_t(s)].figuras.trechos, de, ate)) {
                if (t.estado != e)
                    continue;
                r.anexa((t.inicio - de) * 24, (t.fim - de) * 24, raia - Meia, raia + Meia);
                bandas->bandas.push_back({raia, t, dicaDoTrecho(d->servos[size_t(s)], t)});
            }
        }
        cima->replace(r.cima);
        baixo->replace(r.baixo);
        serie->setName(nomeDoEstado(e));
        serie->setPen(Qt::NoPen);
        serie->setBrush(pincelDoEstado(e));
        QObject::connect(serie, &QAreaSeries::hovered, serie, [serie](const QPointF& p, bool sim) {
            mostraDica(sim ? DicaDaLinhaDoTempo(serie, p) : QString());
        });
        anexa(c, serie, x, y);
    }
}
}  // namespace

QChart* MontaGrafico(const Dados& dados, const OpcoesGrafico& o) {
    auto* c = new QChart;
    c->legend()->setAlignment(Qt::AlignBottom);
    // The plot gets the room a framed card would take.
    c->setBackgroundRoundness(0);
    c->layout()->setContentsMargins(0, 0, 0, 0);
    c->setMargins(QMargins(6, 4, 24, 4));  // right: half a label at the axis' end
    if (dados.servos.empty() || dados.vazio()) {
        c->setTitle(dados.servos.empty() ? textoSemServos()
                                         : tituloDoTipo(o.tipo) + QStringLiteral(": ") + textoSemDados(dados));
        c->legend()->hide();
        return c;
    }
    QString titulo = Graficos::titulo(dados, o.tipo, o.periodo).toHtmlEscaped();
    if (const QString aviso = dados.aviso(); o.nota && !aviso.isEmpty())
        titulo += QStringLiteral("<br><small>") + aviso.toHtmlEscaped().replace('\n', QStringLiteral("<br>")) +
                  QStringLiteral("</small>");
    c->setTitle(titulo);
    const auto d = std::make_shared<const Dados>(dados);
    switch (o.tipo) {
    case Tipo::Dias: horasPorDia(c, d, o.somados); break;
    case Tipo::LinhaDoTempo: linhaDoTempo(c, d, o.periodo); break;
    case Tipo::Pecas: pecasPorDia(c, d, o.somados); break;
    }
    return c;
}

QString DicaDaLinhaDoTempo(QAbstractSeries* serie, const QPointF& ponto) {
    const auto* b = serie ? serie->findChild<const BandasDaSerie*>(QStringLiteral("bandas")) : nullptr;
    if (!b)
        return {};
    const int raia = int(std::lround(ponto.y()));
    const double momento = b->inicio + ponto.x() / 24;
    for (const auto& banda : b->bandas)
        if (banda.raia == raia && banda.trecho.inicio <= momento && momento < banda.trecho.fim)
            return banda.dica;
    return {};
}

QString GravaGrafico(const Dados& d, const OpcoesGrafico& o, const QString& arquivo, QSize tamanho) {
    const bool pdf = ehPdf(arquivo);
    if (!pdf && !ehPng(arquivo))
        return textoW095;
    QGraphicsScene cena;
    QChart* c = MontaGrafico(d, o);
    cena.addItem(c);  // the scene deletes it
    c->resize(tamanho);
    c->layout()->activate();
    const QRectF origem(QPointF(0, 0), QSizeF(tamanho));

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (pdf) {
        QPdfWriter w(&buffer);
        w.setPageSize(QPageSize(QPageSize::A4));
        w.setPageOrientation(QPageLayout::Landscape);
        w.setTitle(Graficos::titulo(d, o.tipo, o.periodo));
        w.setCreator(QStringLiteral("kv4620"));
        QPainter p(&w);
        // The whole chart on the page, in its own proportions.
        QSizeF alvo = QSizeF(tamanho).scaled(QSizeF(w.width(), w.height()), Qt::KeepAspectRatio);
        cena.render(&p, QRectF(QPointF(0, 0), alvo), origem);
    } else {
        QImage imagem(tamanho, QImage::Format_ARGB32);
        imagem.fill(Qt::white);
        // Bars, bands and grid are upright rectangles: no antialiasing to pay for.
        QPainter p(&imagem);
        cena.render(&p, origem, origem);
        p.end();
        if (!imagem.save(&buffer, "PNG"))
            return textoE069(arquivo, QStringLiteral("imagem nao gerada"));
    }
    buffer.close();
    Arquivos::GravacaoAtomica g(arquivo);
    if (!g.abre() || !g.escreve(bytes) || !g.conclui())
        return textoE069(arquivo, g.erro());
    return {};
}
