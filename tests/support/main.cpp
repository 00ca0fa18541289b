// Test main: a QApplication on the offscreen platform, pinned regional settings.
#include "core/regional.h"
#include "core/traducoes.h"

#include <QApplication>
#include <gmock/gmock.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    CarregaTraducoesQt(app);  // as the program runs
    Regional::defineSeparadorDecimal(',');
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
