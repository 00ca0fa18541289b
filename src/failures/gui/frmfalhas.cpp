#include "failures/gui/frmfalhas.h"

TfrmFalhas::TfrmFalhas(Aplicacao& app, QWidget* parent) : QWidget(parent, Qt::Window), app_(app) {
    setObjectName("frmFalhas");
    setWindowTitle(QStringLiteral("Relatorio de Falhas"));
    resize(640, 480);
}
