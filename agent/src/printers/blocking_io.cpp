#include "printers/blocking_io.h"

namespace qiro::agent {

QThreadPool &printerIoPool() {
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        // One dead printer holds a thread for its whole time-out; leave room
        // for the others.
        p->setMaxThreadCount(64);
        p->setExpiryTimeout(30000);
        return p;
    }();
    return *pool;
}

} // namespace qiro::agent
