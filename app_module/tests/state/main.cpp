/*
 * Builds and runs each registered test object in turn, destroying one before making the next, and
 * ORs their results so one failure makes the status nonzero.
 */
#include <QtTest>

#include "tests/state/state_tests.h"

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    int status = 0;
    for (auto &make : qiro::app::test::stateTestFactories()) {
        auto test = make();
        status |= QTest::qExec(test.get(), argc, argv);
    }
    return status;
}

namespace qiro::app::test {
std::vector<TestFactory> &stateTestFactories() {
    static std::vector<TestFactory> factories;
    return factories;
}
} // namespace qiro::app::test
