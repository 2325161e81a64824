#include "commands/system_printers.h"

#include <cups/cups.h>

#include <memory>

namespace qiro::agent {

namespace {

const char *noPassword(const char *, http_t *, const char *, const char *, void *) { return nullptr; }

std::string cupsErrorText() {
    const char *s = cupsLastErrorString();
    return (s && *s) ? s : "unknown CUPS error";
}

QString stateText(int printerState, const std::vector<QString> &reasons, bool accepting) {
    for (const QString &r : reasons) {
        if (r.startsWith(QLatin1String("offline"))) return QStringLiteral("offline");
        if (r.startsWith(QLatin1String("paused"))) return QStringLiteral("paused");
    }
    if (printerState == IPP_PSTATE_STOPPED || !accepting) return QStringLiteral("paused");
    if (printerState == IPP_PSTATE_PROCESSING) return QStringLiteral("printing");
    if (printerState == IPP_PSTATE_IDLE) return QStringLiteral("ready");
    return QStringLiteral("unknown");
}

} // namespace

std::vector<DiscoveredSystemPrinter> CupsPrinterLister::enumerate() {
    cupsSetPasswordCB2(noPassword, nullptr);
    const QByteArray host = m_host.isEmpty() ? QByteArray(cupsServer()) : m_host.toUtf8();
    const int port = m_port > 0 ? m_port : ippPort();
    int cancel = 0;
    http_t *raw = httpConnect2(host.constData(), port, nullptr, AF_UNSPEC, cupsEncryption(), 1, 10000, &cancel);
    if (!raw) throw std::runtime_error("Cannot reach the print system: " + cupsErrorText());
    std::unique_ptr<http_t, void (*)(http_t *)> http(raw, httpClose);

    QString defaultName;
    if (ipp_t *resp = cupsDoRequest(http.get(), ippNewRequest(IPP_OP_CUPS_GET_DEFAULT), "/")) {
        if (ipp_attribute_t *a = ippFindAttribute(resp, "printer-name", IPP_TAG_NAME))
            defaultName = QString::fromUtf8(ippGetString(a, 0, nullptr));
        ippDelete(resp);
    }

    ipp_t *req = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    static const char *const wanted[] = {"printer-name",          "printer-make-and-model",    "printer-state",
                                         "printer-state-reasons", "printer-is-accepting-jobs", "printer-is-shared"};
    ippAddStrings(req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 6, nullptr, wanted);
    ipp_t *resp = cupsDoRequest(http.get(), req, "/");
    if (!resp) throw std::runtime_error("Cannot list printers: " + cupsErrorText());
    std::unique_ptr<ipp_t, void (*)(ipp_t *)> guard(resp, ippDelete);
    const int status = ippGetStatusCode(resp);
    if (status == IPP_STATUS_ERROR_NOT_FOUND) return {}; // a scheduler without queues
    if (status > IPP_STATUS_OK_CONFLICTING) throw std::runtime_error("Cannot list printers: " + cupsErrorText());

    std::vector<DiscoveredSystemPrinter> out;
    // Attributes come in groups, one per printer, separated by a null tag.
    auto flush = [&](DiscoveredSystemPrinter &p, int state, std::vector<QString> &reasons, bool accepting) {
        if (!p.name.isEmpty()) {
            p.state = stateText(state, reasons, accepting);
            p.is_default = p.name == defaultName;
            out.push_back(p);
        }
        p = {};
        reasons.clear();
    };
    DiscoveredSystemPrinter current;
    int state = 0;
    bool accepting = true;
    std::vector<QString> reasons;
    for (ipp_attribute_t *a = ippFirstAttribute(resp); a; a = ippNextAttribute(resp)) {
        const char *name = ippGetName(a);
        if (!name) {
            flush(current, state, reasons, accepting);
            state = 0;
            accepting = true;
            continue;
        }
        const std::string key(name);
        if (key == "printer-name")
            current.name = QString::fromUtf8(ippGetString(a, 0, nullptr));
        else if (key == "printer-make-and-model") {
            const QString driver = QString::fromUtf8(ippGetString(a, 0, nullptr));
            current.system_driver = driver.isEmpty() ? std::nullopt : std::optional<QString>(driver);
        } else if (key == "printer-state")
            state = ippGetInteger(a, 0);
        else if (key == "printer-state-reasons") {
            for (int i = 0; i < ippGetCount(a); ++i)
                reasons.push_back(QString::fromUtf8(ippGetString(a, i, nullptr)));
        } else if (key == "printer-is-accepting-jobs")
            accepting = ippGetBoolean(a, 0);
        else if (key == "printer-is-shared")
            current.is_shared = ippGetBoolean(a, 0);
    }
    flush(current, state, reasons, accepting);
    return out;
}

} // namespace qiro::agent
