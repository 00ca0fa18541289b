// Qt's own windows speak Portuguese (the test program loads the translations
// as the program does), the program's own questions keep their buttons, and
// the date fields' calendar works by keyboard and for a screen reader.
#include "core/gui/editor_data.h"
#include "core/gui/janela_operador.h"

#include <QAccessible>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>

// The non-native dialog is forced so Qt's own tool buttons exist, and their tooltips show the
// loaded translation.
TEST(Traducoes, QtsOwnDialogsAndCalendarSpeakPortuguese) {
    QFileDialog d(nullptr, QStringLiteral("Salvar"));
    d.setOption(QFileDialog::DontUseNativeDialog);
    const struct {
        const char* botao;
        const char* dica;
    } botoes[] = {{"backButton", "Voltar"}, {"forwardButton", "Avançar"}, {"toParentButton", "Pasta superior"}};
    for (const auto& b : botoes) {
        auto* w = d.findChild<QToolButton*>(QLatin1String(b.botao));
        ASSERT_TRUE(w) << b.botao;
        EXPECT_EQ(w->toolTip(), QString::fromUtf8(b.dica));
    }
    // Dates in Qt's dialogs and the calendar's names are Brazilian.
    EXPECT_EQ(QLocale().dateFormat(QLocale::ShortFormat), QStringLiteral("dd/MM/yyyy"));
    // December 2026 is shown; the month button is compared in lower case so its capitalisation
    // does not matter.
    QCalendarWidget c;
    c.setCurrentPage(2026, 12);
    auto* mes = c.findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
    ASSERT_TRUE(mes);
    EXPECT_EQ(mes->text().toLower(), QStringLiteral("dezembro"));
}

TEST(Traducoes, TheProgramsOwnQuestionsKeepTheirButtons) {
    QWidget janela;
    JanelaOperador op(&janela);
    QStringList vistos;
    // A zero timer runs once the question box is modal, collects its button texts and rejects it
    // so `pergunta` returns.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        for (QAbstractButton* b : box->buttons())
            vistos << b->text();
        box->reject();
    });
    // The question is asked through the `Operador` interface with the yes/no/cancel set.
    static_cast<Operador&>(op).pergunta(QStringLiteral("Apagar?"), Botoes::SimNaoCancelar);
    // The texts are sorted because the button order depends on the platform's layout.
    vistos.sort();
    EXPECT_EQ(vistos, (QStringList{QStringLiteral("Cancelar"), QStringLiteral("Não"), QStringLiteral("Sim")}));
}

TEST(Calendario, OpensByF4AndAltDownTakesADayByEnterAndEscChangesNothing) {
    // Each way of opening the calendar, F4 and Alt+Down, runs against a fresh window and field.
    for (const auto& abre : {std::pair{Qt::Key_F4, Qt::NoModifier}, std::pair{Qt::Key_Down, Qt::AltModifier}}) {
        SCOPED_TRACE(abre.first);
        QWidget janela;
        auto* campo = new EditorData(&janela);
        // The window is shown so the calendar popup can open and its visibility means something.
        janela.show();
        campo->setDate(QDate(2026, 12, 10));
        campo->setFocus();
        QCalendarWidget* c = campo->calendarWidget();

        QTest::keyClick(campo, abre.first, abre.second);
        ASSERT_TRUE(c->isVisible());
        // Esc closes the popup and leaves 10 December in place.
        QTest::keyClick(c, Qt::Key_Escape);
        EXPECT_FALSE(c->isVisible());
        EXPECT_EQ(campo->date(), QDate(2026, 12, 10));

        QTest::keyClick(campo, abre.first, abre.second);
        ASSERT_TRUE(c->isVisible());
        auto* dias = c->findChild<QWidget*>(QStringLiteral("qt_calendar_calendarview"));
        ASSERT_TRUE(dias);
        // Two Right presses move from the 10th to the 12th; Return takes that day and closes the
        // popup.
        QTest::keyClick(dias, Qt::Key_Right);
        QTest::keyClick(dias, Qt::Key_Right);
        QTest::keyClick(dias, Qt::Key_Return);
        EXPECT_FALSE(c->isVisible());
        EXPECT_EQ(campo->date(), QDate(2026, 12, 12));
    }
}

TEST(Calendario, ItsPartsAreFoundByAScreenReaderUnderNamesOfTheirOwn) {
    EditorData campo;
    QSet<QString> nomes;
    // Each of these five calendar parts must have a non-empty accessible name that none of the
    // others uses.
    for (const char* parte : {"qt_calendar_prevmonth", "qt_calendar_nextmonth", "qt_calendar_monthbutton",
                              "qt_calendar_yearbutton", "qt_calendar_calendarview"}) {
        auto* w = campo.calendarWidget()->findChild<QWidget*>(QLatin1String(parte));
        ASSERT_TRUE(w) << parte;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        ASSERT_TRUE(a) << parte;
        const QString nome = a->text(QAccessible::Name);
        EXPECT_FALSE(nome.isEmpty()) << parte;
        EXPECT_FALSE(nomes.contains(nome)) << parte;
        nomes.insert(nome);
    }
}

TEST(Traducoes, TheSaveDialogNamesItsListsByWhatTheyAre) {
    QWidget janela;
    JanelaOperador op(&janela);
    QString pasta, tipo;
    // When the save dialog opens, the accessible names of its folder and file-type combos are read
    // and the dialog is rejected; a missing combo leaves its name empty and fails the check.
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(d);
        if (auto* c = d->findChild<QComboBox*>(QStringLiteral("lookInCombo")))
            pasta = c->accessibleName();
        if (auto* c = d->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
            tipo = c->accessibleName();
        d->reject();
    });
    // The filter list has a single PNG entry.
    static_cast<Operador&>(op).arquivoParaGravar(QStringLiteral("Salvar imagem"), QString(),
                                                  {QStringLiteral("Imagem PNG (*.png)")});
    EXPECT_EQ(pasta, QStringLiteral("Pasta"));
    EXPECT_EQ(tipo, QStringLiteral("Tipo de arquivo"));
}
