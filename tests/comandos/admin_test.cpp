// Bus administration: address, watchdog times, speed, parity, summer time.
#include "comum.h"
#include "core/configuracao.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {
// Reads back the Config value that the handlers saved in the bench's configuration file. Refusals
// expect "0", so the file starts at 0 and stays there unless a change is stored.
QString configGravada(const BancadaFalsa& b) {
    ArquivoConfig c;
    c.carrega(b.dir.dados(Aplicacao::ArquivoConfiguracao));
    return c.valor("Config");
}

// A broadcast frame to address 0 with function 0x10 that carries config byte c twice, with the CRC
// appended by ComCrc. For example, difusao(0x05) is the frame that moving to 19200 with Config
// 0x04 must produce.
QByteArray difusao(int c) { return ComCrc(Bytes({0, 0x10, 0, c, 0, 1, 2, 0, c})); }

const QString textoBroadcast = QStringLiteral("Endereço transmitido em broadcarting (endereco zero).");
// The colour Edit1 keeps when the address change is declined at the warning.
const QColor amarelo(228, 224, 0);
}  // namespace

// ---- Address ----

TEST(MudaEndereco, EntriesOutsideOneTo247AreRefusedBeforeSending) {
    // An entrada of nullopt stands for a cancelled input dialog, as opposed to an empty one.
    struct Caso {
        std::optional<QString> entrada;
        QString ultimaMensagem;  // "" = sent
    };
    // 1 and 247 are the accepted bounds. Out-of-range numbers give W036, non-numbers give W033,
    // and an empty or cancelled entry gives W032.
    const Caso casos[] = {
        {QString("247"), ""},
        {QString("1"), ""},
        {QString("0"), "Endereco somente de 1 a 247. W036"},
        {QString("248"), "Endereco somente de 1 a 247. W036"},
        {QString("300"), "Endereco somente de 1 a 247. W036"},
        {QString("-3"), "Endereco somente de 1 a 247. W036"},
        {QString("1a"), "Tem que ser um Numero de 1 a 247. \"Entre com o Numero do Endereco \". W033"},
        {QString(""), "Acao cancelada. Endereco nao foi alterado. W032"},
        {std::nullopt, "Acao cancelada. Endereco nao foi alterado. W032"},
    };
    // Each case gets a new bench so that frames and dialogs from one case never count in the next.
    for (const Caso& c : casos) {
        BancadaFalsa b(OpcoesTeste(1));
        // The queued entry answers the address prompt, and Sim answers the warning in case it is
        // reached.
        b.ui.entradas.push_back(c.entrada);
        b.ui.respostas = {Resposta::Sim};
        Button12Click(b.app);
        const QString nome = c.entrada.value_or("<cancelada>");
        EXPECT_EQ(b.ui.dialogos[0].titulo, "Endereco do Servo");
        EXPECT_EQ(b.ui.dialogos[0].texto, "Entre com um numero entre 1 a 247");
        if (c.ultimaMensagem.isEmpty()) {
            ASSERT_EQ(b.bus->escritos.size(), 1) << nome.toStdString();
            // The model now has a servo at the typed address, which proves the broadcast was
            // understood.
            EXPECT_NE(b.bus->modelo.servo(c.entrada->toInt()), nullptr) << nome.toStdString();
        } else {
            EXPECT_EQ(b.ui.mensagens().last(), c.ultimaMensagem) << nome.toStdString();
            EXPECT_TRUE(b.bus->escritos.isEmpty()) << nome.toStdString();
        }
    }
}

// Besides the broadcast frame, this checks the order of the three dialogs. Dialog 2 is the yes/no
// warning.
TEST(MudaEndereco, Address5GoesByBroadcastAndTheLinesShowIt) {
    BancadaFalsa b(OpcoesTeste(1));
    b.ui.entradas.push_back(QString("5"));
    b.ui.respostas = {Resposta::Sim};
    Button12Click(b.app);
    EXPECT_EQ(b.ui.mensagens(),
              (QStringList{"Entre com um numero entre 1 a 247",
                           "Verifique se o endereco esta correto na caixa \"colorida\". W034",
                           "!!!CUIDADO COM ESTA OPERACAO !!!  Somente um servo podera estar energizado (ou ligado ao "
                           "PC).  Se estiver com mais de um servo (aparelho KV-4620) ligado, TODOS passam a ter o "
                           "mesmo endereco.  A rede nao vai funcionar.   Continuar para mudar endereco do servo ?"}));
    EXPECT_EQ(b.ui.dialogos[2].botoes, Botoes::SimNao);
    // Only the broadcast goes out, to address 0, carrying the new address 5.
    EXPECT_EQ(b.bus->escritos, QList<QByteArray>{ComCrc(Bytes({0, 0x10, 0, 6, 0, 1, 0, 0, 5}))});
    ASSERT_NE(b.bus->modelo.servo(5), nullptr);
    EXPECT_EQ(b.bus->modelo.servo(1), nullptr);
    EXPECT_EQ(b.ui.texto("Edit1"), "5");
    EXPECT_EQ(b.ui.texto("Label1"), "Endereco Atribuido = ");
    // The new address is also shown as four hex digits. The second bench checks this with 200,
    // which is 0xC8 and so shows "00C8".
    EXPECT_EQ(b.ui.texto("Edit2"), "0005");
    EXPECT_EQ(b.ui.texto("Edit3"), textoBroadcast);
    // After sending, Edit1 has no colour, unlike the yellow left by a refusal.
    EXPECT_FALSE(b.ui.cores.value("Edit1").isValid());
    EXPECT_EQ(b.ui.foco, "Edit1");

    BancadaFalsa c(OpcoesTeste(1));
    c.ui.entradas.push_back(QString("200"));
    c.ui.respostas = {Resposta::Sim};
    Button12Click(c.app);
    EXPECT_EQ(c.ui.texto("Edit2"), "00C8");
}

// Answering Nao leaves the typed address in yellow under "Endereco a modificar" and writes no
// frame.
TEST(MudaEndereco, NoToTheWarningLeavesTheYellowEntryAndSendsNothing) {
    BancadaFalsa b(OpcoesTeste(1));
    b.ui.entradas.push_back(QString("12"));
    b.ui.respostas = {Resposta::Nao};
    Button12Click(b.app);
    EXPECT_TRUE(b.bus->escritos.isEmpty());
    EXPECT_EQ(b.ui.texto("Edit1"), "12");
    EXPECT_EQ(b.ui.texto("Label1"), "Endereco a modificar");
    EXPECT_EQ(b.ui.cores.value("Edit1"), amarelo);
}

// Both calls share one bench, so the two warnings pile up in this order. The empty selection gives
// W029 and address 0 gives W030.
TEST(MudaEndereco, SelectionChecks) {
    BancadaFalsa b;
    b.seleciona({});
    Button12Click(b.app);
    b.seleciona({0});
    Button12Click(b.app);
    EXPECT_EQ(b.ui.mensagens(), (QStringList{"Selecione uma maquina. W029",
                                             "Endereco zero nao e valido para esta operacao. W030"}));
}

// ---- Watchdog times ----

TEST(EnviaWdt, FieldsAreCheckedThenBothRegistersGoOut) {
    struct Caso {
        QString horim, count, mensagem;
    };
    // Numbers above 65535 or below 0 give W020, and non-integers or an empty field give W21. Only
    // one message is expected per case, so the command stops at the first refused field.
    const Caso recusados[] = {
        {"65536", "0", "valor tem que ser menor que 65535. W020"},
        {"0", "65536", "valor tem que ser menor que 65535. W020"},
        {"-1", "0", "valor tem que ser menor que 65535. W020"},
        {"1,5", "0", "Entrar somente numero (maximo 65536 segundos). W21"},
        {"10", "", "Entrar somente numero (maximo 65536 segundos). W21"},
        {"abc", "70000", "Entrar somente numero (maximo 65536 segundos). W21"},
    };
    for (const Caso& c : recusados) {
        BancadaFalsa b;
        b.ui.escreve("teWdtHorim", c.horim);
        b.ui.escreve("teWdtCount", c.count);
        btWdtClick(b.app);
        EXPECT_EQ(b.ui.mensagens(), QStringList{c.mensagem}) << c.horim.toStdString();
        EXPECT_TRUE(b.bus->escritos.isEmpty());
    }

    // The servo's counter starts at 9, so reading 0 afterwards shows that the write reached it.
    BancadaFalsa b;
    b.servo(1).wdtContador = 9;
    b.ui.escreve("teWdtHorim", "300");
    b.ui.escreve("teWdtCount", "0");
    btWdtClick(b.app);
    // 300 is 0x012C. Both registers go in one write starting at register 16, two registers and
    // four bytes, with the count value 0 after the time value.
    EXPECT_EQ(b.bus->escritos, QList<QByteArray>{ComCrc(Bytes({1, 0x10, 0, 16, 0, 2, 4, 0x01, 0x2C, 0, 0}))});
    EXPECT_EQ(b.servo(1).wdtHorimetro, 300);
    EXPECT_EQ(b.servo(1).wdtContador, 0);
    EXPECT_EQ(b.ui.texto("Label2"), "Qtd de bytes rx");
    // Eight bytes come back, the standard length of a Modbus write-multiple reply.
    EXPECT_EQ(b.ui.texto("Edit2"), "8");
    EXPECT_EQ(b.ui.texto("Edit1"), "Resposta do servo ok");
    // The command closes the port and frees the link when it is done.
    EXPECT_FALSE(b.app.porta->aberta());
    EXPECT_FALSE(LinkOcupado(b.app.link));

    // 65535 is the largest value accepted in both fields.
    b.ui.escreve("teWdtHorim", "65535");
    b.ui.escreve("teWdtCount", "65535");
    btWdtClick(b.app);
    EXPECT_EQ(b.servo(1).wdtHorimetro, 65535);
    EXPECT_EQ(b.servo(1).wdtContador, 65535);
}

// The broadcast sets every servo's counter to 120. Because nobody replies, Edit1 stays empty and
// Edit2 shows the broadcast text.
TEST(EnviaWdt, BroadcastSilentServoBadReplyAndNoSelection) {
    BancadaFalsa b;
    b.seleciona({0});
    b.ui.escreve("teWdtHorim", "60");
    b.ui.escreve("teWdtCount", "120");
    btWdtClick(b.app);
    for (int a = 1; a <= 4; ++a)
        EXPECT_EQ(b.servo(a).wdtContador, 120) << a;
    EXPECT_EQ(b.ui.texto("Edit1"), "");
    EXPECT_EQ(b.ui.texto("Edit2"), textoBroadcast);

    b.seleciona({2});
    b.servo(2).falha.tipo = sim::TipoFalha::SemResposta;
    btWdtClick(b.app);
    EXPECT_EQ(b.ui.texto("Edit2"), "Servo Nao Responde");
    EXPECT_EQ(b.ui.texto("Label2"), "Servo disse");
    EXPECT_EQ(b.ui.texto("Label1"), "Qtd Bytes Rx =");
    EXPECT_EQ(b.ui.texto("Edit1"), "0");

    // With an exception reply, Edit1 keeps the text it had before the command.
    b.servo(2).falha.tipo = sim::TipoFalha::Excecao;
    b.ui.escreve("Edit1", "antes");
    btWdtClick(b.app);
    EXPECT_EQ(b.ui.texto("Edit2"), "5");
    EXPECT_EQ(b.ui.texto("Edit1"), "antes");

    // The selection check runs last here, so W22 is the only dialog this bench has shown.
    b.seleciona({});
    btWdtClick(b.app);
    EXPECT_EQ(b.ui.mensagens(), QStringList{"Selecione uma maquina. W22"});
}

// A port that will not open stops the command with E035 as the single message.
TEST(EnviaWdt, PortThatWillNotOpenShowsE035) {
    BancadaFalsa b;
    b.bus->falhaAbrir = true;
    b.ui.escreve("teWdtHorim", "0");
    b.ui.escreve("teWdtCount", "0");
    btWdtClick(b.app);
    EXPECT_EQ(b.ui.mensagens(), QStringList{"Porta nao encontrada ou conversor desligado (E wdt). E035"});
}

TEST(LeWdt, ShowsBothRegistersOfTheServo) {
    BancadaFalsa b;
    b.servo(1).wdtHorimetro = 300;
    b.servo(1).wdtContador = 65535;
    btWdtLerClick(b.app);
    // The read asks for two registers from register 16 with function 3.
    EXPECT_EQ(b.bus->escritos.last(), ComCrc(Bytes({1, 3, 0, 16, 0, 2})));
    EXPECT_EQ(b.ui.texto("teWdtHorim"), "300");
    EXPECT_EQ(b.ui.texto("teWdtCount"), "65535");
    EXPECT_EQ(b.ui.texto("Edit1"), "Leitura ok");
    EXPECT_EQ(b.ui.texto("Label2"), "Qtd bytes rx");
    // Nine bytes come back: address, function, count, four data bytes and the CRC.
    EXPECT_EQ(b.ui.texto("Edit2"), "9");
}

// None of these four failure types may overwrite the field, which was set to 1 beforehand, nor
// report "Leitura ok".
TEST(LeWdt, BadRepliesLeaveTheFieldsAndSelectionIsChecked) {
    for (auto falha : {sim::TipoFalha::SemResposta, sim::TipoFalha::CrcErrado, sim::TipoFalha::OutroEndereco,
                       sim::TipoFalha::Excecao}) {
        BancadaFalsa b;
        b.servo(1).wdtHorimetro = 300;
        b.servo(1).falha.tipo = falha;
        b.ui.escreve("teWdtHorim", "1");
        btWdtLerClick(b.app);
        EXPECT_EQ(b.ui.texto("teWdtHorim"), "1") << int(falha);
        EXPECT_NE(b.ui.texto("Edit1"), "Leitura ok") << int(falha);
    }
    BancadaFalsa b;
    b.seleciona({});
    btWdtLerClick(b.app);
    b.seleciona({0});
    btWdtLerClick(b.app);
    b.seleciona({1, 2});
    btWdtLerClick(b.app);
    // The three selection errors come from one bench in call order. They are no selection (W022),
    // address 0 (W23) and two servos (W24), and none of them writes a frame.
    EXPECT_EQ(b.ui.mensagens(), (QStringList{"Selecione uma maquina. W022",
                                             "Endereco zero nao se aplica neste caso. Selecione uma maquina. W23",
                                             " Selecione somente uma maquina. W24"}));
    EXPECT_TRUE(b.bus->escritos.isEmpty());
}

// ---- Speed ----

TEST(Velocidade, ChangingTo19200StoresBroadcastsAtTheOldSpeedThenMovesThePort) {
    BancadaFalsa b;
    // Config 0x04 with index 7 is the starting state. Choosing item 9 adds bit 0, giving 0x05,
    // which is stored in decimal as "5".
    b.app.cfg.Config = 0x04;
    b.app.cfg.IndiceBaud = 7;
    b.ui.respostas = {Resposta::Sim};
    ComComboBaudChange(b.app, 9);
    EXPECT_EQ(b.app.cfg.Config, 0x05);
    EXPECT_EQ(configGravada(b), "5");
    EXPECT_EQ(b.app.cfg.IndiceBaud, 9);
    EXPECT_EQ(b.bus->escritos, QList<QByteArray>{difusao(0x05)});
    // The model's line moved to 19200, which it can only do if the broadcast was sent at the old
    // 9600.
    EXPECT_EQ(b.bus->modelo.linha().baud, 19200);  // the servos understood it at 9600
    EXPECT_EQ(b.app.porta->velocidade(), 19200);
    EXPECT_FALSE(b.app.porta->aberta());
    EXPECT_EQ(b.ui.texto("Edit1"), "Velocidade TX/RX alterada");
    EXPECT_EQ(b.ui.texto("Label1"), "BaudRate = ");
    EXPECT_EQ(b.ui.texto("Label2"), "Velocidade Atual = ");
    EXPECT_EQ(b.ui.texto("Edit2"), "19200");
    // A counter read after the change succeeds, so the port and the servos agree on the new speed.
    EXPECT_TRUE(LeContador(b.app));  // the bus still works

    // Same speed again: nothing stored or sent, the lines all the same.
    b.ui.respostas = {Resposta::Sim};
    b.ui.escreve("Edit1", "");
    ComComboBaudChange(b.app, 9);
    // One new frame, the counter read, was added after the broadcast. Picking the same speed again
    // therefore sent nothing.
    EXPECT_EQ(b.bus->escritos.size(), 2);  // the broadcast and the counter read
    // Edit1 was cleared beforehand, so this text is written again even though nothing changes.
    EXPECT_EQ(b.ui.texto("Edit1"), "Velocidade TX/RX alterada");
    EXPECT_EQ(b.ui.texto("Edit2"), "19200");
}

TEST(Velocidade, RefusedOrUnsupportedChoicesPutTheListBack) {
    struct Caso {
        Resposta resposta;
        int item;
        QStringList mensagensDepoisDaPergunta;
        int indiceFinal;
    };
    // Nao and Cancelar refuse the change. Items 5 and 11 are neither 9600 nor 19200, so they give
    // W049 after the question.
    const Caso casos[] = {
        {Resposta::Nao, 9, {}, 7},
        {Resposta::Cancelar, 9, {}, 7},
        {Resposta::Sim, 5, {"Selecione somente 9600 ou 19200. W049"}, 7},
        {Resposta::Sim, 11, {"Selecione somente 9600 ou 19200. W049"}, 7},
    };
    for (const Caso& c : casos) {
        BancadaFalsa b;
        b.app.cfg.IndiceBaud = 7;
        // The combo is set to the chosen item first so that the test can see it being put back to
        // 7.
        b.ui.define("ComComboBaud", "currentIndex", c.item);
        b.ui.respostas = {c.resposta};
        ComComboBaudChange(b.app, c.item);
        EXPECT_EQ(b.ui.dialogos[0].texto,
                  "Foi selecionado uma outra velocidade de transmissao de dados na rede. Apos confirmacao, TODOS OS "
                  "SERVOS serao reconfigurados. Para nao alterar clique em No ou Cancel");
        // mid(1) skips the confirmation question so that only the messages after it are compared.
        EXPECT_EQ(b.ui.mensagens().mid(1), c.mensagensDepoisDaPergunta) << c.item;
        EXPECT_EQ(b.ui.valor("ComComboBaud", "currentIndex").toInt(), c.indiceFinal) << c.item;
        EXPECT_TRUE(b.bus->escritos.isEmpty());
        EXPECT_EQ(b.app.cfg.Config, 0);
        EXPECT_EQ(configGravada(b), "0");
    }
}

// ---- Parity and summer time ----

TEST(Paridade, OddWithSummerTimeStores52AndBroadcasts0x34) {
    // Config 4 holds the summer-time bit. Odd parity adds 0x30, giving 0x34, which is 52 in
    // decimal in the file.
    BancadaFalsa b;
    b.app.cfg.Config = 4;
    b.ui.respostas = {Resposta::Sim};
    RadioButton2MouseDown(b.app);
    EXPECT_EQ(b.ui.dialogos[0].texto,
              "Recomendamos NAO usar paridade. Apos confirmacao, TODOS OS SERVOS serao reconfigurados. Para nao "
              "alterar clique em No ou Cancel");
    EXPECT_EQ(b.app.cfg.Config, 52);
    EXPECT_EQ(configGravada(b), "52");
    EXPECT_EQ(b.bus->escritos, QList<QByteArray>{difusao(0x34)});
    // Odd parity runs with one stop bit on the port.
    EXPECT_EQ(b.app.porta->paridade(), Paridade::Impar);
    EXPECT_EQ(b.app.porta->bitsParada(), 1);
    EXPECT_EQ(b.ui.texto("Edit1"), "Configurado paridade impar, um stop bit");
    EXPECT_TRUE(b.ui.marcado("RadioButton2"));
    EXPECT_FALSE(b.ui.marcado("RadioButton1"));
    EXPECT_EQ(b.bus->modelo.linha().paridade, Paridade::Impar);
    EXPECT_TRUE(LeContador(b.app));  // servos and port agree on the new line
}

// Even parity replaces odd and keeps bit 0, so 0x31 becomes 0x21. No parity then leaves 0x01.
TEST(Paridade, EvenReplacesOddAndNoParityIsSentEvenWhenAlreadyInForce) {
    BancadaFalsa b;
    b.app.cfg.Config = 0x31;
    b.ui.respostas = {Resposta::Sim};
    RadioButton3MouseDown(b.app);
    EXPECT_EQ(b.app.cfg.Config, 0x21);
    EXPECT_EQ(b.app.porta->paridade(), Paridade::Par);
    EXPECT_EQ(b.ui.texto("Edit1"), "Configurado paridade par, um stop bit");

    RadioButton1MouseDown(b.app);
    EXPECT_EQ(b.app.cfg.Config, 0x01);
    // No question is asked the second time, yet the expected frames show the broadcast is still
    // sent.
    RadioButton1MouseDown(b.app);  // again, no question asked
    EXPECT_EQ(b.ui.dialogos.size(), 1);
    EXPECT_EQ(b.bus->escritos, (QList<QByteArray>{difusao(0x21), difusao(0x01), difusao(0x01)}));
    EXPECT_EQ(configGravada(b), "1");
    EXPECT_EQ(b.app.porta->paridade(), Paridade::Nenhuma);
    // No parity means two stop bits.
    EXPECT_EQ(b.app.porta->bitsParada(), 2);
    EXPECT_EQ(b.ui.texto("Edit1"), "Configurado sem paridade, 2 stop bits ");
    EXPECT_TRUE(b.ui.marcado("RadioButton1"));
}

TEST(Paridade, RefusalMarksAgainTheButtonInForce) {
    struct Caso {
        uint8_t config;
        const char* marcado;  // null: none
    };
    // Each Config maps to the radio button it puts in force: 0x00 to button 1, 0x30 to button 2
    // and 0x20 to button 3. 0x10 marks none.
    const Caso casos[] = {{0x00, "RadioButton1"}, {0x30, "RadioButton2"}, {0x20, "RadioButton3"}, {0x10, nullptr}};
    for (const Caso& c : casos) {
        // Both the odd and the even handler must restore the marks after a refusal and leave
        // Config, the file and the bus untouched.
        for (auto handler : {RadioButton2MouseDown, RadioButton3MouseDown}) {
            BancadaFalsa b;
            b.app.cfg.Config = c.config;
            b.ui.respostas = {Resposta::Nao};
            handler(b.app);
            EXPECT_EQ(b.app.cfg.Config, c.config);
            EXPECT_TRUE(b.bus->escritos.isEmpty());
            EXPECT_EQ(configGravada(b), "0");
            for (const char* r : {"RadioButton1", "RadioButton2", "RadioButton3"})
                EXPECT_EQ(b.ui.marcado(r), c.marcado && qstrcmp(r, c.marcado) == 0) << r << int(c.config);
        }
    }
}

TEST(HorarioVerao, YesTogglesBitTwoNoChangesNothing) {
    BancadaFalsa b;
    b.app.cfg.Config = 0x21;
    b.ui.respostas = {Resposta::Nao};
    // The history is cleared so that the refusal can be shown to write nothing to the window.
    b.ui.historico.clear();
    CheckBox1MouseDown(b.app);
    EXPECT_EQ(b.ui.dialogos[0].texto, "Modificar configuracao horario de verao ?  Sera alterado em todos os Servos.");
    EXPECT_EQ(b.app.cfg.Config, 0x21);
    EXPECT_EQ(configGravada(b), "0");
    EXPECT_TRUE(b.ui.historico.isEmpty());  // the tick is not touched
    EXPECT_TRUE(b.bus->escritos.isEmpty());

    // Sim flips bit 2, so 0x21 becomes 0x25, stored as "37". The model's configuration follows the
    // broadcast.
    b.ui.respostas = {Resposta::Sim};
    CheckBox1MouseDown(b.app);
    EXPECT_EQ(b.app.cfg.Config, 0x25);
    EXPECT_TRUE(b.ui.marcado("CheckBox1"));
    EXPECT_EQ(b.ui.texto("Edit1"), "Horario de Verao Ativado. Sera modificado automaticamente.");
    EXPECT_EQ(configGravada(b), "37");
    EXPECT_EQ(b.bus->escritos.last(), difusao(0x25));
    EXPECT_EQ(b.bus->modelo.configuracao(), 0x25);

    // A second Sim clears the bit again, so 0x21 is stored as "33".
    b.ui.respostas = {Resposta::Sim};
    CheckBox1MouseDown(b.app);
    EXPECT_EQ(b.app.cfg.Config, 0x21);
    EXPECT_FALSE(b.ui.marcado("CheckBox1"));
    EXPECT_EQ(b.ui.texto("Edit1"),
              "Horario de Verao Desativado. Nao entrara no horario de verao automaticamente");
    EXPECT_EQ(configGravada(b), "33");
}

TEST(Configuracao, UnwritableFileStillBroadcastsAndPortFailureLeavesThePort) {
    BancadaFalsa b;
    QFile::remove(b.dir.dados(Aplicacao::ArquivoConfiguracao));
    b.ui.respostas = {Resposta::Sim};
    // The file is gone, so storing fails with E033, but the odd-parity broadcast, 0x30 from Config
    // 0, is still sent.
    RadioButton2MouseDown(b.app);
    EXPECT_EQ(b.ui.mensagens().last(),
              "Arquivo nao se encontra no diretorio /dados ou esta em uso por outro protrama. E033");
    EXPECT_EQ(b.bus->escritos.last(), difusao(0x30));

    BancadaFalsa c;
    c.app.cfg.IndiceBaud = 7;
    // When the port cannot be opened, E034 is shown. The saved value lacks the 19200 bit and the
    // port stays at 9600.
    c.bus->falhaAbrir = true;
    c.ui.respostas = {Resposta::Sim};
    ComComboBaudChange(c.app, 9);
    EXPECT_EQ(c.ui.mensagens().last(), "Porta nao encontrada ou conversor desligado (E wdt). E034");
    // No servo received it: Config is put back and the port stays.
    EXPECT_EQ(configGravada(c), QString::number(c.app.cfg.Config & ~0x01));
    EXPECT_EQ(c.app.porta->velocidade(), 9600);
}
