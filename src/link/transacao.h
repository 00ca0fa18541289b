#pragma once
// Modbus RTU link: CRC, request builders, the paced transaction driven by the
// request table, the reply judgement, and the error reports with their log.
// It shows nothing: every routine returns a Desfecho (what happened, the
// table's message for the failed step, the log reports) and the caller's edge
// step shows it.
//
// How a device command runs one request:
//
//     MontaPedido(bus.estado, Pedido::LerContador, a);  // frame in BufferModbus
//     const Resultado r = Mostra(ui, ExecutaTransacao(bus, Pedido::LerContador));
//     if (r == Resultado::FalhaPorta)
//         return;                                       // port message shown
//     if (r == Resultado::Bom) {
//         const auto& b = bus.estado.BufferModbus;      // the reply, from byte 0
//         valor = uint32_t(b[3]) << 24 | b[4] << 16 | b[5] << 8 | b[6];
//     }
//     // SemResposta: the row's no-reply lines are shown (when it has some).
//     // ErroCRC and RespostaInvalida are judged alike: FalhouCRC(r).
//
// Frames with data have their own builders (MontaAcertaRelogio,
// MontaGravaContador, MontaMudaEndereco); EnviaLeitura + RecebeResposta,
// EscreveDoisRegistros and EnviaConfiguracao run their whole request.
// A caller that paces its own request (the datalogger blocks) uses the pieces:
// PreparaPorta, the port, LeEsperando, CalculaCRC, MotivoRespostaInvalida.
// Every wait goes through the bus's clock; nothing here sleeps.
#include "link/escritor_log.h"
#include "link/estado_link.h"
#include "link/porta.h"
#include "link/relogio.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>
#include <initializer_list>

// What the link works with: the port, the clock, its own state and the log.
struct Barramento {
    PortaSerial& porta;
    Relogio& relogio;
    EstadoLink& estado;
    EscritorLog log;
};

// ---- CRC and BCD -----------------------------------------------------------

// CRC-16 of Modbus RTU (0xFFFF, poly 0xA001, no final XOR); 0 over a good frame.
uint16_t CalculaCRC(const uint8_t* dados, int n);
// v in 0..59 -> packed BCD byte.
uint8_t ParaBCD(int v);

// ---- The request table -----------------------------------------------------

enum class Pedido {
    AcertaRelogio,      // set clock
    LeRelogio,          // read clock
    LeContador,         // read piece counter
    GravaContador,      // write piece counter
    LeHorimetro,        // read hour meter
    ZeraHorimetro,      // reset hour meter
    MudaEndereco,       // change address (broadcast)
    Configuracao,       // configuration broadcast (EnviaConfiguracao)
    TemposWdt,          // watchdog times (EscreveDoisRegistros(h + 65536 c, 16))
    LeTemposWdt,        // read watchdog times (EnviaLeitura(16, 2) + RecebeResposta)
    StatusFalha,        // failure status (EnviaLeitura(18, 1) + RecebeResposta)
    ZeraContador,       // zero piece counter (EscreveDoisRegistros(0, 8))
    QtdDatalogger,      // datalogger byte count
    BlocoDatalogger,    // datalogger block (MontaLeitura(50 + 125 k, n))
    LiberaDatalogger,   // datalogger release after reading
    ApagaDatalogger,    // datalogger erase
};
inline constexpr int QtdPedidos = 16;

// How the port is made ready before a request.
enum class Abertura {
    SeFechada,  // open it when closed
    Sempre,     // open it (opening an open port does nothing)
    Reabre,     // close it, then open it
};

// One row of the request table. Messages are the port texts shown in a modal
// box; a null message means the failure is an error of the whole command
// (ErroGeral, the application's general error report).
struct LinhaPedido {
    Pedido pedido;
    const char* nome;              // for logs and benchmarks
    int bytes;                     // request length, CRC included
    uint8_t funcao;                // function code of request and reply
    Abertura abertura;
    const char* msgAbertura;       // opening fails
    const char* msgEnvio;          // discard or write fails (E005); null: general error
    int esperaAntesDescarte;       // ms before discarding the queues (first of "10 + 10")
    int esperaAntes;               // ms after discarding, before writing
    int esperaDepois;              // reply wait, ms
    bool leResposta;               // false: nothing is read (broadcasts, paced by the caller)
    bool leEmBroadcast;            // reads also when sent to address 0
    const char* msgLeitura;        // taking the waiting bytes fails (E029); null: general error
    int assenta;                   // settle wait after reading, ms
    bool testaQuantidade;          // fewer than 4 bytes is "no reply" (else straight to the CRC)
    int esperado;                  // length of the device's reply
    int minimo;                    // shortest reply usable as data (address..last byte read + CRC)
    bool registraFalhas;           // logs no reply (<= 4 bytes) and bad replies, ErroCRC := 1
    const char* textoSemResposta;  // no-reply lines text; null: none shown
    bool fechaDepois;              // closes the port after the request
};

const LinhaPedido& LinhaDe(Pedido p);
const LinhaPedido* TabelaPedidos();  // QtdPedidos rows, in enum order

// ---- Outcome ---------------------------------------------------------------

enum class Resultado {
    Bom,               // a good reply is in BufferModbus (QtdBytesRx bytes)
    Enviado,           // the request went out and nothing was to be read
    SemResposta,       // fewer than 4 bytes came back
    ErroCRC,           // the CRC over the reply is not 0
    RespostaInvalida,  // good CRC but not this request's answer (address, function,
                       // exception bit, length): judged and reported like a bad CRC
    FalhaPorta,        // the port failed (Desfecho::mensagem or erroGeral); the command ends
};
inline bool FalhouCRC(Resultado r) { return r == Resultado::ErroCRC || r == Resultado::RespostaInvalida; }
const char* NomeResultado(Resultado r);

// One error report: why, the log line built for it, and whether it reached the file.
struct RelatoLog {
    QString motivo;
    QString linha;
    bool gravado = false;
};

// What a transaction (or one of its pieces) ended with, for the caller to show.
struct Desfecho {
    Resultado resultado = Resultado::Enviado;
    // A port step failed: the table's message for it (text ending with its code)...
    QString mensagem;
    QString codigo;
    // ...or, where the row has none, the text of the general error report.
    QString erroGeral;
    // The row's no-reply text when its lines are to be shown; empty: none.
    QString semResposta;
    uint8_t qtdBytesRx = 0;
    // The error reports made, in order.
    QList<RelatoLog> relatos;
};

// Time the port takes to put n bytes on the wire, in ms (rounded up).
int TempoNoFioMs(const PortaSerial& p, int bytes);

// ---- Request builders (frame in BufferModbus from byte 0, CRC appended) -----
// `a` is the address of the servo the request goes to (0: every servo).

// Any frame: the bytes given (address included), then the CRC. Sets
// UltimoRegistro := byte 3 and what the reply must be (function of byte 1,
// address of byte 0, `minimo` bytes). Returns the frame length.
int MontaFrame(EstadoLink& l, std::initializer_list<uint8_t> bytes, int minimo);
// The fixed frames of the table: LeRelogio, LeContador, LeHorimetro,
// ZeraHorimetro, QtdDatalogger, LiberaDatalogger, ApagaDatalogger. Other rows
// have their own builders below; for them this throws std::invalid_argument.
int MontaPedido(EstadoLink& l, Pedido p, uint8_t a);
// Set clock: seconds, minutes, hours, day, month, weekday (1 = Sunday), year - 2000
// in BCD, then 0.
int MontaAcertaRelogio(EstadoLink& l, uint8_t a, const QDateTime& momento);
// Write piece counter: registers 8-9, value most significant byte first.
int MontaGravaContador(EstadoLink& l, uint8_t a, uint32_t valor);
// Change address: always to address 0, byte count 0, value 0x00 then the address.
int MontaMudaEndereco(EstadoLink& l, uint8_t novo);

// Function-3 request for n registers from r; sends nothing.
// UltimoRegistro := r (all 16 bits). Reply: 2 n + 5 bytes.
void MontaLeitura(EstadoLink& l, uint8_t a, uint16_t r, uint8_t n);
// Builds a function-3 request (register r, n registers) and sends it: opens the
// port when closed (E036), waits 10, discards, waits 10, writes, waits 50.
// Enviado, or FalhaPorta. Read the reply with RecebeResposta.
Desfecho EnviaLeitura(const Barramento& b, uint8_t a, uint8_t r, uint8_t n);
// Reads and judges the reply of EnviaLeitura: FlagsErro := 0, ErroCRC := 0,
// waits 50, reads; <= 4 bytes logs "no reply", < 4 asks for the no-reply lines
// "Horimetro Nao Responde"; a bad CRC or an invalid reply sets ErroCRC and logs.
// A port failure (E037) marks FlagsErro bit 1 (the buffer holds no reply).
Desfecho RecebeResposta(const Barramento& b);
// Writes v to registers r (low 16 bits) and r + 1 (high 16 bits) of servo a:
// opens the port (E035), discards, waits 10, writes 13 bytes, waits 30.
// Reads nothing: Enviado, or FalhaPorta.
Desfecho EscreveDoisRegistros(const Barramento& b, uint8_t a, uint32_t v, uint8_t r);
// Broadcasts the configuration byte c (register field and value both c):
// opens the port (E034), discards, waits 10, writes, waits 30, closes the port.
Desfecho EnviaConfiguracao(const Barramento& b, uint8_t c);

// ---- Pacing ------------------------------------------------------------------
// Fixed pacing (the default) waits the request table's times. Fast pacing
// (EstadoLink::ComunicacaoRapida) ends a request that one servo answers as
// soon as its reply is in: the waits before writing shrink to the RTU
// silence, the reply wait ends once the expected bytes (or a 5-byte exception
// reply) have arrived and the line has stayed silent, and the settle wait
// goes. Broadcasts and writes without a reply keep the fixed waits: the
// servos need them to act. Replies are judged the same either way.

// The 3.5-character silence that ends an RTU frame at the port's speed, ms.
int SilencioRtuMs(const PortaSerial& p);
// How long past its fixed wait a fast request still waits for its reply.
inline constexpr int MargemRapidaMs = 20;
// True when the request in BufferModbus is paced fast: fast pacing is on and
// it goes to one servo.
bool RitmoRapido(const EstadoLink& l);
// The wait before discarding and writing an answered request: `fixoMs`, or the RTU silence.
void EsperaAntesDeEscrever(const Barramento& b, int fixoMs);
// The reply wait after writing: `fixoMs` (and EsperaRetorno), or until
// `esperado` bytes (or an exception reply) are in plus the RTU silence, giving
// up at fixoMs + MargemRapidaMs + the port's retornoMs.
void AguardaResposta(const Barramento& b, int fixoMs, int esperado);
// Through a gateway (PortaSerial::retornoMs): after a fixed wait, up to that
// much longer until `esperado` bytes (or an exception reply) are in.
void EsperaRetorno(const Barramento& b, int esperado);
// The settle wait after reading: `fixoMs`, or none (the silence is behind).
void EsperaAposLeitura(const Barramento& b, int fixoMs);

// Modbus RTU replies carry no transaction number: after a request that got no
// valid reply, its late answer may still come and must not land in the next
// request's window. The next write then first waits until the line has been
// silent this long, discarding what arrives meanwhile.
inline constexpr int GuardaMinimaMs = 300;
// A write whose confirmation is not read is followed by its echo: the next
// write waits for the echo to pass and the line to be silent this long.
inline constexpr int GuardaEcoMs = 50;
// Asks for a guard of at least `ms` before the next write.
void PedeGuarda(EstadoLink& l, int ms);
// The guard after a request with reply time-out `timeoutMs` got no valid reply.
void GuardaAposFalha(EstadoLink& l, int timeoutMs);
// Waits for the guard asked for, if any: the line silent for guardaMs
// (arrivals discarded), giving up after four times that.
void AguardaGuarda(const Barramento& b);
// Right before the discard that precedes a write: bytes waiting now came after
// the last reply was read (noise, a late answer): the write waits for silence.
void NotaBytesInesperados(const Barramento& b);

// The reply window of the last request held something else than its reply:
// bytes too early to be it, more than one frame, or a whole frame (good CRC)
// of another address, function or length. Not a fault of the servo asked:
// a read may be asked again once the line is silent.
bool JanelaSuja(const EstadoLink& l);
// Puts the last written request back in BufferModbus, for asking it again.
void RestauraPedido(EstadoLink& l);
// When a complete reply of `n` bytes can first have arrived for the request
// last written: its wire time, 3.5 characters of silence, the reply's.
QDateTime PrimeiraChegadaPossivel(const Barramento& b, int n);

// ---- The transaction -------------------------------------------------------

// Runs the request already built in BufferModbus through the steps of its
// table row: port, discard, waits, write, `aposEscrever` (status lines shown
// right after writing), reply wait, read, settle, judgement, and for rows that
// log, the error reports.
Desfecho ExecutaTransacao(const Barramento& b, Pedido p, const std::function<void()>& aposEscrever = {});

// The pieces of a transaction, for callers that pace their own requests.
// Makes the port ready; false when it failed (`d` says how: the message, or
// the general error where `mensagem` is null).
bool PreparaPorta(const Barramento& b, Abertura modo, const char* mensagem, Desfecho& d);
// Writes the request in BufferModbus (tamanhoPedido bytes), after the guard
// a failed request asked for; false on failure.
bool EscrevePedido(const Barramento& b);
// QtdBytesRx := bytes waiting (truncated to 8 bits), at most `maximo` of them
// read into BufferModbus from byte 0; QtdBytesRx ends as the count actually read.
// The bytes beyond are read too and counted in bytesRecebidos, so that two
// frames are never judged as one. False when the port fails (QtdBytesRx := 0).
bool LeEsperando(const Barramento& b, int maximo = 255);
// A port failure at step `passo` where no message is given: the general error.
void FalhaGeralPorta(const Barramento& b, const char* passo, Desfecho& d);
// Judges QtdBytesRx bytes against the last request without reporting anything.
Resultado JulgaResposta(const EstadoLink& l, bool testaQuantidade = true);
// Empty when the reply in the buffer answers the last request (its address,
// its function, no exception bit, at least `minimo` bytes, -1: the request's
// own minimum); otherwise the reason, in the operator's language.
QString MotivoRespostaInvalida(const EstadoLink& l, int minimo = -1);
// Empty unless more bytes came in than one reply to the last request holds
// (`esperado`; 0: the request's own reply length): then the reason. Two
// frames run together fail their CRC; this names what happened.
QString MotivoExcesso(const EstadoLink& l, int esperado = 0);

// ---- Error reports -----------------------------------------------------------

// Error reports for the servo of the last request: LinhaLog, the FlagsErro
// bit, the log line; each adds its RelatoLog to `d`.
void RegistraErroCRC(const Barramento& b, Desfecho& d);          // "Erro de CRC", bit 0
void RegistraSemResposta(const Barramento& b, Desfecho& d);      // "Nao responde ou esta desligada", bit 1
void RegistraErroQuantidade(const Barramento& b, Desfecho& d);   // "Erro quantidade bytes recebido", bit 2
void RegistraRespostaInvalida(const Barramento& b, const QString& motivo, Desfecho& d);  // bit 0
// "Servo <name> <text> <moment>" for the servo of the last request.
QString MontaLinhaLog(const Barramento& b, const QString& texto);
// Appends LinhaLog to the log.
RelatoLog GravaLinhaLog(const Barramento& b, const QString& motivo = {});

// ---- One transaction at a time ---------------------------------------------

// True while a transaction (or a command holding TransacaoEmCurso) runs: a
// timer handler (scheduler, failure check) skips its tick then.
bool LinkOcupado(const EstadoLink& l);
// Marks a transaction or a whole command in progress for its scope.
class TransacaoEmCurso {
public:
    explicit TransacaoEmCurso(EstadoLink& l);
    ~TransacaoEmCurso();
    TransacaoEmCurso(const TransacaoEmCurso&) = delete;
    TransacaoEmCurso& operator=(const TransacaoEmCurso&) = delete;

private:
    EstadoLink& l_;
};
