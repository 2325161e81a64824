#pragma once

#include <QString>

#include <exception>
#include <functional>

namespace qiro::common {

// Called with every exception a spawned task lost (after it is logged); the
// app reports them to its error log. An empty function removes the hook.
void setLostTaskErrorHook(std::function<void(std::exception_ptr, const QString &context)> hook);

} // namespace qiro::common
