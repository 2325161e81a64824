/*
 * Runs every registered test class under one QApplication. The results are ORed, so a failure in
 * one class survives into the exit code.
 */
#include <QApplication>
#include <QtTest>

#include "tests/presentation/test_registry.h"

namespace qiro::app::test {
std::vector<std::function<std::unique_ptr<QObject>()>> &presentationTests() {
    // A function-local static is created on first use, so registration works whatever order the
    // static objects are initialised in.
    static std::vector<std::function<std::unique_ptr<QObject>()>> tests;
    return tests;
}
} // namespace qiro::app::test

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    int status = 0;
    for (auto &make : qiro::app::test::presentationTests()) {
        auto test = make();
        status |= QTest::qExec(test.get(), argc, argv);
    }
    return status;
}
