// The stand-in's support desk and tutorial progress: the support summary with
// its contact channels, the vendor's tickets with pictures and their
// conversations, a scripted answer from the support team a few seconds after
// each reply, and the tutorials each user has completed. A reply that names
// an idempotency key it has already stored gets the stored reply back. Kept
// in the stand-in's SQLite file.

#include "common/json/lenient.h"
#include "testkit/stand_in_cloud/kept_state.h"
#include "testkit/stand_in_cloud/route_helpers.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <QVariant>

#include <algorithm>

namespace lenient = qiro::common::json::lenient;

namespace qiro::testkit {

using namespace routes;
using common::json::Json;

namespace {

// Gives a UTC timestamp with milliseconds as text. 7200 means two hours ago, and a negative value
// gives a time ahead of now.
std::string supRouteNow(int secondsAgo = 0) {
    return s(QDateTime::currentDateTimeUtc().addSecs(-secondsAgo).toString(Qt::ISODateWithMs));
}

// One instance serves the support routes, the tutorial routes and the delayed answers. Messages
// live outside their tickets, keyed by ticket id, so a ticket and its conversation have to be kept
// in step by the code that adds them.
struct SupportStore {
    Json tickets = Json::array();    // newest first
    Json messages = Json::object();  // ticket id -> messages, oldest first
    Json replyKeys = Json::object(); // idempotency key -> stored message
    Json tutorials = Json::object(); // user id -> completed ids
    // Shared by ticket and message ids, so a number is not used twice even under different
    // prefixes. It is saved with the rest, because restarting at 1000 beside restored messages
    // would hand out ids already in use.
    int counter = 1000;
    // Read when a reply arrives, so a change affects later replies and not an answer already
    // waiting. Like the count below, it is left out of the snapshot.
    int answerDelayMs = 4000;
    int lostReplyAnswers = 0;

    // Counts up before use: from 1000 the first id with the prefix "msg-" is msg-1001.
    QString nextId(const char *prefix) { return QString::fromLatin1(prefix) + QString::number(++counter); }

    // The pointer leads into the tickets array and holds only until a ticket is added, removed or
    // moved. Look the ticket up again after any of these and in delayed code. An unknown id gives
    // nullptr.
    Json *ticket(const QString &id) {
        for (Json &t : tickets)
            if (lenient::textOr(t, "id") == id) return &t;
        return nullptr;
    }

    // Builds a message and uses up an id, but stores nothing; the caller puts it under its ticket.
    // A vendor message carries the owner's user id, while any other sender type gets the admin id
    // instead. For a vendor message 7200 seconds old, read_at is 7140 seconds ago, one minute
    // after it was created.
    Json message(const QString &ticketId, const char *sender, const QString &name, const QString &text,
                 Json attachments, int secondsAgo = 0) {
        const bool vendor = QLatin1String(sender) == QLatin1String("vendor");
        return Json::object({{"id", s(nextId("msg-"))},
                             {"ticket_id", s(ticketId)},
                             {"sender_type", sender},
                             {"sender_name", s(name)},
                             {"user_id", vendor ? Json(s(standin::kOwnerUserId)) : Json(nullptr)},
                             {"admin_id", vendor ? Json(nullptr) : Json("adm-0001")},
                             {"message", s(text)},
                             {"attachments", attachments},
                             {"read_at", vendor ? Json(supRouteNow(secondsAgo - 60)) : Json(nullptr)},
                             {"created_at", supRouteNow(secondsAgo)}});
    }

    // Appends at the end, so calls must come newest first to keep the list's order, or the caller
    // must move the ticket afterwards. An empty branch makes both branch fields null. The last
    // message is dated ten minutes after creation: an age of 7200 puts it 6600 seconds back.
    void add(const QString &id, const char *number, const char *category, const char *priority, const char *status,
             const char *subject, const QString &branch, int unread, int ageSeconds, bool assigned) {
        Json t = Json::object(
            {{"id", s(id)},
             {"ticket_number", number},
             {"vendor_id", s(standin::kVendorId)},
             {"branch_id", branch.isEmpty() ? Json(nullptr) : Json(s(branch))},
             {"branch_name", branch.isEmpty() ? Json(nullptr) : Json("شعبه مرکزی")},
             {"user_id", s(standin::kOwnerUserId)},
             {"creator_name", "مدیر کافه"},
             {"assigned_admin",
              assigned ? Json::object({{"id", "adm-0001"}, {"name", "سارا محمدی"}, {"avatar_url", nullptr}})
                       : Json(nullptr)},
             {"category", category},
             {"priority", priority},
             {"status", status},
             {"subject", subject},
             {"vendor_unread_count", unread},
             {"metadata", Json::object()},
             {"last_message_at", supRouteNow(ageSeconds - 600)},
             {"created_at", supRouteNow(ageSeconds)},
             {"updated_at", supRouteNow(ageSeconds - 600)},
             {"resolved_at", nullptr},
             {"closed_at",
              QLatin1String(status) == QLatin1String("closed") ? Json(supRouteNow(ageSeconds - 900)) : Json(nullptr)}});
        tickets.push_back(t);
    }

    // Starting content for a desk with no saved state. The three tickets are added from newest to
    // oldest, and their five messages take msg-1001 to msg-1005.
    void seed() {
        add(QStringLiteral("spt-0001"), "TK-140501", "hardware_printers", "high", "waiting_vendor",
            "چاپگر آشپزخانه فیش‌ها را نصفه چاپ می‌کند", standin::kBranchCenterId, 1,
            7200, true);
        // The admin message is 6600 seconds old to match the ticket's last_message_at, which add()
        // derives from 7200 - 600. It is also the one message the ticket counts as unread.
        messages["spt-0001"] = Json::array(
            {message(QStringLiteral("spt-0001"), "vendor", QStringLiteral("شما"),
                     QStringLiteral("از صبح فیش‌های آشپزخانه نصفه چاپ می‌شوند."),
                     Json::array(), 7200),
             message(QStringLiteral("spt-0001"), "admin", QStringLiteral("سارا محمدی"),
                     QStringLiteral("سلام، لطفا یک عکس از فیش و تنظیمات عرض کاغذ بفرستید."), Json::array(), 6600)});
        add(QStringLiteral("spt-0002"), "TK-140502", "billing", "normal", "in_progress", "تمدید اشتراک سالانه", {}, 0,
            86400 * 2, true);
        messages["spt-0002"] = Json::array({message(
            QStringLiteral("spt-0002"), "vendor", QStringLiteral("شما"),
            QStringLiteral("فاکتور تمدید اشتراک را می‌خواهم."), Json::array(), 86400 * 2)});
        add(QStringLiteral("spt-0003"), "TK-140503", "menu_catalog", "normal", "closed",
            "افزودن دسته‌بندی نوشیدنی گرم", {}, 0, 86400 * 9, false);
        messages["spt-0003"] = Json::array(
            {message(QStringLiteral("spt-0003"), "vendor", QStringLiteral("شما"),
                     QStringLiteral("چطور دسته‌بندی جدید بسازم؟"), Json::array(), 86400 * 9),
             message(QStringLiteral("spt-0003"), "system", QString(), QStringLiteral("تیکت بسته شد."), Json::array(),
                     86400 * 8)});
    }

    // What has to survive a restart. The answer delay and the count of lost answers are switches
    // for a running test and start from their defaults again.
    Json snapshot() const {
        return Json::object({{"tickets", tickets},
                             {"messages", messages},
                             {"reply_keys", replyKeys},
                             {"tutorials", tutorials},
                             {"counter", counter}});
    }
    // Replaces all the seeded content and does not merge with it. A key missing from the saved
    // object gives an empty collection, or 1000 for the counter.
    void restore(const Json &saved) {
        tickets = saved.value("tickets", Json::array());
        messages = saved.value("messages", Json::object());
        replyKeys = saved.value("reply_keys", Json::object());
        tutorials = saved.value("tutorials", Json::object());
        counter = saved.value("counter", 1000);
    }

    // Computed from the tickets on each call, so there is no separate total to keep up to date.
    // Closed and resolved tickets are not open, but their unread messages still count. The seeded
    // tickets give 2 open and 1 unread.
    Json summary() const {
        int open = 0;
        int unread = 0;
        for (const Json &t : tickets) {
            const QString status = lenient::textOr(t, "status");
            if (status != QLatin1String("closed") && status != QLatin1String("resolved")) ++open;
            unread += t.value("vendor_unread_count", 0);
        }
        return Json::object(
            {{"open_tickets_count", open},
             {"unread_messages_count", unread},
             {"channels", Json::object({{"hotline_phone", "021-9100 1234"},
                                        {"whatsapp_url", "https://wa.me/982191001234"},
                                        {"telegram_url", "https://t.me/qiro_support"},
                                        {"working_hours", "همه‌روزه از ۹ صبح تا ۱۲ شب"}})}});
    }
};

// Finds the store through a property of the cloud, which lets the free functions below work with
// just the cloud at hand. The pointer owns nothing, and it is null while no support routes are
// installed.
SupportStore *supportStoreOf(StandInCloud &cloud) {
    return static_cast<SupportStore *>(cloud.property("qiroStandInSupport").value<void *>());
}

// Attachments as stored: an uploaded picture gets the address it is served at.
Json supStoredAttachments(StandInCloud &cloud, const Json &given) {
    Json out = Json::array();
    // Anything but a list, such as the null passed for a body without attachments, becomes an
    // empty list. Entries that are not objects are dropped one by one below.
    if (!given.is_array()) return out;
    for (const Json &a : given) {
        if (!a.is_object()) continue;
        Json stored = a;
        const QString upload = lenient::textOr(a, "staged_upload_id");
        if (!upload.isEmpty())
            stored["url"] = s(cloud.baseUrl().toString() + QStringLiteral("/stand-in-media/") + upload);
        out.push_back(stored);
    }
    return out;
}

} // namespace

// Does nothing before installSupportRoutes has run. Answers whose timers are already running keep
// their old delay.
void setStandInSupportAnswerDelay(StandInCloud &cloud, int milliseconds) {
    if (SupportStore *st = supportStoreOf(cloud)) st->answerDelayMs = milliseconds;
}

// Sets the count and does not add to it, so 0 turns the losses off. Each reply stored afterwards
// uses up one, while a repeated idempotency key uses none.
void loseNextStandInSupportReplyAnswers(StandInCloud &cloud, int count) {
    if (SupportStore *st = supportStoreOf(cloud)) st->lostReplyAnswers = count;
}

void installSupportRoutes(StandInCloud &cloud) {
    auto st = std::make_shared<SupportStore>();
    // Seeding comes before the saved state is brought in, so that restoring overwrites the seeds.
    // The other way round, the seeds would wipe out what was kept.
    st->seed();
    cloud.setProperty("qiroStandInSupport", QVariant::fromValue(static_cast<void *>(st.get())));
    keepStateInDatabase(
        cloud, QStringLiteral("support_routes"), [st] { return st->snapshot(); },
        [&st](const Json &saved) { st->restore(saved); });
    cloud.keepAlive(st);
    FakeCloud &f = cloud.fake();
    // The handlers capture by value, and capturing a reference that way would copy the object it
    // names. They therefore take the cloud by pointer, and the store through a shared pointer that
    // each handler holds.
    StandInCloud *c = &cloud;
    auto authed = [c](const HttpRequest &r) { return vendorOf(*c, r).has_value(); };
    const QString base = QStringLiteral("/v1/vendor/support");
    // Works on a copy, so the conversation is joined to the answer without being written into the
    // stored ticket.
    const auto ticketWithMessages = [st](const Json &t) {
        Json out = t;
        out["messages"] = st->messages.value(lenient::textOr(t, "id").toStdString(), Json::array());
        return out;
    };

    f.answerWith("GET", base + QStringLiteral("/summary"), [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        return StandInCloud::ok(st->summary());
    });

    f.answerWith("GET", base + QStringLiteral("/tickets"), [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        // A comma-separated list: "open,closed" lets both through. Empty parts are skipped, so an
        // empty or missing status means no filter.
        const QStringList statuses = r.queryValue(u"status").split(u',', Qt::SkipEmptyParts);
        const QString search = r.queryValue(u"search").trimmed();
        Json all = Json::array();
        for (const Json &t : st->tickets) {
            if (!statuses.isEmpty() && !statuses.contains(lenient::textOr(t, "status"))) continue;
            if (!search.isEmpty() && !lenient::textOr(t, "subject").contains(search, Qt::CaseInsensitive) &&
                !lenient::textOr(t, "ticket_number").contains(search, Qt::CaseInsensitive))
                continue;
            // The preview goes on a copy, as it is derived from the conversation and would go
            // stale if it were stored. Messages are kept oldest first, so the last one is the
            // newest.
            Json row = t;
            const Json list = st->messages.value(lenient::textOr(t, "id").toStdString(), Json::array());
            row["latest_message_preview"] = list.empty() ? Json(nullptr) : list.back()["message"];
            all.push_back(row);
        }
        // A missing or unreadable per_page reads as 0 and becomes 1, and 500 becomes 100. The
        // lower bound also keeps the division for last_page away from zero.
        const int perPage = std::clamp(r.queryValue(u"per_page").toInt(), 1, 100);
        const int page = std::max(1, r.queryValue(u"page").toInt());
        const int total = static_cast<int>(all.size());
        Json items = Json::array();
        // With 3 matches and 2 per page, page 2 runs from index 2 to below 3 and holds one ticket.
        // A page past the end skips the loop and answers an empty list.
        for (int i = (page - 1) * perPage; i < std::min(total, page * perPage); ++i)
            items.push_back(all[i]);
        Json body = Json::object();
        body["data"] = items;
        // The page count is rounded up, so 3 matches at 2 per page give (3 + 1) / 2 = 2. An empty
        // result still reports one page. The total counts the matches after filtering.
        body["meta"] = Json::object({{"current_page", page},
                                     {"last_page", std::max(1, (total + perPage - 1) / perPage)},
                                     {"per_page", perPage},
                                     {"total", total}});
        return HttpResponse::json(200, QByteArray::fromStdString(body.dump()));
    });

    f.answerWith("POST", base + QStringLiteral("/tickets"), [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        const Json b = bodyOf(r);
        // Trimmed before the checks, so text of nothing but spaces is refused as empty. Both
        // checks come before nextId(), and a refused request uses up no number.
        const QString subject = lenient::textOr(b, "subject").trimmed();
        const QString message = lenient::textOr(b, "message").trimmed();
        if (subject.isEmpty()) return invalid("subject", QStringLiteral("عنوان تیکت الزامی است."));
        if (message.isEmpty()) return invalid("message", QStringLiteral("متن پیام الزامی است."));
        const QString id = st->nextId("spt-");
        const QString branch = lenient::textOr(b, "branch_id");
        const QString priority = lenient::textOr(b, "priority");
        const QString category = lenient::textOr(b, "category");
        // The converted texts are temporaries that live until the end of this statement, and add()
        // copies them into JSON within it. Keeping one of these pointers in a variable first would
        // leave it dangling.
        st->add(id, "", category.isEmpty() ? "general" : category.toUtf8().constData(),
                priority.isEmpty() ? "normal" : priority.toUtf8().constData(), "open", subject.toUtf8().constData(),
                branch, 0, 0, false);
        Json &t = st->tickets.back();
        // Taken from the counter that nextId() has just raised: spt-1006 becomes TK-140506. This
        // must run before message() below, which raises the counter again.
        t["ticket_number"] = s(QStringLiteral("TK-") + QString::number(140500 + st->counter % 1000));
        t["subject"] = s(subject);
        t["category"] = s(category.isEmpty() ? QStringLiteral("general") : category);
        t["priority"] = s(priority.isEmpty() ? QStringLiteral("normal") : priority);
        t["last_message_at"] = supRouteNow();
        // add() put the ticket last, while the list is kept newest first. The copy is needed
        // because erasing the element ends the life of the reference t, and the answer below still
        // needs the ticket.
        Json created = t;
        st->tickets.erase(st->tickets.end() - 1);
        st->tickets.insert(st->tickets.begin(), created);
        st->messages[s(id)] = Json::array({st->message(id, "vendor", QStringLiteral("شما"), message,
                                                       supStoredAttachments(*c, b.value("attachments", Json())))});
        c->say(QStringLiteral("support ticket %1 opened: %2").arg(id, subject));
        return StandInCloud::ok(created);
    });

    // Reading a ticket changes it: its unread count drops to 0, and the summary's unread total
    // falls with it.
    f.answerWith("GET", base + QStringLiteral("/tickets/{id}"), [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        Json *t = st->ticket(r.param(QStringLiteral("id")));
        if (!t) return notFound();
        (*t)["vendor_unread_count"] = 0;
        return StandInCloud::ok(ticketWithMessages(*t));
    });

    // The conversation and the unread count stay as they are. Closing a closed ticket succeeds too
    // and dates the closing anew. A later reply opens it again.
    f.answerWith("PATCH", base + QStringLiteral("/tickets/{id}/close"), [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        Json *t = st->ticket(r.param(QStringLiteral("id")));
        if (!t) return notFound();
        (*t)["status"] = "closed";
        (*t)["closed_at"] = supRouteNow();
        (*t)["updated_at"] = supRouteNow();
        return StandInCloud::ok(*t);
    });

    f.answerWith("POST", base + QStringLiteral("/tickets/{id}/reply"), [=](const HttpRequest &r) {
        if (!authed(r)) return unauthenticated();
        const QString id = r.param(QStringLiteral("id"));
        Json *t = st->ticket(id);
        if (!t) return notFound();
        const std::string key = QString::fromUtf8(r.header("idempotency-key")).toStdString();
        // Checked before anything is stored or scheduled, so a repeat adds no second message and
        // no second scripted answer. A request without the header skips this and is stored each
        // time it arrives.
        if (!key.empty() && st->replyKeys.contains(key)) return StandInCloud::ok(st->replyKeys[key]);
        const Json b = bodyOf(r);
        const Json stored = st->message(id, "vendor", QStringLiteral("شما"), lenient::textOr(b, "message"),
                                        supStoredAttachments(*c, b.value("attachments", Json())));
        st->messages[s(id)].push_back(stored);
        // Saved before the answer may be dropped below, so that a client that never saw it can
        // send the same key and get this message back.
        if (!key.empty()) st->replyKeys[key] = stored;
        // A new message reopens a closed ticket; the team looks at it.
        (*t)["status"] = "in_progress";
        (*t)["closed_at"] = nullptr;
        (*t)["last_message_at"] = supRouteNow();
        // Weak references, so that a waiting answer does not keep the store alive. The timer also
        // has the cloud as its context, and Qt does not run it once the cloud is destroyed.
        QPointer<StandInCloud> cloudRef(c);
        std::weak_ptr<SupportStore> weak = st;
        QTimer::singleShot(st->answerDelayMs, c, [cloudRef, weak, id] {
            auto store = weak.lock();
            if (!cloudRef || !store) return;
            // Looked up again by id, because a ticket opened during the delay shifts the array and
            // the pointer held by the handler would no longer fit.
            Json *ticket = store->ticket(id);
            if (!ticket) return;
            // One answer per stored reply: two quick replies bring two answers and raise the
            // unread count by 2. Each one also sets the ticket to waiting_vendor.
            store->messages[s(id)].push_back(store->message(
                id, "admin", QStringLiteral("سارا محمدی"),
                QStringLiteral(
                    "پیام شما رسید. همکاران ما موضوع را بررسی کردند؛ لطفا برنامه را یک بار ببندید و "
                    "دوباره باز کنید. اگر مشکل ماند همین‌جا خبر دهید."),
                Json::array()));
            (*ticket)["status"] = "waiting_vendor";
            (*ticket)["vendor_unread_count"] = (*ticket).value("vendor_unread_count", 0) + 1;
            (*ticket)["last_message_at"] = supRouteNow();
            cloudRef->say(QStringLiteral("support team answered ticket %1").arg(id));
            // Kept like any other change.
            emit cloudRef->fake().requestRecorded(QStringLiteral("/v1/vendor/support/scripted-answer"));
        });
        // The loss comes last on purpose: the reply is stored and its answer scheduled, yet the
        // connection drops. That is the case in which a client must retry with the same key.
        if (st->lostReplyAnswers > 0) {
            --st->lostReplyAnswers;
            return HttpResponse::drop();
        }
        return StandInCloud::ok(stored);
    });

    // Tutorial progress, per signed-in user.
    const QString progress = QStringLiteral("/v1/vendor/tutorial-progress");
    f.answerWith("GET", progress, [=](const HttpRequest &r) {
        const std::optional<QString> user = c->authenticatedUser(r);
        if (!user) return unauthenticated();
        return StandInCloud::ok(Json::object({{"completed", st->tutorials.value(s(*user), Json::array())}}));
    });
    f.answerWith("PATCH", progress, [=](const HttpRequest &r) {
        const std::optional<QString> user = c->authenticatedUser(r);
        if (!user) return unauthenticated();
        const QString id = lenient::textOr(bodyOf(r), "completed_id");
        if (id.isEmpty()) return invalid("completed_id", QStringLiteral("شناسه الزامی است."));
        // A user's first change creates a null entry here, which the next line turns into a list.
        // The reference leads into the store, so the edits below need no writing back.
        Json &list = st->tutorials[s(*user)];
        if (!list.is_array()) list = Json::array();
        // Completing the same tutorial twice leaves one entry, so the request can be repeated.
        if (std::find(list.begin(), list.end(), Json(s(id))) == list.end()) list.push_back(s(id));
        return StandInCloud::ok(Json::object({{"completed", list}}));
    });
    f.answerWith("DELETE", progress + QStringLiteral("/{id}"), [=](const HttpRequest &r) {
        const std::optional<QString> user = c->authenticatedUser(r);
        if (!user) return unauthenticated();
        const Json id = s(r.param(QStringLiteral("id")));
        Json &list = st->tutorials[s(*user)];
        if (!list.is_array()) list = Json::array();
        // Removes the id wherever it occurs. An id that is not in the list changes nothing and
        // gets the same kind of answer, the user's remaining list.
        list.erase(std::remove(list.begin(), list.end(), id), list.end());
        return StandInCloud::ok(Json::object({{"completed", list}}));
    });
}

} // namespace qiro::testkit
