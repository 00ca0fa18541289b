// Wiring of the scheduler window in the running program: its controls, the
// main window's button, the timer, the period field and the reset box.
#include "agenda_teste.h"
#include "core/configuracao.h"
#include "core/gui/form1.h"
#include "core/gui/janelas.h"
#include "janelas_teste.h"
#include "scheduler/gui/fcolaut.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
// At the virtual clock's 14:30:45.
struct Programa : JanelasTeste {
    // Looks up a control in the scheduler window's operator by its name and casts it to T.
    // qobject_cast gives null when the control has another class, so asking for the wrong type
    // makes the test dereference null.
    template <class T>
    T* w(const char* nome) { return qobject_cast<T*>(j.FColAut->operador().controle(nome)); }
    // Loads the configuration file from disk on each call, so a check sees what was actually
    // written and not what the window still shows.
    QString chave(const char* k) const {
        ArquivoConfig c;
        c.carrega(dir.dados(Aplicacao::ArquivoConfiguracao));
        return c.valor(k);
    }
};
}  // namespace

TEST(JanelaAgenda, IsCreatedHiddenWithTheStoredScheduleAndItsTexts) {
    Programa p;
    TFColAut* f = p.j.FColAut;
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(f->windowTitle(), "Vexmar KV-4620 - Coleta Automatica");
    // The installed configuration: shift times and the period, nothing enabled.
    EXPECT_EQ(p.w<QLineEdit>("Edit1")->text(), "06:00:00");
    // The period of one hour and a next collection of 15:00:00 agree with the virtual clock's
    // 14:30:45: 15:00:00 is the next whole hour after it.
    EXPECT_EQ(p.w<QLineEdit>("Edit6")->text(), "01:00:00");
    EXPECT_EQ(p.w<QLineEdit>("Edit7")->text(), "15:00:00");
    EXPECT_EQ(p.w<QLineEdit>("Edit8")->maxLength(), 8);
    EXPECT_EQ(p.w<QLabel>("Label12")->text(), "Desativada");
    // The timer stays off until CheckBox3 is clicked. It ticks once a second when on.
    EXPECT_FALSE(f->Timer1()->isActive());
    EXPECT_EQ(f->Timer1()->interval(), 1000);
    EXPECT_EQ(p.w<QPushButton>("Button7")->text(), "Salvar Selecao T4");
    EXPECT_EQ(p.w<QPushButton>("Button10")->toolTip(), "Coleta Manual do Periodo 1");
    EXPECT_EQ(p.w<QCheckBox>("CheckBox1")->toolTip(), "Marque para coletar automaticamente turno 1,\r\nno horario definido acima.");
    EXPECT_EQ(p.w<QLineEdit>("Edit8")->toolTip(), "Nao coleta a partir deste horario.\r\nReinicia automaticamente no horario \"Inicio\".");
    EXPECT_TRUE(p.w<QCheckBox>("CheckBox2")->toolTip().isEmpty());
    // mkpath creates the artifacts folder if it is missing, so the screenshot save does not fail
    // on a fresh build directory.
    QDir().mkpath(KV_BINARY_DIR "/artifacts");
    f->grab().save(KV_BINARY_DIR "/artifacts/coleta-automatica.png");
}

TEST(JanelaAgenda, Button17ShowsAndHidesItAndTheCloseBoxLeavesTheScheduleRunning) {
    Programa p;
    auto* b17 = p.j.Form1->controle<QPushButton>("Button17");
    b17->click();
    EXPECT_TRUE(p.j.FColAut->isVisible());
    EXPECT_EQ(b17->text(), "Fechar Coleta Turno");
    b17->click();
    EXPECT_FALSE(p.j.FColAut->isVisible());
    EXPECT_EQ(b17->text(), "Abrir Coleta Turno");

    // The window is reopened so that CheckBox3 is clicked while it is shown.
    b17->click();
    p.w<QCheckBox>("CheckBox3")->click();
    EXPECT_TRUE(p.j.FColAut->Timer1()->isActive());
    // Closing only hides the window: Button17's text follows, but the timer keeps running.
    p.j.FColAut->close();
    EXPECT_FALSE(p.j.FColAut->isVisible());
    EXPECT_EQ(b17->text(), "Abrir Coleta Turno");
    EXPECT_TRUE(p.j.FColAut->Timer1()->isActive());
    // The hidden window's timer ticks.
    EXPECT_TRUE(QTest::qWaitFor([&] { return p.w<QLabel>("Label12")->text() == "Ativada"; }, 3000));
    // A second click on CheckBox3 stops the timer and puts the label back to "Desativada".
    p.w<QCheckBox>("CheckBox3")->click();
    EXPECT_FALSE(p.j.FColAut->Timer1()->isActive());
    EXPECT_EQ(p.w<QLabel>("Label12")->text(), "Desativada");
}

TEST(JanelaAgenda, TypingAFullPeriodRecomputesProximaColetaAndMovesThere) {
    Programa p;
    p.j.FColAut->show();
    // The window must be active so that setFocus and the typed keys reach the field.
    QApplication::setActiveWindow(p.j.FColAut);
    auto* periodo = p.w<QLineEdit>("Edit6");
    periodo->setFocus();
    periodo->clear();
    // Keys arrive one at a time. Once the text is a full time, next collection is recomputed from
    // 14:30:45 with 20 minutes, giving 14:40:00, and focus moves to Edit7.
    QTest::keyClicks(periodo, "00:20:00");
    EXPECT_EQ(p.w<QLineEdit>("Edit7")->text(), "14:40:00");
    EXPECT_TRUE(p.w<QLineEdit>("Edit7")->hasFocus());
}

TEST(JanelaAgenda, APressOnHabilitaResetStoresTheStateItIsAboutToTakeAndTheKeyboardStoresNothing) {
    Programa p;
    p.j.FColAut->show();
    auto* reset = p.w<QCheckBox>("ckbHabilitaReset");
    ASSERT_FALSE(reset->isChecked());
    // The press lands 5 pixels from the left edge to hit the box itself. The press stores the
    // state the box is about to take, "1", before the toggle.
    QTest::mouseClick(reset, Qt::LeftButton, {}, QPoint(5, reset->height() / 2));
    EXPECT_TRUE(reset->isChecked());
    EXPECT_EQ(p.chave("ContadorReset"), "1");
    reset->setFocus();
    // The space bar unticks the box, but only the mouse press writes the key, so the file still
    // holds "1".
    QTest::keyClick(reset, Qt::Key_Space);
    EXPECT_FALSE(reset->isChecked());
    EXPECT_EQ(p.chave("ContadorReset"), "1");
}
