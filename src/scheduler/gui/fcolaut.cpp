#include "scheduler/gui/fcolaut.h"

TFColAut::TFColAut(Aplicacao& app, QWidget* parent) : QWidget(parent, Qt::Window), app_(app) {
    setObjectName("FColAut");
    setWindowTitle(QStringLiteral("Vexmar KV-4620 - Coleta Automatica"));
    resize(640, 480);
}
