#include "link/transacao.h"

#include "aplicacao.h"
#include "core/regional.h"

#include <QFile>
#include <algorithm>

namespace {
const char* const E004 =
    "Porta nao reconhecida ou nao existe . Se o conversor USB estiver ligado feche e abra o programa. E004";
const char* const E005 =
    "Porta nao reconhecida ou nao existe . Verifique se o conversor esta ligado ou religue cabo USB erro purge. E005";
const char* const E017 =
    "Porta nao encontrada. Se o cabo USB estiver ligado, feche o programa e abra novamente. E017";
const char* const E027 =
    "Porta nao reconhecida ou nao exite . Verifique se o conversor esta ligado ou religue-o. E027";
const char* const E028 =
    "Porta nao reconhecida ou nao exite . Verifique se o conversor esta ligado ou religue-o. E028";
const char* const E029 =
    "Porta nao reconhecida ou nao exite . Verifique se o conversor esta ligado ou religue-o. E029";
const char* const E030 = "Verifique se o cabo USB esta ligado. Feche o programa e abra novamente. E030 ";
const char* const E031Porta =
    "Porta nao reconhecida ou nao existe . Se o conversor USB estiver ligado desligue o USB e religue. E031";
const char* const E034 = "Porta nao encontrada ou conversor desligado (E wdt). E034";
const char* const E035 = "Porta nao encontrada ou conversor desligado (E wdt). E035";
const char* const E036 =
    "Porta nao reconhecida ou nao existe . Se o conversor USB estiver ligado desligue o USB e religue. E036";
const char* const E037 =
    "Porta nao reconhecida ou nao exite . Verifique se o conversor esta ligado ou religue-o. E037";

const char* const NaoResponde = "Nao Responde";
const char* const HorimetroNaoResponde = "Horimetro Nao Responde";

using A = Abertura;
using P = Pedido;

// The request table. Columns: pedido, nome, bytes, funcao, abertura, msgAbertura,
// msgEnvio, esperaAntesDescarte, esperaAntes, esperaDepois, leResposta,
// leEmBroadcast, msgLeitura, assenta, testaQuantidade, esperado, minimo,
// registraFalhas, textoSemResposta, fechaDepois.
const LinhaPedido tabela[QtdPedidos] = {
    {P::AcertaRelogio, "acerta relogio", 17, 0x10, A::Sempre, nullptr, nullptr, 0, 100, 60, true, false, nullptr, 50, false, 8, 8, false, nullptr, false},
    {P::LeRelogio, "le relogio", 8, 0x03, A::Reabre, E004, E005, 0, 10, 100, true, true, nullptr, 0, true, 13, 13, false, NaoResponde, false},
    {P::LeContador, "le contador", 8, 0x03, A::SeFechada, E027, nullptr, 0, 10, 60, true, true, nullptr, 50, true, 13, 9, false, "Contador Nao Responde", false},
    {P::GravaContador, "grava contador", 13, 0x10, A::Sempre, nullptr, nullptr, 0, 50, 100, true, true, nullptr, 50, false, 8, 8, false, nullptr, false},
    {P::LeHorimetro, "le horimetro", 8, 0x03, A::SeFechada, E028, nullptr, 0, 10, 150, true, true, E029, 50, true, 35, 35, true, HorimetroNaoResponde, false},
    {P::ZeraHorimetro, "zera horimetro", 9, 0x10, A::Sempre, E030, nullptr, 0, 10, 100, true, true, nullptr, 0, true, 8, 8, false, NaoResponde, false},
    {P::MudaEndereco, "muda endereco", 11, 0x10, A::Sempre, nullptr, nullptr, 0, 10, 0, false, false, nullptr, 0, true, 0, 0, false, nullptr, false},
    {P::Configuracao, "configuracao", 11, 0x10, A::Sempre, E034, nullptr, 0, 10, 30, false, false, nullptr, 0, true, 0, 0, false, nullptr, true},
    {P::TemposWdt, "tempos wdt", 13, 0x10, A::Sempre, E035, nullptr, 0, 10, 30, false, true, nullptr, 0, true, 8, 8, false, nullptr, false},
    {P::LeTemposWdt, "le tempos wdt", 8, 0x03, A::SeFechada, E036, nullptr, 10, 10, 50, true, true, E037, 0, true, 9, 9, true, HorimetroNaoResponde, false},
    {P::StatusFalha, "status falha", 8, 0x03, A::SeFechada, E036, nullptr, 10, 10, 50, true, true, E037, 0, true, 7, 7, true, HorimetroNaoResponde, false},
    {P::ZeraContador, "zera contador", 13, 0x10, A::Sempre, E035, nullptr, 0, 10, 30, false, true, nullptr, 0, true, 8, 8, false, nullptr, false},
    // The datalogger rows are read by the collection's own receiver.
    {P::QtdDatalogger, "qtd datalogger", 8, 0x03, A::SeFechada, E031Porta, nullptr, 50, 10, 50, false, true, nullptr, 0, true, 7, 7, true, nullptr, false},
    {P::BlocoDatalogger, "bloco datalogger", 8, 0x03, A::Sempre, E017, nullptr, 0, 10, 600, false, true, nullptr, 0, true, 255, 255, true, nullptr, false},
    {P::LiberaDatalogger, "libera datalogger", 9, 0x10, A::Sempre, nullptr, nullptr, 0, 10, 100, true, true, nullptr, 0, true, 8, 8, false, NaoResponde, false},
    {P::ApagaDatalogger, "apaga datalogger", 9, 0x10, A::Sempre, nullptr, nullptr, 0, 10, 100, true, true, nullptr, 0, true, 8, 8, false, NaoResponde, false},
};

[[noreturn]] void falhaGeral(const QString& texto) { throw ErroGeral(texto); }

// Shows the message of a failed step, or makes the failure a general error.
bool falhaPorta(Aplicacao& app, const char* mensagem, const char* passo) {
    if (!mensagem)
        falhaGeral(QStringLiteral("Falha na porta serial %1 (%2)").arg(app.porta->nome(), QLatin1String(passo)));
    app.ui().mensagem(QString::fromUtf8(mensagem));
    return false;
}

void espera(Aplicacao& app, int ms) {
    if (ms > 0)
        app.relogio->espera(ms);
}

uint8_t enderecoAtual(const Aplicacao& app) { return app.selecao.atual(); }

void registra(Aplicacao& app, const QString& texto, uint8_t bit) {
    EstadoLink& l = app.link;
    l.LinhaLog = QStringLiteral("Servo ") + app.lista.nome(enderecoAtual(app)) + ' ' + texto + ' ' +
                 Regional::dataHora(app.relogio->agora());
    l.FlagsErro |= bit;
    GravaLinhaLog(app);
}

// Judges and reports a read reply as the rows that log do it.
Resultado julgaRegistrando(Aplicacao& app, bool testaQuantidade, bool registraFalhas,
                           const char* textoSemResposta) {
    EstadoLink& l = app.link;
    if (testaQuantidade) {
        if (registraFalhas && l.QtdBytesRx <= 4)
            RegistraSemResposta(app);
        if (l.QtdBytesRx < 4) {
            if (textoSemResposta)
                MostraSemResposta(app, QString::fromUtf8(textoSemResposta));
            return Resultado::SemResposta;
        }
    }
    if (CalculaCRC(l.BufferModbus.data(), l.QtdBytesRx) != 0) {
        if (registraFalhas) {
            l.ErroCRC = 1;
            RegistraErroCRC(app);
        }
        return Resultado::ErroCRC;
    }
    const QString motivo = MotivoRespostaInvalida(l);
    if (!motivo.isEmpty()) {
        if (registraFalhas) {
            l.ErroCRC = 1;
            RegistraRespostaInvalida(app, motivo);
        }
        return Resultado::RespostaInvalida;
    }
    return Resultado::Bom;
}
}

// ---- CRC and BCD ------------------------------------------------------------

uint16_t CalculaCRC(const uint8_t* dados, int n) {
    uint16_t crc = 0xFFFF;
    for (int i = 0; i < n; ++i) {
        crc ^= dados[i];
        for (int b = 0; b < 8; ++b)
            crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    }
    return crc;
}

uint8_t ParaBCD(int v) { return uint8_t((v / 10) * 16 + v % 10); }

// ---- Table ------------------------------------------------------------------

const LinhaPedido& LinhaDe(Pedido p) { return tabela[static_cast<int>(p)]; }
const LinhaPedido* TabelaPedidos() { return tabela; }

const char* NomeResultado(Resultado r) {
    switch (r) {
    case Resultado::Bom: return "bom";
    case Resultado::Enviado: return "enviado";
    case Resultado::SemResposta: return "sem resposta";
    case Resultado::ErroCRC: return "erro de CRC";
    case Resultado::RespostaInvalida: return "resposta invalida";
    case Resultado::FalhaPorta: return "falha na porta";
    }
    return "?";
}

// ---- Builders ---------------------------------------------------------------

int MontaFrame(EstadoLink& l, std::initializer_list<uint8_t> bytes, int minimo) {
    int n = 0;
    for (uint8_t b : bytes)
        l.BufferModbus[n++] = b;
    const uint16_t crc = CalculaCRC(l.BufferModbus.data(), n);
    l.BufferModbus[n++] = uint8_t(crc & 0xFF);
    l.BufferModbus[n++] = uint8_t(crc >> 8);
    l.UltimoRegistro = n > 3 ? l.BufferModbus[3] : 0;
    l.enderecoPedido = l.BufferModbus[0];
    l.funcaoPedido = l.BufferModbus[1];
    l.tamanhoPedido = n;
    l.minimoResposta = minimo;
    return n;
}

int MontaPedido(Aplicacao& app, Pedido p) {
    const uint8_t a = enderecoAtual(app);
    const int m = LinhaDe(p).minimo;
    EstadoLink& l = app.link;
    switch (p) {
    case Pedido::LeRelogio: return MontaFrame(l, {a, 0x03, 0x00, 0x00, 0x00, 0x04}, m);
    case Pedido::LeContador: return MontaFrame(l, {a, 0x03, 0x00, 0x08, 0x00, 0x04}, m);
    case Pedido::LeHorimetro: return MontaFrame(l, {a, 0x03, 0x00, 0x0E, 0x00, 0x02}, m);
    case Pedido::ZeraHorimetro: return MontaFrame(l, {a, 0x10, 0x00, 0x0E, 0x00, 0x01, 0x02}, m);
    case Pedido::QtdDatalogger: return MontaFrame(l, {a, 0x03, 0x00, 0x04, 0x00, 0x01}, m);
    case Pedido::LiberaDatalogger: return MontaFrame(l, {a, 0x10, 0x00, 0x04, 0x00, 0x01, 0x02}, m);
    case Pedido::ApagaDatalogger: return MontaFrame(l, {a, 0x10, 0x00, 0x0C, 0x00, 0x01, 0x02}, m);
    default:
        falhaGeral(QStringLiteral("Pedido sem quadro fixo: %1").arg(QLatin1String(LinhaDe(p).nome)));
    }
}

int MontaAcertaRelogio(Aplicacao& app, const QDateTime& t) {
    const QDate d = t.date();
    const QTime h = t.time();
    const int diaSemana = d.dayOfWeek() % 7 + 1;  // Qt: 1 = Monday .. 7 = Sunday
    return MontaFrame(app.link,
                      {enderecoAtual(app), 0x10, 0x00, 0x00, 0x00, 0x04, 0x08, ParaBCD(h.second()),
                       ParaBCD(h.minute()), ParaBCD(h.hour()), ParaBCD(d.day()), ParaBCD(d.month()),
                       ParaBCD(diaSemana), ParaBCD(d.year() - 2000), 0x00},
                      LinhaDe(Pedido::AcertaRelogio).minimo);
}

int MontaGravaContador(Aplicacao& app, uint32_t v) {
    return MontaFrame(app.link,
                      {enderecoAtual(app), 0x10, 0x00, 0x08, 0x00, 0x02, 0x04, uint8_t(v >> 24),
                       uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)},
                      LinhaDe(Pedido::GravaContador).minimo);
}

int MontaMudaEndereco(Aplicacao& app, uint8_t novo) {
    return MontaFrame(app.link, {0x00, 0x10, 0x00, 0x06, 0x00, 0x01, 0x00, 0x00, novo}, 0);
}

void MontaLeitura(Aplicacao& app, uint16_t r, uint8_t n) {
    EstadoLink& l = app.link;
    MontaFrame(l, {enderecoAtual(app), 0x03, uint8_t(r >> 8), uint8_t(r), 0x00, n}, 2 * n + 5);
    l.UltimoRegistro = r;
}

// ---- Pieces of a transaction -----------------------------------------------

bool PreparaPorta(Aplicacao& app, Abertura modo, const char* mensagem) {
    PortaSerial& p = *app.porta;
    if (modo == Abertura::Reabre)
        p.fecha();
    if (modo != Abertura::Sempre && p.aberta())
        return true;
    if (p.abre())
        return true;
    return falhaPorta(app, mensagem, "abrir");
}

bool EscrevePedido(Aplicacao& app) {
    const EstadoLink& l = app.link;
    return app.porta->escreve(
        QByteArray(reinterpret_cast<const char*>(l.BufferModbus.data()), l.tamanhoPedido));
}

bool LeEsperando(Aplicacao& app, int maximo) {
    EstadoLink& l = app.link;
    const qint64 esperando = app.porta->bytesEsperando();
    if (esperando < 0) {
        l.QtdBytesRx = 0;
        return false;
    }
    const int n = std::min<int>(uint8_t(esperando), std::clamp(maximo, 0, 255));
    const QByteArray dados = n > 0 ? app.porta->le(n) : QByteArray();
    const int lidos = std::min<int>(dados.size(), n);
    std::copy_n(reinterpret_cast<const uint8_t*>(dados.constData()), lidos, l.BufferModbus.begin());
    l.QtdBytesRx = uint8_t(lidos);
    return true;
}

Resultado JulgaResposta(const EstadoLink& l, bool testaQuantidade) {
    if (testaQuantidade && l.QtdBytesRx < 4)
        return Resultado::SemResposta;
    if (CalculaCRC(l.BufferModbus.data(), l.QtdBytesRx) != 0)
        return Resultado::ErroCRC;
    if (!MotivoRespostaInvalida(l).isEmpty())
        return Resultado::RespostaInvalida;
    return Resultado::Bom;
}

QString MotivoRespostaInvalida(const EstadoLink& l, int minimo) {
    const auto& b = l.BufferModbus;
    const int n = l.QtdBytesRx;
    if (minimo < 0)
        minimo = l.minimoResposta;
    minimo = std::max(minimo, 4);
    if (n >= 1 && b[0] != l.enderecoPedido)
        return QStringLiteral("Resposta invalida: de outro endereco (%1)").arg(b[0]);
    if (n >= 2 && (b[1] & 0x80) && (b[1] & 0x7F) == l.funcaoPedido)
        return QStringLiteral("Resposta invalida: excecao %1").arg(n > 2 ? b[2] : 0);
    if (n >= 2 && b[1] != l.funcaoPedido)
        return QStringLiteral("Resposta invalida: funcao %1").arg(b[1]);
    if (n < minimo)
        return QStringLiteral("Resposta invalida: curta (%1 bytes)").arg(n);
    return {};
}

// ---- The transaction ---------------------------------------------------------

Resultado ExecutaTransacao(Aplicacao& app, Pedido p, const std::function<void()>& aposEscrever) {
    const LinhaPedido& t = LinhaDe(p);
    EstadoLink& l = app.link;
    TransacaoEmCurso guarda(app);
    if (!PreparaPorta(app, t.abertura, t.msgAbertura))
        return Resultado::FalhaPorta;
    espera(app, t.esperaAntesDescarte);
    if (!app.porta->descarta())
        return falhaPorta(app, t.msgEnvio, "descartar"), Resultado::FalhaPorta;
    espera(app, t.esperaAntes);
    if (!EscrevePedido(app))
        return falhaPorta(app, t.msgEnvio, "escrever"), Resultado::FalhaPorta;
    if (aposEscrever)
        aposEscrever();
    espera(app, t.esperaDepois);
    if (!t.leResposta || (l.enderecoPedido == 0 && !t.leEmBroadcast)) {
        if (t.fechaDepois)
            app.porta->fecha();
        return Resultado::Enviado;
    }
    if (!LeEsperando(app))
        return falhaPorta(app, t.msgLeitura, "ler"), Resultado::FalhaPorta;
    espera(app, t.assenta);
    const Resultado r = julgaRegistrando(app, t.testaQuantidade, t.registraFalhas, t.textoSemResposta);
    if (t.fechaDepois)
        app.porta->fecha();
    return r;
}

bool EnviaLeitura(Aplicacao& app, uint8_t r, uint8_t n) {
    EstadoLink& l = app.link;
    MontaFrame(l, {enderecoAtual(app), 0x03, 0x00, r, 0x00, n}, 2 * n + 5);
    // Held from here until RecebeResposta has judged the reply.
    if (!l.aguardandoResposta) {
        ++l.emTransacao;
        l.aguardandoResposta = true;
    }
    auto solta = [&l] {
        if (l.aguardandoResposta) {
            l.aguardandoResposta = false;
            --l.emTransacao;
        }
    };
    try {
        if (!PreparaPorta(app, Abertura::SeFechada, E036)) {
            solta();
            return false;
        }
        espera(app, 10);
        const bool descartou = app.porta->descarta();
        espera(app, 10);
        const bool escreveu = EscrevePedido(app);
        if (!descartou || !escreveu)
            falhaGeral(QStringLiteral("Falha na porta serial %1 (escrever)").arg(app.porta->nome()));
        espera(app, 50);
    } catch (...) {
        solta();
        throw;
    }
    return true;
}

Resultado RecebeResposta(Aplicacao& app) {
    EstadoLink& l = app.link;
    struct Fim {
        EstadoLink& l;
        ~Fim() {
            if (l.aguardandoResposta) {
                l.aguardandoResposta = false;
                --l.emTransacao;
            }
        }
    } fim{l};
    TransacaoEmCurso guarda(app);
    l.FlagsErro = 0;
    l.ErroCRC = 0;
    espera(app, 50);
    if (!app.porta->aberta() || !LeEsperando(app)) {
        l.QtdBytesRx = 0;
        // The buffer still holds the request: mark it so no caller takes it as a reply.
        l.FlagsErro |= 2;
        app.ui().mensagem(QString::fromUtf8(E037));
        return Resultado::FalhaPorta;
    }
    return julgaRegistrando(app, true, true, HorimetroNaoResponde);
}

// The two writes that read nothing back: open (message on failure), discard,
// wait 10, write, wait 30.
static bool EnviaSemResposta(Aplicacao& app, const char* mensagemPorta) {
    if (!PreparaPorta(app, Abertura::Sempre, mensagemPorta))
        return false;
    const bool descartou = app.porta->descarta();
    espera(app, 10);
    const bool escreveu = EscrevePedido(app);
    espera(app, 30);
    if (!descartou || !escreveu)
        falhaGeral(QStringLiteral("Falha na porta serial %1 (escrever)").arg(app.porta->nome()));
    return true;
}

bool EscreveDoisRegistros(Aplicacao& app, uint32_t v, uint8_t r) {
    EstadoLink& l = app.link;
    TransacaoEmCurso guarda(app);
    MontaFrame(l,
               {enderecoAtual(app), 0x10, 0x00, r, 0x00, 0x02, 0x04, uint8_t(v >> 8), uint8_t(v),
                uint8_t(v >> 24), uint8_t(v >> 16)},
               8);
    return EnviaSemResposta(app, E035);
}

bool EnviaConfiguracao(Aplicacao& app, uint8_t c) {
    EstadoLink& l = app.link;
    TransacaoEmCurso guarda(app);
    MontaFrame(l, {0x00, 0x10, 0x00, c, 0x00, 0x01, 0x02, 0x00, c}, 0);
    if (!EnviaSemResposta(app, E034))
        return false;
    Operador& ui = app.ui();
    ui.defineCor(QStringLiteral("Edit1"), QColor());
    ui.escreve(QStringLiteral("Edit3"), QStringLiteral("Endereço transmitido em broadcarting (endereco zero)."));
    app.porta->fecha();
    return true;
}

// ---- Status lines and reports ---------------------------------------------

void MostraSemResposta(Aplicacao& app, const QString& texto) {
    Operador& ui = app.ui();
    ui.escreve(QStringLiteral("Edit2"), texto);
    ui.escreve(QStringLiteral("Label2"), QStringLiteral("Servo disse"));
    ui.escreve(QStringLiteral("Label1"), QStringLiteral("Qtd Bytes Rx ="));
    ui.escreve(QStringLiteral("Edit1"), QString::number(app.link.QtdBytesRx));
}

void RegistraErroCRC(Aplicacao& app) { registra(app, QStringLiteral("Erro de CRC"), 1); }
void RegistraSemResposta(Aplicacao& app) { registra(app, QStringLiteral("Nao responde ou esta desligada"), 2); }
void RegistraErroQuantidade(Aplicacao& app) { registra(app, QStringLiteral("Erro quantidade bytes recebido"), 4); }
void RegistraRespostaInvalida(Aplicacao& app, const QString& motivo) { registra(app, motivo, 1); }

bool GravaLinhaLog(Aplicacao& app) {
    Operador& ui = app.ui();
    QFile f(app.arquivo(Aplicacao::ArquivoLog));
    bool ok = f.exists() && f.open(QIODevice::WriteOnly | QIODevice::Append);
    if (ok) {
        const QByteArray linha = app.link.LinhaLog.toUtf8() + "\r\n";
        ok = f.write(linha) == linha.size() && f.flush();
        f.close();
        ok = ok && f.error() == QFileDevice::NoError;
    }
    if (!ok) {
        ui.mensagem(textoE031);
        return false;
    }
    ui.linha(1, QStringLiteral("Info"), QStringLiteral("Algum servo selecionado gerou erro"));
    ui.linha(2, QStringLiteral("Info"), QStringLiteral("Verifique o erro ocorrido no arquivo de log"));
    return true;
}

// ---- One transaction at a time ---------------------------------------------

bool LinkOcupado(const Aplicacao& app) { return app.link.emTransacao > 0; }

TransacaoEmCurso::TransacaoEmCurso(Aplicacao& app) : l_(app.link) { ++l_.emTransacao; }
TransacaoEmCurso::~TransacaoEmCurso() { --l_.emTransacao; }
