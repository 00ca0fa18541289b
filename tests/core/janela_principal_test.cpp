/*
 * Tests the main window built by the test setup `f`, where `f.w<T>(name)` fetches a control of the
 * window by name. It covers the start-up titles, tabs and defaults, and that list clicks rebuild
 * the address selection. It checks that the collection-counter checkbox writes its
 * `ContadorColeta` line to KV4620Konfg.txt after each operator action and goes back when that
 * write fails, and that start-up reads the counter without touching the file. It also checks that
 * text typed into the editable port combo becomes the port. Any modal message box is accepted from
 * a timer, so the test reads its text instead of blocking on it.
 */
#include "janelas_teste.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

TEST(MainWindow, StartsWithDefaultsLoadedAndPageParcialShown) {
    JanelasTeste f;
    TForm1& form = *f.j.Form1;
    EXPECT_EQ(form.windowTitle(), "Vexmar KV-4620 - Principal            ModBus RTU ");
    auto* paginas = f.w<QTabWidget>("PageControl1");
    // Seven pages are expected; index 3 must be the one shown at start, as checked below.
    ASSERT_EQ(paginas->count(), 7);
    QStringList titulos;
    for (int i = 0; i < 7; ++i)
        titulos << paginas->tabText(i);
    EXPECT_EQ(titulos, (QStringList{"Configurar", "Admin", "Coletar", "Parcial", "ResultData",
                                    "Manut", "Falhas"}));
    EXPECT_EQ(paginas->tabText(paginas->currentIndex()), "Parcial");
    for (int n = 1; n <= 3; ++n) {
        // The three label/edit pairs share a numbering, so n=2 checks that Label2 reads "Info2"
        // and Edit2 is empty.
        EXPECT_EQ(f.w<QLabel>(qPrintable(QString("Label%1").arg(n)))->text(),
                  QString("Info%1").arg(n));
        EXPECT_EQ(f.w<QLineEdit>(qPrintable(QString("Edit%1").arg(n)))->text(), "");
    }
    auto* lista = form.listBox();
    ASSERT_EQ(lista->count(), 5);
    EXPECT_EQ(lista->item(0)->text(), "Tx_Todas");
    // Nothing starts selected, and ExtendedSelection is what lets the next test add a second entry
    // with Ctrl-click.
    EXPECT_TRUE(lista->selectedItems().isEmpty());
    EXPECT_EQ(lista->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(f.w<QComboBox>("ComComboBox1")->currentText(), "/dev/ttyUSB0");
    EXPECT_TRUE(f.w<QComboBox>("ComComboBox1")->isEnabled());
    EXPECT_EQ(f.w<QComboBox>("ComComboBaud")->currentText(), "9600");
    EXPECT_EQ(f.w<QPushButton>("Button7")->text(), "Bd Tabela (abrir) ");
    // The port object already carries the combo's default name, so the default reached the port
    // during start-up, not only the combo.
    EXPECT_EQ(f.porta->nome(), "/dev/ttyUSB0");
    // For a reviewer's eye.
    QDir().mkpath(KV_BINARY_DIR "/artifacts");
    // Pictures of pages 0 and 3 are saved under the build directory; the page is set back to 3
    // afterwards so the rest of the test sees the start page.
    for (int i : {0, 3}) {
        paginas->setCurrentIndex(i);
        form.grab().save(QString(KV_BINARY_DIR "/artifacts/principal-%1.png").arg(i));
    }
    paginas->setCurrentIndex(3);
    // The six windows exist, the secondary ones hidden.
    for (QWidget* w : std::initializer_list<QWidget*>{
             reinterpret_cast<QWidget*>(f.j.FDataBase), reinterpret_cast<QWidget*>(f.j.FColAut),
             reinterpret_cast<QWidget*>(f.j.FrmManut), reinterpret_cast<QWidget*>(f.j.frmSinal),
             reinterpret_cast<QWidget*>(f.j.frmFalhas)}) {
        // Each of these five windows, which with Form1 make six, must already be built and still
        // hidden.
        ASSERT_NE(w, nullptr);
        EXPECT_FALSE(w->isVisible());
    }
}

TEST(MainWindow, ClickingTheListRebuildsTheSelection) {
    JanelasTeste f;
    auto* lista = f.j.Form1->listBox();
    // The form is shown so `visualItemRect` gives real positions and the clicks land on the items.
    f.j.Form1->show();
    // A plain click selects entry 1 and a Ctrl-click adds entry 3; the rebuilt selection joins the
    // addresses as "13" and Edit3 puts " * " before each one.
    QTest::mouseClick(lista->viewport(), Qt::LeftButton, {},
                      lista->visualItemRect(lista->item(1)).center());
    QTest::mouseClick(lista->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      lista->visualItemRect(lista->item(3)).center());
    EXPECT_EQ(f.app.selecao.TextoSelecao, "13");
    EXPECT_EQ(f.w<QLineEdit>("Edit3")->text(), " * 1 * 3");
    EXPECT_EQ(f.w<QLabel>("Label3")->text(), "Enderecos Selecionados");
}

namespace {
// Scans the stored configuration for the `ContadorColeta=` line and returns what follows its
// 15-character key; `trimmed` drops a trailing `\r`. It returns empty when the key is absent,
// which matches neither "0" nor "1", so a missing line fails the check.
QByteArray contadorGravado(const JanelasTeste& f) {
    for (const QByteArray& l : f.dir.le("KV4620Konfg.txt").split('\n'))
        if (l.startsWith("ContadorColeta="))
            return l.trimmed().mid(15);
    return {};
}
}

TEST(MainWindow, CounterBoxStoresItsStateAfterEveryOperatorAction) {
    JanelasTeste f;
    f.j.Form1->show();
    // Page 2 holds the checkbox; the form is shown first so the mouse positions below fall on it.
    f.w<QTabWidget>("PageControl1")->setCurrentIndex(2);
    auto* caixa = f.w<QCheckBox>("ckbAtualizaContador");
    ASSERT_FALSE(caixa->isChecked());
    // The three points hit the check indicator, the last pixels of the text, and the blank part of
    // the widget past the text.
    const QPoint naCaixa(5, caixa->height() / 2);
    const QPoint noTexto(caixa->sizeHint().width() - 4, caixa->height() / 2);
    const QPoint foraDoTexto(caixa->width() - 2, caixa->height() / 2);  // blank part of the cell
    const struct {
        const char* acao;
        std::function<void()> faz;
    } acoes[] = {
        {"click on the box", [&] { QTest::mouseClick(caixa, Qt::LeftButton, {}, naCaixa); }},
        {"click on the text", [&] { QTest::mouseClick(caixa, Qt::LeftButton, {}, noTexto); }},
        {"click beside the text", [&] { QTest::mouseClick(caixa, Qt::LeftButton, {}, foraDoTexto); }},
        {"double click", [&] { QTest::mouseDClick(caixa, Qt::LeftButton, {}, naCaixa); }},
        {"press and release apart", [&] {
             // Pressing on the box and releasing far outside it may leave the state unchanged; the
             // test only requires the file to follow whatever state results.
             QTest::mousePress(caixa, Qt::LeftButton, {}, naCaixa);
             QTest::mouseRelease(caixa, Qt::LeftButton, {}, QPoint(-40, -40));
         }},
        {"Space", [&] {
             // Focus is given once, and the second Space relies on it still being there.
             caixa->setFocus();
             QTest::keyClick(caixa, Qt::Key_Space);
         }},
        {"Space again", [&] { QTest::keyClick(caixa, Qt::Key_Space); }},
    };
    for (const auto& a : acoes) {
        a.faz();
        // After every action, the stored value must match what the box now shows: "1" when
        // checked, "0" otherwise.
        EXPECT_EQ(contadorGravado(f), caixa->isChecked() ? "1" : "0") << a.acao;
    }
}

TEST(MainWindow, CounterBoxGoesBackWhenTheStoreFails) {
    JanelasTeste f;
    f.j.Form1->show();
    f.w<QTabWidget>("PageControl1")->setCurrentIndex(2);
    auto* caixa = f.w<QCheckBox>("ckbAtualizaContador");
    // With the configuration file removed, the store cannot succeed, and the expected message ends
    // in E033.
    QFile::remove(f.dir.dados("KV4620Konfg.txt"));  // the store fails: E033 box
    QString mostrado;
    // A zero timer fires inside the message box's own event loop, reads the text and accepts it;
    // without it the click would never return.
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            mostrado = box->text();
            box->accept();
        }
    });
    QTest::mouseClick(caixa, Qt::LeftButton, {}, QPoint(5, caixa->height() / 2));
    EXPECT_TRUE(mostrado.endsWith("E033"));
    // After the failure the box is neither held down nor checked, so the toggle was undone.
    EXPECT_FALSE(caixa->isDown());
    EXPECT_FALSE(caixa->isChecked());
}

TEST(MainWindow, StartUpTicksTheCounterBoxWithoutRewritingTheFile) {
    // The application is assembled by hand here so the configuration can be edited before any
    // window is created.
    DirTeste dir;
    QByteArray cfg = dir.le("KV4620Konfg.txt");
    // The key is written in lower case with a space before the value, and start-up must still read
    // it as 1.
    cfg.replace("ContadorColeta=0", "contadorcoleta= 1");
    dir.escreve("KV4620Konfg.txt", cfg);
    Aplicacao app(dir.caminho());
    app.porta = std::make_unique<PortaGravadora>();
    app.relogio = std::make_unique<RelogioVirtual>();
    app.listaPortas = [] { return QStringList{"/dev/ttyUSB0"}; };
    Janelas j = CriaJanelas(app);
    EXPECT_TRUE(j.Form1->controle<QCheckBox>("ckbAtualizaContador")->isChecked());
    // The file must be byte for byte what was written, so start-up only read the counter.
    EXPECT_EQ(dir.le("KV4620Konfg.txt"), cfg);
    delete j.Form1;
}


TEST(MainWindow, AGatewayTypedInThePortListAndEnterChoosesIt) {
    JanelasTeste f;
    auto* portas = f.w<QComboBox>("ComComboBox1");
    ASSERT_TRUE(portas->isEditable());
    QStringList mostrados;
    // A repeating 50 ms timer is used because any number of boxes might appear; their texts are
    // kept so the last check can list them.
    QTimer vigia;
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            mostrados << box->text();
            box->accept();
        }
    });
    vigia.start(50);
    portas->lineEdit()->clear();
    // This text is not in the list, and Return commits it as the port.
    QTest::keyClicks(portas->lineEdit(), QStringLiteral("tcp://192.168.0.40:4001"));
    QTest::keyClick(portas->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(f.porta->nome(), "tcp://192.168.0.40:4001");
    QFile c(f.dir.dados("KV4620Konfg.txt"));
    ASSERT_TRUE(c.open(QIODevice::ReadOnly));
    // The new port is stored as its own `Porta=` line ending in CRLF.
    EXPECT_TRUE(c.readAll().contains("Porta=tcp://192.168.0.40:4001\r\n"));
    // Typing a port of the list is picking it.
    portas->lineEdit()->clear();
    QTest::keyClicks(portas->lineEdit(), QStringLiteral("/dev/ttyUSB0"));
    QTest::keyClick(portas->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(f.porta->nome(), "/dev/ttyUSB0");
    // Neither the typed gateway nor the typed listed port may raise a message box.
    EXPECT_TRUE(mostrados.isEmpty()) << mostrados.join('|').toStdString();
}
