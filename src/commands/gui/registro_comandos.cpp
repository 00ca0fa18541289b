// The main window's device commands: clock, counter and hour meter (pages
// "Configurar", "Parcial", "Admin", "Manut") and the bus administration.
#include "aplicacao.h"
#include "commands/comandos.h"
#include "core/gui/form1.h"
#include "core/gui/janelas.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QRadioButton>
#include <QSignalBlocker>

namespace {
// The parity buttons and the summer-time tick always show the configuration
// in force: a press handler runs before the control's own toggle, and a
// refused question must leave the page as it was.
void mostraConfig(TForm1& f, const Aplicacao& app) {
    const uint8_t c = app.cfg.Config;
    const uint8_t bits = c & 0x30;
    const std::pair<const char*, uint8_t> botoes[] = {
        {"RadioButton1", 0x00}, {"RadioButton2", 0x30}, {"RadioButton3", 0x20}};
    for (auto [nome, valor] : botoes) {
        auto* r = f.controle<QRadioButton>(QString::fromLatin1(nome));
        // Unchecking the checked button of an exclusive group needs the group off.
        r->setAutoExclusive(false);
        r->setChecked(bits == valor);
        r->setAutoExclusive(true);
    }
    f.controle<QCheckBox>(QStringLiteral("CheckBox1"))->setChecked((c & 0x04) != 0);
}
}  // namespace

void registraComandos(Janelas& j, Aplicacao& app) {
    TForm1& f = *j.Form1;
    // Page "Configurar".
    f.aoClicar("Button1", [&app] { Button1Click(app); });
    f.aoClicar("Button10", [&app] { Button10Click(app); });
    f.aoClicar("Button12", [&app] { Button12Click(app); });
    f.aoEscolher("ComComboBaud", [&app](int i) { ComComboBaudChange(app, i); });
    f.aoPressionar("RadioButton1", [&app] { RadioButton1MouseDown(app); });
    f.aoPressionar("RadioButton2", [&app] { RadioButton2MouseDown(app); });
    f.aoPressionar("RadioButton3", [&app] { RadioButton3MouseDown(app); });
    f.aoPressionar("CheckBox1", [&app] { CheckBox1MouseDown(app); });
    for (const char* nome : {"RadioButton1", "RadioButton2", "RadioButton3", "CheckBox1"}) {
        auto* b = f.controle<QAbstractButton>(QString::fromLatin1(nome));
        QObject::connect(b, &QAbstractButton::clicked, &f, [&f, &app] { mostraConfig(f, app); });
    }
    // Page "Admin": watchdog times and the hour-meter reset.
    f.aoClicar("btWdt", [&app] { btWdtClick(app); });
    f.aoClicar("btWdtLer", [&app] { btWdtLerClick(app); });
    f.aoClicar("btRstHorim", [&app] { btRstHorimClick(app); });
    // Page "Parcial": counter and hour meter.
    f.aoClicar("btAtualizaPecas", [&app] { btAtualizaPecasClick(app); });
    f.aoClicar("Button16", [&app] { Button16Click(app); });
    f.aoClicar("btLeHorim", [&app] { btLeHorimClick(app); });
    f.aoMudar("CheckBox2", [&app] { CheckBox2Change(app); });
}
