// The stand-in's assistant. Its chat answers as an event stream whose bytes
// arrive in small uneven chunks (line breaks and Persian letters split across
// them), with CR LF line ends. What it answers follows a few words of the
// question: a sales report with a chart, the stock, a food it proposes and
// creates once the user agrees, a category it proposes to put on a menu, and
// a guide otherwise. Image templates and a generation that returns the food's
// picture with a warmer tone and a soft frame.

#include "common/http/http_stream.h"
#include "common/sqlite/statement.h"
#include "testkit/stand_in_cloud/route_helpers.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <memory>

namespace qiro::testkit {

using common::json::Json;
using namespace routes;

namespace {

struct AssistantStore {
    int conversations = 0;
    QStringList deleted;
    Json customTemplates = Json::array();
};

QByteArray assistantPng(const QImage &image) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// A template's background: a tinted table top with a lighter centre.
QByteArray templatePicture(const QString &id) {
    const QColor tones[] = {QColor(0x8D, 0x6E, 0x63), QColor(0x45, 0x5A, 0x64), QColor(0xC8, 0xA9, 0x7E),
                            QColor(0x2E, 0x7D, 0x32)};
    const QColor tone = tones[qHash(id) % 4];
    QImage img(256, 256, QImage::Format_RGB32);
    QPainter p(&img);
    QRadialGradient g(128, 128, 180);
    g.setColorAt(0, tone.lighter(160));
    g.setColorAt(1, tone.darker(130));
    p.fillRect(img.rect(), g);
    p.end();
    return assistantPng(img);
}

std::string assistantChunkText(const QString &t) { return t.toStdString(); }

// The answer as event-stream text: deltas of a few letters each, then done.
QByteArray sseAnswer(const QString &reply, const Json &done) {
    QByteArray out = ": stand-in assistant\r\n\r\n";
    for (qsizetype at = 0; at < reply.size();) {
        const qsizetype n = std::min<qsizetype>(3 + at % 5, reply.size() - at);
        const Json delta = Json::object({{"text", assistantChunkText(reply.mid(at, n))}});
        out += "event: delta\r\ndata: " + QByteArray::fromStdString(delta.dump()) + "\r\n\r\n";
        at += n;
    }
    out += "event: done\r\ndata: " + QByteArray::fromStdString(done.dump()) + "\r\n\r\n";
    return out;
}

// Writes the text in chunks of 1 to 9 bytes, one every few milliseconds.
void writeInChunks(const std::shared_ptr<common::http::HttpStream> &stream, const QByteArray &text) {
    struct Feed {
        QByteArray text;
        qsizetype at = 0;
        int step = 0;
    };
    auto feed = std::make_shared<Feed>(Feed{text});
    auto *timer = new QTimer(stream.get());
    timer->setInterval(4);
    QObject::connect(timer, &QTimer::timeout, stream.get(), [feed, timer, weak = std::weak_ptr(stream)] {
        auto s = weak.lock();
        if (!s) return;
        for (int burst = 0; burst < 6 && feed->at < feed->text.size(); ++burst) {
            const qsizetype n = std::min<qsizetype>(1 + (feed->step++ * 7) % 9, feed->text.size() - feed->at);
            if (!s->write(feed->text.mid(feed->at, n))) {
                timer->stop();
                return;
            }
            feed->at += n;
        }
        if (feed->at >= feed->text.size()) {
            timer->stop();
            s->finish();
        }
    });
    timer->start();
}

QString quotedName(const QString &text, const QString &fallback) {
    static const QRegularExpression quoted(QStringLiteral("«([^»]+)»"));
    const auto m = quoted.match(text);
    return m.hasMatch() ? m.captured(1).trimmed() : fallback;
}

Json salesAnswer() {
    Json points = Json::array();
    const int sales[] = {4200000, 5100000, 3900000, 6100000, 7300000, 8800000, 6500000};
    const char *days[] = {"شنبه", "یکشنبه", "دوشنبه", "سه‌شنبه", "چهارشنبه", "پنجشنبه", "جمعه"};
    for (int i = 0; i < 7; ++i)
        points.push_back(Json::object({{"label", days[i]}, {"value", sales[i]}}));
    Json sales1 = Json::object(
        {{"presentation_modes", Json::array({"analytics_summary", "metrics"})},
         {"period_label", "۷ روز گذشته"},
         {"total_sales", "۴۱٬۹۰۰٬۰۰۰ تومان"},
         {"total_orders", 312},
         {"average_order_value", "۱۳۴٬۳۰۰ تومان"},
         {"changes", Json::object({{"total_sales", 12.5}, {"total_orders", -3.1}})},
         {"peak_sales_day", Json::object({{"label", "پنجشنبه"}, {"value", "۸٬۸۰۰٬۰۰۰ تومان"}})},
         {"metrics",
          Json::array({Json::object({{"label", "سفارش‌ها"}, {"value", "۳۱۲"}, {"icon", "receipt"}}),
                       Json::object({{"label", "میانگین سفارش"}, {"value", "۱۳۴ هزار"}, {"icon", "payments"}}),
                       Json::object({{"label", "مشتری تازه"}, {"value", "۴۸"}, {"icon", "person"}})})},
         {"chart", Json::object({{"type", "line"}, {"title", "فروش روزانه"}, {"points", points}})}});
    Json popular = Json::array();
    const char *names[] = {"پیتزا مارگاریتا", "برگر کلاسیک", "سالاد سزار", "لاته"};
    const int counts[] = {86, 71, 44, 39};
    Json bars = Json::array();
    for (int i = 0; i < 4; ++i) {
        popular.push_back(Json::object({{"rank", i + 1},
                                        {"name", names[i]},
                                        {"quantity", counts[i]},
                                        {"revenue", std::to_string(counts[i] * 180) + " هزار تومان"}}));
        bars.push_back(Json::object({{"label", names[i]}, {"value", counts[i]}}));
    }
    Json popular1 =
        Json::object({{"presentation_modes", Json::array({"popular_items"})},
                      {"period_label", "۷ روز گذشته"},
                      {"sort_by", "quantity"},
                      {"popular_items", popular},
                      {"chart", Json::object({{"type", "bar"}, {"title", "پرفروش‌ها"}, {"bars", bars}})}});
    return Json::array(
        {Json::object({{"tool", "get_sales_analytics_summary"}, {"status", "success"}, {"data", sales1}}),
         Json::object({{"tool", "get_popular_items_report"}, {"status", "success"}, {"data", popular1}})});
}

Json inventoryAnswer() {
    Json slices = Json::array({Json::object({{"label", "لبنیات"}, {"value", 38}}),
                               Json::object({{"label", "گوشت"}, {"value", 34}}),
                               Json::object({{"label", "سبزیجات"}, {"value", 28}})});
    Json data = Json::object(
        {{"presentation_modes", Json::array({"inventory_summary"})},
         {"branch_name", "شعبه مرکزی"},
         {"total_inventory_value", "۱۸٬۴۰۰٬۰۰۰ تومان"},
         {"ingredients_count", 42},
         {"low_stock_count", 3},
         {"low_stock_items", Json::array({Json::object({{"name", "پنیر موزارلا"}, {"quantity", "۱.۲ کیلوگرم"}}),
                                          Json::object({{"name", "گوجه"}, {"quantity", "۸۰۰ گرم"}}),
                                          Json::object({{"name", "نان برگر"}, {"quantity", "۶ عدد"}})})},
         {"chart", Json::object({{"type", "pie"}, {"title", "ارزش انبار به تفکیک گروه"}, {"slices", slices}})}});
    return Json::array(
        {Json::object({{"tool", "get_inventory_analytics_summary"}, {"status", "success"}, {"data", data}})});
}

} // namespace

void installAssistantRoutes(StandInCloud &cloud) {
    auto store = std::make_shared<AssistantStore>();
    cloud.keepAlive(store);
    FakeCloud &f = cloud.fake();
    StandInCloud *c = &cloud;

    f.answerWith("POST", "/v1/vendor/ai/chat/stream", [c, store](const HttpRequest &r) {
        const auto vendor = vendorOf(*c, r);
        if (!vendor) return unauthenticated();
        const Json body = bodyOf(r);
        const QString message = QString::fromStdString(body.value("message", std::string()));
        QString conversation = QString::fromStdString(body.value("conversation_id", std::string()));
        if (conversation.isEmpty()) conversation = QStringLiteral("conv-%1").arg(++store->conversations);

        QString reply;
        Json actions = Json::array();
        Json followUps = Json::array();
        if (message.startsWith(QStringLiteral("بله")) && message.contains(QStringLiteral("بساز"))) {
            const QString name = quotedName(message, QStringLiteral("برگر دوبل"));
            const auto food = standInCreateFood(
                *c, *vendor, Json::object({{"name", s(name)}, {"price", 220000}, {"description", "ساخته دستیار"}}));
            if (food) {
                reply =
                    QStringLiteral("غذای «%1» با قیمت **۲۲۰٬۰۰۰ تومان** در کاتالوگ ساخته شد. ").arg(name) +
                    QStringLiteral(
                        "می‌توانید عکس آن را از فرم غذا با هوش مصنوعی بهتر کنید.");
                Json data =
                    Json::object({{"name", s(name)},
                                  {"food", *food},
                                  {"foods", Json::array({*food})},
                                  {"presentation_modes", Json::array({"highlight"})},
                                  {"highlight", Json::object({{"id", (*food)["id"]},
                                                              {"title", s(name)},
                                                              {"subtitle", "۲۲۰٬۰۰۰ تومان"},
                                                              {"image_url", (*food).value("image_url", Json())}})},
                                  {"changes", Json::object({{"price", "۲۲۰٬۰۰۰"}, {"status", "فعال"}})}});
                actions.push_back(Json::object({{"tool", "create_food"}, {"status", "success"}, {"data", data}}));
            } else {
                reply = QStringLiteral("ساخت غذا ممکن نشد.");
                actions.push_back(Json::object({{"tool", "create_food"}, {"status", "dependency_failed"}}));
            }
            followUps = Json::array({"گزارش فروش هفته را نشان بده", "وضعیت انبار چطور است؟"});
        } else if (message.contains(QStringLiteral("بساز"))) {
            const QString name = quotedName(message, QStringLiteral("برگر دوبل"));
            reply = QStringLiteral(
                        "برای ساخت این غذا این مشخصات را پیشنهاد می‌کنم:\n\n") +
                    QStringLiteral("- **نام:** %1\n- **قیمت:** ۲۲۰٬۰۰۰ تومان\n- **وضعیت:** فعال\n\n").arg(name) +
                    QStringLiteral("آیا مایلید این غذا ساخته شود؟");
            followUps = Json::array({s(QStringLiteral("بله، غذای «%1» را بساز").arg(name)), "نه، فعلاً نه"});
        } else if (message.contains(QStringLiteral("متصل کن"))) {
            reply = QStringLiteral("انجام شد: دسته‌بندی «%1» به منو متصل شد.")
                        .arg(quotedName(message, QString()));
            actions.push_back(Json::object(
                {{"tool", "attach_category_to_menu"},
                 {"status", "success"},
                 {"data",
                  Json::object({{"category_name", s(quotedName(message, QStringLiteral("نوشیدنی‌ها")))},
                                {"menu_name", "منوی اصلی"},
                                {"presentation_modes", Json::array({"none"})}})}}));
        } else if (message.contains(QStringLiteral("دسته")) && message.contains(QStringLiteral("منو"))) {
            reply =
                QStringLiteral(
                    "دسته «نوشیدنی‌های سرد» هنوز در هیچ منویی نیست. ") +
                QStringLiteral(
                    "پیشنهاد می‌کنم به منوی «منوی اصلی» متصل شود. آیا مایلید این کار انجام شود؟");
        } else if (message.contains(QStringLiteral("فروش")) || message.contains(QStringLiteral("گزارش"))) {
            reply =
                QStringLiteral("## گزارش فروش ۷ روز گذشته\n\nفروش شما **۱۲.۵٪** بیشتر از هفته قبل بود و ") +
                QStringLiteral(
                    "پنجشنبه پرفروش‌ترین روز بود.\n\n1. پیتزا مارگاریتا در صدر است\n") +
                QStringLiteral(
                    "2. برگر کلاسیک دوم است\n\nجزئیات در [گزارش‌ها](https://qiro.example/reports).");
            actions = salesAnswer();
            followUps = Json::array({"کدام غذا کمتر فروش رفته؟", "وضعیت انبار چطور است؟"});
        } else if (message.contains(QStringLiteral("انبار"))) {
            reply = QStringLiteral("ارزش انبار **شعبه مرکزی** ۱۸٫۴ میلیون تومان است و سه قلم رو به اتمام است.");
            actions = inventoryAnswer();
            followUps = Json::array({"برای پنیر موزارلا سفارش خرید بنویس"});
        } else {
            reply =
                QStringLiteral(
                    "سلام! من دستیار Qiro هستم.\n\nمی‌توانم در این کارها کمک کنم:\n\n") +
                QStringLiteral(
                    "- ساخت و ویرایش **غذا** و **دسته‌بندی**\n- گزارش `فروش` و انبار\n") +
                QStringLiteral(
                    "- راهنمای بخش‌های برنامه\n\n> برای شروع یکی از پیشنهادها را بزنید.\n\n") +
                QStringLiteral("![تصویر](http://example.com/a.png) راهنما: [سایت](http://example.com/guide)");
            followUps = Json::array({"گزارش فروش هفته را نشان بده", "یک غذای جدید به نام «برگر دوبل» بساز"});
        }
        const Json done = Json::object({{"conversation_id", s(conversation)},
                                        {"reply_text", s(reply)},
                                        {"executed_actions", actions},
                                        {"follow_up_suggestions", followUps}});
        auto stream = std::make_shared<common::http::HttpStream>();
        writeInChunks(stream, sseAnswer(reply, done));
        return HttpResponse::eventStream(stream);
    });
    f.answerWith("DELETE", "/v1/vendor/ai/chat/conversation/{id}", [c, store](const HttpRequest &r) {
        if (!vendorOf(*c, r)) return unauthenticated();
        store->deleted << r.param(QStringLiteral("id"));
        return StandInCloud::ok(Json::object({{"deleted", true}}));
    });

    // ---- image templates and generation ----
    f.answerWith("GET", "/media/ai-templates/{id}.png", [](const HttpRequest &r) {
        return HttpResponse::bytes(200, templatePicture(r.param(QStringLiteral("id"))), "image/png");
    });
    f.answerWith("GET", "/v1/vendor/ai/image-templates", [c, store](const HttpRequest &r) {
        if (!vendorOf(*c, r)) return unauthenticated();
        Json out = store->customTemplates;
        const char *system[][3] = {{"tpl-wood", "میز چوبی گرم", "boards"},
                                   {"tpl-marble", "سنگ مرمر روشن", "plates"},
                                   {"tpl-linen", "رومیزی کتان", "bowls"},
                                   {"tpl-cafe", "کافه صبحگاهی", "hot_drinks"}};
        int order = 0;
        for (const auto &t : system)
            out.push_back(Json::object({{"id", t[0]},
                                        {"title", t[1]},
                                        {"category", t[2]},
                                        {"image_url", std::string("/media/ai-templates/") + t[0] + ".png"},
                                        {"aspect_ratio", "1:1"},
                                        {"is_system", true},
                                        {"usage_count", 120 - 10 * order},
                                        {"sort_order", order++}}));
        return StandInCloud::ok(out);
    });
    f.answerWith("POST", "/v1/vendor/ai/image-templates", [c, store](const HttpRequest &r) {
        const auto vendor = vendorOf(*c, r);
        if (!vendor) return unauthenticated();
        const QString id = QStringLiteral("tpl-own-") + QUuid::createUuid().toString(QUuid::Id128).left(8);
        Json t = Json::object({{"id", s(id)}, {"vendor_id", s(*vendor)}, {"is_system", false}});
        if (r.header("Content-Type").startsWith("multipart/form-data")) {
            // The text fields of the form; the picture itself is kept as sent.
            for (const char *field : {"title", "category", "aspect_ratio", "prompt_hint"}) {
                const QByteArray marker = QByteArray("name=\"") + field + "\"\r\n\r\n";
                const qsizetype at = r.body.indexOf(marker);
                if (at < 0) continue;
                const qsizetype from = at + marker.size();
                t[field] = QString::fromUtf8(r.body.mid(from, r.body.indexOf("\r\n", from) - from)).toStdString();
            }
            const QByteArray png = "\x89PNG";
            const qsizetype pic = r.body.indexOf(png);
            if (pic >= 0) {
                auto ins = c->db().prepare("INSERT OR REPLACE INTO media_files (id, data) VALUES (?, ?)");
                ins.bind(1, id).bind(2, common::sqlite::Blob{r.body.mid(pic)});
                ins.step();
                t["image_url"] = "/stand-in-media/" + s(id);
            }
        } else {
            const Json p = bodyOf(r);
            for (const char *field : {"title", "category", "aspect_ratio", "prompt_hint", "image_url"})
                if (p.contains(field)) t[field] = p[field];
            // A photo staged through the media routes.
            if (p.contains("staged_upload_id") && p["staged_upload_id"].is_string()) {
                const QString staged = QString::fromStdString(p["staged_upload_id"].get<std::string>());
                auto q = c->db().prepare("SELECT 1 FROM media_files WHERE id = ?");
                q.bind(1, staged);
                if (q.step()) t["image_url"] = "/stand-in-media/" + s(staged);
            }
        }
        if (!t.contains("image_url") || t["image_url"].is_null())
            t["image_url"] = "/media/ai-templates/" + s(id) + ".png";
        store->customTemplates.insert(store->customTemplates.begin(), t);
        return StandInCloud::ok(t);
    });
    f.answerWith("DELETE", "/v1/vendor/ai/image-templates/{id}", [c, store](const HttpRequest &r) {
        if (!vendorOf(*c, r)) return unauthenticated();
        const std::string id = s(r.param(QStringLiteral("id")));
        Json kept = Json::array();
        for (const auto &t : store->customTemplates)
            if (t.value("id", std::string()) != id) kept.push_back(t);
        store->customTemplates = kept;
        return StandInCloud::ok(nullptr);
    });
    f.answerWith("POST", "/v1/vendor/ai/images/generate", [c](const HttpRequest &r) {
        if (!vendorOf(*c, r)) return unauthenticated();
        const Json p = bodyOf(r);
        const QString foodId = QString::fromStdString(p.value("food_id", std::string()));
        const QString templateId = QString::fromStdString(p.value("template_id", std::string()));
        if (foodId.isEmpty() || templateId.isEmpty())
            return invalid("template_id", QStringLiteral("قالب و غذا الزامی است."));
        // The food's picture: a staged upload, a stored file, or the catalog's drawn sample.
        QByteArray source;
        const auto stored = [&](const QString &id) {
            auto q = c->db().prepare("SELECT data FROM media_files WHERE id = ?");
            q.bind(1, id);
            if (q.step()) source = q.get<QByteArray>(0);
        };
        const QString staged = QString::fromStdString(p.value("source_image_staged_id", std::string()));
        const QString path = QUrl(QString::fromStdString(p.value("source_image_url", std::string()))).path();
        if (!staged.isEmpty()) stored(staged);
        if (source.isEmpty() && path.startsWith(u"/stand-in-media/")) stored(path.section(u'/', -1));
        if (source.isEmpty() && path.startsWith(u"/media/catalog/"))
            source = standInCatalogPicture(path.section(u'/', -1).chopped(4));
        if (source.isEmpty()) source = standInCatalogPicture(foodId);
        QImage image = QImage::fromData(source).convertToFormat(QImage::Format_RGB32);
        if (image.isNull()) return StandInCloud::error(422, QStringLiteral("تصویر غذا خوانده نشد."));
        // The "enhancement": warmer, a little brighter, framed in the template's tone.
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const QRgb px = line[x];
                line[x] = qRgb(std::min(255, qRed(px) * 112 / 100 + 10), std::min(255, qGreen(px) * 104 / 100 + 6),
                               qBlue(px) * 90 / 100);
            }
        }
        QPainter painter(&image);
        painter.setPen(QPen(QImage::fromData(templatePicture(templateId)).pixelColor(128, 128), 12));
        painter.drawRect(image.rect().adjusted(6, 6, -6, -6));
        painter.end();
        const QString id = QStringLiteral("upl-ai-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        auto ins = c->db().prepare("INSERT OR REPLACE INTO media_files (id, data) VALUES (?, ?)");
        ins.bind(1, id).bind(2, common::sqlite::Blob{assistantPng(image)});
        ins.step();
        return StandInCloud::ok(Json::object({{"success", true},
                                              {"image_url", "/stand-in-media/" + s(id)},
                                              {"staged_id", s(id)},
                                              {"relative_path", "ai/" + s(id) + ".png"},
                                              {"food_id", s(foodId)},
                                              {"template_id", s(templateId)},
                                              {"model_used", "stand-in-tone"}}));
    });
}

} // namespace qiro::testkit
