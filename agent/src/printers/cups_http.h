#pragma once

// What the IPP client and the system queue share of libcups' HTTP handling.

#include <cups/cups.h>
#include <cups/http.h>

#include <memory>

namespace qiro::agent::cupshttp {

struct HttpCloser {
    void operator()(http_t *h) const { httpClose(h); }
};
using HttpPtr = std::unique_ptr<http_t, HttpCloser>;

// Never ask for a password: the agent has nobody to ask.
inline const char *noPassword(const char *, http_t *, const char *, const char *, void *) { return nullptr; }
// Give up on a stalled connection at its time-out instead of waiting on.
inline int abortOnTimeout(http_t *, void *) { return 0; }

} // namespace qiro::agent::cupshttp
