// The maintenance plan's handlers: page "Manut" of the main window, the
// maintenance window and the overdue list window.
#include "aplicacao.h"
#include "core/controles_form1.h"
#include "core/gui/form1.h"
#include "core/gui/janelas.h"
#include "maintenance/controles_frmmanut.h"
#include "maintenance/gui/frmmanut.h"
#include "maintenance/gui/frmsinal.h"
#include "maintenance/manutencao.h"

#include <QPushButton>
#include <memory>

namespace {
// Adapts the two Qt windows to the JanelasManutencao interface that the plan's routines use, and
// registraManutencao wires the buttons of page "Manut" and of the maintenance window to those
// routines. One adapter is shared by every handler lambda. Each handler of the maintenance window
// runs inside executaHandler with that window's operator.
class JanelasDoPlano : public JanelasManutencao {
public:
    JanelasDoPlano(TFrmManut* manut, TfrmSinal* sinal) : manut_(manut), sinal_(sinal) {}
    Operador& manut() override { return manut_->operador(); }
    bool manutVisivel() const override { return manut_->isVisible(); }
    void mostraManut(bool visivel) override {
        if (!visivel) {
            manut_->hide();
            return;
        }
        manut_->show();
        manut_->raise();
    }
    // activateWindow also gives the overdue list keyboard focus, on top of bringing it to the
    // front.
    void mostraSinal() override {
        sinal_->show();
        sinal_->raise();
        sinal_->activateWindow();
    }

private:
    TFrmManut* manut_;
    TfrmSinal* sinal_;
};
}  // namespace

void registraManutencao(Janelas& j, Aplicacao& app) {
    TForm1& f = *j.Form1;
    // Every lambda below copies this shared pointer, so the adapter lives as long as its
    // connections, after this function returns.
    auto janelas = std::make_shared<JanelasDoPlano>(j.FrmManut, j.frmSinal);
    namespace f1 = controles::Form1;
    namespace c = controles::FrmManut;
    // The routines take a ContextoManutencao; it is built from app at each click through its
    // non-explicit constructor.
    f.aoClicar(f1::btAddManu, [&app] { btAddManuClick(app); });
    f.aoClicar(f1::BtManut, [&app, janelas] { BtManutClick(app, *janelas); });
    f.aoClicar(f1::btAtualizaMan, [&app, janelas] { btAtualizaManClick(app, *janelas); });

    TFrmManut* m = j.FrmManut;
    const std::pair<const char*, void (*)(const ContextoManutencao&, JanelasManutencao&)> botoes[] = {
        {c::btManuEdit, btManuEditClick}, {c::btAddManut, btAddManutClick},
        {c::btSalvaManu, btSalvaManuClick}, {c::btGravar, btGravarClick},
        {c::btDelManut, btDelManutClick}, {c::btDeletarServo, btDeletarServoClick}};
    for (const auto& botao : botoes) {
        const auto handler = botao.second;
        // Connected with m as receiver, so the connection ends with the maintenance window;
        // handler is captured by value because botao goes out of scope.
        QObject::connect(m->botao(botao.first), &QPushButton::clicked, m, [&app, m, janelas, handler] {
            executaHandler(m->operador(), [&] { handler(app, *janelas); });
        });
    }
}
