/*
 * Tests the key=value configuration reader and writer, GravaConfig's refusal when a save fails,
 * and the start-up and handlers that read and store the operator's settings: the port by position
 * or by full name, the counter and fast-pacing boxes, the log buttons and out-of-range values.
 * Each test builds a Fixture, writes the configuration it needs and calls the handler with the
 * Aplicacao. It then reads the result from the recording window, the recording port and the file
 * on disk. Message texts are compared exactly, codes included, and the recorder keeps every
 * message a Fixture produced, so later checks count earlier messages too.
 */
#include "aplicacao.h"
#include "core/configuracao.h"
#include "core/controles_form1.h"
#include "dir_teste.h"
#include "gravador.h"
#include "porta_teste.h"
#include "principal.h"

#include <QFile>
#include <csignal>
#include <sys/resource.h>
#include <gtest/gtest.h>

namespace {
// app owns the PortaGravadora, and porta keeps a plain pointer to it for checks, valid while app
// lives. The given names are what app.listaPortas returns (ttyS0 and ttyS1 by default), so stored
// port positions index this list.
struct Fixture {
    DirTeste dir;
    OperadorGravador ui{controles::Form1::todos};
    Aplicacao app{dir.caminho()};
    PortaGravadora* porta;
    explicit Fixture(QStringList portas = {"ttyS0", "ttyS1"}) {
        auto p = std::make_unique<PortaGravadora>();
        porta = p.get();
        app.porta = std::move(p);
        app.relogio = std::make_unique<RelogioVirtual>();
        app.principal = &ui;
        // The list is captured by value, so it outlives the constructor's parameter.
        app.listaPortas = [portas] { return portas; };
    }
    // Replaces the whole configuration file, the same one that
    // app.arquivo(Aplicacao::ArquivoConfiguracao) names.
    void config(const QByteArray& texto) { dir.escreve("KV4620Konfg.txt", texto); }
};
}

TEST(ArquivoConfig, ReadsNamesWithoutCaseFirstMatchWinsMissingIsEmpty) {
    DirTeste dir;
    // "config=5" hides "CONFIG=7" because names match without case and the first match wins. Only
    // the first '=' splits, so Caminho reads "a=b". "semigual" has no '=' and is not an entry.
    dir.escreve("c.txt", "config=5\r\nCONFIG=7\r\nCaminho=a=b\r\nsemigual\r\n");
    ArquivoConfig c;
    ASSERT_TRUE(c.carrega(dir.dados("c.txt")));
    EXPECT_EQ(c.valor("Config"), "5");
    EXPECT_EQ(c.valor("caminho"), "a=b");
    // A name that is not in the file reads as empty, not as a failure.
    EXPECT_EQ(c.valor("PSerial"), "");
    EXPECT_FALSE(c.carrega(dir.dados("nao_existe.txt")));
}

TEST(ArquivoConfig, WritesInPlaceAppendsMissingAndKeepsOtherLines) {
    DirTeste dir;
    // The lines end in LF, then CR LF, then a lone CR at the end.
    dir.escreve("c.txt", "x=1\nPSerial=3\r\nlinha solta\r");
    ArquivoConfig c;
    ASSERT_TRUE(c.carrega(dir.dados("c.txt")));
    // The name is matched without case and written back with the spelling given here, in the old
    // line's place.
    c.define("pserial", "12");
    // A name not in the file is appended at the end, even with an empty value.
    c.define("Novo", "");
    ASSERT_TRUE(c.salva(dir.dados("c.txt")));
    // Every line comes back with CR LF, in its old order, and the line without '=' is kept.
    EXPECT_EQ(dir.le("c.txt"), QByteArray("x=1\r\npserial=12\r\nlinha solta\r\nNovo=\r\n"));
}

TEST(ArquivoConfig, AByteOrderMarkAnEditorAddedIsNotPartOfTheFirstNameAndIsKept) {
    DirTeste dir;
    dir.escreve("c.txt", "\xEF\xBB\xBF" "Config=5\r\nPSerial=3\r\n");
    ArquivoConfig c;
    ASSERT_TRUE(c.carrega(dir.dados("c.txt")));
    EXPECT_EQ(c.valor("Config"), "5");
    c.define("config", "6");
    ASSERT_TRUE(c.salva(dir.dados("c.txt")));
    // The byte order mark stays first in the saved file and is not taken as part of "config".
    EXPECT_EQ(dir.le("c.txt"), QByteArray("\xEF\xBB\xBF" "config=6\r\nPSerial=3\r\n"));

    // The servo list too: its first name is the broadcast line.
    dir.escreve("m.txt", "\xEF\xBB\xBF" "Tx_Todas\r\nPrensa\r\n");
    ListaServos l;
    ASSERT_TRUE(l.carrega(dir.dados("m.txt")));
    EXPECT_EQ(l.nome(0), "Tx_Todas");
    ASSERT_TRUE(l.grava(dir.dados("m.txt")));
    EXPECT_EQ(dir.le("m.txt"), QByteArray("\xEF\xBB\xBF" "Tx_Todas\r\nPrensa\r\n"));
}

TEST(GravaConfig, FailedSaveLeavesOldFileAndShowsE033) {
    Fixture f;
    const QByteArray antes = f.dir.le("KV4620Konfg.txt");
    const QString e033 = QStringLiteral(
        "Arquivo nao se encontra no diretorio /dados ou esta em uso por outro protrama. E033");
    // A file-size limit makes the write fail half-way, as a full disk would.
    rlimit velho{};
    getrlimit(RLIMIT_FSIZE, &velho);
    // With SIGXFSZ ignored, a write over the limit fails instead of ending the process, and
    // GravaConfig must report that failure.
    signal(SIGXFSZ, SIG_IGN);
    rlimit novo = velho;
    // 16 bytes is less than "ContadorColeta=1\r\n" alone (18 bytes), so the new file can never
    // fit.
    novo.rlim_cur = 16;
    setrlimit(RLIMIT_FSIZE, &novo);
    const bool gravou = GravaConfig(f.app.ui(), f.app.arquivo(Aplicacao::ArquivoConfiguracao), "1", "ContadorColeta");
    // The old limit is put back before the checks, so later writes have their normal limit.
    setrlimit(RLIMIT_FSIZE, &velho);
    EXPECT_FALSE(gravou);
    EXPECT_EQ(f.dir.le("KV4620Konfg.txt"), antes);
    EXPECT_EQ(f.ui.mensagens(), QStringList{e033});

    QFile::remove(f.dir.dados("KV4620Konfg.txt"));
    // With no file at all the save fails with E033 again, and the recorder now holds both
    // messages.
    EXPECT_FALSE(GravaConfig(f.app.ui(), f.app.arquivo(Aplicacao::ArquivoConfiguracao), "1", "ContadorColeta"));
    EXPECT_EQ(f.ui.mensagens(), (QStringList{e033, e033}));
    EXPECT_FALSE(QFile::exists(f.dir.dados("KV4620Konfg.txt")));  // never created
}

TEST(FormCreate, AppliesConfigurationByteAndChoosesStoredPort) {
    struct Caso {
        const char* config;
        int velocidade;
        int indiceBaud;
        bool verao;
        Paridade paridade;
        int stop;
        const char* radio;  // option marked, or empty
    };
    // Each row gives a configuration value and what FormCreate must apply for it: speed, baud
    // index, CheckBox1, parity, stop bits and the radio button marked, if any. For example,
    // Config=48 gives 9600 at index 7, odd parity, 1 stop bit and RadioButton2. The lower-case
    // "config=5" shows the name is read without case.
    const Caso casos[] = {
        {"config=5", 19200, 9, true, Paridade::Nenhuma, 2, "RadioButton1"},
        {"Config=2", 9600, 0, false, Paridade::Nenhuma, 2, "RadioButton1"},
        {"Config=48", 9600, 7, false, Paridade::Impar, 1, "RadioButton2"},
        {"Config=33", 19200, 9, false, Paridade::Par, 1, "RadioButton3"},
        {"Config=16", 9600, 7, false, Paridade::Nenhuma, 2, ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.config);
        Fixture f;
        // In every row, PSerial=1 picks ttyS1 and ContadorColeta=1 marks ckbAtualizaContador.
        f.config(QByteArray("PSerial=1\r\nContadorColeta=1\r\n") + c.config + "\r\n");
        FormCreate(f.app);
        // Any message shows in the failure output, joined with '|'.
        EXPECT_TRUE(f.ui.mensagens().isEmpty()) << f.ui.mensagens().join('|').toStdString();
        EXPECT_EQ(f.porta->velocidade(), c.velocidade);
        EXPECT_EQ(f.app.cfg.IndiceBaud, c.indiceBaud);
        EXPECT_EQ(f.ui.marcado("CheckBox1"), c.verao);
        EXPECT_EQ(f.porta->paridade(), c.paridade);
        EXPECT_EQ(f.porta->bitsParada(), c.stop);
        // Only the expected button is marked; an empty radio means no button is marked.
        for (const char* r : {"RadioButton1", "RadioButton2", "RadioButton3"})
            EXPECT_EQ(f.ui.marcado(r), QString(r) == c.radio) << r;
        EXPECT_TRUE(f.ui.marcado("ckbAtualizaContador"));
        EXPECT_EQ(f.porta->nome(), "ttyS1");
        EXPECT_EQ(f.ui.valor("ComComboBox1", "currentIndex").toInt(), 1);
    }
}

TEST(FormCreate, MissingPSerialShowsE022AndStopsBeforePortAndConfig) {
    Fixture f;
    // There is no PSerial line; Caminho comes before that check and Config after it.
    f.config("Caminho=x.sqlite\r\nContadorColeta=1\r\nConfig=5\r\n");
    FormCreate(f.app);
    EXPECT_EQ(f.ui.mensagens(),
              QStringList{" Verifique se o arquivo \\dados\\KV4620Konfg.txt esta no diretorio "
                          "\\dados. E022"});
    EXPECT_EQ(f.app.cfg.CaminhoBD, "x.sqlite");  // read before the failure
    // The port keeps its defaults, 9600 and COM1, and the boxes and port list stay untouched, so
    // nothing after the check ran.
    EXPECT_EQ(f.porta->velocidade(), 9600);
    EXPECT_EQ(f.porta->nome(), "COM1");
    EXPECT_FALSE(f.ui.marcado("ckbAtualizaContador"));
    EXPECT_FALSE(f.ui.marcado("CheckBox1"));
    EXPECT_TRUE(f.ui.itens("ComComboBox1").isEmpty());
}

namespace {
// Position k holds the name ttyUSBk.
QStringList portasUsb(int n) {
    QStringList l;
    for (int i = 0; i < n; ++i)
        l << QString("ttyUSB%1").arg(i);
    return l;
}
}  // namespace

TEST(FormCreate, StoredPortIndexBeyondListShowsE023AndIndex12IsKept) {
    // With 13 names the positions run from 0 to 12, so 12 is the last valid one.
    const QStringList treze = portasUsb(13);
    {
        Fixture f(treze);
        f.config("PSerial=12\r\nContadorColeta=0\r\nConfig=0\r\n");
        FormCreate(f.app);
        EXPECT_TRUE(f.ui.mensagens().isEmpty());
        EXPECT_EQ(f.porta->nome(), "ttyUSB12");
    }
    {
        // With 12 names, position 12 is one past the end: E023 is shown and the port stays COM1.
        Fixture f(treze.mid(0, 12));
        f.config("PSerial=12\r\nContadorColeta=0\r\nConfig=0\r\n");
        FormCreate(f.app);
        ASSERT_EQ(f.ui.mensagens().size(), 1);
        EXPECT_TRUE(f.ui.mensagens()[0].endsWith("Selecionar Porta. E023"));
        EXPECT_EQ(f.porta->nome(), "COM1");
    }
}

TEST(FormCreate, MissingMachineListShowsE021AndGoesOn) {
    Fixture f;
    QFile::remove(f.dir.dados("KV4620makina.txt"));
    FormCreate(f.app);
    EXPECT_EQ(f.ui.mensagens(),
              QStringList{"Nao foi encontrado o arquivo \\dados\\KV4620makina.txt. E021"});
    EXPECT_EQ(f.app.lista.quantidade(), 0);
    EXPECT_EQ(f.porta->nome(), "ttyS0");
}

TEST(PortChoice, SelecionarPortaStoresIndexOrShowsE016ThenW038) {
    Fixture f;
    f.app.cfg.IndicePorta = 1;
    // Shows the name at IndicePorta in Edit2, changes Label1 and stores the position as PSerial.
    Button14Click(f.app);
    EXPECT_TRUE(f.ui.mensagens().isEmpty());
    EXPECT_EQ(f.ui.texto("Edit2"), "ttyS1");
    EXPECT_EQ(f.ui.texto("Label1"), "Indice da Porta Sel.");
    ArquivoConfig c;
    c.carrega(f.dir.dados("KV4620Konfg.txt"));
    EXPECT_EQ(c.valor("PSerial"), "1");

    // Picking position 0 stores PSerial=0 and switches the port at once.
    ComComboBox1Change(f.app, 0);
    // The file is read again so the value comes from disk.
    c.carrega(f.dir.dados("KV4620Konfg.txt"));
    EXPECT_EQ(c.valor("PSerial"), "0");
    EXPECT_EQ(f.porta->nome(), "ttyS0");

    // Position 5 does not exist among two names, so E016 is shown and then W038.
    f.app.cfg.IndicePorta = 5;
    Button14Click(f.app);
    EXPECT_EQ(f.ui.mensagens(),
              (QStringList{"Porta inexistente, arquivo \\dados.txt nao encontrado ou aberto. E016",
                           "Feche o programa e abra outra vez. W038"}));
}

TEST(PortChoice, APortNamedInFullStandsForThePositionUntilOneIsPickedFromTheList) {
    const QString url = QStringLiteral("mbtcp://gw-salao1:502?resposta=200");
    {
        Fixture f;
        // Porta names the port in full and wins over PSerial=1, which would pick ttyS1.
        f.config(QByteArray("PSerial=1\r\nContadorColeta=0\r\nConfig=5\r\nPorta=") + url.toUtf8() + "\r\n");
        FormCreate(f.app);
        EXPECT_TRUE(f.ui.mensagens().isEmpty()) << f.ui.mensagens().join('|').toStdString();
        EXPECT_EQ(f.porta->nome(), url);
        EXPECT_EQ(f.ui.texto("ComComboBox1"), url);
        // "Selecionar Porta" refreshes the list and keeps the gateway chosen.
        Button14Click(f.app);
        EXPECT_EQ(f.porta->nome(), url);
        EXPECT_EQ(f.ui.texto("Edit2"), url);

        // Picking from the list clears Porta and stores the position.
        ComComboBox1Change(f.app, 0);
        ArquivoConfig c;
        c.carrega(f.dir.dados("KV4620Konfg.txt"));
        EXPECT_EQ(c.valor("Porta"), "");
        EXPECT_EQ(c.valor("PSerial"), "0");
        EXPECT_EQ(f.porta->nome(), "ttyS0");

        // Typed: a device path or a gateway; a bad address is said and changes nothing.
        for (const QString& nome : {QStringLiteral("/dev/serial/by-id/usb-FTDI-if00"), url}) {
            // Spaces around the typed name are trimmed, and the name is stored in Porta and
            // applied to the port.
            ComComboBox1Digitada(f.app, QStringLiteral("  ") + nome + QStringLiteral(" "));
            c.carrega(f.dir.dados("KV4620Konfg.txt"));
            EXPECT_EQ(c.valor("Porta"), nome);
            EXPECT_EQ(f.porta->nome(), nome);
        }
        // The address is refused with E091, the one new message, and Porta and the port keep the
        // last accepted address.
        ComComboBox1Digitada(f.app, QStringLiteral("tcp://gw-salao2"));
        ASSERT_EQ(f.ui.mensagens().size(), 1);
        EXPECT_TRUE(f.ui.mensagens().first().endsWith("E091"));
        c.carrega(f.dir.dados("KV4620Konfg.txt"));
        EXPECT_EQ(c.valor("Porta"), url);
        EXPECT_EQ(f.porta->nome(), url);
    }
    // A stored address that is not one stops the start-up as a missing port does.
    Fixture f;
    f.config("PSerial=1\r\nContadorColeta=0\r\nConfig=5\r\nPorta=tcp://:4001\r\n");
    // PreparaInicio returns false, and its only message says what the address lacks.
    EXPECT_FALSE(PreparaInicio(f.app));
    ASSERT_EQ(f.ui.mensagens().size(), 1);
    EXPECT_TRUE(f.ui.mensagens().first().contains("falta o host"));
}

TEST(CounterOption, StoresTheStateTheBoxShowsAndPutsItBackWhenTheStoreFails) {
    Fixture f;
    ArquivoConfig c;
    for (bool marcado : {true, false}) {
        f.ui.marca("ckbAtualizaContador", marcado);
        ckbAtualizaContadorChange(f.app);
        c.carrega(f.dir.dados("KV4620Konfg.txt"));
        // Each state is stored as "1" or "0" and read back from disk.
        EXPECT_EQ(c.valor("ContadorColeta"), marcado ? "1" : "0");
    }
    QFile::remove(f.dir.dados("KV4620Konfg.txt"));
    f.ui.marca("ckbAtualizaContador", true);
    ckbAtualizaContadorChange(f.app);
    EXPECT_TRUE(f.ui.mensagens().last().endsWith("E033"));
    // After E033 the box goes back to unmarked, the state last stored.
    EXPECT_FALSE(f.ui.marcado("ckbAtualizaContador"));
}

TEST(FastPacingOption, AbsentKeyKeepsTheFixedWaitsAndOnlyOneTurnsItOn) {
    // Only the value 1 turns fast pacing on, with a space before it allowed; an absent key, "0"
    // and "sim" all leave it off.
    const std::pair<const char*, bool> casos[] = {
        {"", false}, {"ComunicacaoRapida=0\r\n", false}, {"comunicacaorapida= 1\r\n", true},
        {"ComunicacaoRapida=sim\r\n", false}};
    for (const auto& [linha, rapida] : casos) {
        SCOPED_TRACE(linha);
        Fixture f;
        // The flag starts opposite to the expected result, so each row proves that FormCreate set
        // it, even to false for an absent key.
        f.app.link.ComunicacaoRapida = !rapida;
        f.config(QByteArray("PSerial=0\r\nContadorColeta=0\r\nConfig=0\r\n") + linha);
        FormCreate(f.app);
        EXPECT_TRUE(f.ui.mensagens().isEmpty());
        EXPECT_EQ(f.app.link.ComunicacaoRapida, rapida);
        EXPECT_EQ(f.ui.marcado("ckbComunicacaoRapida"), rapida);
    }
}

TEST(FastPacingOption, TheBoxStoresItsKeyAndSetsThePacingOrGoesBackWhenTheStoreFails) {
    Fixture f;
    ArquivoConfig c;
    for (bool marcado : {true, false}) {
        f.ui.marca("ckbComunicacaoRapida", marcado);
        ckbComunicacaoRapidaChange(f.app);
        c.carrega(f.dir.dados("KV4620Konfg.txt"));
        EXPECT_EQ(c.valor("ComunicacaoRapida"), marcado ? "1" : "0");
        // The box switches the link's pacing at once, not only the stored value.
        EXPECT_EQ(f.app.link.ComunicacaoRapida, marcado);
    }
    QFile::remove(f.dir.dados("KV4620Konfg.txt"));
    f.ui.marca("ckbComunicacaoRapida", true);
    ckbComunicacaoRapidaChange(f.app);
    EXPECT_TRUE(f.ui.mensagens().last().endsWith("E033"));
    EXPECT_FALSE(f.ui.marcado("ckbComunicacaoRapida"));
    // After E033, both the box and the pacing are back off.
    EXPECT_FALSE(f.app.link.ComunicacaoRapida);
}

namespace {
struct VisorFalso : VisorLog {
    QStringList chamadas;
    // Keeps only the part after the last '/', so the recorded calls read the same in any temporary
    // folder.
    void abre(const QString& c) override { chamadas << "abre " + c.section('/', -1); }
    void fecha() override { chamadas << "fecha"; }
};
}

TEST(LogButtons, DeletarLogEmptiesFileClosesViewerButKeepsCaption) {
    Fixture f;
    VisorFalso visor;
    f.dir.escreve("KV_4620Log.txt", "Servo A Erro de CRC 01/01/2024 10:00:00\r\n");
    // The first click opens the viewer and sets the caption to "Fechar Log".
    Button5Click(f.app, visor);
    EXPECT_EQ(f.ui.texto("Button5"), "Fechar Log");
    EXPECT_TRUE(f.app.cfg.LogAberto);

    f.ui.respostas = {Resposta::Cancelar};
    Button15Click(f.app, visor);
    // Cancel keeps the log's contents.
    EXPECT_FALSE(f.dir.le("KV_4620Log.txt").isEmpty());

    f.ui.respostas = {Resposta::Ok};
    Button15Click(f.app, visor);
    // Ok empties the log and closes the viewer, yet the caption and LogAberto still say the log is
    // open.
    EXPECT_TRUE(f.dir.le("KV_4620Log.txt").isEmpty());
    EXPECT_EQ(f.ui.texto("Button5"), "Fechar Log");
    EXPECT_TRUE(f.app.cfg.LogAberto);

    // The next click closes the viewer again: the caption becomes "Abrir Log", LogAberto is false
    // and a second "fecha" is recorded.
    Button5Click(f.app, visor);
    EXPECT_EQ(f.ui.texto("Button5"), "Abrir Log");
    EXPECT_FALSE(f.app.cfg.LogAberto);
    EXPECT_EQ(visor.chamadas, (QStringList{"abre KV_4620Log.txt", "fecha", "fecha"}));

    QFile::remove(f.dir.dados("KV_4620Log.txt"));  // a missing log is created
    f.ui.respostas = {Resposta::Ok};
    Button15Click(f.app, visor);
    // Ok with no log file leaves a new one in its place.
    EXPECT_TRUE(QFile::exists(f.dir.dados("KV_4620Log.txt")));
}

TEST(FormCreate, NumbersBeyondAByteAreNamedNotWrappedIntoAnotherPortOrConfiguration) {
    const QStringList treze = portasUsb(13);
    // Thirteen names make 12 a valid position, so 268 read as wrapped would open a real port
    // without any warning.
    Fixture f(treze);
    // 268 would wrap to port 12 and 304 to configuration 48 (odd parity).
    f.config("PSerial=268\r\nContadorColeta=0\r\nConfig=304\r\n");
    FormCreate(f.app);
    // Each out-of-range value gets its own warning naming the value read and the value kept, and
    // start-up goes on with 0.
    EXPECT_EQ(f.ui.mensagens(),
              (QStringList{"Valor fora da faixa no arquivo KV4620Konfg.txt: PSerial=268. Mantido PSerial=0. W080",
                           "Valor fora da faixa no arquivo KV4620Konfg.txt: Config=304. Mantido Config=0. W081"}));
    EXPECT_EQ(f.porta->nome(), "ttyUSB0");
    EXPECT_EQ(f.app.cfg.Config, 0);
}
