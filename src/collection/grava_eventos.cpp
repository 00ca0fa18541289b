#include "collection/grava_eventos.h"

#include "aplicacao.h"
#include "comandos/mostra_link.h"
#include "core/regional.h"
#include "link/transacao.h"

#include <algorithm>

namespace {
const QString textoBanco =
    QStringLiteral("Verifique se o banco de dados esta no diretorio correto ou se esta aberto. ");

void carimbaPC(Tabela& t, const CarimboServo& c) {
    t.define(QStringLiteral("DATATX"), c.dataTx);
    t.define(QStringLiteral("HORATX"), c.horaTx);
}

void cancelaSemFalhar(Tabela& t) {
    try {
        t.cancela();
    } catch (const std::exception&) {
    }
}

// A run of more than seven bytes is no record: the log says how many bytes
// were dropped, so the operator can tell a damaged datalogger.
void registraDescarte(Aplicacao& app, const QString& nome, int bytes) {
    app.link.LinhaLog = QStringLiteral("Servo ") + nome + ' ' +
                        QStringLiteral("Datalogger: %1 bytes sem marca de fim descartados").arg(bytes) + ' ' +
                        Regional::dataHora(app.relogio->agora());
    Mostra(app.ui(), GravaLinhaLog(BarramentoDe(app)));
}
}  // namespace

QString MensagemFalhaEvento(TipoEvento tipo) {
    switch (tipo) {
    case TipoEvento::Hon: return textoBanco + QStringLiteral("E048");
    case TipoEvento::Hoff: return textoBanco + QStringLiteral("E049");
    case TipoEvento::HLinOn: return textoBanco + QStringLiteral("E050");
    case TipoEvento::HLinOff: return textoBanco + QStringLiteral("E051 ");
    }
    return {};
}

void IdentificaServo(Tabela& t, const CarimboServo& c) {
    t.define(QStringLiteral("NomeServo"), c.nome);
    t.define(QStringLiteral("Endereco"), c.endereco);
}

void GravaEvento(Tabela& t, const CarimboServo& c, const EventoDatalogger& e) {
    t.adiciona();
    IdentificaServo(t, c);
    t.define(QStringLiteral("Contador"), QVariant::fromValue<qint64>(c.contador));
    carimbaPC(t, c);
    t.define(ColunaDe(e.tipo), e.hora);
    t.define(QStringLiteral("DataLin"), e.data);
    if (e.tipo == TipoEvento::Hoff)
        t.define(QStringLiteral("ContHor"), e.contHor);
    t.posta();
}

Gravacao GravaEventos(Tabela& t, const CarimboServo& c, const QList<EventoDatalogger>& eventos) {
    Gravacao g;
    for (const EventoDatalogger& e : eventos) {
        try {
            GravaEvento(t, c, e);
            g.ultima = t.atual();
        } catch (const std::exception&) {
            cancelaSemFalhar(t);
            if (!g.falhas.contains(e.tipo))
                g.falhas << e.tipo;
        }
    }
    return g;
}

bool AtualizaContadorUltimo(Tabela& t, const CarimboServo& c, const std::optional<IdLinha>& ultima) {
    try {
        bool achou = false;
        if (ultima) {
            achou = t.vaiPara(*ultima);
        } else {
            // No event this time: the servo's newest row is its last one in the table.
            for (t.ultimo(); !t.vazia(); t.anterior()) {
                if (t.texto(QStringLiteral("Endereco")) == c.endereco) {
                    achou = true;
                    break;
                }
                if (t.inicio())
                    break;
            }
        }
        if (!achou)
            return true;
        t.edita();
        IdentificaServo(t, c);
        t.define(QStringLiteral("Contador"), QVariant::fromValue<qint64>(c.contador));
        carimbaPC(t, c);
        t.posta();
        t.aplica();
        return true;
    } catch (const std::exception&) {
        cancelaSemFalhar(t);
        return false;
    }
}

void DecodificaDatalogger(Aplicacao& app, bool atualizaContador) {
    EstadoColeta& c = app.coleta;
    Tabela& t = app.banco.SqlDset1;
    const bool haviaPendentes = t.ativa() && t.pendentes();

    // The selection, not the reply buffer: a stray reply must not relabel rows.
    const uint8_t endereco = app.selecao.atual();
    CarimboServo carimbo;
    carimbo.endereco = QString::number(endereco);
    carimbo.nome = app.lista.nome(endereco);
    carimbo.contador = app.comandos.ContadorPecas;
    // One PC stamp for the rows of one decoding: they are written in the same moment.
    const QDateTime agora = app.relogio->agora();
    carimbo.dataTx = Regional::data(agora.date());
    carimbo.horaTx = Regional::hora(agora.time());

    // Decoded on a copy: the state moves on only when the rows are stored.
    EstadoDecodificador estado = c.decodificador;
    const int n = std::clamp(c.QtdBytesDatalogger, 0, int(c.AreaDatalogger.size()));
    const Decodificacao d = DecodificaBytes(c.AreaDatalogger.data(), n, estado);

    const Gravacao g = GravaEventos(t, carimbo, d.eventos);
    for (TipoEvento tipo : g.falhas)
        app.ui().mensagem(MensagemFalhaEvento(tipo));
    for (int bytes : d.descartes)
        registraDescarte(app, carimbo.nome, bytes);

    if (atualizaContador && c.ContadorLido && !AtualizaContadorUltimo(t, carimbo, g.ultima))
        app.ui().mensagem(textoE047);

    try {
        t.aplica();
    } catch (...) {
        // Not stored: the servo is not released, so the next collection reads
        // these events again; keeping them here would store them twice.
        if (!haviaPendentes && t.ativa()) {
            try {
                t.descartaPendentes();
            } catch (const std::exception&) {
            }
        }
        throw;
    }
    c.decodificador = std::move(estado);
}
