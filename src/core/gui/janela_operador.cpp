/*
 * Lets the rest of the program drive one Qt window by control name. controle() finds a control by
 * objectName, either the window itself or one of its non-window descendants, and the other methods
 * turn generic property names such as "text" and "hint" into the widget's own calls. The dialog
 * methods build modal boxes that are parented to the window only while it is visible. Each one
 * adds to dialogos_ and maps the pressed button back to a Resposta or an optional value. The
 * progress and refresh methods let a long operation repaint the screen, move the progress bar and
 * notice when a stop button is pressed.
 */
#include "core/gui/janela_operador.h"
#include "core/controles_form1.h"

#include "core/espera_ocupada.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QWidget>

namespace {
// Caption of a box that names none.
const QString TituloPadrao = QStringLiteral("Vexmar KV-4620");

// Maps the program's icon kinds to QMessageBox icons; Icone::Nenhum breaks out of the switch and
// gives no icon.
QMessageBox::Icon iconeDaCaixa(Icone i) {
    switch (i) {
    case Icone::Informacao: return QMessageBox::Information;
    case Icone::Aviso: return QMessageBox::Warning;
    case Icone::Erro: return QMessageBox::Critical;
    case Icone::Pergunta: return QMessageBox::Question;
    case Icone::Nenhum: break;
    }
    return QMessageBox::NoIcon;
}
}  // namespace

// Looks only at the end of the text: an E or W, then digits, then at most one letter, then
// optional trailing blanks. For example, "Porta fechada E031" gives Erro, "Confira W12a " gives
// Aviso, and a text with no such ending, or with the code in the middle, gives Informacao.
Icone iconeDoCodigo(const QString& texto) {
    // Static, so the pattern is compiled once and shared by every call.
    static const QRegularExpression codigo(QStringLiteral("([EW])\\d+[A-Za-z]?\\s*$"));
    const QRegularExpressionMatch m = codigo.match(texto);
    if (!m.hasMatch())
        return Icone::Informacao;
    return m.captured(1) == QLatin1String("E") ? Icone::Erro : Icone::Aviso;
}

// Walks the tree depth first, listing each widget before its own descendants. A child that is a
// window (such as a secondary window parented here with Qt::Window) is skipped together with its
// whole subtree.
QList<QWidget*> controlesDaJanela(const QWidget* janela) {
    QList<QWidget*> out;
    for (QObject* o : janela->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w->isWindow())
            continue;
        out << w << controlesDaJanela(w);
    }
    return out;
}

// The window's own name is checked first. Among descendants, the first in depth-first order wins
// when names repeat. Each lookup walks the whole tree again.
QWidget* JanelaOperador::controle(const QString& nome) const {
    if (nome == janela_->objectName())
        return janela_;
    for (QWidget* w : controlesDaJanela(janela_))
        if (w->objectName() == nome)
            return w;
    throw ErroGeral(QStringLiteral("Controle inexistente: %1").arg(nome));
}

void JanelaOperador::define(const QString& nome, const char* propriedade, const QVariant& v) {
    QWidget* w = controle(nome);
    // On the window itself, "text" means the title bar caption.
    if (w == janela_ && qstrcmp(propriedade, "text") == 0) {
        w->setWindowTitle(v.toString());
        return;
    }
    // "hint" becomes the tooltip on any control, including the window.
    if (qstrcmp(propriedade, "hint") == 0) {
        w->setToolTip(v.toString());
        return;
    }
    if (qstrcmp(propriedade, "text") == 0) {
        // A combo box selects the item with that text. When no item matches, an editable combo
        // takes it as typed text and a non-editable one stays unchanged. Either way the generic
        // property is not written.
        if (auto* cb = qobject_cast<QComboBox*>(w)) {
            const int i = cb->findText(v.toString());
            if (i >= 0)
                cb->setCurrentIndex(i);
            else if (cb->isEditable())
                cb->setEditText(v.toString());
            return;
        }
    }
    // Any other name goes through Qt's property system; a name the widget does not declare is
    // stored as a dynamic property.
    w->setProperty(propriedade, v);
}

// Reads back the same way define writes for "text": the window title, or a combo's current text.
// Every other name is read from the property system.
QVariant JanelaOperador::valor(const QString& nome, const char* propriedade) const {
    QWidget* w = controle(nome);
    if (w == janela_ && qstrcmp(propriedade, "text") == 0)
        return w->windowTitle();
    if (qstrcmp(propriedade, "text") == 0)
        if (auto* cb = qobject_cast<QComboBox*>(w))
            return cb->currentText();
    return w->property(propriedade);
}

// An invalid QColor puts back the application's default Base and Window colors and turns
// background filling off. The color is also kept in the dynamic property "corFundo", so valor()
// can read it back.
void JanelaOperador::defineCor(const QString& nome, const QColor& cor) {
    QWidget* w = controle(nome);
    QPalette p = w->palette();
    const QPalette base = QApplication::palette(w);
    p.setColor(QPalette::Base, cor.isValid() ? cor : base.color(QPalette::Base));
    p.setColor(QPalette::Window, cor.isValid() ? cor : base.color(QPalette::Window));
    w->setPalette(p);
    // Without auto-fill a plain widget does not paint its Window color, so the fill follows
    // whether a color was given.
    w->setAutoFillBackground(cor.isValid());
    w->setProperty("corFundo", cor);
}

// Sets all three text roles and Highlight to the color, or to the application's defaults when the
// color is invalid. The color is kept in "corTexto".
void JanelaOperador::defineCorTexto(const QString& nome, const QColor& cor) {
    QWidget* w = controle(nome);
    QPalette p = w->palette();
    const QPalette base = QApplication::palette(w);
    for (auto papel : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        p.setColor(papel, cor.isValid() ? cor : base.color(papel));
    p.setColor(QPalette::Highlight, cor.isValid() ? cor : base.color(QPalette::Highlight));
    w->setPalette(p);
    w->setProperty("corTexto", cor);
}

void JanelaOperador::defineFoco(const QString& nome) { controle(nome)->setFocus(); }

// Signals are blocked while the items are replaced, so no selection-change handler runs for the
// refill. A combo is left with no current item. Widgets that are neither combos nor lists are left
// alone.
void JanelaOperador::defineItens(const QString& nome, const QStringList& itens) {
    QWidget* w = controle(nome);
    if (auto* cb = qobject_cast<QComboBox*>(w)) {
        const QSignalBlocker b(cb);
        cb->clear();
        cb->addItems(itens);
        cb->setCurrentIndex(-1);
    } else if (auto* lw = qobject_cast<QListWidget*>(w)) {
        const QSignalBlocker b(lw);
        lw->clear();
        lw->addItems(itens);
    }
}

// Gives an empty list for a control that is neither a combo box nor a list widget.
QStringList JanelaOperador::itens(const QString& nome) const {
    QStringList out;
    QWidget* w = controle(nome);
    if (auto* cb = qobject_cast<QComboBox*>(w)) {
        for (int i = 0; i < cb->count(); ++i)
            out << cb->itemText(i);
    } else if (auto* lw = qobject_cast<QListWidget*>(w)) {
        for (int i = 0; i < lw->count(); ++i)
            out << lw->item(i)->text();
    }
    return out;
}

// Passing Icone::Nenhum lets the code at the end of the text pick the icon, and an empty title
// gets the default caption. While the window is hidden, for example before it is first shown, the
// box is opened without a parent.
void JanelaOperador::mensagem(const QString& texto, const QString& titulo, Icone icone) {
    ++dialogos_;
    QMessageBox box(janela_->isVisible() ? janela_ : nullptr);
    box.setWindowTitle(titulo.isEmpty() ? TituloPadrao : titulo);
    box.setText(texto);
    box.setIcon(iconeDaCaixa(icone == Icone::Nenhum ? iconeDoCodigo(texto) : icone));
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.exec();
}

// Buttons are added in the order of the chosen set, and the one whose Resposta equals padrao
// becomes the default; if padrao is not in the set, no default is set here. Unlike mensagem,
// Icone::Nenhum shows no icon and is not derived from the text.
Resposta JanelaOperador::pergunta(const QString& texto, Botoes botoes, const QString& titulo,
                                  Resposta padrao, Icone icone) {
    ++dialogos_;
    QMessageBox box(janela_->isVisible() ? janela_ : nullptr);
    box.setWindowTitle(titulo.isEmpty() ? TituloPadrao : titulo);
    box.setText(texto);
    box.setIcon(iconeDaCaixa(icone));
    QList<QPair<QAbstractButton*, Resposta>> mapa;
    auto add = [&](const QString& t, QMessageBox::ButtonRole papel, Resposta r) {
        QPushButton* b = box.addButton(t, papel);
        mapa.append({b, r});
        if (r == padrao)
            box.setDefaultButton(b);
    };
    switch (botoes) {
    case Botoes::OkCancelar:
        add(QStringLiteral("OK"), QMessageBox::AcceptRole, Resposta::Ok);
        add(QStringLiteral("Cancelar"), QMessageBox::RejectRole, Resposta::Cancelar);
        break;
    case Botoes::SimNaoCancelar:
        add(QStringLiteral("Sim"), QMessageBox::YesRole, Resposta::Sim);
        add(QStringLiteral("Não"), QMessageBox::NoRole, Resposta::Nao);
        add(QStringLiteral("Cancelar"), QMessageBox::RejectRole, Resposta::Cancelar);
        break;
    case Botoes::SimNao:
        add(QStringLiteral("Sim"), QMessageBox::YesRole, Resposta::Sim);
        add(QStringLiteral("Não"), QMessageBox::NoRole, Resposta::Nao);
        break;
    case Botoes::SimCancelar:
        add(QStringLiteral("Sim"), QMessageBox::YesRole, Resposta::Sim);
        add(QStringLiteral("Cancelar"), QMessageBox::RejectRole, Resposta::Cancelar);
        break;
    }
    box.exec();
    // clickedButton() is matched against the buttons added above. A box closed without any of them
    // falls through to the fallback below.
    for (const auto& [b, r] : mapa)
        if (box.clickedButton() == b)
            return r;
    // Closed with the window's close box.
    return botoes == Botoes::SimNao ? Resposta::Nao : Resposta::Cancelar;
}

// Gives nullopt when the dialog is cancelled or closed. When accepted, the text is returned as
// typed, which may be empty.
std::optional<QString> JanelaOperador::entrada(const QString& titulo, const QString& prompt,
                                               const QString& inicial) {
    ++dialogos_;
    QInputDialog d(janela_->isVisible() ? janela_ : nullptr);
    d.setWindowTitle(titulo);
    d.setLabelText(prompt);
    d.setTextValue(inicial);
    // The entry is named by the dialog's title (the prompt may be empty).
    if (auto* e = d.findChild<QLineEdit*>())
        e->setAccessibleName(titulo);
    d.setOkButtonText(QStringLiteral("OK"));
    d.setCancelButtonText(QStringLiteral("Cancelar"));
    if (d.exec() != QDialog::Accepted)
        return std::nullopt;
    return d.textValue();
}

// The filters are joined with ";;", Qt's separator for name filters. The result holds the first
// selected path and the position of the chosen filter in filtros. For example, with {"CSV
// (*.csv)", "Texto (*.txt)"} and the second one picked, the index is 1.
std::optional<ArquivoEscolhido> JanelaOperador::arquivoParaGravar(const QString& titulo, const QString& inicial,
                                                                  const QStringList& filtros) {
    ++dialogos_;
    QFileDialog d(janela_->isVisible() ? janela_ : nullptr, titulo, inicial, filtros.join(QStringLiteral(";;")));
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setFileMode(QFileDialog::AnyFile);
    d.setLabelText(QFileDialog::Accept, QStringLiteral("Salvar"));
    d.setLabelText(QFileDialog::Reject, QStringLiteral("Cancelar"));
    d.setLabelText(QFileDialog::FileName, QStringLiteral("Nome do arquivo"));
    d.setLabelText(QFileDialog::FileType, QStringLiteral("Tipo"));
    d.setLabelText(QFileDialog::LookIn, QStringLiteral("Pasta"));
    // A screen reader names the lists by what they are, not by their value.
    for (const auto& [lista, nome] : {std::pair{"lookInCombo", "Pasta"}, std::pair{"fileTypeCombo", "Tipo de arquivo"}})
        if (auto* c = d.findChild<QComboBox*>(QLatin1String(lista)))
            c->setAccessibleName(QString::fromLatin1(nome));
    // An accepted dialog with no selected file is treated like a cancel.
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty())
        return std::nullopt;
    // indexOf gives -1 when the returned filter text is not in filtros; std::max turns that into
    // 0.
    return ArquivoEscolhido{d.selectedFiles().first(), std::max(0, int(filtros.indexOf(d.selectedNameFilter())))};
}

void JanelaOperador::atualizaTela() { espera_ocupada::atualiza(); }

// The first poll for a name connects that button's clicked signal once, and ligados_ stops
// repeated polls from stacking connections. remove() both answers and clears the flag, so one
// press makes exactly one poll return true. A control that is not a button is never connected and
// always gives false.
bool JanelaOperador::atualizaTelaAteCancelar(const QString& nome) {
    QWidget* w = controle(nome);
    if (!ligados_.contains(nome)) {
        ligados_.insert(nome);
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            QObject::connect(b, &QAbstractButton::clicked, b, [this, nome] { cancelados_.insert(nome); });
    }
    espera_ocupada::atualizaPermitindo(w);
    return cancelados_.remove(nome);
}

namespace {
// The progress bar's objectName, taken from the main window's control names.
const QString BarraProgresso = QString::fromLatin1(controles::Form1::ProgressBar1);
}

// Does nothing in a window without the bar. The maximum is set before the value because
// QProgressBar ignores a value outside its current range; with the old maximum at 100, the call
// progresso(150, 200) would otherwise lose the 150.
void JanelaOperador::progresso(int atual, int maximo) {
    auto* barra = janela_->findChild<QProgressBar*>(BarraProgresso);
    if (!barra)
        return;
    barra->setMaximum(maximo);
    barra->setValue(atual);
}

// The check first avoids the ErroGeral that controle() throws for a missing control. A failure
// turns the text red, and an invalid QColor puts back the default colors.
void JanelaOperador::progressoFalhou(bool falhou) {
    if (janela_->findChild<QProgressBar*>(BarraProgresso))
        defineCorTexto(BarraProgresso, falhou ? QColor(Qt::red) : QColor());
}
