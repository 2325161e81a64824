// qiro_service_day_waiter: one waiter's device for the service-day run. It
// signs nothing itself: it gets a waiter's token, connects to the branch's hub
// through the app's own worker client and places, cancels and settles orders
// on a schedule, holding an order and sending it again (same client order id)
// while the hub cannot be reached. Every step is one JSON line in --log.

#include "tests/lan/lan_worker_fixture.h"

#include "common/async/spawn.h"
#include "common/process/termination_signals.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QTimer>

#include <cstdio>

using namespace qiro;
namespace orders = qiro::app::orders;
using common::json::Json;

namespace {

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

struct Food {
    QString id;
    QString name;
    double price = 0;
    std::vector<orders::PlaceOrderItemModifierRequest> modifiers;
};

// Foods anywhere in the hub's menu tree: objects with an id, a name and a price.
void collectFoods(const Json &node, std::vector<Food> &out) {
    if (node.is_array()) {
        for (const Json &child : node)
            collectFoods(child, out);
        return;
    }
    if (!node.is_object()) return;
    const auto text = [&node](const char *key) {
        return node.contains(key) && node[key].is_string() ? QString::fromStdString(node[key].get<std::string>())
                                                           : QString();
    };
    const auto number = [&node](const char *key) -> std::optional<double> {
        if (!node.contains(key)) return std::nullopt;
        if (node[key].is_number()) return node[key].get<double>();
        if (node[key].is_string()) {
            bool ok = false;
            const double v = QString::fromStdString(node[key].get<std::string>()).toDouble(&ok);
            if (ok) return v;
        }
        return std::nullopt;
    };
    const QString id = text("id");
    auto price = number("price");
    if (!price) price = number("base_price");
    if (!id.isEmpty() && price && *price > 0 && !text("name").isEmpty() && !node.contains("price_adjustment")) {
        Food f{id, text("name"), *price, {}};
        for (const char *groupsKey : {"modifier_groups", "modifierGroups"})
            if (node.contains(groupsKey) && node[groupsKey].is_array())
                for (const Json &g : node[groupsKey]) {
                    if (!g.is_object()) continue;
                    const QString groupName = QString::fromStdString(g.value("name", std::string()));
                    for (const char *itemsKey : {"items", "modifier_items", "modifiers"})
                        if (g.contains(itemsKey) && g[itemsKey].is_array())
                            for (const Json &m : g[itemsKey]) {
                                if (!m.is_object() || !m.contains("id")) continue;
                                orders::PlaceOrderItemModifierRequest mod;
                                mod.modifierItemId = m["id"].is_string()
                                                         ? QString::fromStdString(m["id"].get<std::string>())
                                                         : QString::fromStdString(m["id"].dump());
                                mod.modifierName = QString::fromStdString(m.value("name", std::string()));
                                mod.modifierGroupName = groupName;
                                for (const char *p : {"price_adjustment", "price"})
                                    if (m.contains(p) && m[p].is_number()) mod.priceAdjustment = m[p].get<double>();
                                f.modifiers.push_back(mod);
                            }
                }
        out.push_back(std::move(f));
    }
    for (const auto &[key, child] : node.items())
        if (child.is_array() || child.is_object()) collectFoods(child, out);
}

class Waiter : public QObject {
public:
    Waiter(QCommandLineParser &args)
        : tag_(args.value("tag")),
          device_(args.value("device")),
          branch_(args.value("branch")),
          count_(args.value("orders").toInt()),
          seconds_(args.value("seconds").toInt()),
          rng_(args.value("seed").toUInt()),
          log_(args.value("log")),
          menuFile_(args.value("menu")),
          tablet_(args.value("vendor"), args.value("branch"), args.value("token"), args.value("device"), {}, true) {
        tablet_.cloudBase = args.value("cloud");
        hub_ = lantest::WorkerTablet::endpoint(quint16(args.value("port").toUInt()));
        hub_.ipAddress = args.value("hub");
        log_.open(QIODevice::WriteOnly | QIODevice::Append);
    }

    void say(Json line) {
        line["t"] = nowMs();
        line["dev"] = tag_.toStdString();
        log_.write(QByteArray::fromStdString(line.dump()) + '\n');
        log_.flush();
    }

    QCoro::Task<bool> ensureConnected() {
        if (tablet_.client->isConnected()) co_return true;
        co_await tablet_.client->connectToHub(hub_);
        const bool ok = tablet_.client->isConnected();
        say(Json::object({{"ev", ok ? "connected" : "connect_failed"}}));
        co_return ok;
    }

    QCoro::Task<void> run() {
        const qint64 deadline = nowMs() + qint64(seconds_) * 1000 + 240000;
        while (!co_await ensureConnected()) {
            if (nowMs() > deadline) co_return;
            co_await common::systemClock().sleep(std::chrono::seconds(2));
        }
        // The hub's menu when it holds one, else the branch's menu as the cloud listed it before the day.
        if (const std::optional<Json> tree = co_await tablet_.client->fetchMenuTree(branch_))
            collectFoods(*tree, foods_);
        if (foods_.empty()) {
            QFile file(menuFile_);
            if (file.open(QIODevice::ReadOnly)) {
                const Json menu = common::json::parseStrict(file.readAll());
                collectFoods(menu.value("foods", Json::array()), foods_);
                std::vector<orders::PlaceOrderItemModifierRequest> modifiers;
                for (const Json &g : menu.value("modifier_groups", Json::array()))
                    for (const Json &m : g.value("items", Json::array())) {
                        orders::PlaceOrderItemModifierRequest mod;
                        mod.modifierItemId = QString::fromStdString(m.value("id", std::string()));
                        mod.modifierName = QString::fromStdString(m.value("name", std::string()));
                        mod.modifierGroupName = QString::fromStdString(g.value("name", std::string()));
                        if (m.contains("price_adjustment") && m["price_adjustment"].is_number())
                            mod.priceAdjustment = m["price_adjustment"].get<double>();
                        modifiers.push_back(mod);
                    }
                for (Food &f : foods_)
                    if (f.modifiers.empty()) f.modifiers = modifiers;
            }
        }
        if (const auto tables = co_await tablet_.client->fetchTables(branch_))
            for (const Json &t : *tables)
                if (t.is_object() && t.contains("id") && t["id"].is_string())
                    tables_.push_back({QString::fromStdString(t["id"].get<std::string>()),
                                       QString::fromStdString(t.value("name", std::string()))});
        say(Json::object({{"ev", "ready"}, {"foods", foods_.size()}, {"tables", tables_.size()}}));
        if (foods_.empty()) co_return;
        const qint64 start = nowMs();
        for (int i = 1; i <= count_; ++i) {
            // Even spacing with a jitter, so two devices meet in the same second now and then.
            const qint64 due =
                start + qint64(i - 1) * seconds_ * 1000 / std::max(1, count_) + qint64(rng_.bounded(800));
            if (due > nowMs()) co_await common::systemClock().sleep(std::chrono::milliseconds(due - nowMs()));
            co_await placeOne(i);
            co_await followUps();
        }
        // What is still owed is settled before the device goes home.
        while (!pending_.empty() && nowMs() < deadline) {
            co_await followUps(true);
            if (!pending_.empty()) co_await common::systemClock().sleep(std::chrono::seconds(1));
        }
        say(Json::object({{"ev", "done"}}));
    }

private:
    struct Placed {
        QString clientId;
        QString id;
        double total = 0;
        enum class Next { none, cancel, pay, confirm, join } next = Next::none;
        int tries = 0;
        qint64 at = 0;
        QString table;
    };

    orders::PlaceOrderRequest makeOrder(int i, bool confirmed, bool paidNow, const QString &tableId,
                                        const QString &tableName) {
        orders::PlaceOrderRequest r;
        r.clientOrderId = QStringLiteral("sd_%1_%2").arg(tag_).arg(i, 4, 10, QLatin1Char('0'));
        r.branchId = branch_;
        r.status = confirmed ? QStringLiteral("confirmed") : QStringLiteral("pending");
        r.fulfillmentType = QStringLiteral("dine_in");
        if (!tableId.isEmpty()) {
            r.tableId = tableId;
            r.tableName = tableName;
        }
        const int lines = 1 + int(rng_.bounded(3));
        double subtotal = 0;
        for (int l = 0; l < lines; ++l) {
            const Food &f = foods_[rng_.bounded(int(foods_.size()))];
            orders::PlaceOrderItemRequest item;
            item.foodId = f.id;
            item.foodName = f.name;
            item.quantity = 1 + int(rng_.bounded(3));
            item.unitPrice = f.price;
            double perUnit = f.price;
            if (!f.modifiers.empty() && rng_.bounded(3) == 0) {
                item.modifiers.push_back(f.modifiers[rng_.bounded(int(f.modifiers.size()))]);
                perUnit += item.modifiers.back().priceAdjustment;
            }
            if (rng_.bounded(4) == 0) item.notes = QStringLiteral("بدون یخ");
            item.subtotal = item.totalPrice = perUnit * item.quantity;
            subtotal += item.subtotal;
            r.items.push_back(item);
        }
        r.customerNotes = QStringLiteral("SD %1 %2").arg(tag_.toUpper()).arg(i);
        r.subtotal = r.total = subtotal;
        if (paidNow) {
            r.paymentMethod = QStringLiteral("cash");
            r.paymentStatus = QStringLiteral("paid");
            r.paymentAmount = subtotal;
        }
        return r;
    }

    QCoro::Task<void> placeOne(int i) {
        // A third paid at placing; a quarter placed to wait for the till and paid at the table, then
        // confirmed; a sixth placed and cancelled; the rest confirmed at once (which settles them).
        const int roll = int(rng_.bounded(100));
        const bool paidNow = roll < 33;
        const bool waits = roll >= 33 && roll < 75;
        Placed p;
        QString tableName;
        if (!tables_.empty()) {
            const auto &t = tables_[rng_.bounded(int(tables_.size()))];
            p.table = t.first;
            tableName = t.second;
        }
        const orders::PlaceOrderRequest request = makeOrder(i, !waits, paidNow, p.table, tableName);
        p.clientId = *request.clientOrderId;
        p.total = request.total;
        if (waits)
            p.next = roll < 58 ? Placed::Next::pay : Placed::Next::cancel;
        else if (roll >= 95)
            p.next = Placed::Next::join;
        Json line = Json::object({{"ev", "place"},
                                  {"cid", p.clientId.toStdString()},
                                  {"total", p.total},
                                  {"status", request.status.toStdString()},
                                  {"paid_at_placing", paidNow},
                                  {"lines", request.items.size()}});
        int attempts = 0;
        const qint64 held = nowMs();
        // A waiter holds the order and sends it again until the hub takes it.
        while (true) {
            ++attempts;
            if (!co_await ensureConnected()) {
                co_await common::systemClock().sleep(std::chrono::seconds(2));
                if (nowMs() - held > 600000) break;
                continue;
            }
            const qint64 sent = nowMs();
            try {
                const orders::Order o = co_await tablet_.client->createOrder(request);
                p.id = o.id;
                line["id"] = o.id.toStdString();
                line["number"] = o.orderNumber ? Json(*o.orderNumber) : Json(nullptr);
                line["hub_total"] = o.total;
                if (!waits) line["confirm_ms"] = sent;
                line["done_ms"] = nowMs();
                line["ok"] = true;
                break;
            } catch (const app::lan::HubRefusal &e) {
                line["refused"] = e.status;
                line["error"] = e.what();
                if (e.status < 500) break;
            } catch (const std::exception &e) {
                line["error"] = e.what();
            }
            co_await common::systemClock().sleep(std::chrono::seconds(2));
            if (nowMs() - held > 600000) break;
        }
        line["attempts"] = attempts;
        line["held_ms"] = nowMs() - held;
        if (!line.contains("ok")) line["ok"] = false;
        say(line);
        if (!p.id.isEmpty() && p.next != Placed::Next::none) {
            p.at = nowMs() + 3000 + qint64(rng_.bounded(20000));
            pending_.push_back(p);
        }
    }

    // Payments at the table (then the order is confirmed), cancels and joins that fell due.
    QCoro::Task<void> followUps(bool all = false) {
        std::vector<Placed> due;
        std::vector<Placed> later;
        for (const Placed &p : pending_)
            (all || p.at <= nowMs() ? due : later).push_back(p);
        pending_ = later;
        for (Placed p : due) {
            if (!co_await ensureConnected()) {
                p.at = nowMs() + 3000;
                pending_.push_back(p);
                continue;
            }
            Json line = Json::object({{"cid", p.clientId.toStdString()}, {"id", p.id.toStdString()}});
            bool ok = false;
            if (p.next == Placed::Next::cancel) {
                line["ev"] = "cancel";
                ok = (co_await tablet_.client->updateOrderStatus(p.id, QStringLiteral("cancelled"))).has_value();
            } else if (p.next == Placed::Next::pay) {
                line["ev"] = "pay";
                line["amount"] = p.total;
                Json payment = Json::object({{"amount", p.total}, {"payment_method", "cash"}});
                ok = (co_await tablet_.client->recordPayment(p.id, payment)).has_value();
            } else if (p.next == Placed::Next::confirm) {
                line["ev"] = "confirm";
                const qint64 sent = nowMs();
                ok = (co_await tablet_.client->updateOrderStatus(p.id, QStringLiteral("confirmed"))).has_value();
                if (ok) line["confirm_ms"] = sent;
            } else if (p.next == Placed::Next::join && tables_.size() > 1) {
                line["ev"] = "join";
                QString other = tables_[rng_.bounded(int(tables_.size()))].first;
                if (other == p.table)
                    other = tables_[(rng_.bounded(int(tables_.size()) - 1) + 1) % tables_.size()].first;
                line["primary"] = p.table.toStdString();
                line["secondary"] = other.toStdString();
                try {
                    // Named first: GCC 12 cannot hold a braced list argument across the co_await.
                    const QStringList joined{other};
                    co_await tablet_.client->joinTables(p.table, joined, 4, QStringLiteral("occupied"));
                    ok = true;
                    co_await tablet_.client->unjoinTable(p.table, other);
                } catch (const std::exception &e) {
                    line["error"] = e.what();
                }
            } else {
                continue;
            }
            line["ok"] = ok;
            line["try"] = ++p.tries;
            say(line);
            if (ok && p.next == Placed::Next::pay) {
                p.next = Placed::Next::confirm;
                p.tries = 0;
                p.at = nowMs() + 1000 + qint64(rng_.bounded(4000));
                pending_.push_back(p);
            } else if (!ok && p.next != Placed::Next::join && p.tries < 4) {
                // Asked again a little later, as a waiter taps again when nothing came back.
                p.at = nowMs() + 5000;
                pending_.push_back(p);
            }
        }
    }

    QString tag_, device_, branch_;
    int count_ = 0;
    int seconds_ = 0;
    QRandomGenerator rng_;
    QFile log_;
    QString menuFile_;
    lantest::WorkerTablet tablet_;
    app::lan::LanDeviceInfo hub_;
    std::vector<Food> foods_;
    std::vector<std::pair<QString, QString>> tables_;
    std::vector<Placed> pending_;
};

} // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    for (const char *name : {"hub", "port", "cloud", "token", "vendor", "branch", "device", "tag", "orders", "seconds",
                             "seed", "log", "menu"})
        parser.addOption({QString::fromLatin1(name), QString::fromLatin1(name), QStringLiteral("V")});
    parser.process(app);
    Waiter waiter(parser);
    common::watchTerminationSignals(&app, [](int) { QCoreApplication::quit(); });
    common::spawn(
        [&waiter]() -> QCoro::Task<void> {
            co_await waiter.run();
            QCoreApplication::quit();
        },
        QStringLiteral("service day waiter"));
    return QGuiApplication::exec();
}
