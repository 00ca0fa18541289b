// The collection's two costs, printed by one command:
//  1. decoding and applying a 65535-byte datalogger (21845 rows) into tbHorimetro;
//  2. collecting one servo with an 8190-byte datalogger at 9600 baud: the
//     paced time (sum of the fixed waits, on a virtual clock), the wire time
//     of the bytes exchanged, and the real wall time through QSerialPort over
//     the simulator on a pseudo-terminal (skipped with --sem-pty).
// Usage: bench_coleta [repetitions] [--sem-pty]
#include "comum.h"
#include "collection/coleta.h"
#include "collection/grava_eventos.h"
#include "aplicacao.h"
#include "lib/modelo.h"
#include "lib/servidor_pty.h"
#include "link/fabrica.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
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
    qint32 velocidade() const override { return 9600; }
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

// Returns the wire time of the bytes exchanged, in seconds.
double coletaVirtual() {
    Bancada b;
    auto r = std::make_unique<RelogioVirtual>();
    RelogioVirtual& relogio = *r;
    b.app.relogio = std::move(r);
    auto p = std::make_unique<PortaVirtual>(relogio, Opcoes());
    PortaVirtual& porta = *p;
    b.app.porta = std::move(p);
    Preenche(*porta.modelo.servo(1), 8190);
    QElapsedTimer c;
    c.start();
    ColetaDatalogger(b.app);
    const double cpu = c.nsecsElapsed() / 1e6;
    const double fio = porta.bytesFio * 11.0 / 9600.0;
    std::printf("coleta de 8190 bytes a 9600 baud: %lld linhas; tempo com as esperas do protocolo %.2f s, "
                "tempo de fio %.2f s (%lld bytes), processamento %.0f ms\n",
                b.app.banco.SqlDset1.quantidade(), relogio.ms() / 1000.0, fio, porta.bytesFio, cpu);
    return fio;
}

void coletaPty(double fio) {
    auto* servidor = new ServidorPty(Opcoes());
    QString erro;
    if (!servidor->cria(&erro)) {
        std::printf("coleta pela porta real: sem pseudo-terminal (%s)\n", qPrintable(erro));
        delete servidor;
        return;
    }
    Preenche(*servidor->modelo().servo(1), 8190);
    QThread fio_;
    servidor->moveToThread(&fio_);
    fio_.start();
    QMetaObject::invokeMethod(servidor, [servidor] { servidor->inicia(); }, Qt::QueuedConnection);
    {
        Bancada b;
        b.app.porta = CriaPortaReal();
        b.app.relogio = CriaRelogioReal();
        b.app.porta->defineNome(servidor->caminho());
        QElapsedTimer c;
        c.start();
        ColetaDatalogger(b.app);
        const double real = c.nsecsElapsed() / 1e9;
        std::printf("coleta de 8190 bytes pela porta real (pty): %lld linhas; tempo real %.2f s, tempo de fio %.2f s, "
                    "real/fio %.2f\n",
                    b.app.banco.SqlDset1.quantidade(), real, fio, real / fio);
    }
    QMetaObject::invokeMethod(servidor, [servidor] { delete servidor; }, Qt::BlockingQueuedConnection);
    fio_.quit();
    fio_.wait();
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
    const double fio = coletaVirtual();
    if (pty)
        coletaPty(fio);
    return 0;
}
