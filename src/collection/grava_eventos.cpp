#include "collection/grava_eventos.h"

#include "collection/estado_coleta.h"
#include "core/configuracao.h"
#include "core/lista_servos.h"
#include "core/mostra_link.h"
#include "core/operador.h"
#include "core/regional.h"
#include "core/selecao.h"
#include "database/banco.h"
#include "database/erro_banco.h"
#include "link/transacao.h"

#include <QCryptographicHash>
#include <algorithm>
#include <array>
#include <utility>
#include <vector>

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

void descartaSemFalhar(Tabela& t, const std::vector<IdLinha>& linhas) {
    try {
        if (t.ativa())
            t.descartaPendentes(linhas);
    } catch (const std::exception&) {
    }
}

void registra(const ContextoColeta& ctx, const QString& nome, const QString& texto) {
    ctx.link.LinhaLog =
        QStringLiteral("Servo ") + nome + ' ' + texto + ' ' + Regional::dataHora(ctx.relogio->agora());
    Mostra(ctx.ui(), GravaLinhaLog(BarramentoDe(ctx)));
}

QString somaDe(const uint8_t* bytes, int n) {
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), n), QCryptographicHash::Sha1).toHex());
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

namespace {
// Where each value goes, looked up once for all the rows of one decoding, and
// the values every row of the servo shares. A column the table lacks keeps
// its name, so writing it fails as a missing column does.
class GravadorEventos {
public:
    GravadorEventos(Tabela& t, const CarimboServo& c) : t_(t) {
        fixos_.push_back({coluna(QStringLiteral("NomeServo")), c.nome});
        fixos_.push_back({coluna(QStringLiteral("Endereco")), c.endereco});
        if (c.contador)
            fixos_.push_back({coluna(QStringLiteral("Contador")), QVariant::fromValue<qint64>(*c.contador)});
        fixos_.push_back({coluna(QStringLiteral("DATATX")), c.dataTx});
        fixos_.push_back({coluna(QStringLiteral("HORATX")), c.horaTx});
        for (TipoEvento k : {TipoEvento::Hon, TipoEvento::Hoff, TipoEvento::HLinOn, TipoEvento::HLinOff})
            hora_[posicao(k)] = coluna(ColunaDe(k));
        dataLin_ = coluna(QStringLiteral("DataLin"));
        contHor_ = coluna(QStringLiteral("ContHor"));
    }

    void grava(const EventoDatalogger& e) {
        t_.adiciona();
        for (const auto& [col, v] : fixos_)
            define(col, v);
        define(hora_[posicao(e.tipo)], e.hora);
        define(dataLin_, e.data);
        if (e.tipo == TipoEvento::Hoff)
            define(contHor_, qint64(e.contHor));
        t_.posta();
    }

    // Every column the rows write exists: they can be appended by position.
    bool completo() const {
        auto tem = [](const Coluna& c) { return c.indice >= 0; };
        return std::all_of(fixos_.begin(), fixos_.end(), [&](const auto& f) { return tem(f.first); }) &&
               std::all_of(hora_.begin(), hora_.end(), tem) && tem(dataLin_) && tem(contHor_);
    }

    // Turns the row of `anterior` (none: nulls) into the row grava() writes
    // for `e`, for Tabela::anexa (completo() only).
    void preenche(const EventoDatalogger& e, const EventoDatalogger* anterior, std::vector<QVariant>& v) const {
        if (!anterior)
            for (const auto& [col, valor] : fixos_)
                v[size_t(col.indice)] = valor;
        else if (anterior->tipo != e.tipo)
            v[size_t(hora_[posicao(anterior->tipo)].indice)].clear();
        v[size_t(hora_[posicao(e.tipo)].indice)] = e.hora;
        v[size_t(dataLin_.indice)] = e.data;
        if (e.tipo == TipoEvento::Hoff)
            v[size_t(contHor_.indice)] = qint64(e.contHor);
        else if (anterior && anterior->tipo == TipoEvento::Hoff)
            v[size_t(contHor_.indice)].clear();
    }

private:
    static size_t posicao(TipoEvento k) { return (uint8_t(k) >> 5) & 3; }
    struct Coluna {
        int indice;
        QString nome;
    };
    Coluna coluna(const QString& nome) const { return {t_.ativa() ? t_.indiceColuna(nome) : -1, nome}; }
    void define(const Coluna& c, const QVariant& v) {
        if (c.indice >= 0)
            t_.define(c.indice, v);
        else
            t_.define(c.nome, v);
    }

    Tabela& t_;
    std::vector<std::pair<Coluna, QVariant>> fixos_;
    std::array<Coluna, 4> hora_;
    Coluna dataLin_, contHor_;
};
}  // namespace

Gravacao GravaEventos(Tabela& t, const CarimboServo& c, const QList<EventoDatalogger>& eventos) {
    Gravacao g;
    g.linhas.reserve(size_t(eventos.size()));
    GravadorEventos gravador(t, c);
    for (const EventoDatalogger& e : eventos) {
        try {
            gravador.grava(e);
            g.linhas.push_back(t.atual());
        } catch (const std::exception& erro) {
            cancelaSemFalhar(t);
            if (g.motivo.isEmpty())
                g.motivo = QString::fromUtf8(erro.what());
            if (!g.falhas.contains(e.tipo))
                g.falhas << e.tipo;
        }
    }
    return g;
}

namespace {
// Stores the rows of `eventos` and `tambem` with one apply, all or nothing.
// The rows go straight to the file; only when the table lacks a column or
// refuses a value are they posted one by one, to tell the operator each
// kind that could not be written.
bool ArmazenaEventos(const ContextoColeta& ctx, Tabela& t, const CarimboServo& c, const QList<EventoDatalogger>& eventos,
                     const std::vector<ComandoSql>& tambem, Armazenamento& r) {
    try {
        if (t.ativa()) {
            const GravadorEventos gravador(t, c);
            if (gravador.completo()) {
                t.anexa(eventos.size(),
                        [&](qint64 i, std::vector<QVariant>& v) {
                            gravador.preenche(eventos[i], i ? &eventos[i - 1] : nullptr, v);
                        }, tambem);
                return true;
            }
        }
    } catch (const LinhaRecusada&) {
        // Told below, kind by kind.
    } catch (const std::exception& e) {
        // Not stored: the servo is not released, so the next collection
        // reads these events again.
        r.ok = false;
        r.motivo = MotivoBanco(e);
        return false;
    }
    const Gravacao g = GravaEventos(t, c, eventos);
    if (!g.falhas.isEmpty()) {
        descartaSemFalhar(t, g.linhas);
        for (TipoEvento tipo : g.falhas)
            ctx.ui().mensagem(MensagemFalhaEvento(tipo));
        r.ok = false;
        r.motivo = g.motivo;
        return false;
    }
    try {
        t.aplica(tambem);
    } catch (const std::exception& e) {
        // Keeping them pending would store them twice.
        descartaSemFalhar(t, g.linhas);
        r.ok = false;
        r.motivo = MotivoBanco(e);
        return false;
    }
    return true;
}
}  // namespace

QString UltimaDataServo(const Tabela& t, const QString& endereco) {
    const auto r = t.consulta({QStringLiteral("SELECT DataLin FROM tbHorimetro WHERE Endereco = ?1 AND "
                                              "DataLin <> '' ORDER BY rowid DESC LIMIT 1"),
                               {endereco}});
    return r.isEmpty() ? QString() : r[0][0].toString();
}

bool AtualizaContadorUltimo(Tabela& t, const CarimboServo& c, bool* gravado) {
    std::optional<IdLinha> linha;
    try {
        // Through the index on Endereco: no walk of the table.
        if (!t.localizaUltimo(QStringLiteral("Endereco"), c.endereco))
            return true;
        linha = t.atual();
        t.edita();
        IdentificaServo(t, c);
        t.define(QStringLiteral("Contador"), c.contador ? QVariant::fromValue<qint64>(*c.contador) : QVariant());
        carimbaPC(t, c);
        t.posta();
        t.aplica();
        if (gravado)
            *gravado = true;
        return true;
    } catch (const std::exception&) {
        cancelaSemFalhar(t);
        if (linha)
            descartaSemFalhar(t, {*linha});
        return false;
    }
}

int BytesJaGravados(const Tabela& t, int endereco, const uint8_t* bytes, int n) {
    t.consulta({QStringLiteral("CREATE TABLE IF NOT EXISTS tbColetaGravada (Endereco INTEGER PRIMARY KEY, "
                               "QtdBytes INTEGER NOT NULL, Soma TEXT NOT NULL)"),
                {}});
    const auto r =
        t.consulta({QStringLiteral("SELECT QtdBytes, Soma FROM tbColetaGravada WHERE Endereco = ?1"), {endereco}});
    if (r.isEmpty())
        return 0;
    const int qtd = r[0][0].toInt();
    if (qtd <= 0 || qtd > n)
        return 0;
    return somaDe(bytes, qtd) == r[0][1].toString() ? qtd : 0;
}

ComandoSql RegistraGravados(int endereco, const uint8_t* bytes, int n) {
    if (n <= 0)
        return {QStringLiteral("DELETE FROM tbColetaGravada WHERE Endereco = ?1"), {endereco}};
    return {QStringLiteral("INSERT OR REPLACE INTO tbColetaGravada (Endereco, QtdBytes, Soma) VALUES (?1, ?2, ?3)"),
            {endereco, n, somaDe(bytes, n)}};
}

void EsqueceGravados(const Tabela& t, int endereco) {
    try {
        t.consulta({QStringLiteral("DELETE FROM tbColetaGravada WHERE Endereco = ?1"), {endereco}});
    } catch (const std::exception&) {
        // Kept, it only matches a datalogger that begins with the same bytes.
    }
}

Armazenamento DecodificaDatalogger(const ContextoColeta& ctx, bool atualizaContador) {
    EstadoColeta& c = ctx.coleta;
    Tabela& t = ctx.banco.SqlDset1;
    Armazenamento r;

    // The selection, not the reply buffer: a stray reply must not relabel rows.
    const uint8_t endereco = ctx.selecao.atual();
    CarimboServo carimbo;
    carimbo.endereco = QString::number(endereco);
    carimbo.nome = ctx.lista.nome(endereco);
    // Another servo's reading must never stand in for a failed one.
    if (c.ContadorLido)
        carimbo.contador = ctx.comandos.ContadorPecas;
    else
        registra(ctx, carimbo.nome, QStringLiteral("Contador nao lido: eventos gravados sem Contador"));
    // One PC stamp for the rows of one decoding: they are written in the same moment.
    const QDateTime agora = ctx.relogio->agora();
    carimbo.dataTx = Regional::data(agora.date());
    carimbo.horaTx = Regional::hora(agora.time());

    const uint8_t* area = c.AreaDatalogger.data();
    const int n = std::clamp(c.QtdBytesDatalogger, 0, int(c.AreaDatalogger.size()));
    // The servo's own texts: the date carried to time-only records is never
    // another servo's. After a start-up it is that of the servo's newest row.
    EstadoDecodificador estado;
    Decodificacao d;
    try {
        // A table that could not be opened (a file locked by another
        // program) is tried once here, with one bounded wait: never once
        // per event row.
        if (t.aReabrir())
            t.abre();
        const auto proprio = c.decodificadores.find(endereco);
        if (proprio != c.decodificadores.end())
            estado = proprio->second;
        else if (t.ativa())
            estado.DataEvento = UltimaDataServo(t, carimbo.endereco);
        estado.ContagemHoff = c.ContagemHoff;
        r.jaGravados = t.ativa() ? BytesJaGravados(t, endereco, area, n) : 0;
    } catch (const std::exception& e) {
        r.ok = false;
        r.motivo = MotivoBanco(e);
        return r;
    }
    // Decoded on a copy: the state moves on only when the rows are stored.
    d = DecodificaBytes(area, n, estado);
    if (r.jaGravados > 0) {
        // The skipped records still carry their dates to the ones after them,
        // but their stops were numbered when they were stored.
        int hoffs = 0;
        d.eventos.removeIf([&](const EventoDatalogger& e) {
            const bool velho = e.fim <= r.jaGravados;
            hoffs += velho && e.tipo == TipoEvento::Hoff;
            return velho;
        });
        for (EventoDatalogger& e : d.eventos)
            if (e.tipo == TipoEvento::Hoff)
                e.contHor -= hoffs;
        estado.ContagemHoff -= hoffs;
        registra(ctx, carimbo.nome,
                 QStringLiteral("Datalogger: %1 bytes ja gravados na coleta anterior ignorados").arg(r.jaGravados));
    }
    for (int bytes : d.descartes)
        registra(ctx, carimbo.nome, QStringLiteral("Datalogger: %1 bytes sem marca de fim descartados").arg(bytes));

    const std::vector<ComandoSql> registro{RegistraGravados(endereco, area, n)};
    if (!ArmazenaEventos(ctx, t, carimbo, d.eventos, registro, r))
        return r;
    c.decodificadores[endereco] = estado;
    c.ContagemHoff = estado.ContagemHoff;

    // With new rows the newest one already carries this counter and stamp.
    bool contadorGravado = c.ContadorLido && !d.eventos.isEmpty();
    if (atualizaContador && c.ContadorLido && d.eventos.isEmpty() &&
        !AtualizaContadorUltimo(t, carimbo, &contadorGravado))
        ctx.ui().mensagem(textoE047);
    if (contadorGravado)
        c.ContadoresGravados.push_back(endereco);
    return r;
}
