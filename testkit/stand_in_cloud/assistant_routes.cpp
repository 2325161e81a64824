// The stand-in's assistant. Its chat answers as an event stream whose bytes
// arrive in small uneven chunks (line breaks and Persian letters split across
// them), with CR LF line ends. What it answers follows a few words of the
// question: the café's sales (today's or the week's, from its own orders) with
// a chart, the stock from the inventory's figures, a food it proposes and
// creates once the user agrees, a category it proposes to put on a menu, and
// a guide otherwise. Image templates and a generation that returns the food's
// picture with a warmer tone and a soft frame.

#include "common/http/http_stream.h"
#include "common/json/lenient.h"
#include "common/sqlite/statement.h"
#include "common/text/persian_digits.h"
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

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace lenient = qiro::common::json::lenient;

namespace qiro::testkit {

using common::json::Json;
using namespace routes;

namespace {

// State shared by the chat and template handlers through one shared_ptr. It lives in memory,
// unlike the catalog and the media files, which go through the cloud's database.
struct AssistantStore {
    // Raised before use, so the first chat without a conversation id gets conv-1. A chat that
    // brings its own id leaves the counter alone.
    int conversations = 0;
    // Ids in the order of the delete requests; an id sent twice is listed twice.
    QStringList deleted;
    // Newest first, since creation inserts at the front. Must stay an array: the list route copies
    // it and appends the system templates to the copy.
    Json customTemplates = Json::array();
};

// The buffer writes straight into the byte array through its pointer, so no file is touched. An
// image that cannot be encoded, such as a null one, leaves the result empty.
QByteArray assistantPng(const QImage &image) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// A template's background: a tinted table top with a lighter centre.
QByteArray templatePicture(const QString &id) {
    // The hash of the id picks the tone, so the same id gets the same colour again without a table
    // of templates. The modulus below must equal the number of tones here.
    const QColor tones[] = {QColor(0x8D, 0x6E, 0x63), QColor(0x45, 0x5A, 0x64), QColor(0xC8, 0xA9, 0x7E),
                            QColor(0x2E, 0x7D, 0x32)};
    const QColor tone = tones[qHash(id) % 4];
    QImage img(256, 256, QImage::Format_RGB32);
    QPainter p(&img);
    // The corners lie about 181 pixels from the centre, so a radius of 180 lets the darkest tone
    // arrive just there.
    QRadialGradient g(128, 128, 180);
    g.setColorAt(0, tone.lighter(160));
    g.setColorAt(1, tone.darker(130));
    p.fillRect(img.rect(), g);
    // The painter has to be finished before the image is read for encoding.
    p.end();
    return assistantPng(img);
}

std::string assistantChunkText(const QString &t) { return t.toStdString(); }

// The answer as event-stream text: deltas of a few letters each, then done.
QByteArray sseAnswer(const QString &reply, const Json &done) {
    // A line that starts with a colon is a comment in an event stream; clients must skip it and
    // still read the events that follow.
    QByteArray out = ": stand-in assistant\r\n\r\n";
    // Delta length depends on the position: 3 letters at 0, 6 at 3, 7 at 9, 4 at 16, and so on,
    // with the last one cut to what is left. Cuts are counted in UTF-16 units, so a Persian letter
    // stays whole inside a delta; the splitting of its bytes happens later, in writeInChunks. An
    // empty reply produces no delta at all.
    for (qsizetype at = 0; at < reply.size();) {
        const qsizetype n = std::min<qsizetype>(3 + at % 5, reply.size() - at);
        const Json delta = Json::object({{"text", assistantChunkText(reply.mid(at, n))}});
        // The JSON dump escapes line breaks inside the text, so a reply with several paragraphs
        // still fits on one data line. A raw line break here would cut the event's JSON in two.
        out += "event: delta\r\ndata: " + QByteArray::fromStdString(delta.dump()) + "\r\n\r\n";
        at += n;
    }
    // Comes after the last delta and repeats the whole reply, along with the actions and
    // follow-ups that the deltas do not carry.
    out += "event: done\r\ndata: " + QByteArray::fromStdString(done.dump()) + "\r\n\r\n";
    return out;
}

// Writes the text in chunks of 1 to 9 bytes, one every few milliseconds.
void writeInChunks(const std::shared_ptr<common::http::HttpStream> &stream, const QByteArray &text) {
    // Progress that has to survive from one tick to the next. It sits behind a shared_ptr because
    // the timer's lambda is not mutable and could not change a copy of its own.
    struct Feed {
        QByteArray text;
        qsizetype at = 0;
        int step = 0;
    };
    auto feed = std::make_shared<Feed>(Feed{text});
    // As a child of the stream the timer is destroyed with it, so an abandoned answer leaves no
    // timer running.
    auto *timer = new QTimer(stream.get());
    timer->setInterval(4);
    // The weak pointer avoids a cycle: the stream owns the timer, and a strong capture in its
    // connection would keep the stream alive for good. So the caller must hand the stream to an
    // owner, as the chat handler does with its response. The lock holds it for the length of one
    // tick.
    QObject::connect(timer, &QTimer::timeout, stream.get(), [feed, timer, weak = std::weak_ptr(stream)] {
        auto s = weak.lock();
        if (!s) return;
        // Up to six chunks go out per tick. The first tick sends 1, 8, 6, 4, 2 and 9 bytes, 30 in
        // all.
        for (int burst = 0; burst < 6 && feed->at < feed->text.size(); ++burst) {
            // Because 7 and 9 share no factor, nine steps in a row give each size from 1 to 9
            // once: 1, 8, 6, 4, 2, 9, 7, 5, 3, then again. The sizes are uneven yet the same on
            // every run, and the minimum trims the last chunk to the bytes left.
            const qsizetype n = std::min<qsizetype>(1 + (feed->step++ * 7) % 9, feed->text.size() - feed->at);
            // A refused write ends the feed at once, without calling finish.
            if (!s->write(feed->text.mid(feed->at, n))) {
                timer->stop();
                return;
            }
            feed->at += n;
        }
        // Checked in the same tick that sent the last byte, so the stream ends without another
        // wait. Stopping the timer first keeps finish from being called a second time. An empty
        // text would end here on the first tick.
        if (feed->at >= feed->text.size()) {
            timer->stop();
            s->finish();
        }
    });
    timer->start();
}

// Takes the first text between « and ». An empty pair does not match, so it gives the fallback
// just as a text without quotes does.
QString quotedName(const QString &text, const QString &fallback) {
    static const QRegularExpression quoted(QStringLiteral("«([^»]+)»"));
    const auto m = quoted.match(text);
    return m.hasMatch() ? m.captured(1).trimmed() : fallback;
}

// Keeps the order of the text, which callers rely on: the attach request names the category first
// and the menu second.
QStringList quotedNames(const QString &text) {
    static const QRegularExpression quoted(QStringLiteral("«([^»]+)»"));
    QStringList names;
    for (auto it = quoted.globalMatch(text); it.hasNext();)
        names << it.next().captured(1).trimmed();
    return names;
}

// As menuPlacement fills it, the menu list has at least one entry, so a caller may take the first
// without a check.
struct MenuPlacement {
    QString category;
    QStringList menus; // the menu to propose first, then the others
};

// From the café's catalog: the category on the fewest menus and the menus it is not on yet (all menus when it is on
// every one).
MenuPlacement menuPlacement(StandInCloud &cloud, const QString &vendor) {
    // Reads id and name of the vendor's records of one kind. The rowid settles equal sort orders,
    // which keeps the proposal the same from one question to the next.
    const auto names = [&](const char *kind) {
        QList<std::pair<QString, QString>> out;
        auto st = cloud.db().prepare(
            "SELECT id, data FROM catalog_records WHERE kind = ? AND vendor_id = ? ORDER BY sort_order, rowid");
        st.bind(1, kind);
        st.bind(2, vendor);
        while (st.step()) {
            // Parsing is told not to throw, so one unreadable record does not end the whole chat
            // request.
            const Json j = Json::parse(st.get<std::string>(1), nullptr, false);
            out.append({st.get<QString>(0), lenient::textOr(j, "name")});
        }
        return out;
    };
    const auto menus = names("menu");
    const auto categories = names("category");
    // This name stays when the vendor has no category at all.
    MenuPlacement best{QStringLiteral("نوشیدنی سرد"), {}};
    // Minus one means no category has been looked at yet, so the first one is taken whatever its
    // count.
    qsizetype fewest = -1;
    for (const auto &[id, name] : categories) {
        QStringList missing;
        for (const auto &[menuId, menuName] : menus) {
            // Link rows run from the menu as parent to the category as child; attachCategory
            // writes them the same way round.
            auto on = cloud.db().prepare(
                "SELECT 1 FROM catalog_links WHERE kind = 'menu_category' AND parent = ? AND child = ?");
            on.bind(1, menuId);
            on.bind(2, id);
            if (!on.step()) missing << menuName;
        }
        // With three menus, a category missing from one counts as on two and a category missing
        // from two counts as on one, so the second wins and its two missing menus become the
        // proposal. On equal counts the strict comparison keeps the category that comes first in
        // the catalog's order.
        const qsizetype onMenus = menus.size() - missing.size();
        if (fewest < 0 || onMenus < fewest) {
            fewest = onMenus;
            best.category = name;
            best.menus = missing;
        }
    }
    // Empty here when the chosen category is on every menu or there was no category; the menus are
    // then offered in catalog order.
    if (best.menus.isEmpty())
        for (const auto &[menuId, menuName] : menus)
            best.menus << menuName;
    // Reached when the vendor has no menu; it keeps the list from being empty.
    if (best.menus.isEmpty()) best.menus << QStringLiteral("منوی اصلی");
    return best;
}

// Puts the named category on the named menu of the café's catalog (a link it already has stays).
bool attachCategory(StandInCloud &cloud, const QString &vendor, const QString &category, const QString &menu) {
    // The name sits inside the record's JSON, so rows are compared here rather than in the query.
    // The match is exact, the first row that fits wins, and an empty id means none was found.
    const auto idOf = [&](const char *kind, const QString &name) {
        auto st = cloud.db().prepare("SELECT id, data FROM catalog_records WHERE kind = ? AND vendor_id = ?");
        st.bind(1, kind);
        st.bind(2, vendor);
        while (st.step())
            if (lenient::textOr(Json::parse(st.get<std::string>(1), nullptr, false), "name") == name)
                return st.get<QString>(0);
        return QString();
    };
    const QString menuId = idOf("menu", menu), categoryId = idOf("category", category);
    // Both records must exist before anything is written, so a misspelt name leaves no half-made
    // link.
    if (menuId.isEmpty() || categoryId.isEmpty()) return false;
    // The new link goes to the end of the menu: after orders 0, 1 and 2 it gets 3. For a menu
    // without links MAX is null, and COALESCE turns that into 0.
    auto last = cloud.db().prepare(
        "SELECT COALESCE(MAX(sort_order) + 1, 0) FROM catalog_links WHERE kind = 'menu_category' AND parent = ?");
    last.bind(1, menuId);
    const std::int64_t order = last.step() ? last.get<std::int64_t>(0) : 0;
    // The statement has no column list, so the bound values must follow the table's column order:
    // kind, parent, child, order. An ignored insert still counts as success, so attaching the same
    // pair again answers as done.
    auto link = cloud.db().prepare("INSERT OR IGNORE INTO catalog_links VALUES ('menu_category', ?, ?, ?)");
    link.bind(1, menuId);
    link.bind(2, categoryId);
    link.bind(3, order);
    link.step();
    return true;
}

// Toman as the cloud writes it for the answer cards: grouped, Persian digits.
QString toman(double amount) {
    // The sign is taken off before grouping; otherwise -123 would have four characters and get a
    // separator right after the minus.
    QString digits = QString::number(qint64(std::llround(amount)));
    const bool negative = digits.startsWith(u'-');
    if (negative) digits.remove(0, 1);
    // Works from the right so that an insertion does not shift the places still to come: 1234567
    // becomes 1234٬567, then 1٬234٬567. Amounts of three digits or fewer skip the loop.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QChar(0x066C));
    return common::toPersianDigits((negative ? QStringLiteral("-") : QString()) + digits) + QStringLiteral(" تومان");
}

QString fa(qint64 n) { return common::toPersianDigits(n); }

// The statuses that count as a sale. Any other one, including waiting_payment and cancelled, adds
// nothing to revenue or to the foods sold.
bool isSelling(const std::string &status) {
    return status == "confirmed" || status == "preparing" || status == "ready" || status == "delivered";
}

// Qt numbers the days from 1 for Monday, so the list starts with Monday. The date must be valid:
// an invalid one has day 0 and would index before the array.
const char *weekdayName(QDate d) {
    static const char *const names[] = {"دوشنبه", "سه‌شنبه", "چهارشنبه", "پنجشنبه", "جمعه", "شنبه", "یکشنبه"};
    return names[d.dayOfWeek() - 1];
}

// The vendor's sales over the last `days` business days, from the order
// routes' own orders: totals, a line of each day, and the foods sold most.
struct SalesReport {
    // The stock report uses the same pair. The chat handler streams the reply as deltas and puts
    // the actions into the done event.
    QString reply;
    Json actions = Json::array();
};

// One pass over the orders fills the totals, the days, the service types and the foods; the text
// and the cards are then built from those. The day count must be at least 1. Without a sale the
// result is text alone, with no actions.
SalesReport salesReport(StandInCloud &cloud, const QString &vendor, int days) {
    const QDate today = standInBusinessDay(QDateTime::currentDateTime());
    // Both ends are included: 7 days up to the 10th start on the 4th, and 1 day starts today.
    const QDate first = today.addDays(1 - days);
    std::map<QDate, double> byDay;
    // Days start at zero so that a day without sales still gets its point on the chart.
    for (QDate d = first; d <= today; d = d.addDays(1))
        byDay[d] = 0;
    struct Sold {
        QString name;
        double quantity = 0, revenue = 0;
    };
    // Keyed by the trimmed name rather than an id, so items that share a name are summed as one
    // food.
    std::map<QString, Sold> foods;
    double total = 0;
    qint64 orders = 0, cancelled = 0, placed = 0;
    std::map<QDate, qint64> ordersByDay;
    std::map<std::string, qint64> byService;
    for (const Json &o : standInOrders(cloud)) {
        if (lenient::textOr(o, "vendor_id") != vendor) continue;
        const QDate day = QDate::fromString(lenient::textOr(o, "business_date"), Qt::ISODate);
        // An order whose business date cannot be read is left out, since it belongs to no day of
        // the period.
        if (!day.isValid() || day < first || day > today) continue;
        const std::string status = lenient::textOr(o, "status").toStdString();
        // Cancelled and placed orders are counted before the sales filter, which would drop them.
        // One delivered, one cancelled and one waiting for payment give 1 sale, 1 cancelled and 2
        // placed.
        if (status == "cancelled") ++cancelled;
        if (status != "waiting_payment") ++placed;
        if (!isSelling(status)) continue;
        const double amount = lenient::numberOr(o, "total", 0, lenient::NumericText::accepted);
        ++orders;
        total += amount;
        byDay[day] += amount;
        ++ordersByDay[day];
        ++byService[lenient::textOr(o, "fulfillment_type").toStdString()];
        if (o.contains("items") && o["items"].is_array())
            for (const Json &item : o["items"]) {
                const QString name = lenient::textOr(item, "food_name").trimmed();
                // An item without a name is left out of the ranking, while its money stays in the
                // total, which comes from the order itself.
                if (name.isEmpty()) continue;
                const double qty = lenient::numberOr(item, "quantity", 0, lenient::NumericText::accepted);
                // Minus one marks a missing line total, so that a real 0 for a free item is kept.
                // When it is missing the line is computed: 3 at 50000 make 150000.
                double line = lenient::numberOr(item, "total_price", -1, lenient::NumericText::accepted);
                if (line < 0) line = qty * lenient::numberOr(item, "unit_price", 0, lenient::NumericText::accepted);
                Sold &sold = foods[name];
                sold.name = name;
                sold.quantity += qty;
                sold.revenue += line;
            }
    }
    const QString period = days == 1 ? QStringLiteral("امروز") : QStringLiteral("%1 روز گذشته").arg(fa(days));
    // Guards the division, since this runs before the check for a period without sales.
    const double average = orders ? total / double(orders) : 0;
    std::vector<Sold> ranked;
    for (const auto &[name, sold] : foods)
        ranked.push_back(sold);
    // Ranked by quantity, with revenue deciding between equal quantities. The first entry is also
    // the food named in the reply, so the text and the card agree.
    std::sort(ranked.begin(), ranked.end(), [](const Sold &a, const Sold &b) {
        return a.quantity != b.quantity ? a.quantity > b.quantity : a.revenue > b.revenue;
    });
    if (ranked.size() > 5) ranked.resize(5);

    SalesReport out;
    // Returns before any card is built, so the client gets a sentence instead of a chart of zeros.
    if (orders == 0) {
        out.reply = QStringLiteral("## فروش %1\n\nهنوز سفارشی در %1 به فروش نرسیده است").arg(period);
        out.reply += cancelled ? QStringLiteral("؛ %1 سفارش لغو شده است.").arg(fa(cancelled)) : QStringLiteral(".");
        return out;
    }
    // The four texts go in with one arg call, which fills all places in a single pass; a percent
    // sign inside one text is not taken for a place. The food name below relies on the same thing.
    out.reply = QStringLiteral("## فروش %1\n\nفروش %1 **%2** از %3 سفارش بود؛ میانگین هر سفارش %4.")
                    .arg(period, toman(total), fa(orders), toman(average));
    if (!ranked.empty())
        out.reply += QStringLiteral("\n\nپرفروش‌ترین غذا **%1** با %2 عدد بود.")
                         .arg(ranked.front().name, fa(qint64(std::llround(ranked.front().quantity))));
    if (cancelled) out.reply += QStringLiteral("\n\n%1 سفارش لغو شده در این جمع نیست.").arg(fa(cancelled));

    Json metrics = Json::array(
        {Json::object({{"key", "orders_count"}, {"label", "سفارش‌ها"}, {"value", s(fa(orders))}}),
         Json::object({{"key", "avg_order_value"}, {"label", "میانگین سفارش"}, {"value", s(toman(average))}}),
         Json::object({{"key", "cancelled_count"}, {"label", "لغو شده"}, {"value", s(fa(cancelled))}})});
    // Money is given twice, as a rounded number and as ready Persian text. Completed orders are
    // the sales, while total orders are those placed, cancelled ones included. Indexing the
    // service map creates a zero for a type without orders, so the three counts are present in any
    // case.
    Json summary = Json::object({{"presentation_modes", Json::array({"analytics_summary", "metrics"})},
                                 {"period_label", s(period)},
                                 {"total_sales", std::llround(total)},
                                 {"formatted_sales", s(toman(total))},
                                 {"completed_orders", s(fa(orders))},
                                 {"total_orders", s(fa(placed))},
                                 {"average_order_value", std::llround(average)},
                                 {"formatted_aov", s(toman(average))},
                                 {"dine_in_count", byService["dine_in"]},
                                 {"takeaway_count", byService["takeaway"]},
                                 {"delivery_count", byService["delivery"]},
                                 {"metrics", metrics}});
    // A single day gives no line to draw, so today's report has neither a chart nor a peak day.
    if (days > 1) {
        Json points = Json::array();
        QDate peak;
        for (const auto &[d, amount] : byDay) {
            points.push_back(Json::object({{"label", weekdayName(d)}, {"value", std::llround(amount)}}));
            // The map is ordered by date, so points run from oldest to newest and the strict
            // comparison keeps the earlier of two equal days: 0, 500, 500 picks the second. The
            // validity test must come first, or indexing with an unset date would add an entry to
            // the map while it is being walked.
            if (!peak.isValid() || amount > byDay[peak]) peak = d;
        }
        summary["peak_sales_day"] = Json::object({{"total_sales", std::llround(byDay[peak])},
                                                  {"day_name_fa", weekdayName(peak)},
                                                  {"formatted_sales", s(toman(byDay[peak]))},
                                                  {"orders_count", ordersByDay[peak]}});
        summary["chart"] = Json::object({{"type", "line"}, {"title", "فروش روزانه"}, {"points", points}});
    }
    // The action takes a copy of the summary, so the chart and peak day have to be added before
    // this.
    out.actions.push_back(
        Json::object({{"tool", "get_sales_analytics_summary"}, {"status", "success"}, {"data", summary}}));
    // Empty when the sold orders list no named items; the summary card then stands alone.
    if (!ranked.empty()) {
        Json popular = Json::array(), bars = Json::array();
        int rank = 0;
        // List and bars are filled together to keep the same order. The list holds Persian text
        // for display, while the bars need plain numbers to scale by.
        for (const Sold &sold : ranked) {
            const qint64 qty = std::llround(sold.quantity);
            popular.push_back(Json::object({{"rank", ++rank},
                                            {"name", s(sold.name)},
                                            {"total_quantity", s(fa(qty))},
                                            {"formatted_revenue", s(toman(sold.revenue))}}));
            bars.push_back(Json::object({{"label", s(sold.name)}, {"value", qty}}));
        }
        out.actions.push_back(Json::object(
            {{"tool", "get_popular_items_report"},
             {"status", "success"},
             {"data",
              Json::object(
                  {{"presentation_modes", Json::array({"popular_items"})},
                   {"period_label", s(period)},
                   {"sort_by", "quantity"},
                   {"popular_items", popular},
                   {"chart", Json::object({{"type", "bar"}, {"title", "پرفروش‌ها"}, {"bars", bars}})}})}}));
    }
    return out;
}

// The stock of a branch from the inventory's own figures.
SalesReport inventoryReport(StandInCloud &cloud, const QString &branch, const QString &branchName) {
    const Json stock = standInStockSummary(cloud, branch, standInBusinessDay(QDateTime::currentDateTime()));
    // A figure absent from the summary counts as 0, so the answer still reads as a full sentence.
    const qint64 items = lenient::truncatedOr<qint64>(stock, "total_items_count", 0);
    const qint64 inStock = lenient::truncatedOr<qint64>(stock, "in_stock_items_count", 0);
    const qint64 out = lenient::truncatedOr<qint64>(stock, "out_of_stock_items_count", 0);
    const qint64 deficit = lenient::truncatedOr<qint64>(stock, "deficit_items_count", 0);
    const double value = lenient::numberOr(stock, "total_inventory_value", 0);
    SalesReport r;
    r.reply = QStringLiteral("ارزش انبار **%1** %2 است؛ %3 قلم موجود، %4 قلم ناموجود و %5 قلم با کسری.")
                  .arg(branchName, toman(value), fa(inStock), fa(out), fa(deficit));
    Json slices = Json::array();
    // A state with no items gets no slice, which spares the chart empty labels; with three zeros
    // the slice list is empty.
    for (const auto &[label, count] : {std::pair{"موجود", inStock}, {"ناموجود", out}, {"کسری", deficit}})
        if (count > 0) slices.push_back(Json::object({{"label", label}, {"value", count}}));
    const double used = lenient::numberOr(stock, "period_consumption_value", 0);
    const double waste = lenient::numberOr(stock, "period_waste_value", 0);
    // Counts shown as text use Persian digits here, while the pie's slices carry the same counts
    // as numbers.
    Json data =
        Json::object({{"presentation_modes", Json::array({"inventory_summary"})},
                      {"branch_name", s(branchName)},
                      {"total_inventory_value", std::llround(value)},
                      {"formatted_inventory_value", s(toman(value))},
                      {"total_items_count", items},
                      {"in_stock_items_count", s(fa(inStock))},
                      {"out_of_stock_items_count", s(fa(out))},
                      {"deficit_items_count", s(fa(deficit))},
                      {"formatted_consumption_value", s(toman(used))},

                      {"chart", Json::object({{"type", "pie"}, {"title", "وضعیت اقلام انبار"}, {"slices", slices}})}});
    // No waste, no line for it.
    if (waste > 0) data["formatted_waste_value"] = s(toman(waste));
    r.actions.push_back(
        Json::object({{"tool", "get_inventory_analytics_summary"}, {"status", "success"}, {"data", data}}));
    return r;
}

} // namespace

// Registers the handlers, which run later, one per request. They share the store above and reach
// the catalog, the orders and the media files through the cloud.
void installAssistantRoutes(StandInCloud &cloud) {
    auto store = std::make_shared<AssistantStore>();
    cloud.keepAlive(store);
    FakeCloud &f = cloud.fake();
    // The handlers keep this raw pointer, so the cloud must outlive the routes registered here.
    StandInCloud *c = &cloud;

    // The whole answer is worked out before the first byte is sent. A food created or a category
    // attached therefore stays so even if the client hangs up during the stream.
    f.answerWith("POST", "/v1/vendor/ai/chat/stream", [c, store](const HttpRequest &r) {
        const auto vendor = vendorOf(*c, r);
        if (!vendor) return unauthenticated();
        const Json body = bodyOf(r);
        const QString message = QString::fromStdString(body.value("message", std::string()));
        QString conversation = QString::fromStdString(body.value("conversation_id", std::string()));
        // A conversation id from the client is returned unchanged; otherwise the next number is
        // used. Nothing said earlier is remembered under it, so each message must carry what its
        // answer needs.
        if (conversation.isEmpty()) conversation = QStringLiteral("conv-%1").arg(++store->conversations);

        QString reply;
        // Both start as empty arrays, so the done event holds lists even for answers that set
        // neither.
        Json actions = Json::array();
        Json followUps = Json::array();
        // The branches are tried from top to bottom and the first match answers, so their order
        // matters. The agreement also contains the word of the plain create request and must come
        // before it. The attach request names a category and a menu and must come before the
        // branch that proposes one. A question about both sales and stock gets the sales.
        if (message.startsWith(QStringLiteral("بله")) && message.contains(QStringLiteral("بساز"))) {
            const QString name = quotedName(message, QStringLiteral("برگر دوبل"));
            // The price is a number here but written out by hand in the reply, the highlight, the
            // changes and the earlier proposal, so a new price has to be changed in all of them.
            const auto food = standInCreateFood(
                *c, *vendor, Json::object({{"name", s(name)}, {"price", 220000}, {"description", "ساخته دستیار"}}));
            if (food) {
                reply =
                    QStringLiteral("غذای «%1» با قیمت **۲۲۰٬۰۰۰ تومان** در کاتالوگ ساخته شد. ").arg(name) +
                    QStringLiteral(
                        "می‌توانید عکس آن را از فرم غذا با هوش مصنوعی بهتر کنید.");
                // The created food appears alone and as a list of one, with a highlight card
                // beside it. Its picture is null when the record has none.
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
                // A failed creation reports the tool and its status without data, so a reader of
                // the action cannot count on that field.
                actions.push_back(Json::object({{"tool", "create_food"}, {"status", "dependency_failed"}}));
            }
            followUps = Json::array({"گزارش فروش هفته را نشان بده", "وضعیت انبار چطور است؟"});
        } else if (message.contains(QStringLiteral("بساز"))) {
            // This branch just proposes: nothing is created and no action is reported until the
            // user agrees.
            const QString name = quotedName(message, QStringLiteral("برگر دوبل"));
            reply = QStringLiteral(
                        "برای ساخت این غذا این مشخصات را پیشنهاد می‌کنم:\n\n") +
                    QStringLiteral("- **نام:** %1\n- **قیمت:** ۲۲۰٬۰۰۰ تومان\n- **وضعیت:** فعال\n\n").arg(name) +
                    QStringLiteral("آیا مایلید این غذا ساخته شود؟");
            // The first suggestion is worded to meet the agreement branch when it is sent back,
            // and it carries the name in quotes because the proposal is not stored. The refusal
            // contains none of the words tested and gets the guide.
            followUps = Json::array({s(QStringLiteral("بله، غذای «%1» را بساز").arg(name)), "نه، فعلاً نه"});
        } else if (message.contains(QStringLiteral("متصل کن"))) {
            // "دسته‌بندی «X» را به منوی «Y» متصل کن": the menu the user confirmed.
            const QStringList names = quotedNames(message);
            // The first quoted name is the category and the second the menu; a missing one falls
            // back to a fixed name, which still has to exist in the catalog to be attached.
            const QString category = names.value(0, QStringLiteral("نوشیدنی‌ها"));
            const QString menu = names.value(1, QStringLiteral("منوی اصلی"));
            const bool attached = attachCategory(*c, *vendor, category, menu);
            reply =
                attached
                    ? QStringLiteral("انجام شد: دسته‌بندی «%1» به منوی «%2» متصل شد.")
                          .arg(category, menu)
                    : QStringLiteral("دسته‌بندی «%1» یا منوی «%2» پیدا نشد.")
                          .arg(category, menu);
            // Success and failure carry the same names and differ in status, so the client can
            // tell what was tried.
            actions.push_back(Json::object({{"tool", "attach_category_to_menu"},
                                            {"status", attached ? "success" : "validation_error"},
                                            {"data", Json::object({{"category_name", s(category)},
                                                                   {"menu_name", s(menu)},
                                                                   {"presentation_modes", Json::array({"none"})}})}}));
        } else if (message.contains(QStringLiteral("دسته")) && message.contains(QStringLiteral("منو"))) {
            // A category of the café on the fewest menus, proposed for its first menu; its other menus are choices.
            const MenuPlacement place = menuPlacement(*c, *vendor);
            // Nothing is written here; the link is made when a later message asks to attach the
            // category. The list has at least one menu, so the sentence has a name to show.
            reply = QStringLiteral("دسته «%1» هنوز در همه منوها نیست. ").arg(place.category) +
                    QStringLiteral("پیشنهاد می‌کنم به منوی «%1» متصل شود")
                        .arg(place.menus.value(0));
            // Starts at 1 because the first menu is already in the sentence above. With a single
            // menu the loop adds nothing.
            for (qsizetype i = 1; i < place.menus.size(); ++i)
                reply += QStringLiteral("؛ منوی «%1» هم ممکن است").arg(place.menus[i]);
            reply += QStringLiteral(". آیا مایلید این کار انجام شود؟");
        } else if (message.contains(QStringLiteral("فروش")) || message.contains(QStringLiteral("گزارش"))) {
            // Today's when the question names today, else the last seven days.
            const bool today = message.contains(QStringLiteral("امروز"));
            // The follow-ups below offer the other period, so the user can move between today and
            // the week.
            SalesReport report = salesReport(*c, *vendor, today ? 1 : 7);
            reply = report.reply;
            actions = report.actions;
            followUps = today ? Json::array({"گزارش فروش هفته را نشان بده", "وضعیت انبار چطور است؟"})
                              : Json::array({"فروش امروز چقدر بود؟", "وضعیت انبار چطور است؟"});
        } else if (message.contains(QStringLiteral("انبار"))) {
            // The figures are those of one fixed branch, whichever vendor asks.
            SalesReport report = inventoryReport(*c, standin::kBranchCenterId, QStringLiteral("شعبه مرکزی"));
            reply = report.reply;
            actions = report.actions;
            followUps = Json::array({"فروش امروز چقدر بود؟"});
        } else {
            // The guide mixes bold text, a code span, a list, a quote, an image and a link, so a
            // client's markdown display meets all of them in one answer.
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
        // Built after the branches so that it holds their final text and actions. The id is
        // included so that the client can send it with its next message.
        const Json done = Json::object({{"conversation_id", s(conversation)},
                                        {"reply_text", s(reply)},
                                        {"executed_actions", actions},
                                        {"follow_up_suggestions", followUps}});
        // Feeding is started by a timer, so the bytes begin to flow after this handler has
        // returned the response that holds the stream.
        auto stream = std::make_shared<common::http::HttpStream>();
        writeInChunks(stream, sseAnswer(reply, done));
        return HttpResponse::eventStream(stream);
    });
    f.answerWith("DELETE", "/v1/vendor/ai/chat/conversation/{id}", [c, store](const HttpRequest &r) {
        if (!vendorOf(*c, r)) return unauthenticated();
        // Just notes the id; one that was never handed out is answered the same way.
        store->deleted << r.param(QStringLiteral("id"));
        return StandInCloud::ok(Json::object({{"deleted", true}}));
    });

    // ---- image templates and generation ----
    f.answerWith("GET", "/media/ai-templates/{id}.png", [](const HttpRequest &r) {
        // Drawn from the id on each request, so a user's own template without a picture can point
        // here as well as the system ones.
        return HttpResponse::bytes(200, templatePicture(r.param(QStringLiteral("id"))), "image/png");
    });
    f.answerWith("GET", "/v1/vendor/ai/image-templates", [c, store](const HttpRequest &r) {
        if (!vendorOf(*c, r)) return unauthenticated();
        // A copy, so the system templates appended below do not pile up in the store with every
        // listing. The user's own come first.
        Json out = store->customTemplates;
        const char *system[][3] = {{"tpl-wood", "میز چوبی گرم", "boards"},
                                   {"tpl-marble", "سنگ مرمر روشن", "plates"},
                                   {"tpl-linen", "رومیزی کتان", "bowls"},
                                   {"tpl-cafe", "کافه صبحگاهی", "hot_drinks"}};
        // Members of a braced list are evaluated from left to right, so the usage count reads the
        // number before sort_order raises it: 120, 110, 100 and 90 for orders 0 to 3. Swapping the
        // two would shift the counts.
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
        // The prefix sets the user's templates apart from the system ids, and the random part
        // keeps two creations from sharing an id.
        const QString id = QStringLiteral("tpl-own-") + QUuid::createUuid().toString(QUuid::Id128).left(8);
        // These three are set by the server; the field lists below do not name them, so a request
        // cannot replace them.
        Json t = Json::object({{"id", s(id)}, {"vendor_id", s(*vendor)}, {"is_system", false}});
        if (r.header("Content-Type").startsWith("multipart/form-data")) {
            // The text fields of the form; the picture in "image" is kept as sent.
            const auto parts = multipartFormParts(r);
            // A field the form leaves out stays absent from the template instead of becoming an
            // empty text.
            for (const char *field : {"title", "category", "aspect_ratio", "prompt_hint"})
                if (const auto it = parts.find(QString::fromLatin1(field)); it != parts.end())
                    t[field] = QString::fromUtf8(it->second).toStdString();
            const auto image = parts.find(QStringLiteral("image"));
            // Checked before the insert, so a form without a picture stores neither file nor
            // template.
            if (image == parts.end() || image->second.isEmpty())
                return invalid("image", QStringLiteral("تصویر قالب ارسال نشده است."));
            // The picture is stored under the template's own id, which is why the address below
            // can be built from it.
            auto ins = c->db().prepare("INSERT OR REPLACE INTO media_files (id, data) VALUES (?, ?)");
            ins.bind(1, id).bind(2, common::sqlite::Blob{image->second});
            ins.step();
            t["image_url"] = "/stand-in-media/" + s(id);
        } else {
            // Fields are copied with the type they were sent in, null included, which is why the
            // picture address is tested for null further down.
            const Json p = bodyOf(r);
            for (const char *field : {"title", "category", "aspect_ratio", "prompt_hint", "image_url"})
                if (p.contains(field)) t[field] = p[field];
            // A photo staged through the media routes.
            if (p.contains("staged_upload_id") && p["staged_upload_id"].is_string()) {
                const QString staged = QString::fromStdString(p["staged_upload_id"].get<std::string>());
                // A staged photo that exists replaces any image_url from the body; an unknown id
                // leaves that address as it was.
                auto q = c->db().prepare("SELECT 1 FROM media_files WHERE id = ?");
                q.bind(1, staged);
                if (q.step()) t["image_url"] = "/stand-in-media/" + s(staged);
            }
        }
        // A template without a picture gets the drawn background for its id, so there is an
        // address to load in every case.
        if (!t.contains("image_url") || t["image_url"].is_null())
            t["image_url"] = "/media/ai-templates/" + s(id) + ".png";
        store->customTemplates.insert(store->customTemplates.begin(), t);
        return StandInCloud::ok(t);
    });
    f.answerWith("DELETE", "/v1/vendor/ai/image-templates/{id}", [c, store](const HttpRequest &r) {
        if (!vendorOf(*c, r)) return unauthenticated();
        const std::string id = s(r.param(QStringLiteral("id")));
        // The list is rebuilt without the id. An unknown id changes nothing and still succeeds,
        // and system templates are untouched because they are not in the store.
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
        // Both ids are needed later: the template's for the frame colour, the food's for the last
        // fallback picture.
        if (foodId.isEmpty() || templateId.isEmpty())
            return invalid("template_id", QStringLiteral("قالب و غذا الزامی است."));
        // The food's picture: a staged upload, a stored file, or the catalog's drawn sample.
        QByteArray source;
        // Leaves the source empty when no row is found, which lets the steps below try one place
        // after another.
        const auto stored = [&](const QString &id) {
            auto q = c->db().prepare("SELECT data FROM media_files WHERE id = ?");
            q.bind(1, id);
            if (q.step()) source = q.get<QByteArray>(0);
        };
        const QString staged = QString::fromStdString(p.value("source_image_staged_id", std::string()));
        // Taking the path drops host and query, so a full address and a relative one are treated
        // alike.
        const QString path = QUrl(QString::fromStdString(p.value("source_image_url", std::string()))).path();
        if (!staged.isEmpty()) stored(staged);
        // The last part of the path is the file's id. Results of this route are stored the same
        // way, so an enhanced picture can be the source of another run.
        if (source.isEmpty() && path.startsWith(u"/stand-in-media/")) stored(path.section(u'/', -1));
        // Cuts the four characters of the extension, so food-7.png asks for food-7.
        if (source.isEmpty() && path.startsWith(u"/media/catalog/"))
            source = standInCatalogPicture(path.section(u'/', -1).chopped(4));
        // The last resort, drawn for the food id when no given source yielded any bytes.
        if (source.isEmpty()) source = standInCatalogPicture(foodId);
        // In this format a pixel is one QRgb, which the cast on the scan line below depends on.
        // Bytes that are no picture give a null image, and converting that stays null, so one
        // check afterwards is enough.
        QImage image = QImage::fromData(source).convertToFormat(QImage::Format_RGB32);
        if (image.isNull()) return StandInCloud::error(422, QStringLiteral("تصویر غذا خوانده نشد."));
        // The "enhancement": warmer, a little brighter, framed in the template's tone.
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const QRgb px = line[x];
                // Integer arithmetic: a grey of 100 becomes red 122, green 110, blue 90. Red and
                // green can pass 255 and are capped, as white shows with 295 and 271; blue just
                // shrinks and needs no cap.
                line[x] = qRgb(std::min(255, qRed(px) * 112 / 100 + 10), std::min(255, qGreen(px) * 104 / 100 + 6),
                               qBlue(px) * 90 / 100);
            }
        }
        QPainter painter(&image);
        // The frame takes the centre pixel of the template's picture, its lightest tone. The pen
        // is 12 wide and centred on the line, so the rectangle is drawn 6 pixels inwards to keep
        // the outer half of the stroke on the picture.
        painter.setPen(QPen(QImage::fromData(templatePicture(templateId)).pixelColor(128, 128), 12));
        painter.drawRect(image.rect().adjusted(6, 6, -6, -6));
        // Ends the painting before the image is encoded below.
        painter.end();
        // A new id for each run, so an earlier result is not overwritten and the food's source
        // picture stays as it was.
        const QString id = QStringLiteral("upl-ai-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        auto ins = c->db().prepare("INSERT OR REPLACE INTO media_files (id, data) VALUES (?, ?)");
        ins.bind(1, id).bind(2, common::sqlite::Blob{assistantPng(image)});
        ins.step();
        // The address and the staged id name the same stored file; the id can be sent back as a
        // source for another run or as the photo of a new template.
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
