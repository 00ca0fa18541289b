#include "collection/coleta.h"

#include "aplicacao.h"
#include "commands/comandos.h"
#include "core/mostra_link.h"
#include "collection/grava_eventos.h"
#include "core/regional.h"
#include "link/transacao.h"

#include <QStringList>

#include <algorithm>

namespace {
void espera(Aplicacao& app, int ms) { app.relogio->espera(ms); }

// The bar moves by fixed amounts of a 0..100 range and never beyond it.
void posicionaBarra(Aplicacao& app, int v) {
    app.coleta.Progresso = std::clamp(v, 0, 100);
    app.ui().progresso(app.coleta.Progresso, 100);
}

void avancaBarra(Aplicacao& app, int passo) {
    posicionaBarra(app, app.coleta.Progresso + passo);
    app.ui().atualizaTela();
}

[[noreturn]] void falhaPorta(Aplicacao& app, const char* passo) {
    Barramento bus = BarramentoDe(app);
    Desfecho d;
    FalhaGeralPorta(bus, passo, d);
    Mostra(app.ui(), d);
    throw ErroGeral(d.erroGeral);  // not reached: Mostra has thrown it
}

// Wait 10 (fast pacing: the line's silence), discard, write: the block
// requests pace themselves.
void enviaBloco(Aplicacao& app) {
    Barramento bus = BarramentoDe(app);
    EsperaAntesDeEscrever(bus, 10);
    // Right before the write: a late answer may have come in during the wait.
    if (!app.porta->descarta())
        falhaPorta(app, "descartar");
    if (!EscrevePedido(bus))
        falhaPorta(app, "escrever");
}

QString hex4(uint16_t v) { return QStringLiteral("%1").arg(v, 4, 16, QChar('0')).toUpper(); }
QString hex2(uint8_t v) { return QStringLiteral("%1").arg(v, 2, 16, QChar('0')).toUpper(); }

// Release and erase differ only in their request and their good-reply texts.
// True when the servo confirmed it.
bool liberaOuApaga(Aplicacao& app, Pedido pedido, const QString& rotulo, const QString& texto) {
    Operador& ui = app.ui();
    EstadoLink& l = app.link;
    Barramento bus = BarramentoDe(app);
    const int n = MontaPedido(l, pedido, app.selecao.atual());
    const uint8_t crcBaixo = l.BufferModbus[size_t(n - 2)], crcAlto = l.BufferModbus[size_t(n - 1)];
    const Resultado r = Mostra(ui, ExecutaTransacao(bus, pedido, [&] {
        ui.escreve(QStringLiteral("Edit1"), hex4(uint16_t(crcAlto << 8 | crcBaixo)));
        ui.escreve(QStringLiteral("Edit2"), hex2(crcBaixo) + hex2(crcAlto));
    }));
    if (r == Resultado::SemResposta) {
        ui.escreve(QStringLiteral("Edit3"), QString());
        return false;
    }
    if (r != Resultado::Bom)
        return false;  // the CRC lines stay; nothing is logged
    ui.linha(1, rotulo, texto);
    ui.linha(2, QStringLiteral("Datalogger ="), QStringLiteral("Nao ha mais dados no datalogger"));
    ui.escreve(QStringLiteral("Edit3"), QStringLiteral(" "));
    return true;
}

// The status lines of a run in which some servo's rows were not stored: a
// later servo's good release must not leave "Recebidos OK" on screen.
void mostraFalhas(Aplicacao& app) {
    QStringList enderecos;
    for (int a : app.coleta.ServosComFalha)
        enderecos << QString::number(a);
    app.ui().linha(1, QStringLiteral("Dados Datalogger ="), QStringLiteral("Falha na coleta"));
    app.ui().linha(2, QStringLiteral("Servos com falha"), enderecos.join(QStringLiteral(", ")));
}
}  // namespace

bool RecebeDatalogger(Aplicacao& app, int esperado) {
    Operador& ui = app.ui();
    EstadoLink& l = app.link;
    EstadoColeta& c = app.coleta;
    Barramento bus = BarramentoDe(app);
    l.ErroCRC = 0;
    // Only the output queue would be discarded here, and it is empty once the
    // request has gone; the input queue holds the reply.
    if (!LeEsperando(bus, esperado))
        falhaPorta(app, "ler");
    const auto& b = l.BufferModbus;
    const int n = l.QtdBytesRx;
    Desfecho d;
    if (n <= 4)
        RegistraSemResposta(bus, d);
    if (n >= 3 && b[1] == 3 && b[2] + 5 != esperado)
        RegistraErroQuantidade(bus, d);
    const bool crcBom = CalculaCRC(b.data(), n) == 0;
    // A good CRC is not enough to store a reply: it must answer this request
    // and hold every byte that is copied from it.
    const QString motivo = crcBom ? MotivoRespostaInvalida(l) : QString();
    if (!crcBom || !motivo.isEmpty()) {
        l.ErroCRC = 1;
        if (crcBom)
            RegistraRespostaInvalida(bus, motivo, d);
        else
            RegistraErroCRC(bus, d);
    }
    Mostra(ui, d);
    if (!crcBom || !motivo.isEmpty()) {
        ui.progressoFalhou(true);
        return false;
    }
    ui.escreve(QStringLiteral("Edit1"), hex4(0));
    ui.escreve(QStringLiteral("Edit3"), QString::number(n));
    if (b[1] == 3) {
        if (l.UltimoRegistro == 4) {
            c.QtdBytesDatalogger = b[3] * 256 + b[4];
            ui.linha(2, QStringLiteral("Qtd bytes Datalogger ="), QString::number(c.QtdBytesDatalogger));
            ui.escreve(QStringLiteral("Edit1"), QStringLiteral("OK"));
            ui.linha(3, QStringLiteral("Eventos livres Datalogger"),
                     QStringLiteral("on/off = ") + QString::number(1365 - c.QtdBytesDatalogger / 6));
        } else if (l.UltimoRegistro >= 50) {
            // Every block the byte count asks for is stored, so the decoder
            // never takes bytes this collection did not read.
            const int livre = int(c.AreaDatalogger.size()) - c.PosicaoRecepcao;
            const int qtd = std::clamp(std::min(2 * int(c.RegistrosBloco), n - 5), 0, std::max(livre, 0));
            std::copy_n(b.begin() + 3, qtd, c.AreaDatalogger.begin() + c.PosicaoRecepcao);
        }
    }
    avancaBarra(app, 30);
    return true;
}

bool LeQtdDatalogger(Aplicacao& app) {
    Operador& ui = app.ui();
    EstadoColeta& c = app.coleta;
    if (app.selecao.TextoSelecao.isEmpty()) {
        ui.mensagem(QStringLiteral("Selecione uma maquina. W051"));
        return false;
    }
    if (app.lista.atual() == 0) {
        ui.mensagem(QStringLiteral("Endereco zero nao se aplica neste caso. Selecione uma maquina. E052"));
        return false;
    }
    const int endereco = app.selecao.atual();
    if (endereco != c.UltimoServoLido)
        c.ContagemHoff = 0;
    c.UltimoServoLido = endereco;
    Barramento bus = BarramentoDe(app);
    MontaPedido(app.link, Pedido::QtdDatalogger, uint8_t(endereco));
    // Port (E031), 50, discard, 10, write, 50: the reply is read below.
    if (Mostra(ui, ExecutaTransacao(bus, Pedido::QtdDatalogger)) == Resultado::FalhaPorta)
        return false;
    avancaBarra(app, 10);
    return RecebeDatalogger(app, 7);
}

void ColetaServo(Aplicacao& app, bool atualizaContador) {
    EstadoColeta& c = app.coleta;
    EstadoLink& l = app.link;
    Barramento bus = BarramentoDe(app);
    const uint8_t a = app.selecao.atual();
    app.ui().progressoFalhou(false);
    c.ContadorLido = false;
    // Without this servo's own count nothing is read: an older count would
    // make the decoder take bytes this collection did not store.
    if (!LeQtdDatalogger(app)) {
        l.ErroCRC = 0;
        return;
    }

    c.PosicaoRecepcao = 0;
    const int registros = c.QtdBytesDatalogger / 2 + c.QtdBytesDatalogger % 2;
    const int blocos = registros / 125, resto = registros % 125;
    int registro = 50;
    bool falhou = false;  // any block, not only the last one
    for (int k = 0; k < blocos; ++k) {
        c.RegistrosBloco = 125;
        MontaLeitura(l, a, uint16_t(registro), 125);
        Desfecho d;
        if (!PreparaPorta(bus, Abertura::Sempre, LinhaDe(Pedido::BlocoDatalogger).msgAbertura, d)) {
            Mostra(app.ui(), d);
            return;
        }
        enviaBloco(app);
        if (RitmoRapido(l)) {
            AguardaResposta(bus, 600, 255);
            for (int passo = 0; passo < 3; ++passo)
                avancaBarra(app, 10);
        } else {
            for (int passo = 0; passo < 3; ++passo) {
                espera(app, 200);
                avancaBarra(app, 10);
            }
        }
        falhou |= !RecebeDatalogger(app, 255);
        EsperaAposLeitura(bus, 50);
        registro += 125;
        c.PosicaoRecepcao += 250;
    }
    if (resto > 0) {
        c.RegistrosBloco = uint8_t(resto);
        MontaLeitura(l, a, uint16_t(registro), uint8_t(resto));
        Desfecho d;
        PreparaPorta(bus, Abertura::Sempre, nullptr, d);
        Mostra(app.ui(), d);  // a failure ends the run
        enviaBloco(app);
        AguardaResposta(bus, 600, 2 * resto + 5);
        falhou |= !RecebeDatalogger(app, 2 * resto + 5);
        c.PosicaoRecepcao += 2 * resto;
        app.ui().escreve(QStringLiteral("Edit2"), QString::number(l.tamanhoPedido));
    }
    if (falhou) {
        l.ErroCRC = 0;
        return;
    }

    c.ContadorLido = LeContador(app);
    const Armazenamento r = DecodificaDatalogger(app, atualizaContador);
    if (!r.ok) {
        // Not released: the events stay in the servo for the next collection.
        app.link.LinhaLog = QStringLiteral("Servo ") + app.lista.nome(a) +
                            QStringLiteral(" Datalogger nao gravado, dados mantidos no servo: ") + r.motivo + ' ' +
                            Regional::dataHora(app.relogio->agora());
        Mostra(app.ui(), GravaLinhaLog(bus));
        c.ServosComFalha.push_back(a);
        mostraFalhas(app);
        app.ui().progressoFalhou(true);
        return;
    }
    if (LiberaDatalogger(app))
        EsqueceGravados(app.banco.SqlDset1, a);
    if (c.ContadorLido)
        c.ServosColetados.push_back(app.selecao.atual());
    avancaBarra(app, 3);
}

void ColetaDatalogger(Aplicacao& app) {
    Operador& ui = app.ui();
    TransacaoEmCurso guarda(app.link);
    app.coleta.ServosColetados.clear();
    app.coleta.ServosComFalha.clear();
    posicionaBarra(app, 0);
    if (app.selecao.TextoSelecao.isEmpty()) {
        ui.mensagem(QStringLiteral("Selecione uma maquina. W048"));
        return;
    }
    if (app.lista.atual() == 0) {
        ui.mensagem(QStringLiteral("Endereco zero nao se aplica neste caso. Selecione uma maquina. W049"));
        return;
    }
    // Read once: the box is the operator's choice for the whole run.
    const bool atualizaContador = ui.marcado(QStringLiteral("ckbAtualizaContador"));
    for (int i = 1; i <= app.selecao.QtdSelecionados; ++i) {
        app.selecao.IndiceSelecao = i;
        posicionaBarra(app, 0);
        ColetaServo(app, atualizaContador);
    }
    if (!app.coleta.ServosComFalha.empty())
        mostraFalhas(app);
    avancaBarra(app, 30);
}

bool LiberaDatalogger(Aplicacao& app) {
    return liberaOuApaga(app, Pedido::LiberaDatalogger, QStringLiteral("Dados Datalogger ="), QStringLiteral("Recebidos OK "));
}

bool ApagaDatalogger(Aplicacao& app) {
    return liberaOuApaga(app, Pedido::ApagaDatalogger, QStringLiteral("Memo Reinicializada ="), QStringLiteral("Tx Rx OK"));
}

void Button3Click(Aplicacao& app) { ColetaDatalogger(app); }

void Button4Click(Aplicacao& app) {
    TransacaoEmCurso guarda(app.link);
    LeQtdDatalogger(app);
    posicionaBarra(app, 0);
}

void btRstDataLoggerClick(Aplicacao& app) {
    Operador& ui = app.ui();
    const Selecao& s = app.selecao;
    if (s.TextoSelecao.isEmpty()) {
        ui.mensagem(QStringLiteral("Selecione uma maquina. W004"));
        return;
    }
    if (app.lista.atual() == 0 &&
        ui.pergunta(QStringLiteral("CUIDADO. Limpar todos os servos da rede (endereco zero selecionado) ?"),
                    Botoes::SimNaoCancelar) != Resposta::Sim)
        return;
    if (ui.pergunta(QStringLiteral("Deletar Datalogger, do servo com endereco ") + s.TextoSelecao +
                        QStringLiteral(" ?"),
                    Botoes::SimNaoCancelar) != Resposta::Sim)
        return;
    TransacaoEmCurso guarda(app.link);
    // Every servo the question named, in the selection's order.
    for (int i = 1; i <= s.QtdSelecionados; ++i) {
        app.selecao.IndiceSelecao = i;
        if (ApagaDatalogger(app))
            EsqueceGravados(app.banco.SqlDset1, app.selecao.atual());
    }
    posicionaBarra(app, 0);
}
