// main() for the core tests: GoogleTest inside a QCoreApplication, so calls handed to the GUI
// thread have an event loop to run in. No widgets are linked.

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
