// libcups and what it brings (GnuTLS, nettle, gmp, avahi, ...) cost resident
// pages from the start when linked, yet only system queues and IPP printers
// need them. The agent calls libcups through these instead, and the library
// is loaded the first time one of them runs.
#include "common/dl/on_demand_library.h"

#include <cups/cups.h>
#include <cups/http.h>
#include <cups/ipp.h>

namespace {

qiro::common::OnDemandLibrary &libcupsOnDemand() {
    static qiro::common::OnDemandLibrary lib("libcups.so.2");
    return lib;
}

} // namespace

#define QIRO_CUPS(ret, name, params, args) QIRO_FORWARD_ON_DEMAND(libcupsOnDemand(), ret, name, params, args)

// Requests and answers.
QIRO_CUPS(ipp_t *, cupsDoRequest, (http_t * http, ipp_t *request, const char *resource), (http, request, resource))
QIRO_CUPS(ipp_t *, cupsGetResponse, (http_t * http, const char *resource), (http, resource))
QIRO_CUPS(http_status_t, cupsSendRequest, (http_t * http, ipp_t *request, const char *resource, size_t length),
          (http, request, resource, length))
QIRO_CUPS(http_status_t, cupsWriteRequestData, (http_t * http, const char *buffer, size_t length),
          (http, buffer, length))
QIRO_CUPS(const char *, cupsLastErrorString, (void), ())

// The client's settings.
QIRO_CUPS(http_encryption_t, cupsEncryption, (void), ())
QIRO_CUPS(const char *, cupsServer, (void), ())
QIRO_CUPS(const char *, cupsUser, (void), ())
QIRO_CUPS(void, cupsSetPasswordCB2, (cups_password_cb2_t cb, void *user_data), (cb, user_data))

// HTTP connections and addresses.
QIRO_CUPS(http_t *, httpConnect2,
          (const char *host, int port, http_addrlist_t *addrlist, int family, http_encryption_t encryption,
           int blocking, int msec, int *cancel),
          (host, port, addrlist, family, encryption, blocking, msec, cancel))
QIRO_CUPS(void, httpClose, (http_t * http), (http))
QIRO_CUPS(void, httpFlush, (http_t * http), (http))
QIRO_CUPS(http_status_t, httpUpdate, (http_t * http), (http))
QIRO_CUPS(void, httpSetTimeout, (http_t * http, double timeout, http_timeout_cb_t cb, void *user_data),
          (http, timeout, cb, user_data))
QIRO_CUPS(http_addr_t *, httpGetAddress, (http_t * http), (http))

// TLS credentials of a connection, and those kept per host.
QIRO_CUPS(int, httpCopyCredentials, (http_t * http, cups_array_t **credentials), (http, credentials))
QIRO_CUPS(void, httpFreeCredentials, (cups_array_t * certs), (certs))
QIRO_CUPS(int, httpLoadCredentials, (const char *path, cups_array_t **credentials, const char *common_name),
          (path, credentials, common_name))
QIRO_CUPS(int, httpSaveCredentials, (const char *path, cups_array_t *credentials, const char *common_name),
          (path, credentials, common_name))
QIRO_CUPS(void *, cupsArrayFirst, (cups_array_t * a), (a))
QIRO_CUPS(int, cupsArrayCount, (cups_array_t * a), (a))
QIRO_CUPS(const char *, httpGetHostname, (http_t * http, char *s, int slen), (http, s, slen))
QIRO_CUPS(int, httpAddrPort, (http_addr_t * addr), (addr))
QIRO_CUPS(http_uri_status_t, httpAssembleURI,
          (http_uri_coding_t encoding, char *uri, int urilen, const char *scheme, const char *username,
           const char *host, int port, const char *resource),
          (encoding, uri, urilen, scheme, username, host, port, resource))

// IPP messages.
QIRO_CUPS(ipp_t *, ippNew, (void), ())
QIRO_CUPS(ipp_t *, ippNewRequest, (ipp_op_t op), (op))
QIRO_CUPS(void, ippDelete, (ipp_t * ipp), (ipp))
QIRO_CUPS(ipp_state_t, ippRead, (http_t * http, ipp_t *ipp), (http, ipp))
QIRO_CUPS(int, ippPort, (void), ())
QIRO_CUPS(int, ippSetOperation, (ipp_t * ipp, ipp_op_t op), (ipp, op))
QIRO_CUPS(int, ippSetRequestId, (ipp_t * ipp, int request_id), (ipp, request_id))
QIRO_CUPS(int, ippSetVersion, (ipp_t * ipp, int major, int minor), (ipp, major, minor))
QIRO_CUPS(ipp_status_t, ippGetStatusCode, (ipp_t * ipp), (ipp))
QIRO_CUPS(const char *, ippErrorString, (ipp_status_t error), (error))
QIRO_CUPS(ipp_attribute_t *, ippAddString,
          (ipp_t * ipp, ipp_tag_t group, ipp_tag_t value_tag, const char *name, const char *language,
           const char *value),
          (ipp, group, value_tag, name, language, value))
QIRO_CUPS(ipp_attribute_t *, ippAddStrings,
          (ipp_t * ipp, ipp_tag_t group, ipp_tag_t value_tag, const char *name, int num_values, const char *language,
           const char *const *values),
          (ipp, group, value_tag, name, num_values, language, values))

// IPP attributes.
QIRO_CUPS(ipp_attribute_t *, ippFindAttribute, (ipp_t * ipp, const char *name, ipp_tag_t value_tag),
          (ipp, name, value_tag))
QIRO_CUPS(ipp_attribute_t *, ippFirstAttribute, (ipp_t * ipp), (ipp))
QIRO_CUPS(ipp_attribute_t *, ippNextAttribute, (ipp_t * ipp), (ipp))
QIRO_CUPS(const char *, ippGetName, (ipp_attribute_t * attr), (attr))
QIRO_CUPS(ipp_tag_t, ippGetGroupTag, (ipp_attribute_t * attr), (attr))
QIRO_CUPS(ipp_tag_t, ippGetValueTag, (ipp_attribute_t * attr), (attr))
QIRO_CUPS(int, ippGetCount, (ipp_attribute_t * attr), (attr))
QIRO_CUPS(int, ippGetBoolean, (ipp_attribute_t * attr, int element), (attr, element))
QIRO_CUPS(int, ippGetInteger, (ipp_attribute_t * attr, int element), (attr, element))
QIRO_CUPS(const char *, ippGetString, (ipp_attribute_t * attr, int element, const char **language),
          (attr, element, language))
QIRO_CUPS(size_t, ippAttributeString, (ipp_attribute_t * attr, char *buffer, size_t bufsize), (attr, buffer, bufsize))

#undef QIRO_CUPS
