#include "maintenance/gui/frmmanut.h"

#include "collection/abertura.h"

TFrmManut::TFrmManut(Aplicacao& app, QWidget* parent) : QWidget(parent, Qt::Window), app_(app) {
    setObjectName("FrmManut");
    setWindowTitle(QStringLiteral("FrmManut"));
    resize(640, 480);
    AbreManutencao(app_);
}
