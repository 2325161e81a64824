/*
 * Lets a test class add its own factory to a shared list through one static object, for main() to
 * run.
 */
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

namespace qiro::app::test {

std::vector<std::function<std::unique_ptr<QObject>()>> &presentationTests();

template <class T>
struct RegisterPresentationTest {
    RegisterPresentationTest() {
        presentationTests().push_back([] { return std::make_unique<T>(); });
    }
};

} // namespace qiro::app::test
