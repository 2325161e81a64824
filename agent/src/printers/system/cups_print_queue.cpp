#include "printers/system/cups_print_queue.h"

#include "printers/cups_http.h"

#include <QFile>
#include <QUrl>

#include <cups/cups.h>

#include <cstring>
#include <memory>

namespace qiro::agent {

namespace {

using cupshttp::HttpPtr;

using cupshttp::abortOnTimeout;
using cupshttp::noPassword;

std::string lastError() {
    const char *s = cupsLastErrorString();
    return (s && *s) ? s : "unknown CUPS error";
}

SystemQueueInfo::State stateOf(int printerState, const std::vector<QString> &reasons, bool accepting) {
    for (const QString &r : reasons) {
        if (r.startsWith(QLatin1String("offline")) || r.startsWith(QLatin1String("pending_deletion")) ||
            r.startsWith(QLatin1String("deleting")))
            return SystemQueueInfo::State::Offline;
        if (r.startsWith(QLatin1String("paused")) || r.startsWith(QLatin1String("media-jam")) ||
            r.startsWith(QLatin1String("media-empty")) || r.startsWith(QLatin1String("media-needed")))
            return SystemQueueInfo::State::Paused;
    }
    if (printerState == IPP_PSTATE_STOPPED || !accepting) return SystemQueueInfo::State::Paused;
    if (printerState == IPP_PSTATE_PROCESSING) return SystemQueueInfo::State::Printing;
    if (printerState == IPP_PSTATE_IDLE) return SystemQueueInfo::State::Ready;
    return SystemQueueInfo::State::Other;
}

} // namespace

CupsPrintQueue::CupsPrintQueue(QString host, int port, std::chrono::milliseconds timeout)
    : m_host(std::move(host)), m_port(port), m_timeout(timeout) {}

static HttpPtr connectCups(const QString &host, int port, std::chrono::milliseconds timeout) {
    cupsSetPasswordCB2(noPassword, nullptr);
    const QByteArray h = host.isEmpty() ? QByteArray(cupsServer()) : host.toUtf8();
    const int p = port > 0 ? port : ippPort();
    int cancel = 0;
    http_t *http = httpConnect2(h.constData(), p, nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                static_cast<int>(std::min<qint64>(timeout.count(), 10000)), &cancel);
    if (!http) throw SystemQueueError("Cannot reach the print system: " + lastError());
    httpSetTimeout(http, static_cast<double>(timeout.count()) / 1000.0, abortOnTimeout, nullptr);
    return HttpPtr(http);
}

std::vector<SystemQueueInfo> CupsPrintQueue::enumerate() {
    HttpPtr http = connectCups(m_host, m_port, m_timeout);
    std::optional<QString> def;
    {
        ipp_t *req = ippNewRequest(IPP_OP_CUPS_GET_DEFAULT);
        ipp_t *resp = cupsDoRequest(http.get(), req, "/");
        if (resp) {
            if (ipp_attribute_t *a = ippFindAttribute(resp, "printer-name", IPP_TAG_NAME))
                def = QString::fromUtf8(ippGetString(a, 0, nullptr));
            ippDelete(resp);
        }
    }
    ipp_t *req = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    static const char *const wanted[] = {"printer-name", "printer-info", "printer-state", "printer-state-reasons",
                                         "printer-is-accepting-jobs"};
    ippAddStrings(req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 5, nullptr, wanted);
    ipp_t *resp = cupsDoRequest(http.get(), req, "/");
    if (!resp) throw SystemQueueError("Cannot list printers: " + lastError());
    std::unique_ptr<ipp_t, void (*)(ipp_t *)> guard(resp, ippDelete);
    const int status = ippGetStatusCode(resp);
    if (status > IPP_STATUS_OK_CONFLICTING && status != IPP_STATUS_ERROR_NOT_FOUND)
        throw SystemQueueError("Cannot list printers: " + lastError());
    std::vector<SystemQueueInfo> out;
    ipp_attribute_t *a = ippFirstAttribute(resp);
    while (a) {
        while (a && ippGetGroupTag(a) != IPP_TAG_PRINTER)
            a = ippNextAttribute(resp);
        if (!a) break;
        QString name;
        int state = 0;
        bool accepting = true;
        std::vector<QString> reasons;
        for (; a && ippGetGroupTag(a) == IPP_TAG_PRINTER; a = ippNextAttribute(resp)) {
            const char *n = ippGetName(a);
            if (!n) continue;
            if (!std::strcmp(n, "printer-name"))
                name = QString::fromUtf8(ippGetString(a, 0, nullptr));
            else if (!std::strcmp(n, "printer-state"))
                state = ippGetInteger(a, 0);
            else if (!std::strcmp(n, "printer-is-accepting-jobs"))
                accepting = ippGetBoolean(a, 0);
            else if (!std::strcmp(n, "printer-state-reasons"))
                for (int i = 0; i < ippGetCount(a); ++i)
                    reasons.push_back(QString::fromUtf8(ippGetString(a, i, nullptr)));
        }
        if (!name.isEmpty()) {
            SystemQueueInfo info;
            info.name = name;
            info.system_name = name;
            info.state = stateOf(state, reasons, accepting);
            info.is_default = def && *def == name;
            out.push_back(info);
        }
    }
    return out;
}

std::optional<SystemQueueInfo> CupsPrintQueue::lookup(const QString &name) {
    for (const SystemQueueInfo &q : enumerate())
        if (q.name == name) return q;
    return std::nullopt;
}

std::optional<QString> CupsPrintQueue::defaultPrinter() {
    for (const SystemQueueInfo &q : enumerate())
        if (q.is_default) return q.name;
    return std::nullopt;
}

qint64 CupsPrintQueue::printDocument(const QString &queue, const QByteArray &bytes, const char *format) {
    HttpPtr http = connectCups(m_host, m_port, m_timeout);
    const QByteArray resource = "/printers/" + QUrl::toPercentEncoding(queue);
    char uri[1024];
    httpAssembleURI(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, httpGetHostname(http.get(), nullptr, 0),
                    httpAddrPort(httpGetAddress(http.get())), resource.constData());
    ipp_t *req = ippNewRequest(IPP_OP_PRINT_JOB);
    ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, format);
    http_status_t status = cupsSendRequest(http.get(), req, resource.constData(), CUPS_LENGTH_VARIABLE);
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (status == HTTP_STATUS_CONTINUE && left > 0) {
        const qsizetype n = std::min<qsizetype>(left, 64 * 1024);
        status = cupsWriteRequestData(http.get(), data, static_cast<size_t>(n));
        data += n;
        left -= n;
    }
    ippDelete(req);
    if (status != HTTP_STATUS_CONTINUE && status != HTTP_STATUS_OK) throw SystemQueueError(lastError());
    ipp_t *resp = cupsGetResponse(http.get(), resource.constData());
    if (!resp) throw SystemQueueError(lastError());
    std::unique_ptr<ipp_t, void (*)(ipp_t *)> guard(resp, ippDelete);
    if (ippGetStatusCode(resp) > IPP_STATUS_OK_CONFLICTING) {
        const char *msg = nullptr;
        if (ipp_attribute_t *a = ippFindAttribute(resp, "status-message", IPP_TAG_TEXT))
            msg = ippGetString(a, 0, nullptr);
        throw SystemQueueError(msg ? std::string(msg) : std::string(ippErrorString(ippGetStatusCode(resp))));
    }
    ipp_attribute_t *id = ippFindAttribute(resp, "job-id", IPP_TAG_INTEGER);
    return id ? ippGetInteger(id, 0) : 0;
}

qint64 CupsPrintQueue::printRaw(const QString &queue, const QByteArray &bytes) {
    return printDocument(queue, bytes, CUPS_FORMAT_RAW);
}

void CupsPrintQueue::printPdf(const QString &queue, const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw SystemQueueError(QStringLiteral("%1: %2").arg(path, file.errorString()).toStdString());
    printDocument(queue, file.readAll(), CUPS_FORMAT_PDF);
}

} // namespace qiro::agent
