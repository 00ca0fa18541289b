// Each window builds exactly the controls its list of names declares, and the
// recorder refuses a name its window does not have.
#include "analysis/controles_frmgraficos.h"
#include "analysis/gui/frmgraficos.h"
#include "collection/controles_fdatabase.h"
#include "collection/gui/fdatabase.h"
#include "core/controles_form1.h"
#include "core/gui/janela_operador.h"
#include "failures/controles_frmfalhas.h"
#include "failures/gui/frmfalhas.h"
#include "gravador.h"
#include "scheduler/controles_fcolaut.h"
#include "scheduler/gui/fcolaut.h"
#include "janelas_teste.h"
#include "maintenance/controles_frmmanut.h"
#include "maintenance/gui/frmmanut.h"
#include "maintenance/gui/frmsinal.h"

#include <QSet>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {
// Copies the list into a set, so a name listed twice collapses here, and the size check then
// reports it.
QSet<QString> nomesDaLista(ListaControles lista) {
    QSet<QString> out;
    for (const char* n : lista)
        out << QString::fromLatin1(n);
    return out;
}

// Names the window gives its controls. Qt's own inner widgets are named
// qt_*, or are parts of a composite control (a tab bar's scroll buttons).
bool interno(const QWidget* w) {
    // A widget counts as inner when Qt named it qt_* or when its parent is a tab bar, combo box,
    // spin box or scroll area.
    const QWidget* pai = w->parentWidget();
    return w->objectName().startsWith("qt_") ||
           (pai && (pai->inherits("QTabBar") || pai->inherits("QComboBox") ||
                    pai->inherits("QAbstractSpinBox") || pai->inherits("QAbstractScrollArea")));
}

QSet<QString> nomesDaJanela(const QWidget& janela) {
    // The set starts with the window's own name, so each list must include its window.
    QSet<QString> out{janela.objectName()};
    for (QWidget* w : controlesDaJanela(&janela))
        if (!w->objectName().isEmpty() && !interno(w))
            out << w->objectName();
    return out;
}

// Sorted and joined with spaces, so a difference prints in a fixed order; an empty string means
// the sets agree.
std::string ordenados(const QSet<QString>& s) {
    QStringList l(s.begin(), s.end());
    l.sort();
    return l.join(' ').toStdString();
}
}  // namespace

TEST(ControlNames, EveryWindowBuildsExactlyTheControlsOfItsList) {
    JanelasTeste f;
    const struct {
        QWidget* janela;
        ListaControles lista;
    } casos[] = {
        {f.j.Form1, controles::Form1::todos},
        {f.j.FDataBase, controles::FDataBase::todos},
        {f.j.FColAut, controles::FColAut::todos},
        {f.j.FrmManut, controles::FrmManut::todos},
        {f.j.frmSinal, controles::frmSinal::todos},
        {f.j.frmFalhas, controles::frmFalhas::todos},
        {f.j.frmGraficos, controles::frmGraficos::todos},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.janela->objectName().toStdString());
        const QSet<QString> janela = nomesDaJanela(*c.janela);
        const QSet<QString> lista = nomesDaLista(c.lista);
        // Both differences are checked, each failure naming its own direction.
        EXPECT_EQ(ordenados(lista - janela), "") << "listed but not built";
        EXPECT_EQ(ordenados(janela - lista), "") << "built but not listed";
        // The set's size equals the list's length only when no name repeats.
        EXPECT_EQ(lista.size(), int(c.lista.size())) << "a name listed twice";
    }
}

TEST(ControlNames, RecorderRefusesANameItsWindowDoesNotHave) {
    // This recorder accepts only the names in Form1's list.
    OperadorGravador ui{controles::Form1::todos};
    ui.linha(3, "Enderecos Selecionados", "1");
    ui.marca(controles::Form1::ckbAtualizaContador, true);
    // A refused name must produce a nonfatal gtest failure whose message contains the quoted text,
    // not a silent default.
    EXPECT_NONFATAL_FAILURE(ui.escreve("Edit4", "x"), "no control named \"Edit4\"");
    EXPECT_NONFATAL_FAILURE(ui.texto("edit3"), "\"edit3\"");
    // The viewer's controls are not the main window's.
    EXPECT_NONFATAL_FAILURE(ui.marcado("ckbExpandir"), "ckbExpandir");
    // A recorder built on FDataBase's list accepts ckbExpandir and refuses Button3.
    OperadorGravador visor{controles::FDataBase::todos};
    visor.marca("ckbExpandir", true);
    EXPECT_NONFATAL_FAILURE(visor.defineFoco("Button3"), "Button3");
}
