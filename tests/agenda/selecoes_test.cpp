// The scheduler's stored selections and settings: what "Salvar Selecao",
// deactivation and "Habilita Reset" write, and what creation reads back.
#include "agenda_teste.h"
#include "core/configuracao.h"
#include "scheduler/selecoes.h"

#include <QFile>
#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {
// Machine list of 13 servos, "Servo 1" .. "Servo 12" after the broadcast entry.
QStringList Nomes(int servos) {
    // Index 0 holds the broadcast entry, so index i names the servo at address i.
    QStringList n{"Tx_Todas"};
    for (int i = 1; i <= servos; ++i)
        n << QStringLiteral("Servo %1").arg(i);
    return n;
}

// Each test starts from frozen counters, twelve servos, all five slot times at 06:00:00, a period
// of one hour and an end of 22:00:00, so saves pass the time checks unless a test breaks one on
// purpose.
class Selecoes : public ::testing::Test {
protected:
    Agendador a;
    void SetUp() override {
        a.app.lista.defineNomes(Nomes(12));
        for (int n = 1; n <= 5; ++n)
            a.janela.escreve(Agenda::campoHorario(n), "06:00:00");
        a.janela.escreve("Edit6", "01:00:00");
        a.janela.escreve("Edit8", "22:00:00");
    }
    QString chave(const QString& k) const {
        ArquivoConfig c;
        c.carrega(a.b.dir.dados(Aplicacao::ArquivoConfiguracao));
        return c.valor(k);
    }
    void defineChave(const QString& k, const QString& v) {
        ArquivoConfig c;
        const QString p = a.b.dir.dados(Aplicacao::ArquivoConfiguracao);
        c.carrega(p);
        c.define(k, v);
        c.salva(p);
    }
    // Rewrites the file without the "k=" line and keeps CRLF endings. The key ends up absent
    // rather than empty, which defineChave cannot produce.
    void removeChave(const QString& k) {
        const QString p = a.b.dir.dados(Aplicacao::ArquivoConfiguracao);
        ArquivoConfig c;
        c.carrega(p);
        QStringList linhas = c.linhas();
        linhas.removeIf([&](const QString& l) { return l.startsWith(k + '='); });
        a.b.dir.escreve(Aplicacao::ArquivoConfiguracao, linhas.join("\r\n").toUtf8() + "\r\n");
    }
};
}  // namespace

TEST_F(Selecoes, SalvarSelecaoStoresTheSelectedServosAndListsTheirNames) {
    a.b.seleciona({3, 12});
    a.janela.marca(Agenda::caixa(2), true);
    // The addresses are stored comma-terminated with their count. ResetHor is "0" because
    // ckbHabilitaReset is unticked.
    FColAut::SalvarSelecaoClick(a.app, 2);
    EXPECT_EQ(chave("Selecao2"), "3,12,");
    EXPECT_EQ(chave("CompSelec2"), "2");
    EXPECT_EQ(chave("Horario2"), "06:00:00");
    EXPECT_EQ(chave("Turno2on"), "1");
    EXPECT_EQ(chave("ResetHor"), "0");
    EXPECT_EQ(a.janela.itens("ListBox2"), (QStringList{"Servo 3", "Servo 12"}));
    EXPECT_THAT(a.janela.mensagens(), IsEmpty());
}

TEST_F(Selecoes, WithNothingOrAddressZeroSelectedTheSlotKeepsItsServosButTheOtherKeysAreWritten) {
    a.b.seleciona({3, 12});
    FColAut::SalvarSelecaoClick(a.app, 1);
    // Each call saves slot 1 with a new time and the reset box ticked. The servo keys and the list
    // must keep the earlier "3,12," while Horario1 and ResetHor change. Edit1 is restored
    // afterwards.
    const auto salvaCom = [&](std::initializer_list<int> selecao, const QStringList& mensagens) {
        a.janela.dialogos.clear();
        a.b.seleciona(selecao);
        a.janela.escreve("Edit1", "07:30:00");
        a.janela.marca("ckbHabilitaReset", true);
        FColAut::SalvarSelecaoClick(a.app, 1);
        EXPECT_EQ(a.janela.mensagens(), mensagens);
        EXPECT_EQ(chave("Selecao1"), "3,12,");
        EXPECT_EQ(chave("CompSelec1"), "2");
        EXPECT_EQ(chave("Horario1"), "07:30:00");
        EXPECT_EQ(chave("ResetHor"), "1");
        EXPECT_EQ(a.janela.itens("ListBox1"), (QStringList{"Servo 3", "Servo 12"}));
        a.janela.escreve("Edit1", "06:00:00");
    };
    salvaCom({}, {});
    // Address 0 gives W056 but still lets the time and reset keys be written.
    salvaCom({0}, {"Endereco zero nao pode ser selecionado. Pode selecionar todas ou um grupo. W056"});
}

TEST_F(Selecoes, TimesAreStoredInTheSystemsFormAndATextThatIsNoTimeIsRefused) {
    a.b.seleciona({2});
    // A one-digit hour is rewritten as "08:00:00", both in the field and in the key.
    a.janela.escreve("Edit5", "8:00:00");
    a.janela.escreve("Edit6", "1:30:00");
    a.janela.escreve("Edit8", "");  // no end: allowed, the period then never collects
    FColAut::SalvarSelecaoClick(a.app, 5);
    EXPECT_EQ(a.janela.texto("Edit5"), "08:00:00");
    EXPECT_EQ(chave("Horario5"), "08:00:00");
    EXPECT_EQ(chave("Periodo5"), "01:30:00");
    EXPECT_EQ(chave("HoraFim5"), "");

    // Snapshot of the file's bytes, to show that the refused saves below write nothing.
    const QByteArray antes = a.b.dir.le(Aplicacao::ArquivoConfiguracao);
    a.b.seleciona({3});
    // One field is broken at a time: an unparsable "8h", an empty period, and an hour of 25. Each
    // gives W059 and moves focus to that field. The field is restored before the next case.
    for (const auto& [campo, texto] : {std::pair{"Edit5", "8h"}, std::pair{"Edit6", ""}, std::pair{"Edit8", "25:00:00"}}) {
        a.janela.dialogos.clear();
        const QString guardado = a.janela.texto(campo);
        a.janela.escreve(campo, texto);
        FColAut::SalvarSelecaoClick(a.app, 5);
        EXPECT_THAT(a.janela.mensagens(), ElementsAre("Horario fora da faixa de 0 a 23 h. W059")) << campo;
        EXPECT_EQ(a.janela.foco, campo);
        a.janela.escreve(campo, guardado);
    }
    EXPECT_EQ(a.b.dir.le(Aplicacao::ArquivoConfiguracao), antes);
    // The list and the addresses still come from the earlier save of servo 2, not from the refused
    // servo 3.
    EXPECT_EQ(a.janela.itens("ListBox5"), QStringList{"Servo 2"});
    EXPECT_EQ(a.app.agenda.EnderecosTurno[5], std::vector<uint8_t>{2});
}

TEST_F(Selecoes, ASelectionTooLongForItsKeyIsCutAtTheLastWholeAddress) {
    // All 200 servos are selected, but address 0 is not.
    a.app.lista.defineNomes(Nomes(200));
    QVector<bool> todos(201, true);
    todos[0] = false;
    a.app.lista.defineSelecao(todos, 1);
    FColAut::SalvarSelecaoClick(a.app, 3);
    const QString s = chave("Selecao3");
    // 9 addresses of one digit and 79 of two fill the 255 characters exactly.
    EXPECT_EQ(s.size(), 255);
    EXPECT_TRUE(s.endsWith(",88,")) << s.toStdString();
    EXPECT_EQ(chave("CompSelec3"), "88");
    // 85 × 3 = 255 characters already fill the key, so "123," is dropped whole. 84 × 3 + 5 = 257
    // and 127 × 2 + 4 = 258 overflow too, so the last address is dropped in those cases as well.
    EXPECT_EQ(CortaSelecao(QString("12,").repeated(85) + "123,"), QString("12,").repeated(85));
    EXPECT_EQ(CortaSelecao(QString("12,").repeated(84) + "1234,"), QString("12,").repeated(84));
    EXPECT_EQ(CortaSelecao(QString("1,").repeated(127) + "123,"), QString("1,").repeated(127));
}

TEST_F(Selecoes, TheScheduleSurvivesARestartThroughTheConfigurationFile) {
    a.b.seleciona({2, 4});
    a.janela.escreve("Edit1", "07:00:00");
    a.janela.marca(Agenda::caixa(1), true);
    FColAut::SalvarSelecaoClick(a.app, 1);
    a.b.seleciona({3});
    a.janela.escreve("Edit5", "08:00:00");
    a.janela.escreve("Edit6", "02:00:00");
    a.janela.escreve("Edit8", "20:00:00");
    a.janela.escreve("DtDataColeta", "21/05/2024");
    a.janela.marca(Agenda::caixa(5), true);
    FColAut::SalvarSelecaoClick(a.app, 5);
    a.janela.marca("ckbHabilitaReset", true);
    FColAut::ckbHabilitaResetMouseDown(a.app);  // ticked: the press clears it
    EXPECT_EQ(chave("ContadorReset"), "0");
    a.janela.marca("ckbHabilitaReset", false);
    FColAut::ckbHabilitaResetMouseDown(a.app);
    EXPECT_EQ(chave("ContadorReset"), "1");

    // A new run on the same files.
    Aplicacao depois(a.b.dir.caminho());
    // A second Aplicacao on the same directory, with its own recorders for the main and scheduler
    // windows, stands for a restart.
    OperadorGravador principal{controles::Form1::todos}, janela{controles::FColAut::todos};
    depois.principal = &principal;
    depois.agenda.janela = &janela;
    depois.relogio = std::make_unique<RelogioVirtual>();
    // The clock is set to 09:30:00. With slot 5 at 08:00:00 and a period of two hours, the next
    // collection after it is 10:00:00, as the last check expects.
    static_cast<RelogioVirtual&>(*depois.relogio).define(QDateTime(DiaTeste, QTime(9, 30, 0)));
    depois.lista.defineNomes(Nomes(12));
    // The window is filled only from what the files hold.
    FColAut::FormCreate(depois);
    EXPECT_THAT(janela.mensagens(), IsEmpty());
    EXPECT_TRUE(janela.marcado("ckbHabilitaReset"));
    EXPECT_TRUE(janela.marcado("CheckBox1"));
    EXPECT_TRUE(janela.marcado("CheckBox5"));
    EXPECT_FALSE(janela.marcado("CheckBox2"));
    EXPECT_TRUE(depois.agenda.Timer1Ativo);
    EXPECT_EQ(janela.texto("Edit1"), "07:00:00");
    EXPECT_EQ(janela.itens("ListBox1"), (QStringList{"Servo 2", "Servo 4"}));
    EXPECT_EQ(janela.itens("ListBox5"), QStringList{"Servo 3"});
    EXPECT_EQ(depois.agenda.EnderecosTurno[1], (std::vector<uint8_t>{2, 4}));
    EXPECT_EQ(janela.texto("Edit6"), "02:00:00");
    EXPECT_EQ(janela.texto("Edit8"), "20:00:00");
    EXPECT_EQ(janela.texto("DtDataColeta"), "21/05/2024");
    EXPECT_EQ(janela.texto("Edit7"), "10:00:00");
}

TEST_F(Selecoes, CreationStopsWithE042OrE046AtTheFirstKeyThatIsNotANumber) {
    const QString e042 = " Verifique se o arquivo \\dados\\KV4620Konfg.txt esta no diretorio \\dados. E042";
    // Both an empty and a non-numeric ContadorReset give E042, and creation stops before Turno1on
    // is read. That is why CheckBox1 stays unticked and the timer off.
    for (const char* valor : {"", "sim"}) {
        a.janela.dialogos.clear();
        defineChave("ContadorReset", valor);
        defineChave("Turno1on", "1");
        FColAut::FormCreate(a.app);
        EXPECT_THAT(a.janela.mensagens(), ElementsAre(e042));
        EXPECT_FALSE(a.janela.marcado("CheckBox1"));
        EXPECT_FALSE(a.app.agenda.Timer1Ativo);
    }

    defineChave("ContadorReset", "1");
    defineChave("Selecao2", "4,");
    defineChave("Horario2", "09:00:00");
    defineChave("Horario3", "10:00:00");
    defineChave("Periodo5", "02:00:00");
    // With CompSelec3 absent, loading stops at slot 3 with E046, after slots 1 and 2.
    removeChave("CompSelec3");
    a.janela.dialogos.clear();
    // Marker texts reveal whether creation touched Edit3 and Edit6; both are expected to stay as
    // set.
    a.janela.escreve("Edit3", "Edit3");
    a.janela.escreve("Edit6", "00:00:00");
    FColAut::FormCreate(a.app);
    // Slots 1 and 2 were loaded; slot 3, the period and the date were not,
    // and the last computation still finds the creation period.
    EXPECT_THAT(a.janela.mensagens(), ElementsAre("Arquivo nao existe ou esta em uso por outro aplicativo. E046",
                                                  "Periodo nao pode ser zero. W058"));
    EXPECT_TRUE(a.janela.marcado("CheckBox1"));
    EXPECT_EQ(a.janela.texto("Edit2"), "09:00:00");
    EXPECT_EQ(a.janela.itens("ListBox2"), QStringList{"Servo 4"});
    EXPECT_EQ(a.janela.texto("Edit3"), "Edit3");
    EXPECT_EQ(a.janela.texto("Edit6"), "00:00:00");
    // BitsReset is still 0 because loading stopped before it.
    EXPECT_EQ(a.app.agenda.BitsReset, 0);
}

TEST_F(Selecoes, AStoredPeriodOfZeroGivesW058OncePerComputationAtCreation) {
    defineChave("Periodo5", "00:00:00");
    defineChave("BitsReset", "300");
    FColAut::FormCreate(a.app);
    EXPECT_THAT(a.janela.mensagens(), ElementsAre("Periodo nao pode ser zero. W058", "Periodo nao pode ser zero. W058"));
    // The stored 300 is kept as a byte: 300 % 256 = 44.
    EXPECT_EQ(a.app.agenda.BitsReset, 300 % 256);
}

TEST_F(Selecoes, DeactivationWritesTheBoxesAndTheResetKeys) {
    // Deactivation writes the state of each box, ResetHor from the reset box, and BitsReset.
    a.app.agenda.BitsReset = 7;
    a.janela.marca(Agenda::caixa(4), true);
    a.janela.marca("ckbHabilitaReset", true);
    FColAut::FormDeactivate(a.app);
    EXPECT_EQ(chave("Turno4on"), "1");
    EXPECT_EQ(chave("Turno1on"), "0");
    EXPECT_EQ(chave("ResetHor"), "1");
    EXPECT_EQ(chave("BitsReset"), "7");
    EXPECT_THAT(a.janela.mensagens(), IsEmpty());

    // Once the file is gone, deactivation gives E045 and a save gives E044, and neither one
    // recreates the file.
    QFile::remove(a.b.dir.dados(Aplicacao::ArquivoConfiguracao));
    FColAut::FormDeactivate(a.app);
    FColAut::SalvarSelecaoClick(a.app, 1);
    EXPECT_THAT(a.janela.mensagens(), ElementsAre("Arquivo nao existe ou esta em uso por outro aplicativo. E045",
                                                  "Arquivo nao existe ou esta em uso por outro aplicativo. E044"));
    EXPECT_FALSE(QFile::exists(a.b.dir.dados(Aplicacao::ArquivoConfiguracao)));
}

TEST_F(Selecoes, TypingTheLastCharacterOfANonZeroPeriodMovesToProximaColeta) {
    // A full non-zero period moves focus to Edit7 and rewrites it. A zero period and the
    // seven-character "1:30:00" leave both untouched.
    for (const auto& [periodo, move] : {std::pair{"01:30:00", true}, std::pair{"00:00:00", false}, std::pair{"1:30:00", false}}) {
        a.janela.escreve("Edit7", "09:15:00");
        a.janela.foco.clear();
        a.janela.escreve("Edit6", periodo);
        FColAut::Edit6KeyUp(a.app);
        EXPECT_EQ(a.janela.texto("Edit7"), move ? "00:00:00" : "09:15:00") << periodo;
        EXPECT_EQ(a.janela.foco, move ? "Edit7" : "") << periodo;
    }
}
