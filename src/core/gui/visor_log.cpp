#include "core/gui/visor_log.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QVBoxLayout>

VisorLogJanela::VisorLogJanela(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("VisorLog");
    setWindowTitle(QStringLiteral("KV_4620Log.txt"));
    texto_ = new QPlainTextEdit(this);
    texto_->setObjectName("TextoLog");
    texto_->setAccessibleName(QStringLiteral("KV_4620Log.txt"));
    texto_->setReadOnly(true);
    texto_->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* l = new QVBoxLayout(this);
    l->addWidget(texto_);
    resize(640, 400);
}

void VisorLogJanela::abre(const QString& caminho) {
    caminho_ = caminho;
    recarrega();
    show();
    raise();
}

void VisorLogJanela::fecha() { hide(); }

void VisorLogJanela::showEvent(QShowEvent* e) {
    recarrega();
    QWidget::showEvent(e);
}

void VisorLogJanela::recarrega() {
    QFile f(caminho_);
    if (caminho_.isEmpty() || !f.open(QIODevice::ReadOnly)) {
        texto_->setPlainText(QString());
        return;
    }
    texto_->setPlainText(QString::fromUtf8(f.readAll()));
    texto_->moveCursor(QTextCursor::End);
}
