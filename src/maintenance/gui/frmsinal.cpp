#include "maintenance/gui/frmsinal.h"

TfrmSinal::TfrmSinal(Aplicacao& app, QWidget* parent) : QWidget(parent, Qt::Window), app_(app) {
    setObjectName("frmSinal");
    setWindowTitle(QStringLiteral("Sinalizacao"));
    resize(640, 480);
}
