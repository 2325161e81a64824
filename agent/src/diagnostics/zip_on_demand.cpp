// libzip brings libcrypto (1.4 MB resident from its relocation alone) and
// libbz2, for a diagnostics bundle written now and then. The agent calls
// libzip through these instead, and the library is loaded the first time one
// of them runs.
#include "common/dl/on_demand_library.h"

#include <zip.h>

namespace {

qiro::common::OnDemandLibrary &libzipOnDemand() {
    static qiro::common::OnDemandLibrary lib("libzip.so.4");
    return lib;
}

} // namespace

#define QIRO_ZIP(ret, name, params, args) QIRO_FORWARD_ON_DEMAND(libzipOnDemand(), ret, name, params, args)

QIRO_ZIP(zip_t *, zip_open, (const char *path, int flags, int *errorp), (path, flags, errorp))
QIRO_ZIP(int, zip_close, (zip_t * archive), (archive))
QIRO_ZIP(void, zip_discard, (zip_t * archive), (archive))
QIRO_ZIP(const char *, zip_strerror, (zip_t * archive), (archive))
QIRO_ZIP(zip_source_t *, zip_source_buffer, (zip_t * archive, const void *data, zip_uint64_t len, int freep),
         (archive, data, len, freep))
QIRO_ZIP(void, zip_source_free, (zip_source_t * source), (source))
QIRO_ZIP(zip_int64_t, zip_file_add, (zip_t * archive, const char *name, zip_source_t *source, zip_flags_t flags),
         (archive, name, source, flags))
QIRO_ZIP(void, zip_error_init_with_code, (zip_error_t * error, int ze), (error, ze))
QIRO_ZIP(const char *, zip_error_strerror, (zip_error_t * error), (error))
QIRO_ZIP(void, zip_error_fini, (zip_error_t * error), (error))

#undef QIRO_ZIP
