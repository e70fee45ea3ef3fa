// Entry point for test suites that need only a QCoreApplication. A suite that needs
// a QApplication defines its own main(), and the linker then leaves this one out.
#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
