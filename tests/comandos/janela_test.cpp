// The main window's controls run the device commands (wiring only).
#include "comum.h"
#include "core/gui/form1.h"
#include "core/gui/janelas.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
// Member order matters: dir is built before app, which takes its path, and the raw relogio and bus
// pointers stay valid because app owns the objects they point to.
struct Janela {
    DirTeste dir;
    Aplicacao app{dir.caminho()};
    RelogioVirtual* relogio;
    BarramentoFalso* bus;
    Janelas j;
    Janela() {
        auto r = std::make_unique<RelogioVirtual>();
        relogio = r.get();
        app.relogio = std::move(r);
        // The bus is built on the virtual clock and then handed to app as its port; bus keeps a
        // raw pointer to it for the checks.
        auto b = std::make_unique<BarramentoFalso>(*relogio);
        bus = b.get();
        app.porta = std::move(b);
        app.listaPortas = [] { return QStringList{"COM1"}; };
        // The windows are created only once the clock, port and port list are in place.
        j = CriaJanelas(app);
        j.Form1->show();
    }
    ~Janela() { delete j.Form1; }
    template <class T>
    T* w(const char* nome) { return j.Form1->controle<T>(nome); }
    void clicaServo(int i) {
        QListWidget* l = j.Form1->listBox();
        // Clicks the centre of row i's rectangle, so the row is chosen through the list's own
        // mouse handling.
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, l->visualItemRect(l->item(i)).center());
    }
    void clica(const char* nome) { QTest::mouseClick(w<QAbstractButton>(nome), Qt::LeftButton, {}, QPoint(5, 5)); }
};

// Answers the next question box with the button of this caption.
void responde(const QString& botao) {
    // QTest::mouseClick does not return while a modal box runs its own event loop, so this timer,
    // polling every 10 ms, is what answers it; it must be started before the click that opens the
    // box.
    auto* t = new QTimer;
    t->setInterval(10);
    QObject::connect(t, &QTimer::timeout, [t, botao] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        t->stop();
        t->deleteLater();
        // Once a box is found the timer stops and deletes itself, and the button is matched by its
        // caption.
        for (QAbstractButton* b : box->buttons())
            if (b->text() == botao)
                b->click();
    });
    t->start();
}
}  // namespace

TEST(JanelaComandos, CounterAndHourMeterButtonsShowTheServosValues) {
    Janela f;
    f.bus->modelo.servo(1)->defineContador(31337);
    f.clicaServo(1);
    f.clica("btAtualizaPecas");
    EXPECT_EQ(f.w<QLineEdit>("Edit5")->text(), "31337");

    f.clica("btLeHorim");
    EXPECT_EQ(f.w<QLabel>("Label10")->text(), "H:M:S Trabalho");
    EXPECT_TRUE(f.w<QLineEdit>("Edit6")->text().contains(':'));
    f.clica("CheckBox2");
    EXPECT_EQ(f.w<QLabel>("Label10")->text(), "1/100 Trabalho");
    EXPECT_TRUE(f.w<QLineEdit>("Edit6")->text().contains(','));
    // For a reviewer's eye.
    QDir().mkpath(KV_BINARY_DIR "/artifacts");
    f.j.Form1->grab().save(KV_BINARY_DIR "/artifacts/comandos-parcial.png");
}

TEST(JanelaComandos, SummerTimeTickFollowsTheAnswerNotTheClick) {
    Janela f;
    auto* caixa = f.w<QCheckBox>("CheckBox1");
    ASSERT_FALSE(caixa->isChecked());
    // Answering Não keeps the box unticked, Config at 0 and the bus empty; Sim ticks it, sets
    // Config to 0x04, writes one frame and stores Config=4 in the file.
    responde(QStringLiteral("Não"));
    QTest::mouseClick(caixa, Qt::LeftButton, {}, QPoint(5, caixa->height() / 2));
    EXPECT_FALSE(caixa->isChecked());
    EXPECT_EQ(f.app.cfg.Config, 0);
    EXPECT_TRUE(f.bus->escritos.isEmpty());

    responde(QStringLiteral("Sim"));
    QTest::mouseClick(caixa, Qt::LeftButton, {}, QPoint(5, caixa->height() / 2));
    EXPECT_TRUE(caixa->isChecked());
    EXPECT_EQ(f.app.cfg.Config, 0x04);
    EXPECT_EQ(f.bus->escritos.size(), 1);
    EXPECT_TRUE(f.dir.le(Aplicacao::ArquivoConfiguracao).contains("Config=4\r\n"));
}

TEST(JanelaComandos, ParityButtonsShowTheParityInForce) {
    Janela f;
    auto* sem = f.w<QRadioButton>("RadioButton1");
    auto* impar = f.w<QRadioButton>("RadioButton2");
    auto* par = f.w<QRadioButton>("RadioButton3");
    ASSERT_TRUE(sem->isChecked());
    responde(QStringLiteral("Sim"));
    QTest::mouseClick(impar, Qt::LeftButton, {}, QPoint(5, impar->height() / 2));
    EXPECT_TRUE(impar->isChecked());
    EXPECT_EQ(f.app.cfg.Config, 0x30);
    EXPECT_EQ(f.app.porta->paridade(), Paridade::Impar);

    // Cancel on the even-parity question leaves odd parity checked and Config at 0x30.
    responde(QStringLiteral("Cancelar"));
    QTest::mouseClick(par, Qt::LeftButton, {}, QPoint(5, par->height() / 2));
    EXPECT_TRUE(impar->isChecked());
    EXPECT_FALSE(par->isChecked());
    EXPECT_EQ(f.app.cfg.Config, 0x30);

    // No answer is queued for this click; Config returns to 0 and Edit1 reports no parity with 2
    // stop bits.
    QTest::mouseClick(sem, Qt::LeftButton, {}, QPoint(5, sem->height() / 2));
    EXPECT_TRUE(sem->isChecked());
    EXPECT_EQ(f.app.cfg.Config, 0x00);
    EXPECT_EQ(f.w<QLineEdit>("Edit1")->text(), "Configurado sem paridade, 2 stop bits ");
}

TEST(JanelaComandos, SpeedChosenInTheListMovesThePort) {
    Janela f;
    auto* lista = f.w<QComboBox>("ComComboBaud");
    responde(QStringLiteral("Sim"));
    lista->setCurrentIndex(9);
    // setCurrentIndex alone does not emit activated, so the signal is emitted by hand, as a user's
    // choice would emit it.
    emit lista->activated(9);
    EXPECT_EQ(f.app.porta->velocidade(), 19200);
    EXPECT_EQ(f.w<QLineEdit>("Edit2")->text(), "19200");

    responde(QStringLiteral("Não"));
    lista->setCurrentIndex(7);
    emit lista->activated(7);
    // After Não the list goes back to index 9 and the port stays at 19 200.
    EXPECT_EQ(lista->currentIndex(), 9);
    EXPECT_EQ(f.app.porta->velocidade(), 19200);
}
