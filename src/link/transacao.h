#pragma once
// Modbus RTU link: CRC, request builders, the paced transaction driven by the
// request table, the reply judgement, and the error reports with their log.
//
// How a device command runs one request:
//
//     MontaPedido(app, Pedido::LerContador);          // frame in BufferModbus
//     const Resultado r = ExecutaTransacao(app, Pedido::LerContador);
//     if (r == Resultado::FalhaPorta)
//         return;                                     // port message already shown
//     if (r == Resultado::Bom) {
//         const auto& b = app.link.BufferModbus;      // the reply, from byte 0
//         valor = uint32_t(b[3]) << 24 | b[4] << 16 | b[5] << 8 | b[6];
//     }
//     // SemResposta: the row's no-reply lines are already shown (when it has some).
//     // ErroCRC and RespostaInvalida are judged alike: FalhouCRC(r).
//
// Frames with data have their own builders (MontaAcertaRelogio,
// MontaGravaContador, MontaMudaEndereco); EnviaLeitura + RecebeResposta,
// EscreveDoisRegistros and EnviaConfiguracao run their whole request.
// A caller that paces its own request (the datalogger blocks) uses the pieces:
// PreparaPorta, the port, LeEsperando, CalculaCRC, MotivoRespostaInvalida.
// Every wait goes through app.relogio; nothing here sleeps.
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>
#include <initializer_list>

struct Aplicacao;
struct EstadoLink;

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
    FalhaPorta,        // the port failed and its message was shown; the command ends
};
inline bool FalhouCRC(Resultado r) { return r == Resultado::ErroCRC || r == Resultado::RespostaInvalida; }
const char* NomeResultado(Resultado r);

// ---- Request builders (frame in BufferModbus from byte 0, CRC appended) -----

// Any frame: the bytes given (address included), then the CRC. Sets
// UltimoRegistro := byte 3 and what the reply must be (function of byte 1,
// address of byte 0, `minimo` bytes). Returns the frame length.
int MontaFrame(EstadoLink& l, std::initializer_list<uint8_t> bytes, int minimo);
// The fixed frames of the table for the current servo: LeRelogio, LeContador,
// LeHorimetro, ZeraHorimetro, QtdDatalogger, LiberaDatalogger, ApagaDatalogger.
// Other rows have their own builders below; for them this throws ErroGeral.
int MontaPedido(Aplicacao& app, Pedido p);
// Set clock: seconds, minutes, hours, day, month, weekday (1 = Sunday), year - 2000
// in BCD, then 0; to the current servo (0 = every servo).
int MontaAcertaRelogio(Aplicacao& app, const QDateTime& momento);
// Write piece counter: registers 8-9, value most significant byte first.
int MontaGravaContador(Aplicacao& app, uint32_t valor);
// Change address: always to address 0, byte count 0, value 0x00 then the address.
int MontaMudaEndereco(Aplicacao& app, uint8_t novo);

// Function-3 request to the current servo for n registers from r; sends nothing.
// UltimoRegistro := r (all 16 bits). Reply: 2 n + 5 bytes.
void MontaLeitura(Aplicacao& app, uint16_t r, uint8_t n);
// Builds a function-3 request (register r, n registers) and sends it: opens the
// port when closed (E036 on failure, returns false), waits 10, discards, waits
// 10, writes, waits 50. Read the reply with RecebeResposta.
bool EnviaLeitura(Aplicacao& app, uint8_t r, uint8_t n);
// Reads and judges the reply of EnviaLeitura: FlagsErro := 0, ErroCRC := 0,
// waits 50, reads; <= 4 bytes logs "no reply", < 4 shows the no-reply lines
// "Horimetro Nao Responde"; a bad CRC or an invalid reply sets ErroCRC and logs.
// A port failure shows E037 and marks FlagsErro bit 1 (the buffer holds no reply).
Resultado RecebeResposta(Aplicacao& app);
// Writes v to registers r (low 16 bits) and r + 1 (high 16 bits) of the current
// servo: opens the port (E035), discards, waits 10, writes 13 bytes, waits 30.
// Reads nothing; false when the port failed.
bool EscreveDoisRegistros(Aplicacao& app, uint32_t v, uint8_t r);
// Broadcasts the configuration byte c (register field and value both c):
// opens the port (E034), discards, waits 10, writes, waits 30, status line 3,
// closes the port. False when the port failed.
bool EnviaConfiguracao(Aplicacao& app, uint8_t c);

// ---- The transaction -------------------------------------------------------

// Runs the request already built in BufferModbus through the steps of its
// table row: port, discard, waits, write, `aposEscrever` (status lines shown
// right after writing), reply wait, read, settle, judgement. Shows the port
// message of the row, the no-reply lines of the row and, for rows that log,
// the error reports. Throws ErroGeral where the row has no port message.
Resultado ExecutaTransacao(Aplicacao& app, Pedido p, const std::function<void()>& aposEscrever = {});

// The pieces of a transaction, for callers that pace their own requests.
// Makes the port ready; false (message shown) or ErroGeral (no message).
bool PreparaPorta(Aplicacao& app, Abertura modo, const char* mensagem);
// Writes the request in BufferModbus (tamanhoPedido bytes); false on failure.
bool EscrevePedido(Aplicacao& app);
// QtdBytesRx := bytes waiting (truncated to 8 bits), at most `maximo` of them
// read into BufferModbus from byte 0; QtdBytesRx ends as the count actually read.
// False when the port fails (QtdBytesRx := 0).
bool LeEsperando(Aplicacao& app, int maximo = 255);
// Judges QtdBytesRx bytes against the last request without reporting anything.
Resultado JulgaResposta(const EstadoLink& l, bool testaQuantidade = true);
// Empty when the reply in the buffer answers the last request (its address,
// its function, no exception bit, at least `minimo` bytes, -1: the request's
// own minimum); otherwise the reason, in the operator's language.
QString MotivoRespostaInvalida(const EstadoLink& l, int minimo = -1);

// ---- Status lines and error reports ----------------------------------------

// The common no-reply lines: Edit2 := texto, Label2 := "Servo disse",
// Label1 := "Qtd Bytes Rx =", Edit1 := QtdBytesRx.
void MostraSemResposta(Aplicacao& app, const QString& texto);
// Error reports for the current servo: LinhaLog, the FlagsErro bit, the log line.
void RegistraErroCRC(Aplicacao& app);          // "Erro de CRC", bit 0
void RegistraSemResposta(Aplicacao& app);      // "Nao responde ou esta desligada", bit 1
void RegistraErroQuantidade(Aplicacao& app);   // "Erro quantidade bytes recebido", bit 2
void RegistraRespostaInvalida(Aplicacao& app, const QString& motivo);  // bit 0
// Appends LinhaLog to dados/KV_4620Log.txt (which must exist); E031 on failure,
// else the "Info" lines. False when the line could not be written.
bool GravaLinhaLog(Aplicacao& app);
inline const QString textoE031 = QStringLiteral(
    "Verifique se o diretorio /dados ou o arquivo KV_4620Log.txt esta no local correto ou arquivo aberto. E031");

// ---- One transaction at a time ---------------------------------------------

// True while a transaction (or a command holding TransacaoEmCurso) runs: a
// timer handler (scheduler, failure check) skips its tick then.
bool LinkOcupado(const Aplicacao& app);
// Marks a transaction or a whole command in progress for its scope.
class TransacaoEmCurso {
public:
    explicit TransacaoEmCurso(Aplicacao& app);
    ~TransacaoEmCurso();
    TransacaoEmCurso(const TransacaoEmCurso&) = delete;
    TransacaoEmCurso& operator=(const TransacaoEmCurso&) = delete;

private:
    EstadoLink& l_;
};
