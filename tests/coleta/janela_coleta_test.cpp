// Wiring of the main window's datalogger buttons over the fake bus.
#include "barramento_falso.h"
#include "coleta_teste.h"
#include "core/gui/form1.h"
#include "core/configuracao.h"
#include "core/gui/janelas.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
// Owns a temporary directory, an application built on it, a virtual clock, and a fake bus with two
// servos. Raw pointers to the clock and the bus are taken before ownership moves into `app`, and
// the windows are created only after the port and the port list are in place.
struct JanelaColeta {
    DirTeste dir;
    Aplicacao app{dir.caminho()};
    RelogioVirtual* relogio;
    BarramentoFalso* bus;
    Janelas j;
    JanelaColeta() {
        auto r = std::make_unique<RelogioVirtual>();
        relogio = r.get();
        sim::OpcoesModelo o = OpcoesTeste(2);
        // Pacing 0, so the simulated servos' events stay as built unless a test adds some.
        o.aceleracao = 0;
        auto b = std::make_unique<BarramentoFalso>(*relogio, o);
        bus = b.get();
        app.relogio = std::move(r);
        app.porta = std::move(b);
        app.listaPortas = [] { return QStringList{"COM1"}; };
        j = CriaJanelas(app);
    }
    ~JanelaColeta() { delete j.Form1; }
    QString texto(const char* nome) { return j.Form1->controle<QLineEdit>(nome)->text(); }
    // Makes the address current and reruns the selection check, so the selection and the window
    // follow it.
    void seleciona(int a) {
        app.lista.tornaAtual(a);
        VerificaSelecao(app.lista, app.selecao, app.ui());
    }
};
}  // namespace

TEST(JanelaColeta, EnterCollectsAndTheAdminButtonsReachTheServo) {
    JanelaColeta f;
    TForm1& form = *f.j.Form1;
    ASSERT_TRUE(f.app.banco.SqlDset1.ativa());
    f.seleciona(1);
    sim::ServoSimulado& servo = *f.bus->modelo.servo(1);
    const int eventos = int(servo.eventos().size());
    ASSERT_GT(eventos, 0);

    // "Coletar Dados" is the default button.
    form.controle<QWidget>("ListBox1")->setFocus();
    // With the list box focused, Return reaches the default button. The table then holds one row
    // per servo event, and the servo's datalogger is empty.
    QTest::keyClick(&form, Qt::Key_Return);
    EXPECT_EQ(f.app.banco.SqlDset1.quantidade(), eventos);
    EXPECT_TRUE(servo.datalogger().isEmpty());
    EXPECT_EQ(f.texto("Edit1"), "Recebidos OK ");
    EXPECT_EQ(form.controle<QProgressBar>("ProgressBar1")->value(), 100);

    // After the collection the servo reports 0 bytes, and the progress bar goes back to 0.
    form.controle<QPushButton>("Button4")->click();
    EXPECT_EQ(f.texto("Edit2"), "0");
    EXPECT_EQ(f.texto("Edit3"), "on/off = 1365");
    EXPECT_EQ(form.controle<QProgressBar>("ProgressBar1")->value(), 0);

    // "Limpa DataLogger" asks first.
    servo.registraEvento(sim::TipoEvento::HLinOn, servo.relogio());
    QString pergunta;
    // A zero-delay timer fires only once the confirmation box's own event loop is running. It
    // reads the question and presses Yes from inside the modal box.
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            pergunta = box->text();
            for (QAbstractButton* b : box->buttons())
                if (box->buttonRole(b) == QMessageBox::YesRole)
                    b->click();
        }
    });
    form.controle<QPushButton>("btRstDataLogger")->click();
    EXPECT_EQ(pergunta, "Deletar Datalogger, do servo com endereco 1 ?");
    EXPECT_TRUE(servo.datalogger().isEmpty());
    EXPECT_EQ(f.texto("Edit1"), "Tx Rx OK");
}

TEST(JanelaColeta, ClicksAndKeysDuringACollectionAreDroppedNotReplayed) {
    JanelaColeta f;
    TForm1& form = *f.j.Form1;
    form.controle<QTabWidget>("PageControl1")->setCurrentIndex(2);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    f.seleciona(1);
    auto* coletar = form.controle<QPushButton>("Button3");
    // The datalogger size request opens the transfer of each run.
    auto corridas = [&] {
        // Counts the 8-byte writes that start with 1, 3, 0, 4, which is the request that opens
        // each collection's transfer.
        return std::count_if(f.bus->escritos.begin(), f.bus->escritos.end(), [](const QByteArray& q) {
            return q.size() == 8 && q[0] == 1 && q[1] == 3 && q[2] == 0 && q[3] == 4;
        });
    };
    bool durante = false, ocupado = false;
    // Runs while the collection is waiting on the bus. It checks that the wait cursor is up, then
    // clicks and presses Return during the collection.
    QTimer::singleShot(0, [&] {
        durante = true;
        ocupado = QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
        QTest::mouseClick(coletar, Qt::LeftButton);
        QTest::keyClick(&form, Qt::Key_Return);
    });
    QTest::mouseClick(coletar, Qt::LeftButton);
    ASSERT_TRUE(durante);
    EXPECT_TRUE(ocupado);
    // Handles any leftover events. The count stays at 1, so the inputs made during the collection
    // were dropped rather than queued and replayed.
    QApplication::processEvents();
    EXPECT_EQ(corridas(), 1);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // Once the collection is over the button works again.
    QTest::mouseClick(coletar, Qt::LeftButton);
    EXPECT_EQ(corridas(), 2);
}

TEST(JanelaColeta, FastPacingBoxStoresItsKeyAndPacesTheNextRequests) {
    JanelaColeta f;
    TForm1& form = *f.j.Form1;
    form.show();
    f.seleciona(1);
    f.j.Form1->controle<QTabWidget>("PageControl1")->setCurrentIndex(0);
    auto* caixa = form.controle<QCheckBox>("ckbComunicacaoRapida");
    ASSERT_FALSE(caixa->isChecked());
    auto chave = [&] {
        ArquivoConfig c;
        c.carrega(f.dir.dados("KV4620Konfg.txt"));
        return c.valor("ComunicacaoRapida");
    };
    // "Bytes no Datalogger" asks the servo for its byte count.
    auto contagem = [&] {
        // `esperado` is the virtual time the clock was asked to wait. Its growth during Button4
        // measures how long the byte-count request was paced.
        const qint64 antes = f.relogio->esperado;
        form.controle<QPushButton>("Button4")->click();
        return std::pair{f.relogio->esperado - antes, f.texto("Edit2")};
    };
    const auto fixa = contagem();
    EXPECT_EQ(chave(), "");
    // The click lands 5 pixels from the left, on the box's indicator. That checks the box and
    // stores "1" in the configuration file.
    QTest::mouseClick(caixa, Qt::LeftButton, {}, QPoint(5, caixa->height() / 2));
    EXPECT_EQ(chave(), "1");
    const auto rapida = contagem();
    EXPECT_EQ(rapida.second, fixa.second);
    // Fast pacing gives the same count in under half the wait. Clearing the box stores "0" and
    // restores the fixed pacing exactly.
    EXPECT_LT(rapida.first, fixa.first / 2);
    QTest::keyClick(caixa, Qt::Key_Space);
    EXPECT_FALSE(caixa->isChecked());
    EXPECT_EQ(chave(), "0");
    EXPECT_EQ(contagem(), fixa);
}
