// The collection's two costs, printed by one command:
//  1. decoding and applying a 65535-byte datalogger (21845 rows) into tbHorimetro;
//  2. collecting one servo with an 8190-byte datalogger at 9600 and 19200
//     baud, with fixed and with fast pacing: on a virtual clock (the sum of
//     the waits), and for real through QSerialPort over the simulator on a
//     pseudo-terminal (skipped with --sem-pty), against the wire time of the
//     bytes exchanged;
//  3. the same collection through a network gateway on loopback (the
//     simulator on TCP, raw RTU and Modbus TCP): paced at 9600 baud against
//     the wire time, and unpaced against the same collection with the model
//     answering in-process (what the network adds).
// Usage: bench_coleta [repetitions] [--sem-pty]
#include "comum.h"
#include "collection/coleta.h"
#include "collection/grava_eventos.h"
#include "aplicacao.h"
#include "lib/modelo.h"
#include "lib/servidor_pty.h"
#include "lib/servidor_tcp.h"
#include "link/fabrica.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <optional>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <vector>

namespace {
using bench::SemTela;

class RelogioVirtual : public Relogio {
public:
    void espera(int ms) override { ms_ += ms; }
    QDateTime agora() const override { return inicio_.addMSecs(ms_); }
    qint64 ms() const { return ms_; }

private:
    QDateTime inicio_ = QDateTime(QDate(2024, 5, 22), QTime(14, 30, 45));
    qint64 ms_ = 0;
};

// The device model behind the port interface on the virtual clock: a reply's
// bytes arrive at the wire time of the bus speed.
class PortaVirtual : public PortaSerial {
public:
    PortaVirtual(RelogioVirtual& r, const sim::OpcoesModelo& o) : relogio(r), modelo(o) {}
    void defineNome(const QString&) override {}
    QString nome() const override { return QStringLiteral("virtual"); }
    void defineVelocidade(qint32) override {}
    qint32 velocidade() const override { return baud; }
    void defineParidade(Paridade, int) override {}
    Paridade paridade() const override { return Paridade::Nenhuma; }
    int bitsParada() const override { return 2; }
    bool abre() override { return aberta_ = true; }
    void fecha() override { aberta_ = false; }
    bool aberta() const override { return aberta_; }
    bool descarta() override {
        while (!fila_.empty() && fila_.front().first <= relogio.ms())
            fila_.pop_front();
        return true;
    }
    bool escreve(const QByteArray& q) override {
        bytesFio += q.size();
        const auto r = modelo.trata(q);
        if (!r)
            return true;
        bytesFio += r->bytes.size();
        const double inicio = double(relogio.ms()) + modelo.tempoBytesMs(int(q.size())) + r->atrasoMs;
        for (int k = 0; k < r->bytes.size(); ++k)
            fila_.emplace_back(qint64(inicio + modelo.tempoBytesMs(k + 1)), r->bytes[k]);
        return true;
    }
    qint64 bytesEsperando() override {
        return std::count_if(fila_.begin(), fila_.end(), [this](const auto& c) { return c.first <= relogio.ms(); });
    }
    QByteArray le(qint64 n) override {
        QByteArray r;
        while (n-- > 0 && !fila_.empty() && fila_.front().first <= relogio.ms()) {
            r.append(fila_.front().second);
            fila_.pop_front();
        }
        return r;
    }
    RelogioVirtual& relogio;
    sim::Barramento modelo;
    qint64 bytesFio = 0;
    qint32 baud = 9600;

private:
    bool aberta_ = false;
    std::deque<std::pair<qint64, char>> fila_;
};

// A working directory with the installed database and log.
struct Bancada {
    QTemporaryDir dir;
    SemTela tela;
    Aplicacao app{dir.path()};
    Bancada() {
        for (const char* f : {"KV4620.sqlite", "KV_4620Log.txt", "KV4620makina.txt"})
            bench::copiaDados(dir.path(), QLatin1String(f));
        app.principal = &tela;
        app.lista.carrega(app.arquivo(Aplicacao::ArquivoMaquinas));
        app.selecao.EnderecosSelecionados[1] = 1;
        app.selecao.QtdSelecionados = 1;
        app.selecao.IndiceSelecao = 1;
        app.selecao.TextoSelecao = QStringLiteral("1");
        app.lista.defineAtual(1);
        app.banco.SqlDset1.abre();
    }
};

// Exactly n bytes of events of one day in a servo's datalogger.
void Preenche(sim::ServoSimulado& s, int n) {
    s.apagaDatalogger();
    int ligacoes = 1;
    while ((n - 7 * ligacoes) % 3 != 0)
        ++ligacoes;
    QDateTime t(QDate(2024, 5, 20), QTime(6, 0, 0));
    for (int i = 0; i < ligacoes; ++i)
        s.registraEvento(sim::TipoEvento::HLinOn, t = t.addSecs(1));
    for (int i = 0; i < (n - 7 * ligacoes) / 3; ++i)
        s.registraEvento(i % 2 ? sim::TipoEvento::Hoff : sim::TipoEvento::Hon, t = t.addSecs(1));
}

sim::OpcoesModelo Opcoes() {
    sim::OpcoesModelo o;
    o.servos = 1;
    o.inicio = QDateTime(QDate(2024, 5, 22), QTime(14, 30, 45));
    o.diasHistorico = 0;
    o.aceleracao = 0;
    return o;
}

// Decoding and storing against the plain loop storing the same rows, taken
// in turns so both see the same machine.
void decodificacao(int repeticoes) {
    Bancada b;
    b.app.relogio = std::make_unique<RelogioVirtual>();
    Tabela& t = b.app.banco.SqlDset1;
    const QString arquivo = t.caminhoArquivo();
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 65535 / 3; ++i) {
        bytes.push_back(uint8_t(i % 60));
        bytes.push_back(uint8_t(i / 60 % 60));
        bytes.push_back(uint8_t((i % 4) << 5 | 0x80 | (i / 3600 % 24)));
    }
    auto esvazia = [&] {
        bench::executaSql(arquivo, "DELETE FROM tbHorimetro");
        t.fecha();
        t.abre();
    };
    esvazia();
    std::vector<double> ms, cpu, base, baseCpu;
    bench::LinhasGravadas linhas;
    qint64 gravadas = 0;
    for (int r = 0; r < repeticoes; ++r) {
        std::copy(bytes.begin(), bytes.end(), b.app.coleta.AreaDatalogger.begin());
        b.app.coleta.QtdBytesDatalogger = 65535;
        b.app.coleta.ContadorLido = true;
        // Each repetition stores the same bytes as new ones.
        EsqueceGravados(t, b.app.selecao.atual());
        QElapsedTimer c;
        c.start();
        const double c0 = bench::cpuMs();
        DecodificaDatalogger(b.app, false);
        cpu.push_back(bench::cpuMs() - c0);
        ms.push_back(c.nsecsElapsed() / 1e6);
        gravadas = t.quantidade();
        if (r == 0)
            linhas = bench::leGravadas(arquivo, "tbHorimetro");
        esvazia();
        const bench::Tempo simples = bench::lacoSimples(arquivo, "tbHorimetro", linhas);
        base.push_back(simples.ms);
        baseCpu.push_back(simples.cpu);
        esvazia();
    }
    std::printf("decode and store 65535 bytes (%lld rows), median of %d; plain loop: the same rows "
                "through one prepared insert\n",
                gravadas, repeticoes);
    bench::razao("  wall time", bench::mediana(ms), bench::mediana(base), 1.5);
    bench::razao("  CPU time", bench::mediana(cpu), bench::mediana(baseCpu), 1.5);
}

// One collection of servo 1 (8190 datalogger bytes) and its figures.
struct Medida {
    double s = 0;    // seconds, virtual or real
    double fio = 0;  // wire time of every byte exchanged, s
    qint64 linhas = 0;
};

// On the virtual clock: the sum of the waits, the port's bytes on time.
Medida coletaVirtual(qint32 baud, bool rapida) {
    Bancada b;
    auto r = std::make_unique<RelogioVirtual>();
    RelogioVirtual& relogio = *r;
    b.app.relogio = std::move(r);
    sim::OpcoesModelo o = Opcoes();
    o.linha.baud = baud;
    auto p = std::make_unique<PortaVirtual>(relogio, o);
    PortaVirtual& porta = *p;
    porta.baud = baud;
    b.app.porta = std::move(p);
    b.app.link.ComunicacaoRapida = rapida;
    Preenche(*porta.modelo.servo(1), 8190);
    ColetaDatalogger(b.app);
    return {relogio.ms() / 1000.0, porta.bytesFio * 11.0 / baud, b.app.banco.SqlDset1.quantidade()};
}

// Collects servo 1 (8190 bytes) through the real port named `porta`, the
// server (already listening) serving from its own thread. Takes the server.
template <class Servidor>
Medida coletaServida(Servidor* servidor, const QString& porta, qint32 baud, bool rapida) {
    Preenche(*servidor->modelo().servo(1), 8190);
    std::atomic<qint64> bytes{0};
    servidor->aoTratar = [&bytes](const QByteArray& q, const QByteArray& r) { bytes += q.size() + r.size(); };
    QThread fio;
    servidor->moveToThread(&fio);
    fio.start();
    QMetaObject::invokeMethod(servidor, [servidor] { servidor->inicia(); }, Qt::QueuedConnection);
    Medida m;
    {
        Bancada b;
        b.app.porta = CriaPortaReal();
        b.app.relogio = CriaRelogioReal();
        b.app.porta->defineNome(porta);
        b.app.porta->defineVelocidade(baud);
        b.app.link.ComunicacaoRapida = rapida;
        QElapsedTimer c;
        c.start();
        ColetaDatalogger(b.app);
        m.s = c.nsecsElapsed() / 1e9;
        m.linhas = b.app.banco.SqlDset1.quantidade();
    }
    QMetaObject::invokeMethod(servidor, [servidor] { delete servidor; }, Qt::BlockingQueuedConnection);
    fio.quit();
    fio.wait();
    m.fio = bytes * 11.0 / baud;
    return m;
}

// Through the real port and real waits, the simulator serving a pseudo-terminal
// with a servo's turnaround. Empty when no pty.
std::optional<Medida> coletaPty(qint32 baud, bool rapida) {
    sim::OpcoesModelo o = Opcoes();
    o.linha.baud = baud;  // turnaround: the simulator's default, as a servo has it
    auto* servidor = new ServidorPty(o);
    QString erro;
    if (!servidor->cria(&erro)) {
        std::printf("collection through the real port: no pseudo-terminal (%s)\n", qPrintable(erro));
        delete servidor;
        return std::nullopt;
    }
    return coletaServida(servidor, servidor->caminho(), baud, rapida);
}

// Fixed and fast pacing against the wire time of the same bytes.
void pacing(qint32 baud, bool pty) {
    const Medida fixaV = coletaVirtual(baud, false), rapidaV = coletaVirtual(baud, true);
    std::printf("collect one servo, 8190 datalogger bytes (%lld rows) at %d baud; wire time %.2f s\n",
                rapidaV.linhas, baud, rapidaV.fio);
    std::printf("  virtual clock: fixed pacing %.2f s (%.2f x wire), fast pacing %.2f s (%.2f x wire)\n", fixaV.s,
                fixaV.s / fixaV.fio, rapidaV.s, rapidaV.s / rapidaV.fio);
    if (!pty)
        return;
    const auto fixa = coletaPty(baud, false);
    const auto rapida = coletaPty(baud, true);
    if (!fixa || !rapida)
        return;
    std::printf("  real port (pty, simulator turnaround %d ms): fixed pacing %.2f s (%.2f x wire), "
                "fast pacing %.2f s, %lld rows\n",
                Opcoes().turnaroundMs, fixa->s, fixa->s / fixa->fio, rapida->s, rapida->linhas);
    const double r = rapida->s / rapida->fio;
    std::printf("  %-46s %8.2f s / %8.2f s = %5.2f x (goal <= 1.15 x) %s\n", "fast pacing against wire time",
                rapida->s, rapida->fio, r, r <= 1.15 ? "ok" : "MISSED");
}
// The model answering in-process on the real clock after its own turnaround:
// the program's and the simulator's own time, no transport.
class PortaDireta : public PortaSerial {
public:
    PortaDireta(const sim::OpcoesModelo& o, bool delimitados) : modelo(o), delimitados_(delimitados) {}
    void defineNome(const QString&) override {}
    QString nome() const override { return QStringLiteral("direta"); }
    void defineVelocidade(qint32) override {}
    qint32 velocidade() const override { return 9600; }
    void defineParidade(Paridade, int) override {}
    Paridade paridade() const override { return Paridade::Nenhuma; }
    int bitsParada() const override { return 2; }
    bool abre() override { return aberta_ = true; }
    void fecha() override { aberta_ = false; }
    bool aberta() const override { return aberta_; }
    bool descarta() override { return fila_.clear(), true; }
    bool escreve(const QByteArray& q) override {
        if (const auto r = modelo.trata(q)) {
            fila_ += r->bytes;
            pronta_.start();
            atraso_ = r->atrasoMs;
        }
        return true;
    }
    // The reply is there after the servo's turnaround, as the simulator gives it.
    qint64 bytesEsperando() override { return pronta_.isValid() && pronta_.elapsed() < atraso_ ? 0 : fila_.size(); }
    QByteArray le(qint64 n) override {
        n = std::min(n, bytesEsperando());
        const QByteArray r = fila_.left(qsizetype(n));
        fila_.remove(0, r.size());
        return r;
    }
    QByteArray espia(qint64 n) override { return fila_.left(qsizetype(std::min(n, bytesEsperando()))); }
    bool quadrosDelimitados() const override { return delimitados_; }
    bool chegadaPeloFio() const override { return false; }
    sim::Barramento modelo;

private:
    bool aberta_ = false;
    bool delimitados_;
    QByteArray fila_;
    QElapsedTimer pronta_;
    int atraso_ = 0;
};

Medida coletaDireta(bool delimitados) {
    Bancada b;
    auto p = std::make_unique<PortaDireta>(Opcoes(), delimitados);
    Preenche(*p->modelo.servo(1), 8190);
    b.app.porta = std::move(p);
    b.app.relogio = CriaRelogioReal();
    b.app.link.ComunicacaoRapida = true;
    QElapsedTimer c;
    c.start();
    ColetaDatalogger(b.app);
    return {c.nsecsElapsed() / 1e9, 0, b.app.banco.SqlDset1.quantidade()};
}

// Fast pacing through the simulator on TCP at 9600 baud.
std::optional<Medida> coletaTcp(bool modbusTcp, bool ritmo) {
    OpcoesTcp t;
    t.modbusTcp = modbusTcp;
    t.ritmo = ritmo;
    auto* servidor = new ServidorTcp(Opcoes(), t);
    QString erro;
    if (!servidor->cria(&erro)) {
        std::printf("collection through a gateway: cannot listen (%s)\n", qPrintable(erro));
        delete servidor;
        return std::nullopt;
    }
    return coletaServida(servidor, servidor->url(), 9600, true);
}

void gateway(int repeticoes) {
    std::printf("collect one servo, 8190 datalogger bytes, fast pacing, through a gateway on loopback "
                "(median of %d)\n", repeticoes);
    for (const bool modbusTcp : {false, true}) {
        const char* nome = modbusTcp ? "Modbus TCP" : "RTU over TCP";
        std::vector<double> paced, unpaced, direct;
        double fio = 0;
        qint64 linhas = 0;
        for (int r = 0; r < repeticoes; ++r) {
            const auto a = coletaTcp(modbusTcp, true);
            const auto u = coletaTcp(modbusTcp, false);
            if (!a || !u)
                return;
            paced.push_back(a->s);
            unpaced.push_back(u->s);
            fio = a->fio;
            linhas = u->linhas;
            direct.push_back(coletaDireta(modbusTcp).s);
        }
        std::printf("  %s: %lld rows (the simulator's turnaround %d ms a reply in both)\n", nome, linhas,
                    Opcoes().turnaroundMs);
        const double p = bench::mediana(paced), u = bench::mediana(unpaced), d = bench::mediana(direct);
        std::printf("  %-46s %8.2f s / %8.2f s = %5.2f x (goal <= 1.15 x) %s\n", "paced at 9600 against wire time", p,
                    fio, p / fio, p / fio <= 1.15 ? "ok" : "MISSED");
        std::printf("  %-46s %8.3f s / %8.3f s = %5.2f x (goal <= 2 x) %s\n", "unpaced against the model in-process",
                    u, d, u / d, u / d <= 2 ? "ok" : "MISSED");
    }
}
}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication qapp(argc, argv);
    int repeticoes = 5;
    bool pty = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--sem-pty") == 0)
            pty = false;
        else
            repeticoes = std::max(1, std::atoi(argv[i]));
    }
    decodificacao(repeticoes);
    for (qint32 baud : {9600, 19200})
        pacing(baud, pty);
    gateway(std::min(repeticoes, 3));
    return 0;
}
