#pragma once

#include <mutex>
#include <string>

namespace qiro::common {

// A shared library opened the first time one of its functions is needed, so a
// program that never calls it pays nothing for it or for its dependencies
// (their relocation alone costs resident pages from the start).
//
// Opened with RTLD_NOW | RTLD_LOCAL: every reference is bound at once, so a
// missing one shows at the first call, and its symbols stay out of the
// program's global scope. It stays loaded for the life of the process, since
// callers keep the addresses of its functions. Safe from any thread.
class OnDemandLibrary {
public:
    explicit OnDemandLibrary(std::string soname);
    OnDemandLibrary(const OnDemandLibrary &) = delete;
    OnDemandLibrary &operator=(const OnDemandLibrary &) = delete;

    const std::string &soname() const { return soname_; }

    // The address of a symbol of the library, opening it first if need be.
    // Throws std::runtime_error naming the library (and the symbol) with the
    // loader's reason when either cannot be found; a failed open is tried
    // again on the next call.
    void *address(const char *name);

    template <typename Fn>
    Fn symbol(const char *name) {
        return reinterpret_cast<Fn>(address(name));
    }

private:
    void *handle();

    std::string soname_;
    std::once_flag opened_;
    void *handle_ = nullptr;
};

} // namespace qiro::common

// Defines the C function `name` in place of the library's: the library's own
// header declares it, so the compiler checks that both prototypes agree. The
// real function is looked up at the first call; `library` is an expression
// giving the OnDemandLibrary. Call sites stay as they were.
#define QIRO_FORWARD_ON_DEMAND(library, ret, name, params, args)                                                       \
    extern "C" ret name params {                                                                                       \
        static const auto real = (library).symbol<decltype(&::name)>(#name);                                           \
        return real args;                                                                                              \
    }
