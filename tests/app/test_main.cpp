#include "theme/theme.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // Animations would only slow the tests down; the zoom and pulse have their own checks.
    pelorin::setReducedMotion(true);
    pelorin::applyTheme(application, false, 1.0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
