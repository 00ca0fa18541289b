#include "maintenance/gui/frmsinal.h"

#include "collection/abertura.h"

TfrmSinal::TfrmSinal(Aplicacao& app, QWidget* parent) : QWidget(parent, Qt::Window), app_(app) {
    setObjectName("frmSinal");
    setWindowTitle(QStringLiteral("Sinalizacao"));
    resize(640, 480);
    AbreRelatorio(app_);
}
