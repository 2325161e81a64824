#include "printers/blocking_io.h"

namespace qiro::agent {

QThreadPool &printerIoPool() {
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        // One dead printer holds a thread for its whole time-out; leave room
        // for the others.
        p->setMaxThreadCount(64);
        // Receipts are drawn here, and the font caches keep Qt's fonts of the
        // thread that first drew a word: their FreeType faces go with that
        // thread. A thread that ended left the next receipt a dead face.
        p->setExpiryTimeout(-1);
        return p;
    }();
    return *pool;
}

} // namespace qiro::agent
