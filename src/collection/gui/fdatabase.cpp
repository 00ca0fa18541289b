#include "collection/gui/fdatabase.h"

#include "collection/abertura.h"

TFDataBase::TFDataBase(Aplicacao& app, QWidget* parent) : QWidget(parent, Qt::Window), app_(app) {
    setObjectName("FDataBase");
    setWindowTitle(QStringLiteral("Vexmar K-4620   Tabela Horimetro"));
    resize(640, 480);
    AbreHorimetro(app_);
}
