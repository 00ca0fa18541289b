// The device commands act on the servo addressed, refuse what is no address,
// say when they failed and change nothing they could not carry out.
#include "comum.h"
#include "core/arquivos.h"
#include "core/selecao.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {
// A list of n servos after the broadcast entry.
void listaLonga(BancadaFalsa& b, int n) {
    // Index 0 holds the broadcast entry, so the entry at index i is named Servo i; with n = 300
    // the indices run from 0 to 300.
    QStringList nomes{QStringLiteral("Tx_Todas")};
    for (int i = 1; i <= n; ++i)
        nomes << QStringLiteral("Servo %1").arg(i);
    b.app.lista.defineNomes(nomes);
}

// Entries selected, with the list's current entry given apart.
void selecionaComAtual(BancadaFalsa& b, std::initializer_list<int> enderecos, int atual) {
    // The flags are sized by the list's own count, so every address given must be an index below
    // quantidade().
    QVector<bool> sel(b.app.lista.quantidade(), false);
    for (int a : enderecos)
        sel[a] = true;
    b.app.lista.defineSelecao(sel, atual);
    // VerificaSelecao runs here so that app.selecao is derived from the new list state before any
    // command button is pressed.
    VerificaSelecao(b.app.lista, b.app.selecao, b.ui);
}

// Loads the configuration file from disk and returns its Config value, so a test sees what was
// stored rather than what app.cfg holds.
QString configGravada(const BancadaFalsa& b) {
    ArquivoConfig c;
    c.carrega(b.dir.dados(Aplicacao::ArquivoConfiguracao));
    return c.valor("Config");
}
}  // namespace

// Each entry from 248 up must raise W070, leave the selection text empty and keep the reset and
// counter commands off the bus; 247 is accepted without a message.
TEST(Enderecos, EntriesBeyond247AreNeverSentTo) {
    for (int entrada : {248, 256, 257, 300}) {
        BancadaFalsa b;
        listaLonga(b, 300);
        b.seleciona({entrada});
        EXPECT_EQ(b.ui.mensagens(), QStringList{textoW070}) << entrada;
        EXPECT_TRUE(b.app.selecao.TextoSelecao.isEmpty()) << entrada;
        // 256 would have been the broadcast address 0, 257 servo 1.
        b.ui.respostas = {Resposta::Sim, Resposta::Sim};
        btRstHorimClick(b.app);
        btAtualizaPecasClick(b.app);
        EXPECT_TRUE(b.bus->escritos.isEmpty()) << entrada;
    }
    BancadaFalsa b;
    listaLonga(b, 300);
    b.seleciona({247});
    EXPECT_TRUE(b.ui.mensagens().isEmpty());
    EXPECT_EQ(b.app.selecao.atual(), 247);
}

TEST(Enderecos, HourMeterReadAndResetWriteTheRowsOfTheServoAddressed) {
    BancadaFalsa b(parado());
    linhaManutencao(b.app, 1, 100, 0);
    linhaManutencao(b.app, 3, 500, 7);
    selecionaComAtual(b, {1, 3}, 3);  // the list's current entry is the second servo
    // With entries 1 and 3 selected and 3 current, the address in force is 1, the first selected
    // entry, so everything below must touch servo 1 only.
    ASSERT_EQ(b.app.selecao.atual(), 1);

    btLeHorimClick(b.app);
    b.ui.respostas = {Resposta::Sim};
    btRstHorimClick(b.app);
    EXPECT_EQ(b.ui.dialogos.last().texto, "Deletar Horimetro, do servo com endereco 1 ?");
    // The first byte of the last frame is the address, 1 here, so the reset went to servo 1 and
    // not to the list's current entry.
    EXPECT_EQ(b.bus->escritos.last(), ComCrc(Bytes({1, 0x10, 0, 0x0E, 0, 1, 2})));

    Tabela& m = b.app.banco.SQL3DsManut;
    // Closing and reopening reloads the table from the database file, so the checks below see
    // stored values, not rows held in memory.
    m.fecha();
    m.abre();
    ASSERT_TRUE(m.localiza(3));
    EXPECT_DOUBLE_EQ(m.real("TotOn"), 500);  // the other servo's totals are untouched
    EXPECT_DOUBLE_EQ(m.real("PrevOn"), 7);
    ASSERT_TRUE(m.localiza(1));
    EXPECT_DOUBLE_EQ(m.real("PrevOn"), 0);
    Tabela& g = b.app.banco.dsetGeral;
    g.fecha();
    g.abre();
    ASSERT_TRUE(g.localiza(1));
    EXPECT_EQ(g.texto("NomeServo"), "Prensa 01");
}

// A failed read sends no 0x10 write and leaves the device's hours; a good read followed by an
// unanswered reset sends exactly one. Either way PrevOn keeps its seeded 5 and no reset moment is
// stored.
TEST(Enderecos, ResetIsNotSentAfterAFailedReadAndSkippedStepsAreSaid) {
    struct Caso {
        const char* nome;
        bool leituraFalha;
        QString log, linha3;
    };
    const Caso casos[] = {
        {"leitura falhou", true, "Horimetro nao ressetado: leitura falhou", "Nao enviado: leitura falhou"},
        {"reset sem resposta", false, "Reset sem resposta: banco de dados nao atualizado",
         "Sem resposta: banco nao atualizado"},
    };
    for (const Caso& c : casos) {
        BancadaFalsa b(parado());
        linhaManutencao(b.app, 1, 100, 5);
        b.ui.respostas = {Resposta::Sim};
        if (c.leituraFalha)
            b.servo(1).falha.tipo = sim::TipoFalha::SemResposta;
        else
            respondePor(b, 1, respostaHorimetro(1, {6, 0, 0}, {}, {}));  // then silent for the reset
        const qint64 trabalho = b.servo(1).trabalhoMs();
        btRstHorimClick(b.app);
        // escritosFuncao counts the frames written with function code 0x10, the write the reset
        // uses.
        EXPECT_EQ(escritosFuncao(*b.bus, 0x10), c.leituraFalha ? 0 : 1) << c.nome;
        if (c.leituraFalha) {
            EXPECT_EQ(b.servo(1).trabalhoMs(), trabalho) << c.nome;  // the device keeps its hours
        }
        EXPECT_TRUE(QString::fromUtf8(b.dir.le(Aplicacao::ArquivoLog)).contains("Servo Prensa 01 " + c.log)) << c.nome;
        EXPECT_EQ(b.ui.texto("Label3"), "Reset Horimetro =") << c.nome;
        EXPECT_EQ(b.ui.texto("Edit3"), c.linha3) << c.nome;
        Tabela& m = b.app.banco.SQL3DsManut;
        m.fecha();
        m.abre();
        ASSERT_TRUE(m.localiza(1)) << c.nome;
        EXPECT_NE(m.real("PrevOn"), 0) << c.nome;
        Tabela& g = b.app.banco.dsetGeral;
        g.abre();
        EXPECT_FALSE(g.localiza(1) && !g.nulo("ParcReset")) << c.nome;  // no reset moment stored
    }
}

// With the port refusing to open, Button16Click shows E027 and returns before asking for the new
// count, so the queued entry 5 is never taken.
TEST(Enderecos, AlterarPcsEndsAfterE027) {
    BancadaFalsa b;
    b.bus->falhaAbrir = true;
    b.ui.entradas = {QStringLiteral("5")};
    Button16Click(b.app);
    EXPECT_EQ(b.ui.mensagens(),
              QStringList{"Porta nao reconhecida ou nao exite . Verifique se o conversor esta ligado ou religue-o. E027"});
    EXPECT_EQ(b.ui.entradas.size(), 1u);  // never asked
}

// Each broadcast that changes the line settings is tried on a port that will not open; after E034
// the memory, file, port, controls and Edit1 must all keep their earlier state.
TEST(Enderecos, ABroadcastThatCouldNotGoOutChangesNothing) {
    struct Caso {
        const char* nome;
        std::function<void(Aplicacao&)> acao;
    };
    const Caso casos[] = {
        {"velocidade", [](Aplicacao& a) { ComComboBaudChange(a, 9); }},
        {"sem paridade", [](Aplicacao& a) { RadioButton1MouseDown(a); }},
        {"impar", [](Aplicacao& a) { RadioButton2MouseDown(a); }},
        {"par", [](Aplicacao& a) { RadioButton3MouseDown(a); }},
        {"horario de verao", [](Aplicacao& a) { CheckBox1MouseDown(a); }},
    };
    for (const Caso& c : casos) {
        BancadaFalsa b;
        b.app.cfg.Config = 0x30;  // 9600, odd parity
        b.app.cfg.IndiceBaud = 7;
        // 48 is 0x30 in decimal, so the file and app.cfg agree before the action.
        GravaConfig(b.app.ui(), b.app.arquivo(Aplicacao::ArquivoConfiguracao), "48", "Config");
        b.bus->defineParidade(Paridade::Impar, 1);
        b.ui.marca("RadioButton2", true);
        b.ui.define("ComComboBaud", "currentIndex", 7);
        b.bus->falhaAbrir = true;
        // One Yes answer gets past the confirmation, so the failure comes from the port alone.
        b.ui.respostas = {Resposta::Sim};
        c.acao(b.app);
        EXPECT_EQ(b.ui.mensagens().last(), "Porta nao encontrada ou conversor desligado (E wdt). E034") << c.nome;
        EXPECT_EQ(b.app.cfg.Config, 0x30) << c.nome;
        EXPECT_EQ(configGravada(b), "48") << c.nome;
        EXPECT_EQ(b.app.cfg.IndiceBaud, 7) << c.nome;
        EXPECT_EQ(b.bus->velocidade(), 9600) << c.nome;
        EXPECT_EQ(b.bus->paridade(), Paridade::Impar) << c.nome;
        EXPECT_EQ(b.bus->bitsParada(), 1) << c.nome;
        EXPECT_TRUE(b.ui.marcado("RadioButton2")) << c.nome;
        EXPECT_FALSE(b.ui.marcado("RadioButton1")) << c.nome;
        EXPECT_FALSE(b.ui.marcado("CheckBox1")) << c.nome;
        EXPECT_EQ(b.ui.valor("ComComboBaud", "currentIndex").toInt(), 7) << c.nome;
        EXPECT_EQ(b.ui.texto("Edit1"), "Falha: configuracao nao transmitida, nada foi alterado") << c.nome;
    }
}
