#pragma once
// The KV-4620 device model: N servos on one RS-485 bus, each with its clock,
// piece counter, hour meter, watchdogs, failure register and datalogger.
// Transport-free: a frame goes in, a reply (and when it starts) comes out.
// It backs the simulator program, the program's built-in bus and the unit
// tests' fake bus. It has its own CRC so a fault in the master's is not hidden.
#include "link/porta.h"  // Paridade

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <vector>

namespace sim {

uint16_t Crc16(const uint8_t* dados, int n);
// Appends the CRC, low byte first.
void AnexaCrc(QByteArray& quadro);
bool CrcBom(const QByteArray& quadro);

// Kind of a datalogger event: the top three bits of a record's last byte.
enum class TipoEvento : uint8_t { Hoff = 0x80, HLinOff = 0xA0, Hon = 0xC0, HLinOn = 0xE0 };

// One event still held in a servo's datalogger, as the decoder will read it.
struct Evento {
    TipoEvento tipo;
    QDateTime momento;  // the servo's own clock
    // The tbHorimetro column that receives the time: "Hon", "Hoff", "HLinOn", "HLinOff".
    QString coluna() const;
    QString hora() const;  // HH:MM:SS
    QString data() const;  // DD/MM/20YY
};

enum class TipoFalha { Nenhuma, SemResposta, CrcErrado, Curta, OutroEndereco, Excecao };

// A fault injected into a servo's replies.
struct Falha {
    TipoFalha tipo = TipoFalha::Nenhuma;
    double probabilidade = 1.0;  // share of replies affected
    int atrasoMs = 0;            // extra delay before every reply
    int bytesCurta = 3;          // length of a short reply
};

// Machine pattern of a servo's generated history.
enum class Turno { DoisTurnos, UmTurno, Continuo };

struct Linha {
    int baud = 9600;
    Paridade paridade = Paridade::Nenhuma;
};

struct OpcoesModelo {
    int servos = 4;
    quint32 semente = 1;
    QDateTime inicio;          // simulated moment at start; invalid: the PC's now
    int diasHistorico = 5;     // days of history already in the dataloggers
    double aceleracao = 1.0;   // simulated seconds per real second (0: time stands)
    int turnaroundMs = 5;      // from the request's last byte to the reply's first
    Linha linha;
    bool linhaAutomatica = false;  // take the line settings of the first request seen
};

class Barramento;

class ServoSimulado {
public:
    static constexpr int Capacidade = 8190;  // datalogger bytes

    uint8_t endereco = 0;
    Turno turno = Turno::DoisTurnos;
    Falha falha;
    std::optional<uint16_t> statusForcado;  // failure register, when set by a test
    uint16_t wdtHorimetro = 0;              // register 16, seconds (0: off)
    uint16_t wdtContador = 0;               // register 17

    // The servo's clock now.
    QDateTime relogio() const;
    void defineRelogio(const QDateTime& t);

    uint32_t contador() const { return contador_; }
    void defineContador(uint32_t v) { contador_ = v; fracaoPecas_ = 0; }

    // Hour meter, in milliseconds since its last reset.
    qint64 trabalhoMs() const { return trabalhoMs_; }
    qint64 paradoMs() const { return paradoMs_; }
    qint64 energizadoMs() const { return energizadoMs_; }
    void zeraHorimetro();
    // The 30-byte block of the hour-meter reply.
    QByteArray blocoHorimetro() const;
    uint16_t statusFalha() const;
    bool ligado() const { return estado_ != Estado::Desligado; }
    bool trabalhando() const { return estado_ == Estado::Trabalhando; }

    // Datalogger: the bytes, and the events they hold, in order.
    const QByteArray& datalogger() const { return dados_; }
    QList<Evento> eventos() const;
    // Records one event at the servo's clock time t (tests; the generator uses it too).
    void registraEvento(TipoEvento tipo, const QDateTime& t);
    // The same as a time-only record, as a device does whose date in force
    // outlived the release of the bytes that carried it.
    void registraSoHora(TipoEvento tipo, const QDateTime& t);
    void apagaDatalogger();
    // Frees what the last byte-count read reported (a release after reading).
    void liberaDatalogger();
    int qtdReportada() const { return qtdReportada_; }

    uint16_t registro(int r) const;

private:
    friend class Barramento;
    enum class Estado { Desligado, Ligado, Trabalhando };
    struct Registro {
        int tamanho;
        std::optional<Evento> evento;  // none for a date record
        QDate data;                    // date in force after this record
    };

    void avancaAte(const QDateTime& t);  // simulated time
    void acumula(qint64 ms);
    void agendaProximo();
    QDateTime fimDoTurno(const QDateTime& ligou) const;
    QDateTime proximoInicio(const QDateTime& depois) const;
    int sorteia(int min, int max);
    void aplica(TipoEvento tipo);

    const Barramento* bus_ = nullptr;
    qint64 deslocamentoMs_ = 0;  // servo clock - simulated time
    uint32_t contador_ = 0;
    double fracaoPecas_ = 0;
    double pecasPorHora_ = 60;
    qint64 trabalhoMs_ = 0, paradoMs_ = 0, energizadoMs_ = 0;
    QDateTime ultimoTrabalho_, ultimaPeca_;  // simulated time, for the watchdogs

    Estado estado_ = Estado::Desligado;
    QDateTime cursor_;        // simulated time processed up to
    QDateTime proximo_;       // next generated event (simulated time)
    TipoEvento proximoTipo_ = TipoEvento::HLinOn;
    QDateTime fimTurno_;
    std::mt19937 rng_;

    QByteArray dados_;
    QList<Registro> registros_;
    QDate ultimaData_;  // date of the last date-bearing record held
    int qtdReportada_ = 0;
};

// A reply as it goes on the wire: its bytes start `atrasoMs` after the
// request's last byte has arrived.
struct Resposta {
    QByteArray bytes;
    int atrasoMs = 0;
};

class Barramento {
public:
    explicit Barramento(const OpcoesModelo& opcoes = {});

    // Advances the simulated world to `msReais` real milliseconds after the start.
    void defineTempoReal(qint64 msReais);
    QDateTime agora() const { return agora_; }
    const OpcoesModelo& opcoes() const { return op_; }
    void defineAceleracao(double a);
    void defineTurnaround(int ms) { op_.turnaroundMs = ms; }

    // The line settings the servos use now.
    Linha linha() const { return linha_; }
    // Whether a frame sent with these settings is understood (with automatic
    // settings, the first call adopts them).
    bool linhaConfere(int baud, Paridade p);
    // Wire time of n characters at the bus speed (11 bits each), in ms.
    double tempoBytesMs(int n) const { return n * 11000.0 / linha_.baud; }
    uint8_t configuracao() const { return config_; }

    // One request; nothing when no servo answers (broadcast, bad frame,
    // nobody at that address, injected silence).
    std::optional<Resposta> trata(const QByteArray& quadro);

    int quantidade() const { return int(servos_.size()); }
    ServoSimulado* servo(int endereco);            // first servo with that address
    ServoSimulado& porIndice(int i) { return *servos_[i]; }

    // Requests handled (for the program's log and the benchmark).
    qint64 pedidos = 0;

private:
    QByteArray respostaDe(ServoSimulado& s, const QByteArray& q);
    void aplicaFalha(ServoSimulado& s, QByteArray& r, int& atraso);

    OpcoesModelo op_;
    QDateTime inicio_, agora_;
    qint64 msReais_ = 0;
    qint64 msReaisBase_ = 0;       // real ms at the last change of speed-up
    QDateTime simBase_;            // simulated moment at that change
    Linha linha_;
    bool linhaFixada_ = true;
    uint8_t config_ = 0;
    std::vector<std::unique_ptr<ServoSimulado>> servos_;
    std::mt19937 rngFalhas_;
};

}  // namespace sim
