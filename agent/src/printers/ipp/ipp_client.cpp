/*
 * Runs IPP exchanges through libcups with blocking calls: a printer URI becomes a connection
 * target, a fresh HTTP or TLS connection is opened, one request goes out and its answer is parsed.
 * Print-Job and the probe share that path and differ in how they fail: the print call throws and
 * blocks its thread, while the probe moves the work into runBlocking and turns exceptions into
 * error text. An IPP answer with a failure status is still a completed exchange, so callers must
 * check its status code. The one state kept between calls is the folder of certificates, read and
 * written for TLS targets.
 */
#include "printers/ipp/ipp_client.h"

#include "printers/blocking_io.h"
#include "printers/cups_http.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QUrl>

#include <cups/cups.h>
#include <cups/http.h>
#include <cups/ipp.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace qiro::agent {

namespace {

// Frees the message together with its attributes, so a pointer from ippFirstAttribute, ippGetName
// or ippGetString is valid only while the owning IppPtr lives.
struct IppDeleter {
    void operator()(ipp_t *i) const { ippDelete(i); }
};
using cupshttp::HttpPtr;
using IppPtr = std::unique_ptr<ipp_t, IppDeleter>;

using cupshttp::abortOnTimeout;
using cupshttp::noPassword;

// What a connection needs from the URI. The resource is the percent-encoded path with its query,
// as it goes into the HTTP request line; the host carries no port.
struct Target {
    QString host;
    int port = 0;
    bool tls = false;
    QByteArray resource;
};

// Goes through ippHttpUrl first, so an ipp URI without a port arrives here with 631 written in:
// host "p" and path "/ipp/print" give port 631, tls false and resource "/ipp/print". Throws
// std::runtime_error for anything that cannot be connected to.
Target targetOf(const QString &uri) {
    QString reason;
    const auto url = ippHttpUrl(uri, &reason);
    if (!url) throw std::runtime_error(reason.toStdString());
    const QUrl u(*url, QUrl::StrictMode);
    // ippHttpUrl passes a URI without a host, or with a foreign scheme, through unchanged, so both
    // are refused here before any connection is tried.
    if (u.host().isEmpty()) throw std::runtime_error("URL has no host");
    Target t;
    t.tls = u.scheme() == QLatin1String("https");
    if (u.scheme() != QLatin1String("http") && !t.tls)
        throw std::runtime_error("Unsupported URL scheme: " + u.scheme().toStdString());
    t.host = u.host();
    // These defaults matter only for URIs given directly as http or https: plain http without a
    // port means 80, not the 631 of ipp.
    t.port = u.port(t.tls ? 443 : 80);
    QString path = u.path(QUrl::FullyEncoded);
    if (path.isEmpty()) path = QStringLiteral("/");
    if (u.hasQuery()) path += QLatin1Char('?') + u.query(QUrl::FullyEncoded);
    t.resource = path.toUtf8();
    return t;
}

struct CredentialsDeleter {
    void operator()(cups_array_t *c) const { httpFreeCredentials(c); }
};
using CredentialsPtr = std::unique_ptr<cups_array_t, CredentialsDeleter>;

// The default lies under Qt's per-application data folder, which follows the application and
// organisation names: changing those starts an empty store, and every host counts as first seen
// again.
QString certificateFolder(const IppOptions &options) {
    if (!options.certificateFolder.isEmpty()) return options.certificateFolder;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
        .filePath(QStringLiteral("ipp-certificates"));
}

// Compares only the first certificate of each chain, byte for byte, so a changed intermediate does
// not matter but a renewed printer certificate does. An empty list on either side gives false.
bool sameLeaf(cups_array_t *a, cups_array_t *b) {
    const auto *x = static_cast<http_credential_t *>(cupsArrayFirst(a));
    const auto *y = static_cast<http_credential_t *>(cupsArrayFirst(b));
    return x && y && x->datalen == y->datalen && std::memcmp(x->data, y->data, x->datalen) == 0;
}

// Printers carry self-signed certificates for names of their own, which no
// authority vouches for; the first one a host shows is kept and any other
// refused, so a device slipped in later under that address is not trusted.
void holdToKeptCertificate(http_t *http, const Target &t, const IppOptions &options) {
    cups_array_t *seenRaw = nullptr;
    // No owner holds the list yet at this point, so it is freed by hand before the throw.
    if (httpCopyCredentials(http, &seenRaw) != 0 || !seenRaw || cupsArrayCount(seenRaw) == 0) {
        httpFreeCredentials(seenRaw);
        throw std::runtime_error("TLS failed: the printer showed no certificate");
    }
    const CredentialsPtr seen(seenRaw);
    const QString folder = certificateFolder(options);
    if (!QDir().mkpath(folder)) throw std::runtime_error("TLS failed: cannot create " + folder.toStdString());
    const QByteArray path = QFile::encodeName(folder);
    // The store is keyed by host name alone: services on different ports of one host share a
    // single kept certificate.
    const QByteArray name = t.host.toUtf8();
    cups_array_t *keptRaw = nullptr;
    if (httpLoadCredentials(path.constData(), &keptRaw, name.constData()) == 0 && keptRaw) {
        const CredentialsPtr kept(keptRaw);
        if (!sameLeaf(seen.get(), kept.get()))
            throw std::runtime_error("TLS failed: the certificate of " + name.toStdString() +
                                     " differs from the one first trusted");
        return;
    }
    httpFreeCredentials(keptRaw);
    // A failed save also fails the connection; otherwise the next connection would count as the
    // first again and nothing would ever be compared.
    if (httpSaveCredentials(path.constData(), seen.get(), name.constData()) != 0) {
        const char *why = cupsLastErrorString();
        throw std::runtime_error("TLS failed: cannot keep the certificate of " + name.toStdString() + ": " +
                                 (why && *why ? why : "unknown error"));
    }
}

// Returns a connected handle that the caller owns. For TLS the certificate is checked before
// returning, so no request or document bytes are sent to a printer whose certificate was refused.
HttpPtr connectTo(const Target &t, const IppOptions &options) {
    // CUPS tracks this callback per thread, so it is set at every connection, on whichever thread
    // the blocking work runs.
    cupsSetPasswordCB2(noPassword, nullptr); // never prompt on a terminal
    int cancel = 0;
    http_t *http = httpConnect2(t.host.toUtf8().constData(), t.port, nullptr, AF_UNSPEC,
                                t.tls ? HTTP_ENCRYPTION_ALWAYS : HTTP_ENCRYPTION_IF_REQUESTED, 1,
                                static_cast<int>(options.connectTimeout.count()), &cancel);
    if (!http) {
        const char *why = cupsLastErrorString();
        // libcups may leave its error text empty; errno then supplies the reason.
        std::string text = (why && *why) ? why : std::strerror(errno);
        throw std::runtime_error("Connection failed: " + text);
    }
    // Taken into ownership before the certificate check, so a throw from there still closes the
    // connection.
    HttpPtr owned(http);
    if (t.tls) holdToKeptCertificate(http, t, options);
    // libcups wants seconds here, while httpConnect2 took milliseconds: 30000 ms becomes 30.0. The
    // limit applies to each wait for the printer, not to the exchange as a whole.
    httpSetTimeout(http, static_cast<double>(options.answerTimeout.count()) / 1000.0, abortOnTimeout, nullptr);
    return owned;
}

// IPP demands charset first, natural language second and the target URI after them, so further
// operation attributes must be added after this returns. The URI goes in as given, not in its http
// form. ippAddString copies its text, so the temporary UTF-8 buffers may die at once. A constant
// request id is enough because each connection carries one request.
IppPtr newRequest(ipp_op_t op, const QString &uri) {
    IppPtr req(ippNew());
    ippSetVersion(req.get(), 1, 1);
    ippSetOperation(req.get(), op);
    ippSetRequestId(req.get(), 1);
    ippAddString(req.get(), IPP_TAG_OPERATION, IPP_TAG_CHARSET, "attributes-charset", nullptr, "utf-8");
    ippAddString(req.get(), IPP_TAG_OPERATION, IPP_TAG_LANGUAGE, "attributes-natural-language", nullptr, "en");
    ippAddString(req.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.toUtf8().constData());
    return req;
}

// Sends the request (and the document, chunked) and reads the answer.
IppPtr exchange(const Target &t, IppPtr request, const QByteArray *document, const IppOptions &options) {
    HttpPtr http = connectTo(t, options);
    // The variable length selects chunked transfer, so the combined size of IPP message and
    // document need not be known. HTTP_STATUS_CONTINUE means the body may follow.
    http_status_t status = cupsSendRequest(http.get(), request.get(), t.resource.constData(), CUPS_LENGTH_VARIABLE);
    if (status == HTTP_STATUS_CONTINUE && document && !document->isEmpty()) {
        const char *data = document->constData();
        qsizetype left = document->size();
        while (left > 0 && status == HTTP_STATUS_CONTINUE) {
            // A document of 150000 bytes goes out as 65536, 65536 and 18928. The loop also ends
            // early when the printer answers with another status before taking everything.
            const qsizetype n = std::min<qsizetype>(left, 64 * 1024);
            status = cupsWriteRequestData(http.get(), data, static_cast<size_t>(n));
            data += n;
            left -= n;
        }
    }
    if (status != HTTP_STATUS_CONTINUE && status != HTTP_STATUS_OK) {
        // HTTP_STATUS_ERROR is libcups' own mark for a broken transfer, explained by its error
        // text; other values are real HTTP codes and are reported as numbers.
        if (status == HTTP_STATUS_ERROR) {
            const char *why = cupsLastErrorString();
            throw std::runtime_error(std::string("HTTP transfer failed: ") + (why ? why : "unknown error"));
        }
        throw std::runtime_error("HTTP request error: " + std::to_string(static_cast<int>(status)));
    }
    // The chunked body ends with its empty chunk.
    if (status == HTTP_STATUS_CONTINUE) cupsWriteRequestData(http.get(), "", 0);
    http_status_t answer;
    do {
        // httpUpdate reports CONTINUE until the final response headers have been read, so interim
        // replies are skipped here.
        answer = httpUpdate(http.get());
    } while (answer == HTTP_STATUS_CONTINUE);
    if (answer == HTTP_STATUS_ERROR) {
        const char *why = cupsLastErrorString();
        throw std::runtime_error(std::string("No IPP answer: ") + (why && *why ? why : "connection closed"));
    }
    if (answer < 200 || answer > 299) {
        httpFlush(http.get());
        throw std::runtime_error("HTTP request error: " + std::to_string(static_cast<int>(answer)));
    }
    IppPtr response(ippNew());
    ipp_state_t state;
    // ippRead works through the message in steps and reaches IPP_STATE_DATA once the attributes
    // are complete. What follows them in the body is not read.
    while ((state = ippRead(http.get(), response.get())) != IPP_STATE_DATA) {
        if (state == IPP_STATE_ERROR) throw std::runtime_error("Invalid IPP answer");
    }
    return response;
}

// Turns value i into text: integers and enums become decimal digits, so printer-state is passed on
// as a number, not a word.
QString valueText(ipp_attribute_t *attr, int i) {
    switch (ippGetValueTag(attr)) {
    case IPP_TAG_INTEGER:
    case IPP_TAG_ENUM: return QString::number(ippGetInteger(attr, i));
    case IPP_TAG_BOOLEAN: return ippGetBoolean(attr, i) ? QStringLiteral("true") : QStringLiteral("false");
    default: {
        // ippGetString gives null for values that are not text, such as ranges or resolutions. The
        // fallback formats the whole attribute rather than value i, cut to fit the buffer.
        const char *s = ippGetString(attr, i, nullptr);
        if (s) return QString::fromUtf8(s);
        char buffer[1024];
        ippAttributeString(attr, buffer, sizeof buffer);
        return QString::fromUtf8(buffer);
    }
    }
}

} // namespace

std::optional<QString> ippHttpUrl(const QString &uri, QString *reason) {
    // Only a text that does not parse is refused here; one without a scheme
    // or a host parses, and the exchange reports it.
    const QUrl url(uri, QUrl::StrictMode);
    if (!url.isValid()) {
        if (reason) *reason = url.errorString();
        return std::nullopt;
    }
    const QString scheme = url.scheme().toLower();
    // The original text is returned, not the reprinted URL, so an http URI keeps its exact
    // spelling.
    if (scheme != QLatin1String("ipp") && scheme != QLatin1String("ipps")) return uri;
    if (url.host().isEmpty()) return uri;
    QUrl out(url);
    out.setScheme(scheme == QLatin1String("ipp") ? QStringLiteral("http") : QStringLiteral("https"));
    const int port = url.port(scheme == QLatin1String("ipp") ? 631 : 443);
    out.setPort(port);
    if (out.path().isEmpty()) out.setPath(QStringLiteral("/"));
    // QUrl drops the default port when printing; keep it explicit.
    QString text = out.toString(QUrl::FullyEncoded);
    const QString hostPort = QStringLiteral(":%1").arg(port);
    if (!text.contains(hostPort)) {
        // The search starts behind the two slashes after the scheme, so the slash it finds ends
        // the host part and the port lands directly before the path.
        const int authorityEnd = text.indexOf(QLatin1Char('/'), text.indexOf(QStringLiteral("//")) + 2);
        text.insert(authorityEnd < 0 ? text.size() : authorityEnd, hostPort);
    }
    return text;
}

// Codes 0 to 2 count as success; 3 or a negative code is a failure.
bool ippStatusIsSuccess(int code) { return code >= 0 && code <= 2; }

// Scans the table in order: 0x0507 gives "ServerErrorBusy", while a code not listed, such as 3,
// gives "UnknownStatusCode". The names end up in the error texts of the probe and of
// IppPrinterBackend.
QString ippStatusName(int code) {
    struct Name {
        int code;
        const char *name;
    };
    static const Name names[] = {
        {0x0000, "SuccessfulOk"},
        {0x0001, "SuccessfulOkIgnoredOrSubstitutedAttributes"},
        {0x0002, "SuccessfulOkConflictingAttributes"},
        {0x0400, "ClientErrorBadRequest"},
        {0x0401, "ClientErrorForbidden"},
        {0x0402, "ClientErrorNotAuthenticated"},
        {0x0403, "ClientErrorNotAuthorized"},
        {0x0404, "ClientErrorNotPossible"},
        {0x0405, "ClientErrorTimeout"},
        {0x0406, "ClientErrorNotFound"},
        {0x0407, "ClientErrorGone"},
        {0x0408, "ClientErrorRequestEntityTooLong"},
        {0x0409, "ClientErrorRequestValueTooLong"},
        {0x040A, "ClientErrorDocumentFormatNotSupported"},
        {0x040B, "ClientErrorAttributesOrValuesNotSupported"},
        {0x040C, "ClientErrorUriSchemeNotSupported"},
        {0x040D, "ClientErrorCharsetNotSupported"},
        {0x040E, "ClientErrorConflictingAttributes"},
        {0x040F, "ClientErrorCompressionNotSupported"},
        {0x0410, "ClientErrorCompressionError"},
        {0x0411, "ClientErrorDocumentFormatError"},
        {0x0412, "ClientErrorDocumentAccessError"},
        {0x0500, "ServerErrorInternalError"},
        {0x0501, "ServerErrorOperationNotSupported"},
        {0x0502, "ServerErrorServiceUnavailable"},
        {0x0503, "ServerErrorVersionNotSupported"},
        {0x0504, "ServerErrorDeviceError"},
        {0x0505, "ServerErrorTemporaryError"},
        {0x0506, "ServerErrorNotAcceptingJobs"},
        {0x0507, "ServerErrorBusy"},
        {0x0508, "ServerErrorJobCanceled"},
        {0x0509, "ServerErrorMultipleDocumentJobsNotSupported"},
    };
    for (const Name &n : names)
        if (n.code == code) return QString::fromLatin1(n.name);
    return QStringLiteral("UnknownStatusCode");
}

int ippPrintJobBlocking(const QString &uri, const QByteArray &document, const QString &format,
                        const IppOptions &options) {
    // Resolved first, so an unusable URI throws before a request is built. The length limit
    // kMaxIppUriBytes is not checked here; that is left to the caller.
    const Target t = targetOf(uri);
    IppPtr req = newRequest(IPP_OP_PRINT_JOB, uri);
    ippAddString(req.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, "qiro-print-agent");
    ippAddString(req.get(), IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
                 format.toUtf8().constData());
    ippAddString(req.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, "Ticket");
    IppPtr answer = exchange(t, std::move(req), &document, options);
    // A refusal by the printer comes back as its status code and does not throw.
    return static_cast<int>(ippGetStatusCode(answer.get()));
}

// Takes its arguments by value because a coroutine may outlive the caller's temporaries once it
// suspends.
QCoro::Task<IppProbeResult> probe_ipp_uri(QString uri, IppOptions options) {
    IppProbeResult result;
    QString reason;
    if (!ippHttpUrl(uri, &reason)) {
        result.error = QStringLiteral("Invalid IPP URI: %1").arg(reason);
        co_return result;
    }
    // The limit counts UTF-8 bytes, not characters.
    if (uri.toUtf8().size() > kMaxIppUriBytes) {
        result.error = QStringLiteral("Failed to build IPP Get-Attributes operation: uri value longer than %1 bytes")
                           .arg(kMaxIppUriBytes);
        co_return result;
    }
    try {
        // Captures copies, so the blocking work touches nothing of the coroutine's frame. It
        // catches exchange failures itself and returns them as a result.
        auto blockingWork4 = [uri, options]() {
            IppProbeResult r;
            QElapsedTimer timer;
            timer.start();
            IppPtr answer;
            try {
                answer = exchange(targetOf(uri), newRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, uri), nullptr, options);
            } catch (const std::exception &e) {
                r.error = QStringLiteral("IPP connection failed: %1").arg(QString::fromUtf8(e.what()));
                return r;
            }
            // The time covers connecting, the certificate check and the whole exchange, and is
            // also set when the status checked next is a failure.
            r.latency_ms = static_cast<quint32>(timer.elapsed());
            const int status = static_cast<int>(ippGetStatusCode(answer.get()));
            if (!ippStatusIsSuccess(status)) {
                r.error = QStringLiteral("IPP request failed with status: %1").arg(ippStatusName(status));
                return r;
            }
            for (ipp_attribute_t *a = ippFirstAttribute(answer.get()); a; a = ippNextAttribute(answer.get())) {
                const char *name = ippGetName(a);
                if (!name) continue;
                if (std::strcmp(name, "printer-state") == 0)
                    r.printer_state = valueText(a, 0);
                else if (std::strcmp(name, "printer-make-and-model") == 0)
                    r.printer_make_and_model = valueText(a, 0);
                else if (std::strcmp(name, "document-format-supported") == 0)
                    for (int i = 0; i < ippGetCount(a); ++i)
                        r.supported_formats.push_back(valueText(a, i));
            }
            // Set only after a successful IPP status; a printer that connects but refuses the
            // request is not marked reachable.
            r.is_reachable = true;
            return r;
        };
        // An outer limit for the whole job, since the answer time-out restarts with each wait. The
        // defaults give 10000 + 2 * 30000 + 5000 = 75000 ms.
        const std::chrono::milliseconds bound =
            options.connectTimeout + options.answerTimeout * 2 + std::chrono::milliseconds(5000);
        result = co_await runBlocking(std::move(blockingWork4), bound);
    } catch (const std::exception &e) {
        // Starts from an empty result, so the error never stands beside half-filled fields.
        result = IppProbeResult{};
        result.error = QStringLiteral("IPP connection failed: %1").arg(QString::fromUtf8(e.what()));
    }
    co_return result;
}

} // namespace qiro::agent
