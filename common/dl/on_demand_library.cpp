/*
 * Opens a shared library at the first symbol request and looks symbols up in it, turning the
 * loader's failures into exceptions; address() goes through handle(), whose once-flag lets
 * concurrent first callers share one open.
 */
#include "common/dl/on_demand_library.h"

#include <dlfcn.h>

#include <stdexcept>
#include <utility>

namespace qiro::common {

namespace {

std::string loaderError() {
    const char *text = dlerror();
    return text ? std::string(text) : std::string("unknown error");
}

} // namespace

OnDemandLibrary::OnDemandLibrary(std::string soname) : soname_(std::move(soname)) {}

void *OnDemandLibrary::handle() {
    // An exception leaves the flag unset, so the next call tries again.
    std::call_once(opened_, [this] {
        void *h = dlopen(soname_.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!h) throw std::runtime_error("cannot load " + soname_ + ": " + loaderError());
        handle_ = h;
    });
    return handle_;
}

void *OnDemandLibrary::address(const char *name) {
    void *h = handle();
    // Clears any older loader error, so that the text read after a failed dlsym belongs to this
    // lookup.
    dlerror();
    void *found = dlsym(h, name);
    if (!found) throw std::runtime_error("cannot find " + std::string(name) + " in " + soname_ + ": " + loaderError());
    return found;
}

} // namespace qiro::common
