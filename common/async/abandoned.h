#pragma once

// Thrown into a coroutine whose wait can never complete because what it
// waited on went away (a clock, a reply, a socket or a timer's owner destroyed
// while it waited). The coroutine chain unwinds through its normal exception
// path and every frame is freed; spawn() ends such a task silently.
// Deliberately not a std::exception: handlers for our errors (and for
// std::exception) let it through; only catch (...) sees it, and code there
// must not assume the owner of the wait is still alive.

namespace qiro::common {

class WaitAbandoned {};

} // namespace qiro::common
