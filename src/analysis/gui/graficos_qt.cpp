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
#include <cmath>
#include <memory>

using namespace Graficos;

namespace {
using DadosPartilhados = std::shared_ptr<const Dados>;

// Pieces of several servos: colours that tell neighbours apart.
QColor corDoServo(int i) {
    // No green, red or grey: those are states on the other charts.
    static const QColor cores[] = {QColor(31, 119, 180), QColor(255, 127, 14), QColor(148, 103, 189),
                                   QColor(140, 86, 75),  QColor(227, 119, 194), QColor(23, 190, 207),
                                   QColor(188, 189, 34), QColor(0, 0, 128)};
    return cores[i % 8];
}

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

// A servo's label on a crowded axis: its address alone.
QString rotuloCurto(const Servo& s, int servos) {
    if (servos <= 4)
        return s.rotulo();
    return s.marcado() ? s.endereco + QStringLiteral(" *") : s.endereco;
}

QBarCategoryAxis* eixoDosDias(const Dados& d) {
    auto* x = new QBarCategoryAxis;
    QStringList dias;
    for (int k = 0; k < d.dias(); ++k)
        dias << rotuloDoDia(d, k);
    x->append(dias);
    if (d.dias() > 14)
        x->setLabelsAngle(-90);
    return x;
}

QValueAxis* eixoDeValores(double max, const QString& titulo) {
    auto* y = new QValueAxis;
    y->setRange(0, max > 0 ? max : 1);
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

void horasPorDia(QChart* c, const DadosPartilhados& d, bool somados) {
    const int n = int(d->servos.size());
    const bool grupos = !somados && n > 1;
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
    y->setTickCount(7);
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
    auto* x = eixoDosDias(*d);
    c->addAxis(x, Qt::AlignBottom);
    auto* y = eixoDeValores(max, QStringLiteral("pecas"));
    y->applyNiceNumbers();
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
    auto* y = new QCategoryAxis;
    y->setRange(-0.5, n - 0.5);
    y->setStartValue(-0.5);
    y->setLabelsPosition(QCategoryAxis::AxisLabelsPositionCenter);
    for (int raia = 0; raia < n; ++raia)
        y->append(d->servos[size_t(n - 1 - raia)].rotulo(), raia + 0.5);
    y->setGridLineVisible(false);
    c->addAxis(x, Qt::AlignBottom);
    c->addAxis(y, Qt::AlignLeft);

    for (Trecho::Estado e : {Trecho::Trabalhando, Trecho::Parado, Trecho::Desligado, Trecho::SemDados}) {
        auto* cima = new QLineSeries;
        auto* baixo = new QLineSeries;
        auto* serie = new QAreaSeries(cima, baixo);
        auto* bandas = new BandasDaSerie(serie);
        bandas->setObjectName(QStringLiteral("bandas"));
        bandas->inicio = de;
        // Each band a rectangle; between bands the two lines run together, enclosing nothing.
        QList<QPointF> pc, pb;
        for (int s = 0; s < n; ++s) {
            const int raia = n - 1 - s;
            for (const Trecho& t : trechosEntre(d->servos[size_t(s)].figuras.trechos, de, ate)) {
                if (t.estado != e)
                    continue;
                const double x0 = (t.inicio - de) * 24, x1 = (t.fim - de) * 24;
                pc << QPointF(x0, raia - Meia) << QPointF(x0, raia + Meia) << QPointF(x1, raia + Meia)
                   << QPointF(x1, raia - Meia);
                pb << QPointF(x0, raia - Meia) << QPointF(x0, raia - Meia) << QPointF(x1, raia - Meia)
                   << QPointF(x1, raia - Meia);
                bandas->bandas.push_back({raia, t, dicaDoTrecho(d->servos[size_t(s)], t)});
            }
        }
        cima->replace(pc);
        baixo->replace(pb);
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
