#include "link/transacao.h"

#include "core/regional.h"

#include <QRegularExpression>
#include <algorithm>
#include <stdexcept>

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

// The code that ends a message text ("... E027", "... E030 ").
QString codigoDe(const QString& texto) {
    static const QRegularExpression re(QStringLiteral("([EW]\\d+\\w*)\\s*$"));
    return re.match(texto).captured(1);
}

// A step failed: the row's message for it, or the general error where it has none.
bool falhaPorta(const Barramento& b, Desfecho& d, const char* mensagem, const char* passo) {
    if (!mensagem) {
        FalhaGeralPorta(b, passo, d);
        return false;
    }
    d.resultado = Resultado::FalhaPorta;
    d.mensagem = QString::fromUtf8(mensagem);
    d.codigo = codigoDe(d.mensagem);
    return false;
}

void espera(const Barramento& b, int ms) {
    if (ms > 0)
        b.relogio.espera(ms);
}

void registra(const Barramento& b, const QString& texto, uint8_t bit, Desfecho& d) {
    EstadoLink& l = b.estado;
    l.LinhaLog = MontaLinhaLog(b, texto);
    l.FlagsErro |= bit;
    d.relatos << GravaLinhaLog(b, texto);
}

// Judges and reports a read reply as the rows that log do it.
void julgaRegistrando(const Barramento& b, bool testaQuantidade, bool registraFalhas, const char* textoSemResposta,
                      Desfecho& d) {
    EstadoLink& l = b.estado;
    d.qtdBytesRx = l.QtdBytesRx;
    if (testaQuantidade) {
        if (registraFalhas && l.QtdBytesRx <= 4 && l.bytesRecebidos <= 4)
            RegistraSemResposta(b, d);
        if (l.QtdBytesRx < 4) {
            if (textoSemResposta)
                d.semResposta = QString::fromUtf8(textoSemResposta);
            d.resultado = Resultado::SemResposta;
            return;
        }
    }
    if (CalculaCRC(l.BufferModbus.data(), l.QtdBytesRx) != 0) {
        const QString excesso = MotivoExcesso(l);
        if (registraFalhas) {
            l.ErroCRC = 1;
            if (excesso.isEmpty())
                RegistraErroCRC(b, d);
            else
                RegistraRespostaInvalida(b, excesso, d);
        }
        d.resultado = excesso.isEmpty() ? Resultado::ErroCRC : Resultado::RespostaInvalida;
        return;
    }
    const QString motivo = MotivoRespostaInvalida(l);
    if (!motivo.isEmpty()) {
        if (registraFalhas) {
            l.ErroCRC = 1;
            RegistraRespostaInvalida(b, motivo, d);
        }
        d.resultado = Resultado::RespostaInvalida;
        return;
    }
    d.resultado = Resultado::Bom;
}
}  // namespace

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

int TempoNoFioMs(const PortaSerial& p, int bytes) {
    const int baud = std::max<int>(p.velocidade(), 1);
    return (bytes * 11 * 1000 + baud - 1) / baud + 1;  // start, 8 data, parity or stop, stop
}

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
    std::copy_n(l.BufferModbus.begin() + 2, 4, l.ecoEscrita.begin());
    // Reads: the exact reply (count field = length - 5); the table's rows set theirs.
    l.tamanhoResposta = l.funcaoPedido == 0x03 ? minimo : 0;
    return n;
}

static int montaFixo(EstadoLink& l, Pedido p, uint8_t a);

int MontaPedido(EstadoLink& l, Pedido p, uint8_t a) {
    const int n = montaFixo(l, p, a);
    // The table keeps what each read's reply must be.
    l.tamanhoResposta = LinhaDe(p).funcao == 0x03 ? LinhaDe(p).esperado : 0;
    return n;
}

static int montaFixo(EstadoLink& l, Pedido p, uint8_t a) {
    const int m = LinhaDe(p).minimo;
    switch (p) {
    case Pedido::LeRelogio: return MontaFrame(l, {a, 0x03, 0x00, 0x00, 0x00, 0x04}, m);
    case Pedido::LeContador: return MontaFrame(l, {a, 0x03, 0x00, 0x08, 0x00, 0x04}, m);
    case Pedido::LeHorimetro: return MontaFrame(l, {a, 0x03, 0x00, 0x0E, 0x00, 0x02}, m);
    case Pedido::ZeraHorimetro: return MontaFrame(l, {a, 0x10, 0x00, 0x0E, 0x00, 0x01, 0x02}, m);
    case Pedido::QtdDatalogger: return MontaFrame(l, {a, 0x03, 0x00, 0x04, 0x00, 0x01}, m);
    case Pedido::LiberaDatalogger: return MontaFrame(l, {a, 0x10, 0x00, 0x04, 0x00, 0x01, 0x02}, m);
    case Pedido::ApagaDatalogger: return MontaFrame(l, {a, 0x10, 0x00, 0x0C, 0x00, 0x01, 0x02}, m);
    default:
        throw std::invalid_argument(std::string("pedido sem quadro fixo: ") + LinhaDe(p).nome);
    }
}

int MontaAcertaRelogio(EstadoLink& l, uint8_t a, const QDateTime& t) {
    const QDate d = t.date();
    const QTime h = t.time();
    const int diaSemana = d.dayOfWeek() % 7 + 1;  // Qt: 1 = Monday .. 7 = Sunday
    return MontaFrame(l,
                      {a, 0x10, 0x00, 0x00, 0x00, 0x04, 0x08, ParaBCD(h.second()), ParaBCD(h.minute()),
                       ParaBCD(h.hour()), ParaBCD(d.day()), ParaBCD(d.month()), ParaBCD(diaSemana),
                       ParaBCD(d.year() - 2000), 0x00},
                      LinhaDe(Pedido::AcertaRelogio).minimo);
}

int MontaGravaContador(EstadoLink& l, uint8_t a, uint32_t v) {
    return MontaFrame(l,
                      {a, 0x10, 0x00, 0x08, 0x00, 0x02, 0x04, uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8),
                       uint8_t(v)},
                      LinhaDe(Pedido::GravaContador).minimo);
}

int MontaMudaEndereco(EstadoLink& l, uint8_t novo) {
    return MontaFrame(l, {0x00, 0x10, 0x00, 0x06, 0x00, 0x01, 0x00, 0x00, novo}, 0);
}

void MontaLeitura(EstadoLink& l, uint8_t a, uint16_t r, uint8_t n) {
    MontaFrame(l, {a, 0x03, uint8_t(r >> 8), uint8_t(r), 0x00, n}, 2 * n + 5);
    l.UltimoRegistro = r;
}

// ---- Pieces of a transaction -----------------------------------------------

bool PreparaPorta(const Barramento& b, Abertura modo, const char* mensagem, Desfecho& d) {
    PortaSerial& p = b.porta;
    if (modo == Abertura::Reabre)
        p.fecha();
    if (modo != Abertura::Sempre && p.aberta())
        return true;
    if (p.abre())
        return true;
    if (const QString motivo = p.motivoFalha(); !motivo.isEmpty()) {
        // Another program holds the bus: say who, not that the port is missing.
        d.resultado = Resultado::FalhaPorta;
        d.mensagem = motivo;
        d.codigo = codigoDe(motivo);
        return false;
    }
    return falhaPorta(b, d, mensagem, "abrir");
}

void FalhaGeralPorta(const Barramento& b, const char* passo, Desfecho& d) {
    d.resultado = Resultado::FalhaPorta;
    d.erroGeral = QStringLiteral("Falha na porta serial %1 (%2)").arg(b.porta.nome(), QLatin1String(passo));
    // A network bus can say why (the gateway closed the connection).
    if (const QString motivo = b.porta.motivoFalha(); !motivo.isEmpty())
        d.erroGeral += QStringLiteral(": ") + motivo;
}

bool EscrevePedido(const Barramento& b) {
    AguardaGuarda(b);
    EstadoLink& l = b.estado;
    l.pedidoEscrito = QByteArray(reinterpret_cast<const char*>(l.BufferModbus.data()), l.tamanhoPedido);
    l.bytesAntigos.clear();
    // Taken before the write: the bytes cannot reach the servo any sooner.
    l.escritoEm = b.relogio.agora();
    return b.porta.escreve(l.pedidoEscrito);
}

void RestauraPedido(EstadoLink& l) {
    const int n = std::min<int>(int(l.pedidoEscrito.size()), int(l.BufferModbus.size()));
    for (int i = 0; i < n; ++i)
        l.BufferModbus[size_t(i)] = uint8_t(l.pedidoEscrito[i]);
    l.tamanhoPedido = n;
    if (n >= 4)
        l.UltimoRegistro = l.BufferModbus[2] << 8 | l.BufferModbus[3];
}

QDateTime PrimeiraChegadaPossivel(const Barramento& b, int n) {
    const double caractere = 11000.0 / std::max<int>(b.porta.velocidade(), 1);
    // Less two characters (a servo quicker than the RTU silence, a byte still
    // in the UART when the clock was read) and a millisecond (whole ms).
    const double ms = (b.estado.tamanhoPedido + 3.5 + n - 2) * caractere - 1;
    return b.estado.escritoEm.addMSecs(qint64(std::max(ms, 0.0)));
}

bool JanelaSuja(const EstadoLink& l) {
    if (!l.bytesAntigos.isEmpty() || l.bytesRecebidos > l.QtdBytesRx || !MotivoExcesso(l).isEmpty())
        return true;
    if (l.QtdBytesRx < 4 || CalculaCRC(l.BufferModbus.data(), l.QtdBytesRx) != 0)
        return false;
    const auto& b = l.BufferModbus;
    // The servo's own exception reply answers this request.
    if ((b[1] & 0x80) && (b[1] & 0x7F) == l.funcaoPedido && b[0] == l.enderecoPedido)
        return false;
    return !MotivoRespostaInvalida(l).isEmpty();
}

bool LeEsperando(const Barramento& b, int maximo) {
    EstadoLink& l = b.estado;
    l.bytesRecebidos = 0;
    const qint64 esperando = b.porta.bytesEsperando();
    if (esperando < 0) {
        l.QtdBytesRx = 0;
        return false;
    }
    const int n = std::min<int>(uint8_t(esperando), std::clamp(maximo, 0, 255));
    const QByteArray dados = n > 0 ? b.porta.le(n) : QByteArray();
    const int lidos = std::min<int>(dados.size(), n);
    std::copy_n(reinterpret_cast<const uint8_t*>(dados.constData()), lidos, l.BufferModbus.begin());
    l.QtdBytesRx = uint8_t(lidos);
    // What is left is another frame (or part of one): read it so the next
    // request starts clean, and count it so this reply is not trusted.
    qint64 resto = esperando - lidos;
    l.bytesRecebidos = lidos;
    while (resto > 0) {
        const QByteArray mais = b.porta.le(std::min<qint64>(resto, 4096));
        if (mais.isEmpty())
            break;
        l.bytesRecebidos += int(mais.size());
        resto -= mais.size();
    }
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
    if (!l.bytesAntigos.isEmpty())
        return QStringLiteral("Resposta invalida: %1 bytes chegaram antes do tempo de resposta (%2)")
            .arg(l.bytesAntigos.size())
            .arg(QString::fromLatin1(l.bytesAntigos.left(16).toHex(' ').toUpper()));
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
    if (l.bytesRecebidos > n)
        return QStringLiteral("Resposta invalida: %1 bytes recebidos, mais de um quadro").arg(l.bytesRecebidos);
    // A confirmation is this write's only when it echoes its register and quantity.
    if (l.funcaoPedido == 0x10) {
        if (n != 8)
            return QStringLiteral("Resposta invalida: %1 bytes, esperados 8").arg(n);
        for (int i = 0; i < 4; ++i)
            if (b[size_t(2 + i)] != l.ecoEscrita[size_t(i)])
                return QStringLiteral("Resposta invalida: confirma registro %1, pedido %2")
                    .arg(b[2] << 8 | b[3])
                    .arg(l.ecoEscrita[0] << 8 | l.ecoEscrita[1]);
    }
    // A read reply is data only with the length and byte count its request
    // expects: a late answer to another read must not pass for this one.
    if (l.funcaoPedido == 0x03 && l.tamanhoResposta > 0) {
        if (n != l.tamanhoResposta)
            return QStringLiteral("Resposta invalida: %1 bytes, esperados %2").arg(n).arg(l.tamanhoResposta);
        if (b[2] != l.tamanhoResposta - 5)
            return QStringLiteral("Resposta invalida: contagem %1, esperada %2").arg(b[2]).arg(l.tamanhoResposta - 5);
    }
    return {};
}

QString MotivoExcesso(const EstadoLink& l, int esperado) {
    if (esperado <= 0)
        esperado = l.funcaoPedido == 0x10 ? 8 : l.tamanhoResposta;
    const int recebidos = std::max<int>(l.bytesRecebidos, l.QtdBytesRx);
    if (esperado <= 0 || recebidos <= esperado)
        return {};
    return QStringLiteral("Resposta invalida: %1 bytes recebidos, mais de um quadro").arg(recebidos);
}

// ---- Pacing ----------------------------------------------------------------------

int SilencioRtuMs(const PortaSerial& p) {
    if (p.quadrosDelimitados())
        return 0;  // the transport frames the bytes; the gateway keeps the wire's silences
    const int baud = std::max<int>(p.velocidade(), 1);
    return (35 * 11 * 1000 / 10 + baud - 1) / baud;  // 3.5 characters of 11 bits
}

bool RitmoRapido(const EstadoLink& l) { return l.ComunicacaoRapida && l.enderecoPedido != 0; }

void EsperaAntesDeEscrever(const Barramento& b, int fixoMs) {
    espera(b, RitmoRapido(b.estado) ? SilencioRtuMs(b.porta) : fixoMs);
    NotaBytesInesperados(b);
}

namespace {
// True once `esperado` bytes, or an exception reply, are waiting.
bool respostaCompleta(PortaSerial& p, qint64 n, int esperado) {
    if (n >= esperado)
        return true;
    if (n < 5)
        return false;
    const QByteArray inicio = p.espia(2);
    return inicio.size() == 2 && (uint8_t(inicio[1]) & 0x80);
}
}  // namespace

void EsperaRetorno(const Barramento& b, int esperado) {
    PortaSerial& p = b.porta;
    const int retorno = p.retornoMs();
    if (retorno <= 0 || esperado <= 0)
        return;
    const bool chegou = b.relogio.esperaAte(retorno, [&] {
        const qint64 n = p.bytesEsperando();
        return n < 0 || respostaCompleta(p, n, esperado);
    });
    if (chegou)
        espera(b, SilencioRtuMs(p));
}

void AguardaResposta(const Barramento& b, int fixoMs, int esperado) {
    if (!RitmoRapido(b.estado) || esperado <= 0) {
        espera(b, fixoMs);
        // Through a gateway the reply may come later than on a local wire.
        EsperaRetorno(b, esperado);
        return;
    }
    PortaSerial& p = b.porta;
    EstadoLink& l = b.estado;
    // Only a local wire tells an earlier request's answer by its time; through
    // a gateway the shape checks, the guard and (Modbus TCP) the transaction id do.
    const bool julgaTempo = p.chegadaPeloFio();
    const bool chegou = b.relogio.esperaAte(fixoMs + MargemRapidaMs + p.retornoMs(), [&] {
        qint64 n = p.bytesEsperando();
        if (n < 0)
            return true;  // a failing port is reported by the read
        if (julgaTempo && n > 0 && b.relogio.agora() < PrimeiraChegadaPossivel(b, int(n))) {
            // Sooner than any reply to this request could be: an earlier
            // request's late answer (a burst out of an adapter's buffer). Thrown
            // away and logged once; the request fails whatever comes after.
            const bool primeira = l.bytesAntigos.isEmpty();
            l.bytesAntigos += p.le(n);
            if (primeira)
                b.log.grava(MontaLinhaLog(b, QStringLiteral("Bytes antes do tempo de resposta descartados: ") +
                                                 QString::fromLatin1(l.bytesAntigos.left(16).toHex(' ').toUpper())));
            return false;
        }
        return respostaCompleta(p, n, esperado);
    });
    // A frame ends with the silence; bytes still coming are read with it.
    if (chegou)
        espera(b, SilencioRtuMs(p));
}

void EsperaAposLeitura(const Barramento& b, int fixoMs) {
    if (!RitmoRapido(b.estado))
        espera(b, fixoMs);
}

void PedeGuarda(EstadoLink& l, int ms) { l.guardaMs = std::max(l.guardaMs, ms); }

void GuardaAposFalha(EstadoLink& l, int timeoutMs) {
    PedeGuarda(l, std::max(timeoutMs + MargemRapidaMs, GuardaMinimaMs));
}

void NotaBytesInesperados(const Barramento& b) {
    // A guard already asked for (an echo expected) covers them.
    if (b.estado.guardaMs == 0 && b.porta.aberta() && b.porta.bytesEsperando() > 0)
        PedeGuarda(b.estado, GuardaMinimaMs);
}

void AguardaGuarda(const Barramento& b) {
    EstadoLink& l = b.estado;
    const int guarda = l.guardaMs;
    if (guarda <= 0)
        return;
    l.guardaMs = 0;
    PortaSerial& p = b.porta;
    QDateTime silencioDesde = b.relogio.agora();
    b.relogio.esperaAte(4 * guarda, [&] {
        const QDateTime agora = b.relogio.agora();
        if (p.bytesEsperando() > 0) {
            p.descarta();
            silencioDesde = agora;
            return false;
        }
        return silencioDesde.msecsTo(agora) >= guarda;
    });
    p.descarta();
}

// ---- The transaction ---------------------------------------------------------

namespace {
Desfecho executaUmaVez(const Barramento& b, Pedido p, const std::function<void()>& aposEscrever) {
    const LinhaPedido& t = LinhaDe(p);
    EstadoLink& l = b.estado;
    Desfecho d;
    if (!PreparaPorta(b, t.abertura, t.msgAbertura, d))
        return d;
    // Reads are always answered (the datalogger rows by the caller's read).
    const bool respondido = t.leResposta || t.funcao == 0x03;
    const bool rapido = respondido && RitmoRapido(l);
    const int esperado = l.tamanhoResposta > 0 ? l.tamanhoResposta : t.esperado;
    // A late answer to an earlier request may arrive during the pre-send
    // wait: the queues are discarded after it, right before the write.
    const int antes = t.esperaAntesDescarte + t.esperaAntes;
    if (respondido) {
        EsperaAntesDeEscrever(b, antes);
    } else {
        espera(b, antes);
        NotaBytesInesperados(b);
    }
    if (!b.porta.descarta())
        return falhaPorta(b, d, t.msgEnvio, "descartar"), d;
    if (!EscrevePedido(b))
        return falhaPorta(b, d, t.msgEnvio, "escrever"), d;
    if (aposEscrever)
        aposEscrever();
    if (respondido)
        AguardaResposta(b, t.esperaDepois, esperado);
    else
        espera(b, t.esperaDepois);
    if (!t.leResposta || (l.enderecoPedido == 0 && !t.leEmBroadcast)) {
        // Nothing answers: the next request's discard must not cut the frame.
        if (!rapido)
            espera(b, TempoNoFioMs(b.porta, l.tamanhoPedido) - t.esperaDepois);
        // A servo echoes a write nobody reads: the next request waits for it.
        if (l.enderecoPedido != 0 && t.funcao == 0x10)
            PedeGuarda(l, GuardaEcoMs);
        if (t.fechaDepois)
            b.porta.fecha();
        d.resultado = Resultado::Enviado;
        return d;
    }
    if (!LeEsperando(b))
        return falhaPorta(b, d, t.msgLeitura, "ler"), d;
    EsperaAposLeitura(b, t.assenta);
    julgaRegistrando(b, t.testaQuantidade, t.registraFalhas, t.textoSemResposta, d);
    if (d.resultado != Resultado::Bom)
        GuardaAposFalha(l, t.esperaDepois);
    if (t.fechaDepois)
        b.porta.fecha();
    return d;
}
}  // namespace

Desfecho ExecutaTransacao(const Barramento& b, Pedido p, const std::function<void()>& aposEscrever) {
    EstadoLink& l = b.estado;
    TransacaoEmCurso guarda(l);
    const uint8_t flags = l.FlagsErro, crc = l.ErroCRC;
    Desfecho d = executaUmaVez(b, p, aposEscrever);
    // A read whose window held another talker's bytes is asked once more
    // after the guard's silence: a slow neighbour must not cost this servo
    // its reading. Its first window stays in the log only.
    const LinhaPedido& t = LinhaDe(p);
    if (t.funcao == 0x03 && t.leResposta && d.resultado != Resultado::Bom && d.resultado != Resultado::FalhaPorta &&
        JanelaSuja(l)) {
        RestauraPedido(l);
        l.FlagsErro = flags;
        l.ErroCRC = crc;
        d = executaUmaVez(b, p, aposEscrever);
    }
    return d;
}

Desfecho EnviaLeitura(const Barramento& b, uint8_t a, uint8_t r, uint8_t n) {
    EstadoLink& l = b.estado;
    MontaFrame(l, {a, 0x03, 0x00, r, 0x00, n}, 2 * n + 5);
    Desfecho d;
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
    if (!PreparaPorta(b, Abertura::SeFechada, E036, d)) {
        solta();
        return d;
    }
    EsperaAntesDeEscrever(b, 10 + 10);
    const bool descartou = b.porta.descarta();
    const bool escreveu = EscrevePedido(b);
    if (!descartou || !escreveu) {
        solta();
        FalhaGeralPorta(b, "escrever", d);
        return d;
    }
    // Fast pacing: RecebeResposta waits for the reply itself.
    if (!RitmoRapido(l))
        espera(b, 50);
    return d;
}

namespace {
// The reply of EnviaLeitura read and judged; a window that held another
// talker's bytes gets the request once more (`repete`).
Desfecho recebeResposta(const Barramento& b, bool repete) {
    EstadoLink& l = b.estado;
    TransacaoEmCurso guarda(l);
    Desfecho d;
    l.FlagsErro = 0;
    l.ErroCRC = 0;
    if (RitmoRapido(l))
        AguardaResposta(b, 50 + 50, l.tamanhoResposta);  // EnviaLeitura's wait and ours
    else
        AguardaResposta(b, 50, l.tamanhoResposta);
    if (!b.porta.aberta() || !LeEsperando(b)) {
        l.QtdBytesRx = 0;
        // The buffer still holds the request: mark it so no caller takes it as a reply.
        l.FlagsErro |= 2;
        falhaPorta(b, d, E037, "ler");
        return d;
    }
    julgaRegistrando(b, true, true, HorimetroNaoResponde, d);
    if (d.resultado == Resultado::Bom)
        return d;
    GuardaAposFalha(l, 50 + 50);
    if (!repete || !JanelaSuja(l))
        return d;
    // Asked once more after the guard's silence, as ExecutaTransacao does.
    RestauraPedido(l);
    NotaBytesInesperados(b);
    if (!b.porta.descarta() || !EscrevePedido(b)) {
        FalhaGeralPorta(b, "escrever", d);
        return d;
    }
    if (!RitmoRapido(l))
        espera(b, 50);
    return recebeResposta(b, false);
}
}  // namespace

Desfecho RecebeResposta(const Barramento& b) {
    EstadoLink& l = b.estado;
    struct Fim {
        EstadoLink& l;
        ~Fim() {
            if (l.aguardandoResposta) {
                l.aguardandoResposta = false;
                --l.emTransacao;
            }
        }
    } fim{l};
    return recebeResposta(b, true);
}

// The two writes that read nothing back: open (message on failure), discard,
// wait 10, write, wait 30.
static Desfecho EnviaSemResposta(const Barramento& b, const char* mensagemPorta) {
    Desfecho d;
    if (!PreparaPorta(b, Abertura::Sempre, mensagemPorta, d))
        return d;
    espera(b, 10);
    const bool descartou = b.porta.descarta();
    const bool escreveu = EscrevePedido(b);
    espera(b, std::max(30, TempoNoFioMs(b.porta, b.estado.tamanhoPedido)));
    if (!descartou || !escreveu)
        FalhaGeralPorta(b, "escrever", d);
    else if (b.estado.enderecoPedido != 0)
        PedeGuarda(b.estado, GuardaEcoMs);  // the servo echoes it; nobody reads the echo
    return d;
}

Desfecho EscreveDoisRegistros(const Barramento& b, uint8_t a, uint32_t v, uint8_t r) {
    TransacaoEmCurso guarda(b.estado);
    MontaFrame(b.estado,
               {a, 0x10, 0x00, r, 0x00, 0x02, 0x04, uint8_t(v >> 8), uint8_t(v), uint8_t(v >> 24), uint8_t(v >> 16)},
               8);
    return EnviaSemResposta(b, E035);
}

Desfecho EnviaConfiguracao(const Barramento& b, uint8_t c) {
    TransacaoEmCurso guarda(b.estado);
    MontaFrame(b.estado, {0x00, 0x10, 0x00, c, 0x00, 0x01, 0x02, 0x00, c}, 0);
    Desfecho d = EnviaSemResposta(b, E034);
    if (d.resultado != Resultado::FalhaPorta)
        b.porta.fecha();
    return d;
}

// ---- Error reports --------------------------------------------------------------

void RegistraErroCRC(const Barramento& b, Desfecho& d) { registra(b, QStringLiteral("Erro de CRC"), 1, d); }
void RegistraSemResposta(const Barramento& b, Desfecho& d) {
    registra(b, QStringLiteral("Nao responde ou esta desligada"), 2, d);
}
void RegistraErroQuantidade(const Barramento& b, Desfecho& d) {
    registra(b, QStringLiteral("Erro quantidade bytes recebido"), 4, d);
}
void RegistraRespostaInvalida(const Barramento& b, const QString& motivo, Desfecho& d) { registra(b, motivo, 1, d); }

QString MontaLinhaLog(const Barramento& b, const QString& texto) {
    const QString nome = b.log.nomeServo ? b.log.nomeServo(b.estado.enderecoPedido) : QString();
    return QStringLiteral("Servo ") + nome + ' ' + texto + ' ' + Regional::dataHora(b.relogio.agora());
}

RelatoLog GravaLinhaLog(const Barramento& b, const QString& motivo) {
    const QString& linha = b.estado.LinhaLog;
    return {motivo, linha, b.log.grava(linha)};
}

// ---- One transaction at a time ---------------------------------------------

bool LinkOcupado(const EstadoLink& l) { return l.emTransacao > 0; }

TransacaoEmCurso::TransacaoEmCurso(EstadoLink& l) : l_(l) { ++l_.emTransacao; }
TransacaoEmCurso::~TransacaoEmCurso() { --l_.emTransacao; }
