/*
 * Simulates a bus of servos answering Modbus RTU requests, so the master can be exercised without
 * hardware. Barramento builds each servo from the options, generates a seeded pseudo-random
 * history of power-on, work, stop and power-off events over the days before the start, then
 * advances every servo as real time, scaled by the acceleration, reaches it through
 * defineTempoReal. trata checks the CRC, has each servo at the address build its reply in
 * respostaDe, applies the servo's configured fault and merges replies that collide. Each servo
 * keeps its datalogger as raw bytes plus a parallel list of Registro entries, so a release removes
 * only whole records that a read of the byte count has already reported.
 */
#include "lib/modelo.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace sim {

// ---- CRC ------------------------------------------------------------------

uint16_t Crc16(const uint8_t* dados, int n) {
    // Table-driven, unlike the master's bitwise one: the two are checked against each other.
    static const auto tabela = [] {
        // The table is built once: each byte value goes through eight shifts with the reflected
        // polynomial 0xA001, and the CRC starts at 0xFFFF, as Modbus CRC-16 does.
        std::array<uint16_t, 256> t{};
        for (int i = 0; i < 256; ++i) {
            uint16_t c = uint16_t(i);
            for (int b = 0; b < 8; ++b)
                c = (c & 1) ? uint16_t((c >> 1) ^ 0xA001) : uint16_t(c >> 1);
            t[i] = c;
        }
        return t;
    }();
    uint16_t crc = 0xFFFF;
    for (int i = 0; i < n; ++i)
        crc = uint16_t((crc >> 8) ^ tabela[(crc ^ dados[i]) & 0xFF]);
    return crc;
}

// The CRC goes low byte first, so the CRC of the whole frame, its own two bytes included, comes
// out 0.
void AnexaCrc(QByteArray& q) {
    const uint16_t c = Crc16(reinterpret_cast<const uint8_t*>(q.constData()), int(q.size()));
    q.append(char(c & 0xFF));
    q.append(char(c >> 8));
}

// Relies on that zero property, so the two CRC bytes need not be split off; frames of fewer than 2
// bytes cannot hold a CRC.
bool CrcBom(const QByteArray& q) {
    return q.size() >= 2 && Crc16(reinterpret_cast<const uint8_t*>(q.constData()), int(q.size())) == 0;
}

namespace {
uint8_t u8(const QByteArray& q, int i) { return uint8_t(q.at(i)); }
QString dois(int v) { return QStringLiteral("%1").arg(v, 2, 10, QChar('0')); }
// For example 0x59 gives 5*10+9 = 59; nibbles above 9 are not checked.
int deBCD(uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); }
// Qt counts Monday as 1 and Sunday as 7, so Sunday 7 maps to 1, Monday to 2 and Saturday 6 to 7.
int diaSemana(const QDate& d) { return d.dayOfWeek() % 7 + 1; }  // 1 = Sunday
void poe32(QByteArray& b, int pos, uint32_t v) {
    b[pos] = char(v >> 24);
    b[pos + 1] = char(v >> 16);
    b[pos + 2] = char(v >> 8);
    b[pos + 3] = char(v);
}
// An exception reply: the function with its top bit set (0x03 becomes 0x83), one code byte, then
// the CRC.
QByteArray excecao(uint8_t a, uint8_t fn, uint8_t codigo) {
    QByteArray r;
    r.append(char(a));
    r.append(char(fn | 0x80));
    r.append(char(codigo));
    AnexaCrc(r);
    return r;
}
}  // namespace

// ---- Events ---------------------------------------------------------------

QString Evento::coluna() const {
    switch (tipo) {
    case TipoEvento::Hoff: return QStringLiteral("Hoff");
    case TipoEvento::HLinOff: return QStringLiteral("HLinOff");
    case TipoEvento::Hon: return QStringLiteral("Hon");
    case TipoEvento::HLinOn: return QStringLiteral("HLinOn");
    }
    return {};
}

QString Evento::hora() const {
    const QTime t = momento.time();
    return dois(t.hour()) + ':' + dois(t.minute()) + ':' + dois(t.second());
}

QString Evento::data() const {
    const QDate d = momento.date();
    // The year keeps only 5 bits, as in the records: 2037 gives 37 & 0x1F = 5 and prints as
    // "/2005".
    return dois(d.day()) + '/' + dois(d.month()) + QStringLiteral("/20") + dois((d.year() - 2000) & 0x1F);
}

// ---- Servo ------------------------------------------------------------------

QDateTime ServoSimulado::relogio() const { return cursor_.addMSecs(deslocamentoMs_); }

// The clock is kept as an offset from the simulated cursor, so after being set it keeps running
// with the cursor.
void ServoSimulado::defineRelogio(const QDateTime& t) { deslocamentoMs_ = cursor_.msecsTo(t); }

void ServoSimulado::zeraHorimetro() { trabalhoMs_ = paradoMs_ = energizadoMs_ = 0; }

// 30 bytes: 0-3 energized time in hundredths of an hour, 4-9 and 24-29 energized and working time
// as 32-bit hours, minute and second, 14-19 stopped time, 20-23 working hundredths; 10-13 stay
// zero. For 90 minutes energized, 5400000/36000 = 150.
QByteArray ServoSimulado::blocoHorimetro() const {
    QByteArray b(30, '\0');
    auto hms = [&b](int pos, qint64 ms) {
        const qint64 s = ms / 1000;
        poe32(b, pos, uint32_t(s / 3600));
        b[pos + 4] = char((s / 60) % 60);
        b[pos + 5] = char(s % 60);
    };
    poe32(b, 0, uint32_t(energizadoMs_ / 36000));  // hundredths of an hour
    hms(4, energizadoMs_);
    hms(14, paradoMs_);
    poe32(b, 20, uint32_t(trabalhoMs_ / 36000));
    hms(24, trabalhoMs_);
    return b;
}

// A forced status wins and an off servo reports 0; bit 0 is set when no piece was counted within
// wdtContador seconds, bit 1 when it has been idle longer than wdtHorimetro seconds, and a zero
// setting disables its bit.
uint16_t ServoSimulado::statusFalha() const {
    if (statusForcado)
        return *statusForcado;
    if (!ligado())
        return 0;
    uint16_t s = 0;
    if (wdtContador > 0 && ultimaPeca_.msecsTo(cursor_) > qint64(wdtContador) * 1000)
        s |= 1;
    if (wdtHorimetro > 0 && !trabalhando() && ultimoTrabalho_.msecsTo(cursor_) > qint64(wdtHorimetro) * 1000)
        s |= 2;
    return s;
}

QList<Evento> ServoSimulado::eventos() const {
    QList<Evento> l;
    for (const Registro& r : registros_)
        if (r.evento)
            l << *r.evento;
    return l;
}

// Power-on becomes one 7-byte record; any other event a 3-byte record, preceded by a 4-byte date
// record when its date differs from the last one written. The event kind's value is ORed into the
// last byte, with the 5-bit year or with the hour.
void ServoSimulado::registraEvento(TipoEvento tipo, const QDateTime& t) {
    const QDate d = t.date();
    const QTime h = t.time();
    const uint8_t ano = uint8_t((d.year() - 2000) & 0x1F);
    const uint8_t k = uint8_t(tipo);
    QByteArray novo;
    QList<Registro> regs;
    if (tipo == TipoEvento::HLinOn) {
        // Power on carries its full date and time.
        const char r[7] = {char(h.second()), char(h.minute()), char(h.hour()), char(d.day()),
                           char(d.month()), char(diaSemana(d)), char(k | ano)};
        novo.append(r, 7);
        regs << Registro{7, Evento{tipo, t}, d};
    } else {
        if (d != ultimaData_) {
            const char r[4] = {char(d.day()), char(d.month()), char(diaSemana(d)), char(0x80 | ano)};
            novo.append(r, 4);
            regs << Registro{4, std::nullopt, d};
        }
        const char r[3] = {char(h.second()), char(h.minute()), char(k | h.hour())};
        novo.append(r, 3);
        regs << Registro{3, Evento{tipo, t}, d};
    }
    // All or nothing: neither the date record nor the event is kept and ultimaData_ stays, so the
    // next event still writes its date.
    if (dados_.size() + novo.size() > Capacidade)
        return;  // full: the event is lost, as on the device
    dados_ += novo;
    registros_ += regs;
    ultimaData_ = d;
}

// Setting the last date first suppresses the date record, so an event other than power-on takes
// only its 3 bytes.
void ServoSimulado::registraSoHora(TipoEvento tipo, const QDateTime& t) {
    ultimaData_ = t.date();
    registraEvento(tipo, t);
}

void ServoSimulado::apagaDatalogger() {
    dados_.clear();
    registros_.clear();
    ultimaData_ = QDate();
    qtdReportada_ = 0;
}

// qtdReportada_ is set when a read covers register 4. Example: records of 4, 3 and 3 bytes with 8
// reported free the first two (7 bytes); the last record is kept, with a new 4-byte record of the
// freed date in front.
void ServoSimulado::liberaDatalogger() {
    // Only whole records already reported go: events recorded after the byte
    // count was read stay for the next collection.
    const int livres = std::min<int>(qtdReportada_, int(dados_.size()));
    int cortados = 0;
    QDate emVigor;
    while (!registros_.isEmpty() && cortados + registros_.first().tamanho <= livres) {
        cortados += registros_.first().tamanho;
        emVigor = registros_.takeFirst().data;
    }
    dados_.remove(0, cortados);
    // What is left must not lean on a date that went with the freed bytes.
    if (!registros_.isEmpty() && registros_.first().tamanho == 3 && emVigor.isValid()) {
        const QDate d = emVigor;
        const char r[4] = {char(d.day()), char(d.month()), char(diaSemana(d)),
                           char(0x80 | ((d.year() - 2000) & 0x1F))};
        dados_.prepend(QByteArray(r, 4));
        registros_.prepend(Registro{4, std::nullopt, d});
    }
    // With no records left, the next event will write its date again.
    if (registros_.isEmpty()) {
        dados_.clear();
        ultimaData_ = QDate();
    }
    // A second release without a new read of the byte count frees nothing.
    qtdReportada_ = 0;
}

// Registers 0-3 give the clock, 4 the datalogger byte count, 6 the address, 7 the line
// configuration, 8-9 the counter high and low, 16-17 the watchdogs, 18 the status; unlisted
// registers below 50 read 0.
uint16_t ServoSimulado::registro(int r) const {
    const QDateTime c = relogio();
    const QDate d = c.date();
    const QTime h = c.time();
    switch (r) {
    case 0: return uint16_t(h.second() << 8 | h.minute());
    case 1: return uint16_t(h.hour() << 8 | d.day());
    case 2: return uint16_t(d.month() << 8 | diaSemana(d));
    case 3: return uint16_t(((d.year() - 2000) & 0xFF) << 8);
    case 4: return uint16_t(dados_.size());
    case 6: return endereco;
    case 7: return bus_ ? bus_->configuracao() : 0;
    case 8: return uint16_t(contador_ >> 16);
    case 9: return uint16_t(contador_ & 0xFFFF);
    case 16: return wdtHorimetro;
    case 17: return wdtContador;
    case 18: return statusFalha();
    default: break;
    }
    // From register 50 on, each register carries two datalogger bytes, high first, zero past the
    // end: register 52 gives bytes 4 and 5.
    if (r >= 50) {
        const int k = 2 * (r - 50);
        const uint8_t hi = k < dados_.size() ? u8(dados_, k) : 0;
        const uint8_t lo = k + 1 < dados_.size() ? u8(dados_, k + 1) : 0;
        return uint16_t(hi << 8 | lo);
    }
    return 0;
}

// ---- History generator -----------------------------------------------------

int ServoSimulado::sorteia(int min, int max) {
    // Inclusive on both ends: sorteia(3, 5) returns 3 plus the draw modulo 3.
    return min + int(rng_() % uint32_t(max - min + 1));
}

// A continuous servo runs to 06:00 on Saturday of the week it powered on (a Tuesday start ends
// four days later); one shift ends at 14:00, two shifts at 22:00, both at 12:00 on Saturdays.
QDateTime ServoSimulado::fimDoTurno(const QDateTime& ligou) const {
    const QDate d = ligou.date();
    const bool sabado = d.dayOfWeek() == 6;
    switch (turno) {
    case Turno::Continuo: return QDateTime(d.addDays(6 - d.dayOfWeek()), QTime(6, 0));
    case Turno::UmTurno: return QDateTime(d, QTime(sabado ? 12 : 14, 0));
    case Turno::DoisTurnos: return QDateTime(d, QTime(sabado ? 12 : 22, 0));
    }
    return QDateTime(d, QTime(22, 0));
}

// Starts are at 05:50; from 05:30 on the same day is no longer a candidate. Continuous servos
// start only on Mondays, one shift Monday to Friday, two shifts Monday to Saturday.
QDateTime ServoSimulado::proximoInicio(const QDateTime& depois) const {
    QDate d = depois.date();
    if (depois.time() >= QTime(5, 30))
        d = d.addDays(1);
    for (;; d = d.addDays(1)) {
        const int dia = d.dayOfWeek();  // 1 = Monday
        if (turno == Turno::Continuo ? dia == 1 : turno == Turno::UmTurno ? dia <= 5 : dia <= 6)
            return QDateTime(d, QTime(5, 50));
    }
}

// Off: power-on up to 20 minutes after the next start. Idle: work resumes in 3 to 40 minutes
// unless that passes the shift end, then power-off 1 to 10 minutes after it. Working: a stop in 15
// to 150 minutes, or at the shift end plus up to 5 minutes.
void ServoSimulado::agendaProximo() {
    const QDateTime& t = cursor_;
    switch (estado_) {
    case Estado::Desligado:
        proximo_ = proximoInicio(t).addSecs(sorteia(0, 1200));
        proximoTipo_ = TipoEvento::HLinOn;
        break;
    case Estado::Ligado: {
        const QDateTime volta = t.addSecs(sorteia(3 * 60, 40 * 60));
        if (volta < fimTurno_) {
            proximo_ = volta;
            proximoTipo_ = TipoEvento::Hon;
        } else {
            proximo_ = std::max(t, fimTurno_).addSecs(sorteia(60, 600));
            proximoTipo_ = TipoEvento::HLinOff;
        }
        break;
    }
    case Estado::Trabalhando: {
        const QDateTime para = t.addSecs(sorteia(15 * 60, 150 * 60));
        proximo_ = para < fimTurno_ ? para : std::max(t.addSecs(1), fimTurno_.addSecs(sorteia(0, 300)));
        proximoTipo_ = TipoEvento::Hoff;
        break;
    }
    }
    // Keeps every event strictly after the cursor, so avancaAte always moves forward and its loop
    // ends.
    if (proximo_ <= t)
        proximo_ = t.addSecs(1);
}

void ServoSimulado::acumula(qint64 ms) {
    if (ms <= 0)
        return;
    const QDateTime fim = cursor_.addMSecs(ms);
    if (estado_ == Estado::Ligado) {
        paradoMs_ += ms;
        energizadoMs_ += ms;
    } else if (estado_ == Estado::Trabalhando) {
        trabalhoMs_ += ms;
        energizadoMs_ += ms;
        ultimoTrabalho_ = fim;
        fracaoPecas_ += ms * pecasPorHora_ / 3.6e6;
        const double inteiras = std::floor(fracaoPecas_);
        if (inteiras >= 1) {
            contador_ += uint32_t(inteiras);
            fracaoPecas_ -= inteiras;
            ultimaPeca_ = fim;
        }
    }
}

void ServoSimulado::aplica(TipoEvento tipo) {
    switch (tipo) {
    case TipoEvento::HLinOn:
        estado_ = Estado::Ligado;
        fimTurno_ = fimDoTurno(cursor_);
        ultimoTrabalho_ = ultimaPeca_ = cursor_;
        break;
    case TipoEvento::Hon: estado_ = Estado::Trabalhando; break;
    case TipoEvento::Hoff: estado_ = Estado::Ligado; break;
    case TipoEvento::HLinOff: estado_ = Estado::Desligado; break;
    }
    // The record carries the servo's own clock, offset included, not the cursor.
    registraEvento(tipo, relogio());
}

// Plays each scheduled event up to t, accruing the time before each, then accrues the remainder;
// the cursor never moves back.
void ServoSimulado::avancaAte(const QDateTime& t) {
    while (proximo_.isValid() && proximo_ <= t) {
        acumula(cursor_.msecsTo(proximo_));
        cursor_ = proximo_;
        aplica(proximoTipo_);
        agendaProximo();
    }
    acumula(cursor_.msecsTo(t));
    if (t > cursor_)
        cursor_ = t;
}

// ---- Bus --------------------------------------------------------------------

Barramento::Barramento(const OpcoesModelo& opcoes)
    : op_(opcoes), linha_(opcoes.linha), linhaFixada_(!opcoes.linhaAutomatica),
      rngFalhas_(opcoes.semente ^ 0x5EED) {
    inicio_ = op_.inicio.isValid() ? op_.inicio : QDateTime::currentDateTime();
    // The start is cut to whole seconds.
    inicio_ = inicio_.addMSecs(-inicio_.time().msec());
    agora_ = simBase_ = inicio_;
    config_ = uint8_t((linha_.baud == 19200 ? 1 : 0) |
                      (linha_.paridade == Paridade::Impar  ? 0x30
                       : linha_.paridade == Paridade::Par ? 0x20
                                                          : 0));
    // History starts at midnight diasHistorico days before the start.
    const QDateTime historia(inicio_.date().addDays(-op_.diasHistorico), QTime(0, 0));
    static const Turno padrao[4] = {Turno::DoisTurnos, Turno::UmTurno, Turno::Continuo, Turno::DoisTurnos};
    for (int i = 0; i < op_.servos; ++i) {
        auto s = std::make_unique<ServoSimulado>();
        ServoSimulado& v = *s;
        v.bus_ = this;
        v.endereco = uint8_t(i + 1);
        v.turno = padrao[i % 4];
        // Seeded from the run's seed and the address, so servos differ from one another while a
        // run with the same seed repeats exactly.
        v.rng_.seed(op_.semente * 1000003u + uint32_t(i + 1));
        // Each servo's clock is off by up to 90 seconds either way.
        v.deslocamentoMs_ = qint64(v.sorteia(-90, 90)) * 1000;
        v.contador_ = uint32_t(v.sorteia(1000, 500000));
        v.pecasPorHora_ = v.sorteia(30, 240);
        v.trabalhoMs_ = qint64(v.sorteia(50, 3000)) * 3600000 + v.sorteia(0, 3599999);
        v.paradoMs_ = qint64(v.sorteia(10, 800)) * 3600000 + v.sorteia(0, 3599999);
        v.energizadoMs_ = v.trabalhoMs_ + v.paradoMs_;
        v.cursor_ = historia;
        v.ultimoTrabalho_ = v.ultimaPeca_ = historia;
        const int dia = historia.date().dayOfWeek();
        // A continuous servo whose history starts Monday to Friday begins powered, mid-shift.
        if (v.turno == Turno::Continuo && dia <= 5) {
            // Already running when the history starts.
            v.estado_ = ServoSimulado::Estado::Ligado;
            v.fimTurno_ = v.fimDoTurno(historia);
        }
        v.agendaProximo();
        v.avancaAte(inicio_);
        servos_.push_back(std::move(s));
    }
}

// Simulated time is the base plus the real time since the last rebase times the acceleration: at
// 60, 2000 ms after the base gives 120 s. Earlier real times, and results not past the current
// time, are ignored.
void Barramento::defineTempoReal(qint64 msReais) {
    if (msReais < msReais_)
        return;
    msReais_ = msReais;
    const QDateTime t = simBase_.addMSecs(qint64(double(msReais_ - msReaisBase_) * op_.aceleracao));
    if (t <= agora_)
        return;
    agora_ = t;
    for (auto& s : servos_)
        s->avancaAte(agora_);
}

// Rebases at the current moment so the new rate applies only from now; negative values become 0,
// which freezes time.
void Barramento::defineAceleracao(double a) {
    simBase_ = agora_;
    msReaisBase_ = msReais_;
    op_.aceleracao = std::max(0.0, a);
}

// With the automatic line, the first settings the master tries become the line; afterwards only
// matching settings are answered. ~0x33 clears the baud bits 0-1 and parity bits 4-5 before
// setting them.
bool Barramento::linhaConfere(int baud, Paridade p) {
    if (!linhaFixada_) {
        linha_ = {baud, p};
        linhaFixada_ = true;
        config_ = uint8_t((config_ & ~0x33) | (baud == 19200 ? 1 : 0) |
                          (p == Paridade::Impar ? 0x30 : p == Paridade::Par ? 0x20 : 0));
    }
    return baud == linha_.baud && p == linha_.paridade;
}

ServoSimulado* Barramento::servo(int endereco) {
    for (auto& s : servos_)
        if (s->endereco == endereco)
            return s.get();
    return nullptr;
}

std::optional<Resposta> Barramento::trata(const QByteArray& q) {
    // Every request is counted, short or failing the CRC included.
    ++pedidos;
    if (q.size() < 4 || !CrcBom(q))
        return std::nullopt;
    const uint8_t a = u8(q, 0);
    // Address 0 reaches every servo, which acts on it, but nothing answers.
    if (a == 0) {
        for (auto& s : servos_)
            respostaDe(*s, q);
        return std::nullopt;
    }
    QList<ServoSimulado*> alvos;
    for (auto& s : servos_)
        if (s->endereco == a)
            alvos << s.get();
    std::optional<Resposta> res;
    for (ServoSimulado* s : alvos) {
        QByteArray r = respostaDe(*s, q);
        int atraso = op_.turnaroundMs;
        aplicaFalha(*s, r, atraso);
        if (r.isEmpty())
            continue;
        if (!res) {
            res = Resposta{r, atraso};
        } else {
            // Two servos at one address talk at once: the bus keeps the dominant bits.
            QByteArray& m = res->bytes;
            // The longer reply becomes the base: overlapping bytes are ANDed, its tail stays, and
            // the earliest delay wins.
            if (r.size() > m.size())
                std::swap(m, r);
            for (int i = 0; i < r.size(); ++i)
                m[i] = char(u8(m, i) & u8(r, i));
            res->atrasoMs = std::min(res->atrasoMs, atraso);
        }
    }
    return res;
}

void Barramento::aplicaFalha(ServoSimulado& s, QByteArray& r, int& atraso) {
    const Falha& f = s.falha;
    // The fault's delay applies even when it has no fault type; the fault itself fires with its
    // probability, drawn in millionths per reply.
    atraso += f.atrasoMs;
    if (f.tipo == TipoFalha::Nenhuma || r.isEmpty())
        return;
    if (f.probabilidade < 1.0 && double(rngFalhas_() % 1000000) / 1e6 >= f.probabilidade)
        return;
    switch (f.tipo) {
    case TipoFalha::Nenhuma: break;
    case TipoFalha::SemResposta: r.clear(); break;
    case TipoFalha::CrcErrado: r[r.size() - 1] = char(u8(r, int(r.size()) - 1) ^ 0x5A); break;
    // Keeps at most bytesCurta bytes and always at least one byte fewer than the full reply.
    case TipoFalha::Curta: r.truncate(std::max(0, std::min<int>(f.bytesCurta, int(r.size()) - 1))); break;
    case TipoFalha::OutroEndereco:
        r.chop(2);
        // The wrong address is the next one, wrapping 247 to 1, with a fresh CRC so only the
        // address betrays it.
        r[0] = char(s.endereco % 247 + 1);
        AnexaCrc(r);
        break;
    // Masking the top bit recovers the function when the reply is already an exception.
    case TipoFalha::Excecao: r = excecao(s.endereco, u8(r, 1) & 0x7F, 0x04); break;
    }
}

// Only functions 0x03 (read) and 0x10 (write) are served; any other gets exception 0x01.
QByteArray Barramento::respostaDe(ServoSimulado& s, const QByteArray& q) {
    const uint8_t a = s.endereco;
    const uint8_t fn = u8(q, 1);
    const int n = int(q.size());
    if (fn == 0x03) {
        // A read request is exactly 8 bytes: address, function, register, count and CRC.
        if (n != 8)
            return excecao(a, fn, 0x03);
        const int r = u8(q, 2) << 8 | u8(q, 3);
        const int qtd = u8(q, 4) << 8 | u8(q, 5);
        QByteArray res;
        res.append(char(a));
        res.append(char(0x03));
        if (r == 14) {
            // The hour meter answers its whole block whatever the count asked.
            res.append(char(30));
            res += s.blocoHorimetro();
        } else {
            if (qtd < 1 || qtd > 125)
                return excecao(a, fn, 0x03);
            // Registers end at 4150, 50 plus 4100: a read of 125 from 4100 reaches 4225 and gets
            // exception 0x02.
            if (r + qtd > 50 + 4100)
                return excecao(a, fn, 0x02);
            // A read whose range includes register 4 fixes how many bytes the next release may
            // free.
            if (r <= 4 && r + qtd > 4)
                s.qtdReportada_ = int(s.dados_.size());
            res.append(char(2 * qtd));
            for (int i = 0; i < qtd; ++i) {
                const uint16_t v = s.registro(r + i);
                res.append(char(v >> 8));
                res.append(char(v & 0xFF));
            }
        }
        AnexaCrc(res);
        return res;
    }
    if (fn != 0x10)
        return excecao(a, fn, 0x01);
    if (n < 9)
        return excecao(a, fn, 0x03);
    const int r = u8(q, 2) << 8 | u8(q, 3);
    const int qtd = u8(q, 4) << 8 | u8(q, 5);
    const int bc = u8(q, 6);
    // The success reply echoes function, register and count under the servo's own address, with a
    // new CRC.
    QByteArray ok = q.left(6);
    ok[0] = char(a);
    AnexaCrc(ok);
    // Clock setting: 17 bytes, with BCD second, minute, hour, day, month and, skipping byte 12,
    // the year; an impossible date gets exception 0x03.
    if (n == 17 && r == 0 && qtd == 4 && bc == 8) {
        const int seg = deBCD(u8(q, 7)), min = deBCD(u8(q, 8)), hora = deBCD(u8(q, 9));
        const int dia = deBCD(u8(q, 10)), mes = deBCD(u8(q, 11)), ano = deBCD(u8(q, 13));
        const QDateTime t(QDate(2000 + ano, mes, dia), QTime(hora, min, seg));
        if (!t.isValid())
            return excecao(a, fn, 0x03);
        s.defineRelogio(t);
        return ok;
    }
    // Single-register writes at 4, 12 and 14 release, erase or zero the hour meter; the value
    // written is ignored.
    if (n == 9 && qtd == 1 && bc == 2) {
        switch (r) {
        case 4: s.liberaDatalogger(); return ok;
        case 12: s.apagaDatalogger(); return ok;
        case 14: s.zeraHorimetro(); return ok;
        default: return excecao(a, fn, 0x02);
        }
    }
    // Address change carries the new address in byte 8 with a byte count of 0; only 1 to 247 is
    // accepted.
    if (n == 11 && r == 6 && qtd == 1 && bc == 0) {
        const uint8_t novo = u8(q, 8);
        if (novo < 1 || novo > 247)
            return excecao(a, fn, 0x03);
        s.endereco = novo;
        return ok;
    }
    if (n == 11 && qtd == 1 && bc == 2 && u8(q, 2) == 0 && u8(q, 7) == 0 && u8(q, 8) == u8(q, 3)) {
        // Configuration: register field and value both carry the byte.
        const uint8_t c = u8(q, 8);
        config_ = c;
        // Only codes 0 and 1 change the baud; 2 and 3 keep it, and parity 0x10 keeps the parity.
        if ((c & 0x03) <= 1)
            linha_.baud = (c & 0x03) ? 19200 : 9600;
        switch (c & 0x30) {
        case 0x00: linha_.paridade = Paridade::Nenhuma; break;
        case 0x20: linha_.paridade = Paridade::Par; break;
        case 0x30: linha_.paridade = Paridade::Impar; break;
        default: break;
        }
        linhaFixada_ = true;
        return ok;
    }
    // Two-register writes: at 8 the counter from bytes 7-10, high first; at 16 both watchdogs in
    // seconds.
    if (n == 13 && qtd == 2 && bc == 4) {
        if (r == 8) {
            s.defineContador(uint32_t(u8(q, 7)) << 24 | uint32_t(u8(q, 8)) << 16 | uint32_t(u8(q, 9)) << 8 |
                             u8(q, 10));
            return ok;
        }
        if (r == 16) {
            s.wdtHorimetro = uint16_t(u8(q, 7) << 8 | u8(q, 8));
            s.wdtContador = uint16_t(u8(q, 9) << 8 | u8(q, 10));
            return ok;
        }
        return excecao(a, fn, 0x02);
    }
    return excecao(a, fn, 0x03);
}

}  // namespace sim
