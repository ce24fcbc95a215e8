#include <gtest/gtest.h>

#include <QApplication>

#include "support/QtRuntimeFolder.h"

int main(int argc, char** argv) {
    // The editor tests run without a display, also when CTest lists them.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const QtRuntimeFolder runtime;
    QApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
