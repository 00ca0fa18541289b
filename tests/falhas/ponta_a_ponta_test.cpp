// End to end: the failure check through the real port against kv4620-sim.
#include "commands/comandos.h"
#include "failures/falhas.h"
#include "ponta_a_ponta.h"

#include <gtest/gtest.h>

namespace {
TEST(FalhasPontaAPonta, ExpiredWatchdogsAndASilentServoAreRecordedAndEachCheckAnnouncesItsOwn) {
    // Time stands on a working morning: every servo is on, and servo 1 has
    // been stopped since 08:53:36 (seed 1).
    SimuladorProcesso s({"--servos", "3", "--falha", "2:sem-resposta", "--inicio", "22/05/2024 09:00:00",
                         "--aceleracao", "0"});
    ASSERT_TRUE(s.caminho.startsWith("/dev/")) << s.caminho.toStdString();
    ProgramaReal p(s.caminho);
    Aplicacao& app = p.app;
    OperadorGravador& ui = p.ui;

    // Servo 1 watches both inputs with one second: its signals have failed.
    ui.escreve("teWdtHorim", "1");
    ui.escreve("teWdtCount", "1");
    btWdtClick(app);
    ASSERT_EQ(ui.texto("Edit1"), "Resposta do servo ok");

    app.lista.defineSelecao({false, true, true, true, false}, 1);
    VerificaSelecao(app.lista, app.selecao, ui);
    ui.marca("ckbSinalPopup", true);
    ui.dialogos.clear();
    btVerificaFalhaClick(app);
    btVerificaFalhaClick(app);

    Tabela& t = app.banco.dsetFalhas;
    QStringList estados, nomes;
    for (t.primeiro(); !t.fim(); t.proximo()) {
        estados << t.texto("Estado_Servo");
        nomes << t.texto("NomeServo");
    }
    ASSERT_EQ(estados.size(), 6);
    EXPECT_EQ(estados, QStringList({"Horim/Cont", "Off/ErroRx", "ok", "Horim/Cont", "Off/ErroRx", "ok"}));
    EXPECT_EQ(nomes.mid(0, 3), QStringList({"Prensa 01", "Torno CNC", "Injetora 03"}));

    // Each check ends with a notice naming its own failures, servo 1's and servo 2's.
    QStringList avisos;
    t.primeiro();
    for (int verificacao = 0; verificacao < 2; ++verificacao) {
        QStringList linhas;
        for (int k = 0; k < 3; ++k, t.proximo())
            if (t.texto("Estado_Servo") != "ok")
                linhas << "E041 Falha ->  " + t.texto("NomeServo") + " (" + t.texto("Estado_Servo") + ") em:  " +
                              t.texto("Data_Tx") + " " + t.texto("Hora_Tx");
        avisos << linhas.join("\r\n");
    }
    EXPECT_EQ(ui.mensagens(), avisos);
    t.primeiro();
    EXPECT_EQ(t.texto("Data_Tx"), QDate::currentDate().toString("dd/MM/yyyy"));
}
}  // namespace
