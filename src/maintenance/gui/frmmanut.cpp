/*
 * Builds the maintenance window from two table models over the database's SQL3DsManut and
 * SQL3dsTempo. The servo grid shows the first model directly. The item grid shows the second
 * through a proxy that paints overdue Manutencao cells red. Edit refusals from both models, and
 * follow failures of SQL3dsTempo, reach the operator as queued error messages. Buttons get the
 * object names of the control list and are found again by botao, and the constructor ends by
 * opening the maintenance data.
 */
#include "maintenance/gui/frmmanut.h"

#include "aplicacao.h"
#include "collection/gui/grade_vinculada.h"
#include "database/abertura.h"
#include "database/gui/modelo_tabela.h"
#include "maintenance/controles_frmmanut.h"
#include "maintenance/manutencao.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QIdentityProxyModel>
#include <QPushButton>
#include <QVBoxLayout>

namespace c = controles::FrmManut;

namespace {
// DBGManuteDrawColumnCell: the cell Manutencao of an overdue item (its stored
// TempoRes 0 or less) on red, with its text.
class ModeloItens : public QIdentityProxyModel {
public:
    ModeloItens(ModeloTabela* fonte, QObject* parent) : QIdentityProxyModel(parent) { setSourceModel(fonte); }

    QVariant data(const QModelIndex& i, int papel) const override {
        // Every role but the background passes through unchanged, so the items grid keeps the text
        // and values of its source table.
        if (papel != Qt::BackgroundRole)
            return QIdentityProxyModel::data(i, papel);
        const Tabela& t = static_cast<ModeloTabela*>(sourceModel())->tabela();
        const int resta = t.indiceColuna(QStringLiteral("TempoRes"));
        // There is no colour, and so the grid's default, for an invalid index, for a table without
        // a TempoRes column, or for any column other than Manutencao.
        if (!i.isValid() || resta < 0 || i.column() != t.indiceColuna(QStringLiteral("Manutencao")))
            return {};
        // The row's TempoRes is read through this proxy at the same row; an identity proxy keeps
        // rows aligned, so row 3's Manutencao cell is judged by row 3's TempoRes.
        const QVariant v = QIdentityProxyModel::data(index(i.row(), resta), ModeloTabela::PapelValor);
        return Vencida(v) ? QVariant(QColor(255, 0, 0)) : QVariant();
    }
};

QPushButton* novoBotao(QWidget* pai, const char* nome, const QString& texto) {
    auto* b = new QPushButton(texto, pai);
    b->setObjectName(nome);
    return b;
}
}  // namespace

TFrmManut::TFrmManut(Aplicacao& app, QWidget* parent) : QWidget(parent, Qt::Window), app_(app), op_(this) {
    setObjectName(c::FrmManut);
    setWindowTitle(QStringLiteral("FrmManut"));
    resize(900, 480);

    Banco& b = app_.banco;
    DsuManut_ = new ModeloTabela(b.SQL3DsManut, this);
    DsuManut_->setObjectName("DsuManut");
    DsuTempo_ = new ModeloTabela(b.SQL3dsTempo, this);
    DsuTempo_->setObjectName("DsuTempo");
    main_ = new GradeVinculada(DsuManut_, nullptr, op_, this);
    main_->setObjectName(c::DBGMain);
    main_->setAccessibleName(QStringLiteral("Servos do plano de manutencao"));
    // Only the items grid gets the colouring proxy; the servo grid is given none.
    itens_ = new GradeVinculada(DsuTempo_, new ModeloItens(DsuTempo_, this), op_, this);
    itens_->setObjectName(c::DBGManute);
    itens_->setAccessibleName(QStringLiteral("Itens de manutencao do servo"));
    // Stretched into the window, headings and hours were cut ("ndereco",
    // "955..."): the columns take their contents' width, the grid scrolls.
    main_->definePreencheColunas(false);
    itens_->definePreencheColunas(false);
    // The connection is queued, so the refusal message opens after the model's edit call has
    // returned rather than inside it.
    for (ModeloTabela* m : {DsuManut_, DsuTempo_})
        connect(m, &ModeloTabela::edicaoRecusada, this,
                [this](const QString& motivo) { op_.mensagem(motivo, {}, Icone::Erro); },
                Qt::QueuedConnection);
    // The items reload as the operator moves to another servo; a failure then
    // is reported here rather than lost in the move.
    connect(&b.SQL3dsTempo, &Tabela::falhaAoSeguir, this,
            [this](const QString& erro) { op_.mensagem(erro, {}, Icone::Erro); }, Qt::QueuedConnection);

    auto* deletarServo = novoBotao(this, c::btDeletarServo, QStringLiteral("Deletar Servo"));
    deletarServo->setToolTip(QStringLiteral("Selecione o Servo a retirar da lista no grid ao lado."));
    auto* grupo = new QGroupBox(QStringLiteral("Manutencao"), this);
    grupo->setObjectName(c::GroupBox1);
    auto* g = new QHBoxLayout(grupo);
    g->addWidget(novoBotao(grupo, c::btSalvaManu, QStringLiteral("Salvar")));
    g->addWidget(novoBotao(grupo, c::btAddManut, QStringLiteral("Add")));

    auto* esquerda = new QVBoxLayout;
    esquerda->addWidget(main_, 1);
    esquerda->addWidget(deletarServo);
    auto* botoes = new QHBoxLayout;
    botoes->addWidget(grupo);
    botoes->addWidget(novoBotao(this, c::btManuEdit, QStringLiteral("Editar")));
    botoes->addWidget(novoBotao(this, c::btGravar, QStringLiteral("Reiniciar")));
    botoes->addWidget(novoBotao(this, c::btDelManut, QStringLiteral("Deletar")));
    botoes->addStretch(1);
    auto* direita = new QVBoxLayout;
    direita->addWidget(itens_, 1);
    direita->addLayout(botoes);
    auto* h = new QHBoxLayout(this);
    // The servo column takes two fifths of the spare width and the items column three fifths.
    h->addLayout(esquerda, 2);
    h->addLayout(direita, 3);
    // Tab follows the columns: the servos and their button, then the items.
    setTabOrder(main_, deletarServo);
    setTabOrder(deletarServo, itens_);

    // FormCreate.
    AbreManutencao(app_);
}

// findChild searches all descendants, so the buttons inside the Manutencao group box are found
// too; a name that matches no button gives null.
QPushButton* TFrmManut::botao(const QString& nome) const { return findChild<QPushButton*>(nome); }
