// Receipt previews rendered to PNG, and the image assets that receipts can
// name. Nothing here touches the print queue.

#include "server/local_server.h"

#include "domain/json_values.h"
#include "domain/uuid_text.h"
#include "receipts/png_encoder.h"
#include "receipts/receipt_block.h"
#include "receipts/receipt_compiler.h"
#include "receipts/receipt_limits.h"
#include "receipts/receipt_rasterizer.h"
#include "receipts/sample_payloads.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrent>

#include <set>

namespace qiro::agent {

using common::http::HttpRequest;
using common::http::HttpResponse;
namespace json = common::json;

namespace {

// Kind used by each of the three preview handlers when the request names none.
constexpr const char *kDefaultKind = "classic_boxed_receipt";
// Together with the default margins this leaves 576 - 12 - 12 = 552 pixels between the margins.
constexpr quint32 kDefaultWidth = 576;
constexpr quint32 kDefaultMargin = 12;
// The largest asset upload; bigger bodies get 413 before the handler runs.
constexpr qint64 kMaxAssetUploadBytes = 2 * 1024 * 1024;

// Plain values copied into the render job. The two optionals stay empty unless a printer's
// typography is wanted, and an empty one is handed to the document as it is.
struct PreviewLayout {
    quint32 width = kDefaultWidth;
    quint32 marginLeft = kDefaultMargin;
    quint32 marginRight = kDefaultMargin;
    std::optional<float> fontScale;
    std::optional<qint32> lineSpacing;

    // Starts from the defaults, not from any layout the caller already has. A configuration
    // without a left margin therefore gives 12, even when a posted body asked for another value.
    // Without typography, both optionals stay empty.
    static PreviewLayout fromPrinter(const PrinterConfig &config, bool withTypography) {
        PreviewLayout l;
        l.width = config.printable_width_px.value_or(kDefaultWidth);
        l.marginLeft = config.margin_left_px.value_or(kDefaultMargin);
        l.marginRight = config.margin_right_px.value_or(kDefaultMargin);
        if (withTypography) {
            l.fontScale = config.font_scale;
            l.lineSpacing = config.line_spacing_px;
        }
        return l;
    }
};

// A failureStatus of 0 means success. Any other value is the HTTP status to answer with, and error
// holds its text. Test it before using the image members, since a failure in encoding leaves width
// and height already filled in beside an empty png.
struct RenderOutcome {
    QByteArray png;
    quint32 width = 0;
    quint32 height = 0;
    int failureStatus = 0;
    QString error;
};

HttpResponse errorReply(int status, const QString &error) {
    Json body = Json::object();
    body["error"] = error.toStdString();
    body["status"] = "error";
    return jsonReply(status, body);
}

// Compiles, rasterizes and encodes off the event thread. Sizes outside the
// renderer's limits are refused before anything is allocated.
QCoro::Task<RenderOutcome> renderPreview(QString kind, receipts::Json payload, PreviewLayout layout) {
    // A limit error at this point concerns the width and margins alone and is answered with 400.
    // The same exception type thrown inside the job below becomes 422, so the status tells bad
    // geometry from a receipt that breaks a limit later.
    try {
        receipts::check_geometry_limits(layout.width, layout.marginLeft, layout.marginRight);
    } catch (const receipts::ReceiptLimitError &e) {
        RenderOutcome out;
        out.failureStatus = 400;
        out.error = QString::fromUtf8(e.what());
        co_return out;
    }
    auto fonts = receipts::build_font_system();
    // The job captures everything by value and the payload by move, so it refers to nothing in the
    // coroutine's frame while it runs on a pool thread.
    auto future = QtConcurrent::run([kind, payload = std::move(payload), layout, fonts]() {
        RenderOutcome out;
        // Failures derived from std::exception are turned into an outcome on the worker itself, so
        // the handlers only have to look at failureStatus: 422 for a receipt limit, 500 for the
        // rest.
        try {
            receipts::ReceiptDocument document = receipts::compile_receipt(kind.toStdString(), payload, layout.width,
                                                                           layout.marginLeft, layout.marginRight);
            // Typography is not an argument of compile_receipt. It is set on the finished document
            // and must be in place before rasterizing.
            document.font_scale = layout.fontScale;
            document.line_spacing_px = layout.lineSpacing;
            receipts::RenderContext context{fonts, nullptr};
            const receipts::RasterizedReceipt image = receipts::rasterize_receipt(context, document);
            // The size reported is that of the rasterized image. The height is not part of the
            // layout and is first known here.
            out.width = image.width;
            out.height = image.height;
            out.png = receipts::encode_png(image);
        } catch (const receipts::ReceiptLimitError &e) {
            out.failureStatus = 422;
            out.error = QString::fromUtf8(e.what());
        } catch (const std::exception &e) {
            out.failureStatus = 500;
            out.error = QString::fromUtf8(e.what());
        }
        return out;
    });
    RenderOutcome out = co_await future;
    co_return out;
}

receipts::Json samplePayload(const QString &kind) { return receipts::sample_payload_for_kind(kind.toStdString()); }

HttpResponse pngReply(const RenderOutcome &out) { return HttpResponse::bytes(200, out.png, "image/png"); }

// The URL query of the GET previews; a repeated key or an unreadable number
// refuses the request.
struct PreviewQuery {
    std::optional<QString> kind;
    std::optional<QString> format;
    std::optional<quint32> width;
    std::optional<quint32> marginLeft;
    std::optional<quint32> marginRight;
};

// Walks the pairs in order and stops at the first refusal, returning nullopt with the reason in
// error. On success error is left untouched, so callers must test the returned optional and not
// the text.
std::optional<PreviewQuery> readQuery(const HttpRequest &request, QString *error) {
    PreviewQuery q;
    std::set<QString> seen;
    for (const auto &[key, value] : request.query) {
        const bool known = key == QLatin1String("kind") || key == QLatin1String("format") ||
                           key == QLatin1String("width") || key == QLatin1String("margin_l") ||
                           key == QLatin1String("margin_r");
        // Unknown keys are skipped before the duplicate test, so "a=1&a=2" passes while
        // "width=1&width=2" is refused.
        if (!known) continue;
        // insert() reports false in second when the key was already in the set, which is how a
        // repeat is noticed.
        if (!seen.insert(key).second) {
            *error = QStringLiteral("duplicate field `%1`").arg(key);
            return std::nullopt;
        }
        if (key == QLatin1String("kind")) {
            q.kind = value;
        } else if (key == QLatin1String("format")) {
            q.format = value;
        } else {
            // Of the known keys only width, margin_l and margin_r get here. An empty value,
            // letters or a number above 4294967295 leave ok false. toUInt would read "+80" as 80,
            // so a leading plus sign is refused separately.
            bool ok = false;
            const quint32 n = value.toUInt(&ok);
            if (!ok || value.startsWith(QLatin1Char('+'))) {
                *error = QStringLiteral("%1: invalid digit found in string").arg(key);
                return std::nullopt;
            }
            (key == QLatin1String("width")      ? q.width
             : key == QLatin1String("margin_l") ? q.marginLeft
                                                : q.marginRight) = n;
        }
    }
    return q;
}

// Query refusals are plain text, unlike the JSON object that errorReply builds.
HttpResponse badQuery(const QString &error) {
    return HttpResponse::text(400, "Failed to deserialize query string: " + error.toUtf8());
}

// The posted preview's body: an object by member name, or an array in the
// member order below. Absent and null are both "not given".
struct PreviewRequestBody {
    std::optional<QString> kind;
    std::optional<QString> printer_id;
    std::optional<QString> printer_role;
    std::optional<quint32> printable_width_px;
    std::optional<quint32> margin_left_px;
    std::optional<quint32> margin_right_px;
    std::optional<Json> payload;
    std::optional<QString> format;

    static PreviewRequestBody fromJson(const Json &value) {
        // The position in this list ties everything together: it is the array form's element
        // order, the index into members and the index used by the reads below. A new member needs
        // its name, its read and every 8 here changed together.
        static const char *const names[] = {"kind",           "printer_id",      "printer_role", "printable_width_px",
                                            "margin_left_px", "margin_right_px", "payload",      "format"};
        // All pointers start as null, and a null pointer stands for a member that was not given.
        const Json *members[8] = {};
        // Only the eight names are looked up, so other members of the object are ignored. The
        // array form has no names to ignore and refuses a ninth element instead.
        if (value.is_object()) {
            for (int i = 0; i < 8; ++i)
                members[i] = json::findMember(value, names[i]);
        } else if (value.is_array()) {
            if (value.size() > 8)
                throw json::JsonError("invalid length " + std::to_string(value.size()) +
                                      ", expected at most 8 elements");
            // A shorter array fills only the front: with one element, kind is given and the other
            // seven pointers stay null.
            for (std::size_t i = 0; i < value.size(); ++i)
                members[i] = &value[i];
        } else {
            refuseStruct(value, "PreviewRequestBody");
        }
        PreviewRequestBody b;
        b.kind = optionalFieldAs<QString>(members[0], names[0]);
        b.printer_id = optionalFieldAs<QString>(members[1], names[1]);
        b.printer_role = optionalFieldAs<QString>(members[2], names[2]);
        b.printable_width_px = optionalFieldAs<quint32>(members[3], names[3]);
        b.margin_left_px = optionalFieldAs<quint32>(members[4], names[4]);
        b.margin_right_px = optionalFieldAs<quint32>(members[5], names[5]);
        b.payload = optionalFieldAs<Json>(members[6], names[6]);
        b.format = optionalFieldAs<QString>(members[7], names[7]);
        return b;
    }
};

bool acceptsPng(const HttpRequest &request) {
    if (!request.hasHeader("Accept")) return false;
    const QByteArray accept = request.header("Accept");
    for (char c : accept) {
        // Seen as unsigned, bytes from 0x80 up compare as 128 to 255 instead of as negative
        // numbers. A single byte other than tab or printable ASCII makes the whole header count as
        // not asking for PNG.
        const auto b = static_cast<unsigned char>(c);
        if (b != '\t' && (b < 0x20 || b > 0x7e)) return false;
    }
    return accept.contains("image/png");
}

// PNG width and height from the IHDR chunk, without decoding.
std::optional<std::pair<quint32, quint32>> pngDimensions(const QByteArray &bytes) {
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    // The signature takes bytes 0 to 7 and the chunk length 8 to 11. The chunk type follows at 12,
    // the width at 16 and the height at 20, so 24 bytes are the least that can be read.
    if (bytes.size() < 24 || !bytes.startsWith(signature) || bytes.mid(12, 4) != "IHDR") return std::nullopt;
    // PNG stores numbers with the highest byte first. The bytes 00 00 02 40 give 2 * 256 + 64 =
    // 576. The cast to quint8 keeps bytes above 0x7f from being sign-extended into the higher
    // positions.
    auto be32 = [&](int at) {
        return (quint32(quint8(bytes[at])) << 24) | (quint32(quint8(bytes[at + 1])) << 16) |
               (quint32(quint8(bytes[at + 2])) << 8) | quint32(quint8(bytes[at + 3]));
    };
    return std::make_pair(be32(16), be32(20));
}

} // namespace

// The layout comes from the query and the defaults alone; no printer is looked up. Limits on the
// numbers are left to renderPreview, so a value that parses but is out of range also ends in 400,
// with a JSON body.
QCoro::Task<HttpResponse> handleSamplePreview(HttpRequest request, LocalServerState) {
    QString error;
    const auto query = readQuery(request, &error);
    if (!query) co_return badQuery(error);
    const QString kind = query->kind.value_or(QString::fromLatin1(kDefaultKind));
    PreviewLayout layout;
    layout.width = query->width.value_or(kDefaultWidth);
    layout.marginLeft = query->marginLeft.value_or(kDefaultMargin);
    layout.marginRight = query->marginRight.value_or(kDefaultMargin);
    const RenderOutcome out = co_await renderPreview(kind, samplePayload(kind), layout);
    if (out.failureStatus) co_return errorReply(out.failureStatus, out.error);
    co_return pngReply(out);
}

// Takes only the kind from the query; width and margins come from the printer's configuration. The
// whole query is still parsed first, so an unreadable width is refused before the printer id is
// looked at.
QCoro::Task<HttpResponse> handlePrinterPreview(HttpRequest request, LocalServerState state) {
    const QString printerId = request.param(QStringLiteral("printer_id"));
    QString error;
    const auto query = readQuery(request, &error);
    if (!query) co_return badQuery(error);
    const auto uuid = parseUuid(printerId);
    if (!uuid) co_return errorReply(400, QStringLiteral("Invalid printer UUID"));
    // Stays at the defaults when there is no registry, when the printer has no configuration or
    // when the lookup throws. Only an id that is not a UUID is refused.
    PreviewLayout layout;
    try {
        if (state.registry)
            if (auto config = state.registry->get_printer_config(*uuid))
                layout = PreviewLayout::fromPrinter(*config, false);
    } catch (const std::exception &) {
        // A failed lookup previews on the default layout.
    }
    const QString kind = query->kind.value_or(QString::fromLatin1(kDefaultKind));
    const RenderOutcome out = co_await renderPreview(kind, samplePayload(kind), layout);
    if (out.failureStatus) co_return errorReply(out.failureStatus, out.error);
    co_return pngReply(out);
}

QCoro::Task<HttpResponse> handlePostedPreview(HttpRequest request, LocalServerState state) {
    auto raw = detail::readJsonBody(request);
    if (raw.refusal) co_return *raw.refusal;
    PreviewRequestBody body;
    try {
        body = PreviewRequestBody::fromJson(*raw.value);
    } catch (const json::JsonError &e) {
        co_return detail::unprocessableBody(QString::fromUtf8(e.what()));
    }
    // The body has been read and decoded by now, but no printer is looked up and nothing is
    // rendered until the key check returns no refusal.
    if (auto refusal = requireLanKey(request.headers, *state.auth)) co_return *refusal;

    // The request's own numbers are the fallback. A printer found below replaces the layout as a
    // whole and is not merged with it: a posted width of 384 gives way to a printer's 576, and the
    // posted margins go with it.
    PreviewLayout layout;
    layout.width = body.printable_width_px.value_or(kDefaultWidth);
    layout.marginLeft = body.margin_left_px.value_or(kDefaultMargin);
    layout.marginRight = body.margin_right_px.value_or(kDefaultMargin);
    try {
        if (state.registry) {
            // A given printer_id decides alone. The role is not tried when the id is malformed or
            // unknown; the request's layout is kept, where the GET route would answer 400 for a
            // malformed id.
            if (body.printer_id) {
                if (const auto uuid = parseUuid(*body.printer_id))
                    if (auto config = state.registry->get_printer_config(*uuid))
                        layout = PreviewLayout::fromPrinter(*config, true);
            } else if (body.printer_role) {
                // The role is parsed as a UUID too, but resolved through the lookup for enabled
                // printers.
                if (const auto uuid = parseUuid(*body.printer_role))
                    if (auto config = state.registry->get_enabled_printer_config(*uuid))
                        layout = PreviewLayout::fromPrinter(*config, true);
            }
        }
    } catch (const std::exception &) {
        // A failed lookup keeps the request's layout.
    }

    const QString kind = body.kind.value_or(QString::fromLatin1(kDefaultKind));
    // Sample data stands in only when no payload was given; a given one is passed on unchanged.
    receipts::Json payload = body.payload ? receipts::Json(*body.payload) : samplePayload(kind);
    const RenderOutcome out = co_await renderPreview(kind, std::move(payload), layout);
    if (out.failureStatus) co_return errorReply(out.failureStatus, out.error);

    // An absent format compares unequal to "png", so the Accept header then decides. The format
    // must match exactly, including case.
    if (body.format == QLatin1String("png") || acceptsPng(request)) co_return pngReply(out);
    Json reply = Json::object();
    reply["status"] = "ok";
    reply["width_px"] = out.width;
    reply["height_px"] = out.height;
    // These are the margins actually used, which may be the printer's and not those posted.
    reply["margin_left_px"] = layout.marginLeft;
    reply["margin_right_px"] = layout.marginRight;
    reply["kind"] = kind.toStdString();
    // A complete data URL that can serve directly as an image source. Base64 turns every 3 bytes
    // into 4 characters, so the reply is about a third larger than the PNG.
    reply["png_base64"] = ("data:image/png;base64," + out.png.toBase64()).toStdString();
    co_return jsonReply(200, reply);
}

// Without an asset store the answer is still 200, with an empty list.
QCoro::Task<HttpResponse> handleListAssets(HttpRequest, LocalServerState state) {
    Json assets = Json::array();
    if (state.assets)
        for (const std::string &stem : state.assets->list_images())
            assets.push_back(stem);
    Json body = Json::object();
    body["assets"] = std::move(assets);
    body["status"] = "ok";
    co_return jsonReply(200, body);
}

// Loads the image only to learn whether it is there; the reply carries no pixels. A missing store
// and a missing image both give 404 with exists set to false.
QCoro::Task<HttpResponse> handleReadAsset(HttpRequest request, LocalServerState state) {
    const QString id = request.param(QStringLiteral("asset_id"));
    const bool exists = state.assets && state.assets->load_image(id.toStdString()).has_value();
    Json body = Json::object();
    body["asset_id"] = id.toStdString();
    body["exists"] = exists;
    body["status"] = exists ? "ok" : "not_found";
    co_return jsonReply(exists ? 200 : 404, body);
}

// Checks run from cheap to costly: key, empty body, byte size, PNG header, full decode. Only a
// body that passes them all reaches the store.
QCoro::Task<HttpResponse> handleUploadAsset(HttpRequest request, LocalServerState state) {
    const QString id = request.param(QStringLiteral("asset_id"));
    if (auto refusal = requireLanKey(request.headers, *state.auth)) co_return *refusal;
    if (request.body.isEmpty()) co_return errorReply(400, QStringLiteral("Empty body provided"));
    // A body of exactly 2097152 bytes still passes this check.
    if (request.body.size() > kMaxAssetUploadBytes)
        co_return errorReply(413, QStringLiteral("Image asset larger than %1 bytes").arg(kMaxAssetUploadBytes));
    // Receipts decode assets while printing: keep anything that is not a
    // sane PNG out of the store, checking the size before decoding.
    const auto size = pngDimensions(request.body);
    // The order matters, because || stops at the first true test: the full decode runs only once
    // the header has shown both sides between 1 and the limit.
    if (!size || size->first == 0 || size->second == 0 || size->first > receipts::kMaxImageSidePx ||
        size->second > receipts::kMaxImageSidePx || !receipts::decode_png_grey(request.body)) {
        // The single arg() call fills both places marked %1.
        co_return errorReply(
            400, QStringLiteral("Image asset must be a PNG of at most %1 x %1 pixels").arg(receipts::kMaxImageSidePx));
    }
    // A missing store is thrown as an AgentError so that it shares the logging and the 500 reply
    // of a failed save.
    try {
        if (!state.assets) throw AgentError::io(QStringLiteral("no asset store"));
        state.assets->save_image(id.toStdString(), request.body);
    } catch (const AgentError &e) {
        qCCritical(localServerLog).noquote() << QStringLiteral("Failed to save asset %1: %2").arg(id, e.toString());
        co_return errorReply(500, e.toString());
    }
    qCInfo(localServerLog).noquote() << QStringLiteral("Saved local image asset: %1").arg(id);
    Json body = Json::object();
    body["asset_id"] = id.toStdString();
    body["status"] = "ok";
    co_return jsonReply(200, body);
}

} // namespace qiro::agent
