#include "collection/decodifica.h"

#include "aplicacao.h"
#include "core/regional.h"
#include "comandos/mostra_link.h"

#include <QStringBuilder>
#include <algorithm>

namespace {
const QString textoBanco =
    QStringLiteral("Verifique se o banco de dados esta no diretorio correto ou se esta aberto. ");

// Two-digit texts of the values a field can hold (0..63).
const std::array<QString, 64>& textosCampo() {
    static const std::array<QString, 64> t = [] {
        std::array<QString, 64> r;
        for (int v = 0; v < 64; ++v)
            r[size_t(v)] = QStringLiteral("%1").arg(v, 2, 10, QChar('0'));
        return r;
    }();
    return t;
}

uint8_t enderecoAtual(const Aplicacao& app) { return app.selecao.atual(); }

// The PC's date and time now, for the rows about to be written.
void leRelogioPC(Aplicacao& app) {
    const QDateTime agora = app.relogio->agora();
    app.coleta.DataTx = Regional::data(agora.date());
    app.coleta.HoraTx = Regional::hora(agora.time());
}

void carimbaPC(Aplicacao& app, Tabela& t) {
    t.define(QStringLiteral("DATATX"), app.coleta.DataTx);
    t.define(QStringLiteral("HORATX"), app.coleta.HoraTx);
}

// A run of more than seven bytes is no record: its bytes are dropped and
// the log says how many, so the operator can tell a damaged datalogger.
void registraDescarte(Aplicacao& app, int bytes) {
    EstadoLink& l = app.link;
    const uint8_t a = enderecoAtual(app);
    l.LinhaLog = QStringLiteral("Servo ") + app.lista.nome(a) + ' ' +
                 QStringLiteral("Datalogger: %1 bytes sem marca de fim descartados").arg(bytes) + ' ' +
                 Regional::dataHora(app.relogio->agora());
    Barramento bus = BarramentoDe(app);
    Mostra(app.ui(), GravaLinhaLog(bus));
}

struct Instantaneo {
    std::array<QString, 7> campos;
    QString hora, data;
    int contagemHoff;
};
}  // namespace

QString ColunaDe(TipoEvento tipo) {
    switch (tipo) {
    case TipoEvento::Hoff: return QStringLiteral("Hoff");
    case TipoEvento::HLinOff: return QStringLiteral("HLinOff");
    case TipoEvento::Hon: return QStringLiteral("Hon");
    case TipoEvento::HLinOn: return QStringLiteral("HLinOn");
    }
    return {};
}

void IdentificaServo(Aplicacao& app) {
    // The selection, not the reply buffer: a stray reply must not relabel rows.
    const uint8_t a = enderecoAtual(app);
    EstadoColeta& c = app.coleta;
    if (c.EnderecoTexto.isEmpty() || c.EnderecoTexto != QString::number(a)) {
        c.EnderecoTexto = QString::number(a);
        c.NomeServo = app.lista.nome(a);
    }
    Tabela& t = app.banco.SqlDset1;
    t.define(QStringLiteral("NomeServo"), c.NomeServo);
    t.define(QStringLiteral("Endereco"), c.EnderecoTexto);
}

void GravaEvento(Aplicacao& app, TipoEvento tipo) {
    EstadoColeta& c = app.coleta;
    Tabela& t = app.banco.SqlDset1;
    try {
        if (tipo == TipoEvento::Hoff)
            ++c.ContagemHoff;
        t.adiciona();
        IdentificaServo(app);
        t.define(QStringLiteral("Contador"), QVariant::fromValue<qint64>(app.comandos.ContadorPecas));
        carimbaPC(app, t);
        t.define(ColunaDe(tipo), c.HoraEvento);
        t.define(QStringLiteral("DataLin"), c.DataEvento);
        if (tipo == TipoEvento::Hoff)
            t.define(QStringLiteral("ContHor"), c.ContagemHoff);
        t.posta();
        c.UltimaLinhaServo = t.atual();
    } catch (const std::exception&) {
        try {
            t.cancela();
        } catch (const std::exception&) {
        }
        QString codigo;
        switch (tipo) {
        case TipoEvento::Hon: codigo = QStringLiteral("E048"); break;
        case TipoEvento::Hoff: codigo = QStringLiteral("E049"); break;
        case TipoEvento::HLinOn: codigo = QStringLiteral("E050"); break;
        case TipoEvento::HLinOff: codigo = QStringLiteral("E051 "); break;
        }
        const uint8_t bit = uint8_t(1u << (uint8_t(tipo) >> 5));
        if (!(c.FalhasMostradas & bit)) {
            c.FalhasMostradas |= bit;
            app.ui().mensagem(textoBanco + codigo);
        }
    }
}

void FechaRegistro(Aplicacao& app, int tamanho, uint8_t b) {
    EstadoColeta& c = app.coleta;
    const auto& f = c.CamposRegistro;
    const QChar dp(':'), barra('/');
    switch (tamanho) {
    case 3:
        c.HoraEvento = f[2] % dp % f[1] % dp % f[0];
        break;
    case 4:
        c.DataEvento = f[0] % barra % f[1] % barra % QLatin1String("20") % f[3];
        return;
    case 7:
        c.HoraEvento = f[2] % dp % f[1] % dp % f[0];
        c.DataEvento = f[3] % barra % f[4] % barra % QLatin1String("20") % f[6];
        break;
    default:
        break;
    }
    GravaEvento(app, TipoEvento(b & 0xE0));
}

void AtualizaContadorUltimo(Aplicacao& app) {
    EstadoColeta& c = app.coleta;
    if (!c.ContadorLido)
        return;
    Tabela& t = app.banco.SqlDset1;
    try {
        bool achou = false;
        if (c.UltimaLinhaServo) {
            achou = t.vaiPara(*c.UltimaLinhaServo);
        } else {
            // No event this time: the servo's newest row is its last one in the table.
            const QString endereco = QString::number(enderecoAtual(app));
            for (t.ultimo(); !t.vazia(); t.anterior()) {
                if (t.texto(QStringLiteral("Endereco")) == endereco) {
                    achou = true;
                    break;
                }
                if (t.inicio())
                    break;
            }
        }
        if (!achou)
            return;
        leRelogioPC(app);
        t.edita();
        IdentificaServo(app);
        t.define(QStringLiteral("Contador"), QVariant::fromValue<qint64>(app.comandos.ContadorPecas));
        carimbaPC(app, t);
        t.posta();
        t.aplica();
    } catch (const std::exception&) {
        try {
            t.cancela();
        } catch (const std::exception&) {
        }
        app.ui().mensagem(textoBanco + QStringLiteral("E047"));
    }
}

void DecodificaDatalogger(Aplicacao& app) {
    EstadoColeta& c = app.coleta;
    Tabela& t = app.banco.SqlDset1;
    const Instantaneo antes{c.CamposRegistro, c.HoraEvento, c.DataEvento, c.ContagemHoff};
    const bool haviaPendentes = t.ativa() && t.pendentes();
    c.UltimaLinhaServo.reset();
    c.FalhasMostradas = 0;
    c.EnderecoTexto.clear();  // the list may have changed since the last servo
    leRelogioPC(app);

    const auto& textos = textosCampo();
    const int n = std::clamp(c.QtdBytesDatalogger, 0, int(c.AreaDatalogger.size()));
    const uint8_t* area = c.AreaDatalogger.data();
    int posicao = 0;
    int descartados = 0;  // bytes of a run too long to be a record
    for (int i = 0; i < n; ++i) {
        const uint8_t b = area[i];
        const bool fim = b & 0x80;
        if (descartados > 0 || posicao == 7) {
            // The field table has seven places: drop through the next end mark.
            descartados = descartados > 0 ? descartados + 1 : posicao + 1;
            posicao = 0;
            if (fim) {
                registraDescarte(app, descartados);
                descartados = 0;
            }
            continue;
        }
        ++posicao;
        const bool cinco = posicao == 3 || posicao == 4 || posicao == 7;
        c.CamposRegistro[size_t(posicao - 1)] = textos[b & (cinco ? 0x1F : 0x3F)];
        if (fim) {
            FechaRegistro(app, posicao, b);
            posicao = 0;
        }
    }
    // An unfinished record at the end makes no row; an overlong one is logged.
    if (descartados > 0)
        registraDescarte(app, descartados);

    if (app.ui().marcado(QStringLiteral("ckbAtualizaContador")))
        AtualizaContadorUltimo(app);

    try {
        t.aplica();
    } catch (...) {
        // Not stored: the servo is not released, so the next collection reads
        // these events again; keeping them here would store them twice.
        c.CamposRegistro = antes.campos;
        c.HoraEvento = antes.hora;
        c.DataEvento = antes.data;
        c.ContagemHoff = antes.contagemHoff;
        c.UltimaLinhaServo.reset();
        if (!haviaPendentes && t.ativa()) {
            try {
                t.descartaPendentes();
            } catch (const std::exception&) {
            }
        }
        throw;
    }
}
