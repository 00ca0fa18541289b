// Hour meter: the shared read, its display, the totals in Manutencao and the reset.
#include "comum.h"
#include "maintenance/manutencao.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {
// Formats milliseconds as unpadded hours and two-digit minutes and seconds, dropping leftover
// milliseconds: 3 723 500 ms is 3723 s, giving 1:02:03.
QString hms(qint64 ms) {
    const qint64 s = ms / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600)
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

QStringList logDe(const BancadaFalsa& b) {
    // Log lines end in CRLF; SkipEmptyParts drops the empty piece after the last one, so an empty
    // log gives an empty list.
    return QString::fromUtf8(b.dir.le(Aplicacao::ArquivoLog)).split("\r\n", Qt::SkipEmptyParts);
}
}  // namespace

// A good reply fills every field of LeituraHorimetro, clears HorimetroFalhou and shows the
// received byte count, 35 for this reply, in Edit1.
TEST(LeHorimetro, StoresTheBlockFieldsAndShowsTheByteCount) {
    BancadaFalsa b;
    respondePor(b, 1, respostaHorimetro(1, {1234, 5, 9}, {7, 59, 1}, {70000, 0, 30}, 4567, 89));
    EXPECT_TRUE(LeHorimetro(b.app));
    const DadosHorimetro& h = b.app.comandos.LeituraHorimetro;
    EXPECT_EQ(h.HorasTrabalho, 1234u);
    EXPECT_EQ(h.MinutosTrabalho, 5);
    EXPECT_EQ(h.SegundosTrabalho, 9);
    EXPECT_EQ(h.HorasParado, 7u);
    EXPECT_EQ(h.MinutosParado, 59);
    EXPECT_EQ(h.SegundosParado, 1);
    EXPECT_EQ(h.HorasEnergizado, 70000u);
    EXPECT_EQ(h.SegundosEnergizado, 30);
    EXPECT_EQ(h.ValorHon, 4567u);
    EXPECT_EQ(h.ValorEnergizado, 89u);
    EXPECT_FALSE(b.app.comandos.HorimetroFalhou);
    EXPECT_EQ(b.ui.texto("Edit2"), "Horimetro");
    EXPECT_EQ(b.ui.texto("Label2"), "Servo disse");
    EXPECT_EQ(b.ui.texto("Label1"), "Qtd Bytes Rx =");
    EXPECT_EQ(b.ui.texto("Edit1"), "35");
}

TEST(LeHorimetro, FailedReadsKeepTheLastReadingAndAreLogged) {
    // Five replies to refuse: none, one whose last byte is replaced so the CRC fails, one from
    // address 2, an exception reply with function 0x83 (0x03 with its high bit set), and a frame
    // too short although its CRC is right.
    const std::pair<const char*, QByteArray> casos[] = {
        {"nada", QByteArray()},
        {"crc errado", respostaHorimetro(1, {1, 0, 0}, {}, {}).chopped(1) + 'x'},
        {"outro endereco", respostaHorimetro(2, {1, 0, 0}, {}, {})},
        {"excecao", ComCrc(Bytes({1, 0x83, 2}))},
        {"curta com crc bom", ComCrc(Bytes({1, 3, 2, 0, 1}))},
    };
    for (const auto& [nome, chega] : casos) {
        BancadaFalsa b;
        // A marker value: after each refused reply it must still be 77, so a failed read never
        // overwrites the last good reading.
        b.app.comandos.LeituraHorimetro.HorasTrabalho = 77;
        respondePor(b, 1, chega);
        EXPECT_FALSE(LeHorimetro(b.app)) << nome;
        EXPECT_EQ(b.app.comandos.LeituraHorimetro.HorasTrabalho, 77u) << nome;
        EXPECT_TRUE(b.app.comandos.HorimetroFalhou) << nome;
        // Every refused reply also sets FlagsErro and writes at least one log line.
        EXPECT_NE(b.app.link.FlagsErro, 0) << nome;
        EXPECT_FALSE(logDe(b).isEmpty()) << nome;
    }
}

TEST(HorimetroDisplay, HmsAndHundredthsForms) {
    struct Caso {
        Hms t;
        QString hms, centesimos;
    };
    // The hundredths form counts the hour's remainder in 1/100 h, truncated, as (minutes × 60 +
    // seconds) / 36: 5 min 9 s is 309 s, 309 / 36 = 8.58, shown as 08; 35 s gives 00 and 36 s
    // gives 01.
    const Caso casos[] = {
        {{1234, 5, 9}, "1234:05:09", "1234,08"},
        {{10, 30, 0}, "10:30:00", "10,50"},
        {{0, 0, 35}, "0:00:35", "0,00"},
        {{0, 0, 36}, "0:00:36", "0,01"},
        {{5, 59, 59}, "5:59:59", "5,99"},
    };
    for (const Caso& c : casos) {
        EXPECT_EQ(textoHorimetro(c.t.h, c.t.m, c.t.s, false), c.hms);
        EXPECT_EQ(textoHorimetro(c.t.h, c.t.m, c.t.s, true), c.centesimos);
    }
}

TEST(LeHorim, ShowsTheServosReadingWithItsLabelsAndResetMoment) {
    BancadaFalsa b(parado());
    // dsetGeral holds ParcReset of servo 1 from an earlier reset.
    Tabela& g = b.app.banco.dsetGeral;
    g.abre();
    ASSERT_TRUE(g.localiza(1));
    g.edita();
    g.define("ParcReset", QDateTime(QDate(2024, 5, 1), QTime(7, 8, 9)));
    g.posta();
    // aplica writes the edit through, so the read below finds ParcReset in the table and shows it
    // in teData as dd/MM/yyyy hh:mm:ss.
    g.aplica();

    btLeHorimClick(b.app);
    const sim::ServoSimulado& s = b.servo(1);
    ASSERT_GT(s.trabalhoMs(), 0);
    EXPECT_EQ(b.ui.texto("Edit6"), hms(s.trabalhoMs()));
    EXPECT_EQ(b.ui.texto("Edit7"), hms(s.paradoMs()));
    EXPECT_EQ(b.ui.texto("Edit8"), hms(s.energizadoMs()));
    EXPECT_EQ(b.ui.texto("Label10"), "H:M:S Trabalho");
    EXPECT_EQ(b.ui.texto("Label11"), "H:M:S Parado");
    EXPECT_EQ(b.ui.texto("Label12"), "H:M:S Energizado");
    // Edit9 and Edit10 show the meters in hundredths of an hour by integer division by 36 000 ms:
    // 1 h = 3 600 000 ms gives 100.
    EXPECT_EQ(b.ui.texto("Edit9"), QString::number(s.trabalhoMs() / 36000));
    EXPECT_EQ(b.ui.texto("Edit10"), QString::number(s.energizadoMs() / 36000));
    EXPECT_EQ(b.ui.texto("teData"), "01/05/2024 07:08:09");
    EXPECT_EQ(b.ui.texto("edTotOn"), "");  // servo 1 has no Manutencao row
    EXPECT_TRUE(b.ui.mensagens().isEmpty());

    b.ui.marca("CheckBox2", true);
    CheckBox2Change(b.app);  // reads again, in hundredths
    EXPECT_EQ(b.ui.texto("Label10"), "1/100 Trabalho");
    EXPECT_EQ(b.ui.texto("Label12"), "1/100 Energizado");
    const qint64 seg = s.trabalhoMs() / 1000;
    EXPECT_EQ(b.ui.texto("Edit6"),
              QStringLiteral("%1,%2").arg(seg / 3600).arg(seg % 3600 / 36, 2, 10, QLatin1Char('0')));
}

TEST(LeHorim, AnEarlierErrorBlanksTheFirstDisplayThenTheSecondShowsTheReading) {
    BancadaFalsa b(parado());
    b.app.link.FlagsErro = 2;  // left by a collection run that logged a silent servo
    b.ui.escreve("Edit6", "9:00:00");
    b.ui.escreve("teData", "x");
    // With FlagsErro left nonzero, the first read only blanks the three meters and teData and
    // clears the flag; the next read shows the servo's values.
    btLeHorimClick(b.app);
    // The blank form pads hours to two digits, unlike the 0:00:00 that a zero reading gives.
    EXPECT_EQ(b.ui.texto("Edit6"), "00:00:00");
    EXPECT_EQ(b.ui.texto("Edit7"), "00:00:00");
    EXPECT_EQ(b.ui.texto("Edit8"), "00:00:00");
    EXPECT_EQ(b.ui.texto("teData"), "");
    EXPECT_EQ(b.app.link.FlagsErro, 0);
    btLeHorimClick(b.app);
    EXPECT_EQ(b.ui.texto("Edit6"), hms(b.servo(1).trabalhoMs()));
}

TEST(LeHorim, SilentServoBlanksTheFieldsAndTotalsAreLeftAlone) {
    BancadaFalsa b;
    linhaManutencao(b.app, 1, 100, 10.25);
    b.servo(1).falha.tipo = sim::TipoFalha::SemResposta;
    btLeHorimClick(b.app);
    EXPECT_EQ(b.ui.texto("Edit6"), "00:00:00");
    EXPECT_EQ(b.ui.texto("Edit2"), "Horimetro Nao Responde");
    // A silent servo gives exactly one log line, and TotOn keeps its seeded 100.
    EXPECT_EQ(logDe(b).size(), 1);
    Tabela& m = b.app.banco.SQL3DsManut;
    ASSERT_TRUE(m.localiza(1));
    EXPECT_DOUBLE_EQ(m.real("TotOn"), 100);
}

TEST(LeHorim, SelectionChecks) {
    BancadaFalsa b;
    b.seleciona({});
    btLeHorimClick(b.app);
    b.seleciona({0});
    btLeHorimClick(b.app);
    // The empty selection raises W26 and the broadcast entry W27, and neither reaches the bus.
    EXPECT_EQ(b.ui.mensagens(), (QStringList{"Selecione uma maquina. W26",
                                             "Endereco zero nao e valido para esta operacao. W27"}));
    EXPECT_TRUE(b.bus->escritos.isEmpty());
}

TEST(LeHorim, PortThatWillNotOpenShowsE028AndChangesNothing) {
    BancadaFalsa b;
    b.bus->falhaAbrir = true;
    b.ui.escreve("Edit6", "1:00:00");
    btLeHorimClick(b.app);
    EXPECT_EQ(b.ui.mensagens(),
              QStringList{"Porta nao reconhecida ou nao exite . Verifique se o conversor esta ligado ou religue-o. E028"});
    // E028 comes before any display change, so Edit6 keeps its earlier text.
    EXPECT_EQ(b.ui.texto("Edit6"), "1:00:00");
}

TEST(Totaliza, AddsTheMetersProgressSinceTheLastReading) {
    BancadaFalsa b;
    // The arguments are the address, then TotOn, PrevOn, TotOff, PrevOff, TotLin and PrevLin, as
    // the checks below read them back.
    linhaManutencao(b.app, 1, 100, 10.25, 50, 2, 300.5, 20);
    respondePor(b, 1, respostaHorimetro(1, {10, 30, 0}, {3, 0, 0}, {25, 15, 0}));
    btLeHorimClick(b.app);
    Tabela& m = b.app.banco.SQL3DsManut;
    m.fecha();
    m.abre();  // what the file holds
    ASSERT_TRUE(m.localiza(1));
    // Each total gains the meter minus its Prev column, and Prev takes the meter: working 10:30:00
    // = 10.5 h, 10.5 − 10.25 = 0.25, so 100 becomes 100.25; stopped 3 − 2 = 1, so 50 becomes 51;
    // energised 25:15:00 = 25.25 h, 25.25 − 20 = 5.25, so 300.5 becomes 305.75.
    EXPECT_DOUBLE_EQ(m.real("TotOn"), 100.25);
    EXPECT_DOUBLE_EQ(m.real("PrevOn"), 10.5);
    EXPECT_DOUBLE_EQ(m.real("TotOff"), 51);
    EXPECT_DOUBLE_EQ(m.real("PrevOff"), 3);
    EXPECT_DOUBLE_EQ(m.real("TotLin"), 305.75);
    EXPECT_DOUBLE_EQ(m.real("PrevLin"), 25.25);
    // The display uses a decimal comma and no trailing zeros, so 51 shows without decimals.
    EXPECT_EQ(b.ui.texto("edTotOn"), "100,25");
    EXPECT_EQ(b.ui.texto("edTotOff"), "51");
    EXPECT_EQ(b.ui.texto("edTotLin"), "305,75");
}

TEST(Totaliza, TruncatesToThousandthsWithoutDriftingOnRepeatedReadings) {
    BancadaFalsa b;
    // 1 h 0 min 1 s = 1.000277... h -> 1.000
    linhaManutencao(b.app, 1, 100.123, 1.0);
    // Each pass reads 1:00:01, which truncates to 1.000 h, equal to PrevOn, so the total gains
    // nothing; the 0.000277 h left over is never carried, so three reads leave 100.123.
    for (int i = 0; i < 3; ++i) {
        respondePor(b, 1, respostaHorimetro(1, {1, 0, 1}, {}, {}));
        btLeHorimClick(b.app);
        EXPECT_EQ(b.ui.texto("edTotOn"), "100,123") << i;
    }
    // trunc3 cuts toward zero at three decimals: 0.6666 gives 0.666 and −3.2579 gives −3.257,
    // never rounding away from zero.
    EXPECT_DOUBLE_EQ(trunc3(2.0 / 3), 0.666);
    EXPECT_DOUBLE_EQ(trunc3(-3.2579), -3.257);
    EXPECT_DOUBLE_EQ(horasDe(10, 30, 0), 10.5);
    // horasDe truncates too: 1 s is 0.000277 h, giving 0; 4 s is 0.00111 h, giving 0.001.
    EXPECT_DOUBLE_EQ(horasDe(0, 0, 1), 0.0);
    EXPECT_DOUBLE_EQ(horasDe(0, 0, 4), 0.001);
}

TEST(Totaliza, FailedReadShowsFalhaRxAndFirstTotalisationOfAnEmptyRowTakesTheWholeMeter) {
    BancadaFalsa b;
    b.app.comandos.HorimetroFalhou = true;
    TotalizaHorimetro(b.app, b.app.banco.SQL3DsManut);
    EXPECT_EQ(b.ui.texto("edTotOn"), "falha rx");
    EXPECT_EQ(b.ui.texto("edTotOff"), "falha rx");
    EXPECT_EQ(b.ui.texto("edTotLin"), "falha rx");

    Tabela& m = b.app.banco.SQL3DsManut;
    m.abre();
    // A row holding only Endereco has empty Prev columns, so the first totalisation adds the whole
    // meter, 12 h 45 min = 12.75 h, and sets PrevOn to it.
    m.adiciona();
    m.define("Endereco", 1);
    m.posta();
    m.aplica();
    b.app.comandos.HorimetroFalhou = false;
    b.app.comandos.LeituraHorimetro.HorasTrabalho = 12;
    b.app.comandos.LeituraHorimetro.MinutosTrabalho = 45;
    TotalizaHorimetro(b.app, b.app.banco.SQL3DsManut);
    EXPECT_EQ(b.ui.texto("edTotOn"), "12,75");
    // The stopped meter reads 0, so TotOff shows 0.
    EXPECT_EQ(b.ui.texto("edTotOff"), "0");
    ASSERT_TRUE(m.localiza(1));
    EXPECT_DOUBLE_EQ(m.real("PrevOn"), 12.75);
}

// The reset asks once with Sim, Não and Cancelar, totals the meter, sends the 0x10 frame, zeroes
// every Prev column and stamps ParcReset with the bench's current moment.
TEST(Reseta, TotalsFirstThenTheResetThenPrevZeroedAndTheMomentStored) {
    BancadaFalsa b(parado());
    linhaManutencao(b.app, 1, 100, 0);
    b.ui.respostas = {Resposta::Sim};
    const qint64 trabalho = b.servo(1).trabalhoMs();
    ASSERT_GT(trabalho, 0);
    btRstHorimClick(b.app);

    ASSERT_EQ(b.ui.dialogos.size(), 1);
    EXPECT_EQ(b.ui.dialogos[0].texto, "Deletar Horimetro, do servo com endereco 1 ?");
    EXPECT_EQ(b.ui.dialogos[0].botoes, Botoes::SimNaoCancelar);
    EXPECT_EQ(b.servo(1).trabalhoMs(), 0);
    const QByteArray reset = ComCrc(Bytes({1, 0x10, 0, 0x0E, 0, 1, 2}));
    EXPECT_EQ(b.bus->escritos.last(), reset);
    EXPECT_EQ(b.ui.texto("Label1"), "Reset Horimetro =");
    EXPECT_EQ(b.ui.texto("Edit1"), "Tx Rx OK");
    EXPECT_EQ(b.ui.texto("Label2"), "Datalogger =");
    EXPECT_EQ(b.ui.texto("Edit2"), "Horimetros Reinicializados");
    EXPECT_EQ(b.ui.texto("Edit3"), " ");

    Tabela& m = b.app.banco.SQL3DsManut;
    m.fecha();
    m.abre();
    ASSERT_TRUE(m.localiza(1));
    // TotOn gains the working time read just before the reset, in hours: for example 5 400 000 ms
    // is 1.5 h, giving 101.5.
    EXPECT_DOUBLE_EQ(m.real("TotOn"), trunc3(100 + trabalho / 3600000.0));
    EXPECT_DOUBLE_EQ(m.real("PrevOn"), 0);
    EXPECT_DOUBLE_EQ(m.real("PrevOff"), 0);
    EXPECT_DOUBLE_EQ(m.real("PrevLin"), 0);

    Tabela& g = b.app.banco.dsetGeral;
    g.fecha();
    g.abre();
    ASSERT_TRUE(g.localiza(1));
    EXPECT_EQ(g.texto("NomeServo"), "Prensa 01");
    const QDateTime quando = g.dataHora("ParcReset");
    // The stamp must lie within one second of the bench's current moment.
    EXPECT_LE(qAbs(quando.secsTo(QDateTime(QDate(2024, 5, 22), QTime(14, 30, 45)))), 1);
    EXPECT_EQ(b.ui.texto("teData"), g.texto("ParcReset"));
}

TEST(Reseta, ResetCrcIsShownRightAfterWritingAndABadReplyKeepsIt) {
    BancadaFalsa b;
    b.ui.respostas = {Resposta::Sim};
    respondePor(b, 1, respostaHorimetro(1, {1, 0, 0}, {}, {}));
    b.bus->injeta(QByteArray("\x01\x10\x00\x0E\x00\x01zz", 8), 280);  // reset reply with a bad CRC
    btRstHorimClick(b.app);
    const QByteArray reset = ComCrc(Bytes({1, 0x10, 0, 0x0E, 0, 1, 2}));
    // The reset frame is seven bytes plus the CRC, so bytes 7 and 8 are the CRC's low and high
    // bytes in the order sent.
    const uint8_t lo = uint8_t(reset[7]), hi = uint8_t(reset[8]);
    // Edit1 shows the CRC high byte first and Edit2 the bytes in the order sent: low 0x12 and high
    // 0xAB give AB12 and 12AB.
    EXPECT_EQ(b.ui.texto("Edit1"), QStringLiteral("%1").arg(hi << 8 | lo, 4, 16, QLatin1Char('0')).toUpper());
    EXPECT_EQ(b.ui.texto("Edit2"), QStringLiteral("%1%2").arg(lo, 2, 16, QLatin1Char('0')).arg(hi, 2, 16, QLatin1Char('0')).toUpper());
    // The servo answered something: the reset is taken as done.
    Tabela& g = b.app.banco.dsetGeral;
    ASSERT_TRUE(g.localiza(1));
    EXPECT_FALSE(g.nulo("ParcReset"));
}

// Address 0 needs a second confirmation, resets servos 1 to 4, gets no read reply and still stamps
// row 0 of dsetGeral.
TEST(Reseta, BroadcastAsksTwiceAndStampsTheRowOfAddressZero) {
    BancadaFalsa b(parado());
    b.seleciona({0});
    b.ui.respostas = {Resposta::Sim, Resposta::Sim};
    btRstHorimClick(b.app);
    EXPECT_EQ(b.ui.mensagens(), (QStringList{"CUIDADO. Ressetar todos os servos da rede (endereco zero selecionado) ?",
                                             "Deletar Horimetro, do servo com endereco 0 ?"}));
    for (int a = 1; a <= 4; ++a)
        EXPECT_EQ(b.servo(a).trabalhoMs(), 0) << a;
    EXPECT_EQ(b.ui.texto("edTotOn"), "falha rx");  // nobody answers the read of address 0
    Tabela& g = b.app.banco.dsetGeral;
    ASSERT_TRUE(g.localiza(0));
    EXPECT_FALSE(g.nulo("ParcReset"));
    EXPECT_EQ(b.ui.texto("teData"), g.texto("ParcReset"));

    // Without a row for address 0 one is added, named after the selection.
    g.exclui();
    g.aplica();
    b.ui.respostas = {Resposta::Sim, Resposta::Sim};
    btRstHorimClick(b.app);
    g.fecha();
    g.abre();
    ASSERT_TRUE(g.localiza(0));
    EXPECT_EQ(g.texto("NomeServo"), "Tx_Todas");
    EXPECT_FALSE(g.nulo("ParcReset"));
}

TEST(Reseta, AnyAnswerButYesStopsBeforeSendingAndNoSelectionGivesW004) {
    // The cases are No and Cancel at the single question, then, for the broadcast (i ≥ 2), Yes
    // followed by No, and Cancel at the first question.
    const std::vector<std::vector<Resposta>> casos = {
        {Resposta::Nao}, {Resposta::Cancelar}, {Resposta::Sim, Resposta::Nao}, {Resposta::Cancelar}};
    for (size_t i = 0; i < casos.size(); ++i) {
        BancadaFalsa b;
        if (i >= 2)
            b.seleciona({0});
        b.ui.respostas.assign(casos[i].begin(), casos[i].end());
        btRstHorimClick(b.app);
        EXPECT_TRUE(b.bus->escritos.isEmpty()) << i;
    }
    BancadaFalsa b;
    b.seleciona({});
    btRstHorimClick(b.app);
    // An empty selection raises W004 before any question is asked.
    EXPECT_EQ(b.ui.mensagens(), QStringList{"Selecione uma maquina. W004"});
}

TEST(Reseta, SilentServoKeepsItsPrevColumnsAndResetMoment) {
    BancadaFalsa b;
    linhaManutencao(b.app, 1, 100, 40);
    b.servo(1).falha.tipo = sim::TipoFalha::SemResposta;
    b.ui.respostas = {Resposta::Sim};
    btRstHorimClick(b.app);
    // Its read failed, so no reset goes out and the lines say why.
    EXPECT_EQ(escritosFuncao(*b.bus, 0x10), 0);
    EXPECT_EQ(b.ui.texto("Edit3"), "Nao enviado: leitura falhou");
    Tabela& m = b.app.banco.SQL3DsManut;
    ASSERT_TRUE(m.localiza(1));
    // PrevOn keeps its seeded 40.
    EXPECT_DOUBLE_EQ(m.real("PrevOn"), 40);
    Tabela& g = b.app.banco.dsetGeral;
    g.abre();
    ASSERT_TRUE(g.localiza(1));
    EXPECT_TRUE(g.nulo("ParcReset"));
}

TEST(Reseta, DatabaseFailuresAfterTheResetShowTheirCodes) {
    BancadaFalsa b;
    b.ui.respostas = {Resposta::Sim};
    // Removing the database file lets the device step succeed while the table step fails.
    QFile::remove(b.dir.dados(Aplicacao::ArquivoBanco));
    btRstHorimClick(b.app);
    EXPECT_EQ(b.servo(1).trabalhoMs(), 0);  // the device command was carried out
    EXPECT_EQ(textoDoPasso(b.ui.mensagens().last()),
              "Tabela Manut nao encontrada. Verifique o caminho do banco de dados KV4620.sqlite. E002");
}
