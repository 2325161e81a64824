// The local copies of orders, dining tables, table groups, printers and print
// rules. Records arrive and leave in their JSON form; a few typed columns
// beside the payload serve the filters, the order and a rebuild of the record
// when the payload cannot be read.

#include "common/json/lenient.h"
#include "common/json/lenient_time.h"
#include "core/database/app_database.h"

#include <QDebug>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app {

using common::json::Json;

namespace {

QString text(const Json &json) { return QString::fromStdString(common::json::dumpOrdered(json)); }

// Gives nothing both for text that does not parse and for valid JSON that is not an object, such
// as a list or null, so callers have one case to handle: fall back to the columns.
std::optional<Json> parseObject(const QString &payload) {
    try {
        Json json = common::json::parseStrict(payload.toUtf8());
        if (json.is_object()) return json;
    } catch (const std::exception &) {
    }
    return std::nullopt;
}

// The payload when it builds its record (no check: when it is an object).
std::optional<Json> builds(std::optional<Json> payload, const AppDatabase::PayloadCheck &check, const QString &id,
                           const char *kind) {
    // A missing payload leaves here without a log line; the warning below is kept for a payload
    // that parsed but failed its check.
    if (!payload || !check) return payload;
    try {
        // The check speaks by throwing: a normal return accepts the payload, and a standard
        // exception turns it into nothing, which sends the caller to its column rebuild.
        check(*payload);
        return payload;
    } catch (const std::exception &e) {
        qWarning().noquote()
            << QStringLiteral("[AppDatabase] %1 %2 rebuilt from its columns:").arg(QString::fromLatin1(kind), id)
            << e.what();
        return std::nullopt;
    }
}

// Stored rows hold flags as written: booleans, 0 and 1, or the words.
constexpr lenient::FlagForms kStoredFlag = lenient::FlagForms::loose;

// Blanks around a stored time are no fault.
constexpr lenient::TimeRules kTime{.blanks = lenient::Blanks::ignored};

// An absent column becomes an explicit JSON null, so the key is still there in the rebuilt record;
// an empty text stays an empty text.
Json jsonText(const std::optional<QString> &v) { return v ? Json(v->toStdString()) : Json(nullptr); }
// Times are written in UTC with milliseconds, in the form 2024-05-01T10:00:00.000Z, whatever time
// zone the value was held in.
Json utcText(const QDateTime &t) { return t.toUTC().toString(Qt::ISODateWithMs).toStdString(); }
Json utcText(const std::optional<QDateTime> &t) { return t ? utcText(*t) : Json(nullptr); }

// An empty id and the word "all" both lift the branch filter. The comparison is case-sensitive, so
// "ALL" would be taken as a branch id.
bool selectsEveryBranch(const QString &branchId) { return branchId.isEmpty() || branchId == QLatin1String("all"); }

// The reason shown in the history when a status is set locally. A status outside this list, for
// example "pending", has none, and its history entry then carries a null reason.
std::optional<QString> defaultStatusReason(const QString &status) {
    if (status == QLatin1String("confirmed")) return QStringLiteral("تایید سفارش توسط پرسنل");
    if (status == QLatin1String("preparing")) return QStringLiteral("شروع آماده\u200Cسازی و پخت در آشپزخانه");
    if (status == QLatin1String("ready")) return QStringLiteral("اعلام آمادگی سفارش");
    if (status == QLatin1String("delivered")) return QStringLiteral("سفارش با موفقیت تحویل داده شد.");
    if (status == QLatin1String("cancelled")) return QStringLiteral("لغو سفارش");
    if (status == QLatin1String("waiting_payment")) return QStringLiteral("در انتظار پرداخت");
    return std::nullopt;
}

// The waiter's name of a session status; the session's JSON spells two of them
// in snake case.
QString waiterStatusName(const QString &sessionStatus) {
    if (sessionStatus == QLatin1String("bill_requested")) return QStringLiteral("billRequested");
    if (sessionStatus == QLatin1String("needs_cleaning")) return QStringLiteral("needsCleaning");
    // Other statuses are the same in both spellings and pass through unchanged.
    return sessionStatus;
}

// A typed empty bind list: the callers choose between it and a real list with ?:, where a bare {}
// is not a valid operand.
std::vector<SqlValue> none() { return {}; }

// The business day of a moment: its local date, the day before until 04:00,
// so that a night's late orders count with the evening they belong to.
QString businessDay(const QDateTime &at) {
    const QDateTime local = at.toLocalTime();
    QDate day = local.date();
    // 02:30 on 5 March counts as 4 March, while 04:00 sharp already belongs to 5 March.
    // highestLocalOrderNumber builds its window on the same hour, so the two must change together.
    if (local.time() < QTime(4, 0)) day = day.addDays(-1);
    // Year first and zero-padded, so that getLocalOrders can compare days as plain text and still
    // get calendar order.
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

// ---- orders ----

LocalOrdersCompanion AppDatabase::orderToCompanion(const Json &order) const {
    // Spreads an order over its typed columns and keeps the whole of it as payload. The defaults
    // below go to the columns alone; the payload is stored as the order was given, without them.
    LocalOrdersCompanion c;
    c.id = lenient::textFormOr(order, "id");
    auto clientId = lenient::textForm(order, "client_order_id");
    // The second key is tried when the first yields no value. The column is the one by which
    // storedOrderMarks and getLocalOrderById find an order under the id it was placed with.
    if (!clientId) clientId = lenient::textForm(order, "local_order_id");
    c.clientOrderId = clientId;
    c.orderNumber = lenient::truncated(order, "order_number", lenient::NumericText::accepted);
    c.branchId = lenient::textForm(order, "branch_id");
    c.branchName = lenient::textForm(order, "branch_name");
    c.venueId = lenient::textForm(order, "venue_id");
    c.status = lenient::textForm(order, "status").value_or(QStringLiteral("pending"));
    c.fulfillmentType = lenient::textForm(order, "fulfillment_type").value_or(QStringLiteral("dine_in"));
    c.orderSource = lenient::textForm(order, "order_source").value_or(QStringLiteral("pos_app"));
    c.total = lenient::number(order, "total", lenient::NumericText::accepted).value_or(0.0);
    c.subtotal = lenient::number(order, "subtotal", lenient::NumericText::accepted).value_or(0.0);
    c.discountAmount = lenient::number(order, "discount_amount", lenient::NumericText::accepted).value_or(0.0);
    c.taxAmount = lenient::number(order, "tax_amount", lenient::NumericText::accepted).value_or(0.0);
    c.deliveryFee = lenient::number(order, "delivery_fee", lenient::NumericText::accepted).value_or(0.0);
    c.tip = lenient::number(order, "tip", lenient::NumericText::accepted).value_or(0.0);
    // An order without a readable placing time takes the present moment, so the column can still
    // serve the sort by newest and the business day window.
    c.placedAt = lenient::dateTime(order, "placed_at", kTime).value_or(now());
    c.acceptedAt = lenient::dateTime(order, "accepted_at", kTime);
    c.completedAt = lenient::dateTime(order, "completed_at", kTime);
    c.cancelledAt = lenient::dateTime(order, "cancelled_at", kTime);
    c.customerName = lenient::textForm(order, "customer_name");
    c.customerPhone = lenient::textForm(order, "customer_phone");
    c.businessDate = lenient::textForm(order, "business_date");
    c.tableId = lenient::textForm(order, "table_id");
    c.diningTableName = lenient::textForm(order, "table_name");
    c.deliveryAddress = lenient::textForm(order, "delivery_address");
    c.customerNotes = lenient::textForm(order, "customer_notes");
    c.cancellationReason = lenient::textForm(order, "cancellation_reason");
    // Fields that have no column, such as items and payments, live here alone; losing this text
    // means losing them.
    c.payloadJson = text(order);
    c.localUpdatedAt = now();
    return c;
}

// Turns a row back into an order. The payload is the main source, corrected by a few columns; if
// it does not parse or its check refuses it, the order is put together from the columns.
Json AppDatabase::entityToOrder(const LocalOrderEntity &row) const {
    std::optional<Json> payload = parseObject(row.payloadJson);
    if (payload) {
        (*payload)["status"] = row.status.toStdString();
        // Where the column and the payload disagree, the column wins; an empty column leaves the
        // payload's own value in place.
        if (row.orderNumber) (*payload)["order_number"] = *row.orderNumber;
        if (row.businessDate) (*payload)["business_date"] = row.businessDate->toStdString();
        // The order's JSON form has no client order id: the column keeps the
        // id it was placed under, which a replay of that placement is matched by.
        if (row.clientOrderId && !row.clientOrderId->isEmpty() && !payload->contains("client_order_id"))
            (*payload)["client_order_id"] = row.clientOrderId->toStdString();
    }
    // The check runs after the columns have been laid over the payload, so it judges the order
    // exactly as it would be handed out.
    if (auto built = builds(std::move(payload), checks_.order, row.id, "order")) return *built;
    // A payload that cannot be read: the order as far as the columns tell it.
    Json o = Json::object();
    o["id"] = row.id.toStdString();
    o["client_order_id"] = jsonText(row.clientOrderId);
    o["order_number"] = row.orderNumber ? Json(*row.orderNumber) : Json(nullptr);
    o["branch_id"] = row.branchId.value_or(QString()).toStdString();
    o["branch_name"] = jsonText(row.branchName);
    o["venue_id"] = jsonText(row.venueId);
    o["status"] = row.status.toStdString();
    o["fulfillment_type"] = row.fulfillmentType.toStdString();
    o["order_source"] = row.orderSource.toStdString();
    o["total"] = row.total;
    o["subtotal"] = row.subtotal;
    o["discount_amount"] = row.discountAmount;
    o["tax_amount"] = row.taxAmount;
    o["delivery_fee"] = row.deliveryFee;
    o["tip"] = row.tip;
    o["placed_at"] = utcText(row.placedAt);
    o["accepted_at"] = utcText(row.acceptedAt);
    o["completed_at"] = utcText(row.completedAt);
    o["cancelled_at"] = utcText(row.cancelledAt);
    o["customer_name"] = jsonText(row.customerName);
    o["customer_phone"] = jsonText(row.customerPhone);
    o["business_date"] = jsonText(row.businessDate);
    o["table_id"] = jsonText(row.tableId);
    o["table_name"] = jsonText(row.diningTableName);
    o["delivery_address"] = jsonText(row.deliveryAddress);
    o["customer_notes"] = jsonText(row.customerNotes);
    o["cancellation_reason"] = jsonText(row.cancellationReason);
    // No column holds these lists or the payment state, so the rebuilt order carries them empty
    // and unpaid; the keys are there so that its shape stays the same for readers.
    o["print_job_ids"] = Json::array();
    o["items"] = Json::array();
    o["status_histories"] = Json::array();
    o["payments"] = Json::array();
    o["is_paid"] = false;
    o["paid_amount"] = 0;
    return o;
}

namespace {

// An empty attempt id counts as no attempt, the same as a missing one. storedOrderMarks applies
// this rule to the stored side, so both must agree.
bool hasPrintAttempt(const Json &order) {
    const auto id = lenient::textForm(order, "print_attempt_id");
    return id && !id->isEmpty();
}

} // namespace

// Goes through the list form so that a single order gets the same merging, clean-up of its earlier
// id and skipping of unchanged rows.
void AppDatabase::upsertLocalOrder(const Json &order) { upsertLocalOrders({order}); }

// Works in three passes: each order is merged with the marks of its stored copy, rows whose
// payload has not changed are dropped, and what is left is written in one transaction together
// with the removal of the rows kept under placing ids.
void AppDatabase::upsertLocalOrders(const std::vector<Json> &orders) {
    std::vector<LocalOrdersCompanion> rows;
    // A copy under its server id replaces the row kept under the id it was
    // placed with (a worker hears of the rename only through the copies), so
    // an order is kept once.
    QStringList placedIds;
    for (const Json &order : orders) {
        const QString id = lenient::textFormOr(order, "id");
        // An order without an id cannot be addressed later and is left out; the rest of the list
        // still goes through.
        if (id.trimmed().isEmpty()) continue;
        const QString clientId = lenient::textFormOr(order, "client_order_id");
        // An order with id "srv-9" and client order id "loc-3" lists "loc-3" for deletion. When
        // both ids are equal the order still has its first id, and nothing is listed.
        if (!clientId.trimmed().isEmpty() && clientId != id) placedIds << clientId;
        // A copy without a print attempt keeps the one stored, so a ticket
        // already printed is not printed again; a copy without a client order
        // id keeps the stored one, which still finds an order renamed by the
        // cloud under the id it was placed with.
        const bool noClientId = lenient::textFormOr(order, "client_order_id").isEmpty();
        // The stored copy is looked up just when the new one lacks a mark; an order that brings
        // both costs no extra query here.
        if (!hasPrintAttempt(order) || noClientId) {
            // Only the marks kept from the stored copy are read, not the whole
            // order: a list the cloud answers stores every order it holds.
            const auto stored = storedOrderMarks(id);
            const bool keepAttempt = !hasPrintAttempt(order) && stored && stored->printAttempt;
            // storedOrderMarks also matches by client order id and by number, so an id such as
            // "42" may hit the order numbered 42. The client order id is taken over from a row
            // with this very id and from no other.
            const auto storedClientId = stored && stored->id == id ? stored->clientOrderId : std::nullopt;
            const bool keepClientId = noClientId && storedClientId && !storedClientId->isEmpty();
            if (keepAttempt || keepClientId) {
                // The incoming order is const and belongs to the caller, so the marks are put into
                // a copy.
                Json kept = order;
                if (keepAttempt) {
                    kept["print_attempt_id"] = *stored->printAttempt;
                    // This second key is brought in line when the order has it, but is not added
                    // to an order that came without it.
                    if (kept.contains("attempt_id")) kept["attempt_id"] = *stored->printAttempt;
                }
                if (keepClientId) kept["client_order_id"] = storedClientId->toStdString();
                // The companion is made from the merged copy, so the columns and the payload carry
                // the same marks.
                rows.push_back(orderToCompanion(kept));
                continue;
            }
        }
        rows.push_back(orderToCompanion(order));
    }
    // A row stored with the same payload holds the same columns (they are
    // read from it): it is not written again, so readers of the change log
    // see only the orders that changed.
    std::erase_if(rows, [&](const LocalOrdersCompanion &row) {
        // Without an id or a payload there is nothing to compare, so such a row stays in the list
        // to be written.
        if (!row.id.present() || !row.payloadJson.present()) return false;
        auto st = database().prepareCached("SELECT \"payload_json\" FROM \"local_orders\" WHERE \"id\" = ?");
        st.bind(1, row.id.get());
        // A row that is also listed in placedIds is about to be deleted, so it has to be written
        // again even if its payload is the same; dropping it here would lose the order.
        return st.step() && !st.isNull(0) && st.get<QString>(0) == row.payloadJson.get() &&
               !placedIds.contains(row.id.get());
    });
    // The deletions can be needed with no row left to write: the renamed order may be stored
    // unchanged while the row under its placing id is still there.
    if (rows.empty() && placedIds.isEmpty()) return;
    // Deletions come first. If an id is both listed for deletion and among the rows, the insert
    // then puts it back; in the other order the new row would be removed again.
    transaction([&] {
        for (const QString &placed : placedIds)
            deleteRows(localOrders(), QStringLiteral("\"id\" = ?"), {SqlValue(placed)});
        for (const auto &row : rows)
            insert(row, InsertMode::InsertOrUpdate);
    });
}

// Reads an order's ids and print attempt straight from the row, letting SQLite pick the one field
// out of the payload instead of parsing the whole order.
std::optional<AppDatabase::StoredOrderMarks> AppDatabase::storedOrderMarks(const QString &reference) {
    // Found as getLocalOrderById finds an order: by id, else client order id, else number.
    const QString ref = reference.trimmed();
    if (ref.isEmpty()) return std::nullopt;
    const auto read = [&](const char *where, const SqlValue &value) -> std::optional<StoredOrderMarks> {
        // json_extract raises an error on malformed JSON, so each use sits behind json_valid in a
        // CASE, and a damaged payload gives NULL. json_type is read as well because the extracted
        // value alone does not tell how it was written. The condition comes from the literals
        // below; the value itself is bound.
        auto st = database().prepareCached(
            std::string("SELECT \"id\", \"client_order_id\", CASE WHEN json_valid(\"payload_json\") THEN "
                        "json_extract(\"payload_json\", '$.print_attempt_id') END, CASE WHEN "
                        "json_valid(\"payload_json\") THEN json_type(\"payload_json\", '$.print_attempt_id') END "
                        "FROM \"local_orders\" WHERE ") +
            where + " ORDER BY rowid LIMIT 1");
        bindSqlValues(st, {value});
        if (!st.step()) return std::nullopt;
        StoredOrderMarks marks;
        marks.id = st.get<QString>(0);
        if (!st.isNull(1)) marks.clientOrderId = st.get<QString>(1);
        // NULL here means a damaged payload or no such key. That, a JSON null and the other types
        // match none of the branches below and leave the attempt unset.
        const QString type = st.isNull(3) ? QString() : st.get<QString>(3);
        // As hasPrintAttempt reads it: a text or number that is not empty.
        if (type == u"text") {
            const QString attempt = st.get<QString>(2);
            if (!attempt.isEmpty()) marks.printAttempt = Json(attempt.toStdString());
        } else if (type == u"integer") {
            // The attempt keeps its JSON type: a stored 17 goes back as 17 and not as "17". A
            // changed type would make the merged payload differ from the stored one and cause a
            // needless write.
            marks.printAttempt = Json(st.get<std::int64_t>(2));
        } else if (type == u"real") {
            marks.printAttempt = Json(st.get<double>(2));
        }
        return marks;
    };
    // The first match ends the search, so an exact id goes before a client order id, and both go
    // before a number.
    if (auto found = read("\"id\" = ?", SqlValue(ref))) return found;
    if (auto found = read("\"client_order_id\" = ?", SqlValue(ref))) return found;
    QString digits = ref;
    // "#1042" is looked up as number 1042. Text that is not a whole number, or is too large for 64
    // bits, clears ok and finds nothing, as do zero and negative numbers.
    digits.remove(u'#');
    bool ok = false;
    const qlonglong number = digits.trimmed().toLongLong(&ok);
    if (ok && number > 0) return read("\"order_number\" = ?", SqlValue(std::int64_t(number)));
    return std::nullopt;
}

// Finds an order by whichever reference is at hand: its id, the id it was placed under, or its
// number with or without "#". The order returned may therefore have another id than the reference.
std::optional<Json> AppDatabase::getLocalOrderById(const QString &reference) {
    const QString ref = reference.trimmed();
    if (ref.isEmpty()) return std::nullopt;
    auto rows = select<LocalOrderEntity>(localOrders(), QStringLiteral("\"id\" = ?"), {ref});
    if (rows.empty()) rows = select<LocalOrderEntity>(localOrders(), QStringLiteral("\"client_order_id\" = ?"), {ref});
    if (rows.empty()) {
        QString digits = ref;
        digits.remove(u'#');
        bool ok = false;
        const qlonglong number = digits.trimmed().toLongLong(&ok);
        // Several orders can match one number; sorting by rowid makes the choice stable, as the
        // row with the lowest rowid comes first and is the one returned. storedOrderMarks sorts
        // the same way.
        if (ok && number > 0)
            rows = select<LocalOrderEntity>(localOrders(), QStringLiteral("\"order_number\" = ?"),
                                            {std::int64_t(number)}, QStringLiteral("rowid"));
    }
    if (rows.empty()) return std::nullopt;
    return entityToOrder(rows.front());
}

// Changes the status in both places that hold it, the column and the payload, and adds to the
// payload's history. An unknown reference is passed over without a sign.
void AppDatabase::updateLocalOrderStatus(const QString &reference, const QString &status) {
    auto found = getLocalOrderById(reference);
    if (!found) return;
    Json order = *found;
    const QDateTime at = now();
    // entityToOrder has already put the status column into the order, so this is the status of the
    // row even if the payload held an older one.
    const QString previous = lenient::textFormOr(order, "status");
    // Setting the same status again adds no history entry, though the row is still written with a
    // new local update time.
    if (previous != status) {
        // A missing history, or one that is not a list, is replaced by a fresh list, since
        // push_back needs an array.
        Json histories = order.contains("status_histories") && order["status_histories"].is_array()
                             ? order["status_histories"]
                             : Json::array();
        const auto reason = defaultStatusReason(status);
        Json entry = Json::object();
        // The id is made from the time in milliseconds, as in local_hist_1700000000000, and the
        // prefix tells it from entries made elsewhere.
        entry["id"] = QStringLiteral("local_hist_%1").arg(at.toMSecsSinceEpoch()).toStdString();
        entry["from_status"] = previous.toStdString();
        entry["to_status"] = status.toStdString();
        entry["reason"] = jsonText(reason);
        entry["created_at"] = utcText(at);
        histories.push_back(std::move(entry));
        order["status_histories"] = std::move(histories);
    }
    // A readable time already in the order is kept, so repeating a status does not move the moment
    // it was first reached.
    auto stamp = [&](const char *key) {
        if (!lenient::dateTime(order, key, kTime)) order[key] = utcText(at);
    };
    if (status == QLatin1String("confirmed")) stamp("accepted_at");
    // Both statuses share one time: an order ready at 12:10 and delivered at 12:30 keeps 12:10.
    if (status == QLatin1String("delivered") || status == QLatin1String("ready")) stamp("completed_at");
    if (status == QLatin1String("cancelled")) stamp("cancelled_at");
    order["status"] = status.toStdString();

    LocalOrdersCompanion change;
    change.status = status;
    change.payloadJson = text(order);
    change.localUpdatedAt = at;
    // The reference may have been a client order id or a number, so the row is addressed by the id
    // of the order that was found.
    update(change, QStringLiteral("\"id\" = ?"), {lenient::textFormOr(order, "id")});
}

// Closes the open orders of a table. Each order is handled by itself, so one with a damaged
// payload is still marked delivered and does not stop the others.
void AppDatabase::markTableOrdersDelivered(const QString &tableId) {
    const QDateTime at = now();
    const auto rows = select<LocalOrderEntity>(localOrders(), QStringLiteral("\"table_id\" = ?"), {tableId});
    for (const LocalOrderEntity &row : rows) {
        // Compared in lower case, so "Delivered" also counts as closed. Closed orders keep their
        // completion time and history.
        const QString current = row.status.toLower();
        if (current == QLatin1String("delivered") || current == QLatin1String("cancelled")) continue;
        // Holds the columns alone, without a payload. It is both the base of the full update and
        // the fallback when the payload cannot be changed.
        LocalOrdersCompanion change;
        change.status = QStringLiteral("delivered");
        change.completedAt = std::optional<QDateTime>(at);
        change.localUpdatedAt = at;
        try {
            auto payload = parseObject(row.payloadJson);
            // Thrown to reach the handler below, where the columns are updated and the payload is
            // left as it was.
            if (!payload) throw std::runtime_error("payload is not an object");
            Json &order = *payload;
            order["status"] = "delivered";
            order["completed_at"] = at.toLocalTime().toString(Qt::ISODateWithMs).toStdString();
            // A missing or null history starts as an empty list. A history of another type is not
            // overwritten; it sends the order to the columns-only update.
            if (!order.contains("status_histories") || order["status_histories"].is_null())
                order["status_histories"] = Json::array();
            if (!order["status_histories"].is_array()) throw std::runtime_error("histories are not a list");
            Json entry = Json::object();
            entry["id"] = QStringLiteral("local_hist_%1").arg(at.toMSecsSinceEpoch()).toStdString();
            entry["from_status"] = row.status.toStdString();
            entry["to_status"] = "delivered";
            entry["reason"] = "سفارش با موفقیت تحویل داده شد.";
            entry["created_at"] = utcText(at);
            order["status_histories"].push_back(std::move(entry));
            // Extended as a copy, so that the change used by the handler stays free of a payload.
            LocalOrdersCompanion full = change;
            full.payloadJson = text(order);
            update(full, QStringLiteral("\"id\" = ?"), {row.id});
        } catch (const std::exception &e) {
            qWarning() << "[AppDatabase] order" << row.id << "marked delivered by its columns only:" << e.what();
            update(change, QStringLiteral("\"id\" = ?"), {row.id});
        }
    }
}

// Gives the highest order number used in a branch on one business day, or 0 when there is none or
// the date does not parse.
qint64 AppDatabase::highestLocalOrderNumber(const QString &branchId, const QString &businessDate) {
    const QDate day = QDate::fromString(businessDate, Qt::ISODate);
    if (!day.isValid()) return 0;
    // For 2024-05-01 the window runs from 1 May 04:00, included, to 2 May 04:00, excluded, in
    // local time. An order placed at 01:30 on 2 May still falls into it, as businessDay would have
    // it.
    const QDateTime from(day, QTime(4, 0), Qt::LocalTime);
    const QDateTime to(day.addDays(1), QTime(4, 0), Qt::LocalTime);
    // A row without its business date falls in the day of its placed time.
    const QString sql =
        QStringLiteral("SELECT MAX(\"order_number\") FROM %1 WHERE \"branch_id\" = ? AND (\"business_date\" = ? OR "
                       "((\"business_date\" IS NULL OR \"business_date\" = '') AND \"placed_at\" >= ? AND "
                       "\"placed_at\" < ?))")
            .arg(quoteIdentifier(localOrders().name));
    auto st = database().prepareCached(sql.toStdString());
    // The values follow the order of the question marks in the query: branch, business date, start
    // and end of the window.
    bindSqlValues(st, {SqlValue(branchId), SqlValue(businessDate), toSqlValue(from), toSqlValue(to)});
    // MAX returns one row even when nothing matches, with NULL in it, so the NULL test is what
    // catches the empty day.
    if (!st.step() || st.isNull(0)) return 0;
    return st.get<std::int64_t>(0);
}

// Filters in two stages: the column filters go into the query, and the date range is checked on
// each order afterwards, since an order without a business date needs its day worked out first.
std::vector<Json> AppDatabase::getLocalOrders(const LocalOrderFilter &filter) {
    QStringList where;
    // Each condition added to the list adds its value here at the same step; the two must stay in
    // the same order, because the values are bound by position.
    std::vector<SqlValue> binds;
    // An empty filter text means the same as no filter; it does not search for an empty column.
    auto given = [](const std::optional<QString> &v) { return v && !v->isEmpty(); };
    if (given(filter.branchId)) {
        where << QStringLiteral("\"branch_id\" = ?");
        binds.emplace_back(*filter.branchId);
    }
    // Orders that name no venue pass this filter too, so they show up under whichever venue is
    // asked for.
    if (given(filter.venueId)) {
        where << QStringLiteral("(\"venue_id\" IS NULL OR \"venue_id\" = ?)");
        binds.emplace_back(*filter.venueId);
    }
    if (given(filter.status)) {
        where << QStringLiteral("\"status\" = ?");
        binds.emplace_back(*filter.status);
    }
    if (given(filter.fulfillmentType)) {
        where << QStringLiteral("\"fulfillment_type\" = ?");
        binds.emplace_back(*filter.fulfillmentType);
    }
    if (given(filter.orderSource)) {
        where << QStringLiteral("\"order_source\" = ?");
        binds.emplace_back(*filter.orderSource);
    }
    // With no filter set the joined text is empty and the whole table is read, newest placing time
    // first.
    const auto rows = select<LocalOrderEntity>(localOrders(), where.join(QStringLiteral(" AND ")), binds,
                                               QStringLiteral("\"placed_at\" DESC"));
    std::vector<Json> orders;
    for (const LocalOrderEntity &row : rows) {
        if (row.id.trimmed().isEmpty()) continue;
        Json order = entityToOrder(row);
        if (given(filter.dateFrom) || given(filter.dateTo)) {
            QString date = lenient::textFormOr(order, "business_date").trimmed();
            // Falls back from the business date to the payload's placing time and then to the
            // column, so there is a day to compare in each case.
            if (date.isEmpty()) date = businessDay(lenient::dateTime(order, "placed_at", kTime).value_or(row.placedAt));
            // Both ends are included. A range from 2024-05-01 to 2024-05-01 keeps an order without
            // a business date that was placed at 01:00 on 2 May, because its day works out as 1
            // May.
            if (given(filter.dateFrom) && date < *filter.dateFrom) continue;
            if (given(filter.dateTo) && date > *filter.dateTo) continue;
        }
        orders.push_back(std::move(order));
    }
    return orders;
}

// ---- tables and table groups ----

LocalTablesCompanion AppDatabase::tableToCompanion(const Json &table) const {
    LocalTablesCompanion c;
    c.id = lenient::textFormOr(table, "id");
    c.branchId = lenient::textFormOr(table, "branch_id");
    c.venueId = lenient::textForm(table, "venue_id");
    c.tableGroupId = lenient::textForm(table, "table_group_id");
    c.tableNumber = lenient::textFormOr(table, "table_number");
    c.name = lenient::textForm(table, "name");
    // Has no default, so an unknown capacity stays unknown and is left out of a rebuilt table,
    // whereas the seating time below falls back to 90 minutes.
    c.capacity = lenient::truncated(table, "capacity", lenient::NumericText::accepted);
    c.seatingDurationMinutes =
        lenient::truncated(table, "seating_duration_minutes", lenient::NumericText::accepted).value_or(90);
    c.isActive = lenient::flagOr(table, "is_active", true, kStoredFlag);
    c.isJoinedChild = lenient::flagOr(table, "is_joined_child", false, kStoredFlag);
    c.joinedParentTableId = lenient::textForm(table, "joined_parent_table_id");
    // The status is derived from the session and not read from the table: no session object gives
    // "available", a session without a status gives "occupied", and "needs_cleaning" becomes
    // "needsCleaning".
    QString status = QStringLiteral("available");
    if (const Json *session = lenient::member(table, "active_session"); session && session->is_object())
        status = waiterStatusName(lenient::textForm(*session, "status").value_or(QStringLiteral("occupied")));
    c.status = status;
    c.payloadJson = text(table);
    c.localUpdatedAt = now();
    return c;
}

Json AppDatabase::entityToTable(const LocalTableEntity &row) const {
    // A payload that passes its check is returned as it is. Unlike for orders, no column is laid
    // over it, so a change made to a column alone would not be seen here.
    if (auto payload = builds(parseObject(row.payloadJson), checks_.table, row.id, "table")) return *payload;
    Json t = Json::object();
    t["id"] = row.id.toStdString();
    t["table_number"] = row.tableNumber.toStdString();
    // Absent values leave their key out here, where a rebuilt order would carry a null.
    if (row.name) t["name"] = row.name->toStdString();
    t["branch_id"] = row.branchId.toStdString();
    if (row.venueId) t["venue_id"] = row.venueId->toStdString();
    if (row.tableGroupId) t["table_group_id"] = row.tableGroupId->toStdString();
    if (row.capacity) t["capacity"] = *row.capacity;
    t["seating_duration_minutes"] = row.seatingDurationMinutes;
    t["is_active"] = row.isActive;
    t["is_joined_child"] = row.isJoinedChild;
    if (row.joinedParentTableId) t["joined_parent_table_id"] = row.joinedParentTableId->toStdString();
    // No column counts a table's orders, so a rebuilt table starts from zero.
    t["active_orders_count"] = 0;
    t["active_orders_total"] = 0;
    return t;
}

// A stored table with the same id is replaced as a whole; nothing of the earlier row is merged in,
// unlike the marks kept for orders.
std::int64_t AppDatabase::upsertLocalTable(const Json &table) {
    return insert(tableToCompanion(table), InsertMode::InsertOrReplace);
}

void AppDatabase::upsertLocalTables(const std::vector<Json> &tables) {
    if (tables.empty()) return;
    // One transaction for the list, so other readers do not meet a half-written set and the rows
    // are not committed one by one.
    transaction([&] {
        for (const Json &table : tables)
            insert(tableToCompanion(table), InsertMode::InsertOrReplace);
    });
}

std::optional<Json> AppDatabase::getLocalTableById(const QString &id) {
    const auto rows = select<LocalTableEntity>(localTables(), QStringLiteral("\"id\" = ?"), {id});
    if (rows.empty()) return std::nullopt;
    return entityToTable(rows.front());
}

std::vector<Json> AppDatabase::getLocalTables(const QString &branchId, const QString &search) {
    // Without a branch filter both the condition and the bind list are empty; the two choices
    // below must agree, or a value would be bound to a query with no place for it.
    const bool every = selectsEveryBranch(branchId);
    const auto rows =
        select<LocalTableEntity>(localTables(), every ? QString() : QStringLiteral("\"branch_id\" = ?"),
                                 every ? none() : std::vector<SqlValue>{branchId}, QStringLiteral("\"table_number\""));
    const QString needle = search.trimmed().toLower();
    std::vector<Json> tables;
    for (const LocalTableEntity &row : rows) {
        Json table = entityToTable(row);
        // The search is done on the records rather than in the query: a table stays if its number
        // or its name contains the text, whatever the case. "vi" finds "VIP 1", and a blank search
        // keeps the whole list.
        if (!needle.isEmpty()) {
            const QString number = lenient::textFormOr(table, "table_number").toLower();
            const QString name = lenient::textFormOr(table, "name").toLower();
            if (!number.contains(needle) && !name.contains(needle)) continue;
        }
        tables.push_back(std::move(table));
    }
    return tables;
}

LocalTableGroupsCompanion AppDatabase::tableGroupToCompanion(const Json &group) const {
    LocalTableGroupsCompanion c;
    c.id = lenient::textFormOr(group, "id");
    c.branchId = lenient::textFormOr(group, "branch_id");
    c.venueId = lenient::textForm(group, "venue_id");
    c.name = lenient::textFormOr(group, "name");
    // Groups without a position get 0 and so come before those with a positive one in
    // getLocalTableGroups.
    c.sortOrder = lenient::truncated(group, "sort_order", lenient::NumericText::accepted).value_or(0);
    c.isActive = lenient::flagOr(group, "is_active", true, kStoredFlag);
    c.payloadJson = text(group);
    c.localUpdatedAt = now();
    return c;
}

Json AppDatabase::entityToTableGroup(const LocalTableGroupEntity &row) const {
    if (auto payload = builds(parseObject(row.payloadJson), checks_.tableGroup, row.id, "table group")) return *payload;
    Json g = Json::object();
    g["id"] = row.id.toStdString();
    // Vendor, menus and printers have no column; the rebuilt group carries blank values so that
    // the keys are still present.
    g["vendor_id"] = "";
    if (row.venueId) g["venue_id"] = row.venueId->toStdString();
    g["branch_id"] = row.branchId.toStdString();
    g["name"] = row.name.toStdString();
    g["sort_order"] = row.sortOrder;
    g["is_active"] = row.isActive;
    g["branch_menus"] = Json::array();
    g["printers"] = Json::array();
    return g;
}

std::int64_t AppDatabase::upsertLocalTableGroup(const Json &group) {
    return insert(tableGroupToCompanion(group), InsertMode::InsertOrReplace);
}

void AppDatabase::upsertLocalTableGroups(const std::vector<Json> &groups) {
    if (groups.empty()) return;
    transaction([&] {
        for (const Json &group : groups)
            insert(tableGroupToCompanion(group), InsertMode::InsertOrReplace);
    });
}

std::optional<Json> AppDatabase::getLocalTableGroupById(const QString &id) {
    const auto rows = select<LocalTableGroupEntity>(localTableGroups(), QStringLiteral("\"id\" = ?"), {id});
    if (rows.empty()) return std::nullopt;
    return entityToTableGroup(rows.front());
}

std::vector<Json> AppDatabase::getLocalTableGroups(const QString &branchId, const QString &search) {
    const bool every = selectsEveryBranch(branchId);
    const auto rows = select<LocalTableGroupEntity>(
        localTableGroups(), every ? QString() : QStringLiteral("\"branch_id\" = ?"),
        every ? none() : std::vector<SqlValue>{branchId}, QStringLiteral("\"sort_order\""));
    const QString needle = search.trimmed().toLower();
    std::vector<Json> groups;
    for (const LocalTableGroupEntity &row : rows) {
        Json group = entityToTableGroup(row);
        // Groups have no number, so the search looks at the name alone.
        if (!needle.isEmpty() && !lenient::textFormOr(group, "name").toLower().contains(needle)) continue;
        groups.push_back(std::move(group));
    }
    return groups;
}

// ---- printers ----

LocalPrintersCompanion AppDatabase::printerToCompanion(const Json &printer) const {
    // A copy, because the pairing key has to come out of what is stored while the caller's record
    // stays as it is.
    Json payload = printer;
    // The agent's pairing key lives in secure storage only.
    if (payload.is_object()) payload.erase("device_local_pairing_key");
    LocalPrintersCompanion c;
    c.id = lenient::textFormOr(printer, "id");
    c.branchId = lenient::textFormOr(printer, "branch_id");
    c.name = lenient::textFormOr(printer, "name");
    c.deviceId = lenient::textForm(printer, "device_id");
    c.isActive = lenient::flagOr(printer, "is_active", true, kStoredFlag);
    // Made from the stripped copy. Writing the printer itself here would put the pairing key into
    // the database.
    c.payloadJson = text(payload);
    c.localUpdatedAt = now();
    return c;
}

Json AppDatabase::entityToPrinter(const LocalPrinterEntity &row) const {
    std::optional<Json> payload = parseObject(row.payloadJson);
    // Taken out on reading as well, so a stored payload that does contain the key does not pass it
    // on.
    if (payload) payload->erase("device_local_pairing_key");
    if (auto built = builds(std::move(payload), checks_.printer, row.id, "printer")) return *built;
    Json p = Json::object();
    p["id"] = row.id.toStdString();
    // An unknown device gives an empty text rather than a null or a missing key.
    p["device_id"] = row.deviceId.value_or(QString()).toStdString();
    p["name"] = row.name.toStdString();
    p["branch_id"] = row.branchId.toStdString();
    p["is_active"] = row.isActive;
    p["is_default"] = false;
    return p;
}

void AppDatabase::upsertLocalPrinters(const std::vector<Json> &printers) {
    if (printers.empty()) return;
    transaction([&] {
        for (const Json &printer : printers)
            insert(printerToCompanion(printer), InsertMode::InsertOrReplace);
    });
}

// Makes the given list the branch's whole set: printers that are no longer in it disappear. An
// empty list is not skipped as in upsertLocalPrinters, since it means that the branch has no
// printers left.
void AppDatabase::replaceLocalPrintersForBranch(const QString &branchId, const std::vector<Json> &printers) {
    // Deletion and inserts share one transaction, so a failure between them does not leave the
    // branch without its printers.
    transaction([&] {
        if (selectsEveryBranch(branchId))
            deleteRows(localPrinters());
        else
            deleteRows(localPrinters(), QStringLiteral("\"branch_id\" = ?"), {branchId});
        for (const Json &printer : printers)
            insert(printerToCompanion(printer), InsertMode::InsertOrReplace);
    });
}

std::int64_t AppDatabase::clearLocalPrinters(const QString &branchId) {
    // An empty branch id clears the whole table.
    if (branchId.isEmpty()) return deleteRows(localPrinters());
    return deleteRows(localPrinters(), QStringLiteral("\"branch_id\" = ?"), {branchId});
}

void AppDatabase::deleteLocalOrders(const QStringList &ids) {
    // An empty list opens no transaction. The ids are matched exactly against the id column,
    // without the wider search of getLocalOrderById.
    if (ids.isEmpty()) return;
    transaction([&] {
        for (const QString &id : ids)
            deleteRows(localOrders(), QStringLiteral("\"id\" = ?"), {id});
    });
}

std::int64_t AppDatabase::deleteLocalPrinter(const QString &printerId) {
    return deleteRows(localPrinters(), QStringLiteral("\"id\" = ?"), {printerId});
}

// A device can have several printers, and this removes them together.
std::int64_t AppDatabase::deleteLocalPrintersForDevice(const QString &deviceId) {
    return deleteRows(localPrinters(), QStringLiteral("\"device_id\" = ?"), {deviceId});
}

std::vector<Json> AppDatabase::getLocalPrinters(const QString &branchId) {
    // The query asks for no sorting, so callers should not count on the order of the printers.
    const bool every = selectsEveryBranch(branchId);
    const auto rows =
        select<LocalPrinterEntity>(localPrinters(), every ? QString() : QStringLiteral("\"branch_id\" = ?"),
                                   every ? none() : std::vector<SqlValue>{branchId});
    std::vector<Json> printers;
    for (const auto &row : rows)
        printers.push_back(entityToPrinter(row));
    return printers;
}

// ---- print rules ----

LocalPrintRulesCompanion AppDatabase::printRuleToCompanion(const Json &rule) const {
    LocalPrintRulesCompanion c;
    c.id = lenient::textFormOr(rule, "id");
    c.branchId = lenient::textFormOr(rule, "branch_id");
    c.printerId = lenient::textForm(rule, "printer_id");
    c.templateKind = lenient::textForm(rule, "template_kind");
    // A rule that does not say how many copies prints one.
    c.copies = lenient::truncated(rule, "copies", lenient::NumericText::accepted).value_or(1);
    c.isActive = lenient::flagOr(rule, "is_active", true, kStoredFlag);
    c.payloadJson = text(rule);
    c.localUpdatedAt = now();
    return c;
}

Json AppDatabase::entityToPrintRule(const LocalPrintRuleEntity &row) const {
    if (auto payload = builds(parseObject(row.payloadJson), checks_.printRule, row.id, "print rule")) return *payload;
    Json r = Json::object();
    r["id"] = row.id.toStdString();
    r["vendor_id"] = "";
    r["branch_id"] = row.branchId.toStdString();
    r["printer_id"] = row.printerId.value_or(QString()).toStdString();
    r["template_kind"] = jsonText(row.templateKind);
    // These settings have no column. A rebuilt rule therefore names no fulfillment types or order
    // sources and takes fixed values for printing on payment.
    r["fulfillment_types"] = Json::array();
    r["order_sources"] = Json::array();
    r["copies"] = row.copies;
    r["is_active"] = row.isActive;
    r["print_on_paid"] = false;
    r["paid_print_behavior"] = "both";
    return r;
}

void AppDatabase::upsertLocalPrintRule(const Json &rule) {
    insert(printRuleToCompanion(rule), InsertMode::InsertOrReplace);
}

void AppDatabase::upsertLocalPrintRules(const std::vector<Json> &rules) {
    if (rules.empty()) return;
    transaction([&] {
        for (const Json &rule : rules)
            insert(printRuleToCompanion(rule), InsertMode::InsertOrReplace);
    });
}

// Swaps the branch's rules for the given list in one transaction, as replaceLocalPrintersForBranch
// does for printers; an empty list leaves the branch without rules.
void AppDatabase::replaceLocalPrintRulesForBranch(const QString &branchId, const std::vector<Json> &rules) {
    transaction([&] {
        // An empty branch id or "all" clears the rules of all branches before the list goes in, so
        // the list must then cover all of them.
        if (selectsEveryBranch(branchId))
            deleteRows(localPrintRules());
        else
            deleteRows(localPrintRules(), QStringLiteral("\"branch_id\" = ?"), {branchId});
        for (const Json &rule : rules)
            insert(printRuleToCompanion(rule), InsertMode::InsertOrReplace);
    });
}

std::int64_t AppDatabase::deleteLocalPrintRule(const QString &ruleId) {
    return deleteRows(localPrintRules(), QStringLiteral("\"id\" = ?"), {ruleId});
}

std::int64_t AppDatabase::clearLocalPrintRules(const QString &branchId) {
    if (branchId.isEmpty()) return deleteRows(localPrintRules());
    return deleteRows(localPrintRules(), QStringLiteral("\"branch_id\" = ?"), {branchId});
}

std::vector<Json> AppDatabase::getLocalPrintRules(const QString &branchId) {
    // Inactive rules are returned too; a caller that wants the active ones has to look at
    // is_active itself.
    const bool every = selectsEveryBranch(branchId);
    const auto rows =
        select<LocalPrintRuleEntity>(localPrintRules(), every ? QString() : QStringLiteral("\"branch_id\" = ?"),
                                     every ? none() : std::vector<SqlValue>{branchId});
    std::vector<Json> rules;
    for (const auto &row : rows)
        rules.push_back(entityToPrintRule(row));
    return rules;
}

} // namespace qiro::app
