/*
 * Collects test factories in one shared list: constructing a RegisterStateTest for a class appends
 * a factory that builds that class.
 */
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

namespace qiro::app::test {

using TestFactory = std::function<std::unique_ptr<QObject>()>;
std::vector<TestFactory> &stateTestFactories();

template <class T>
struct RegisterStateTest {
    RegisterStateTest() {
        stateTestFactories().push_back([] { return std::make_unique<T>(); });
    }
};

} // namespace qiro::app::test
