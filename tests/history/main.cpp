// main() for the history tests: GoogleTest inside a QCoreApplication, so the signals the history
// worker sends have an event loop to arrive in. No widgets are linked.

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
