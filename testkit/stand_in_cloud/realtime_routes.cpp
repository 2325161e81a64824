// The realtime side of the stand-in: "/broadcasting/auth" signs a channel only
// for a signed-in user of the channel's vendor, or a paired print agent's own
// channel for that agent, and events reach the app and the agents the way the
// cloud broadcasts them.

#include "common/sqlite/statement.h"
#include "testkit/stand_in_cloud/printer_routes.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

namespace qiro::testkit {

using common::json::Json;

namespace {

QString channelOf(const HttpRequest &request) {
    if (request.header("Content-Type").startsWith("application/json")) {
        try {
            const Json body = common::json::parseStrict(request.body);
            return QString::fromStdString(common::json::valueOr<std::string>(body, "channel_name", ""));
        } catch (const std::exception &) {
            return {};
        }
    }
    for (const auto &[name, value] : common::http::parseUrlEncoded(request.body))
        if (name == u"channel_name") return value;
    return {};
}

std::optional<QString> vendorOfUser(StandInCloud &cloud, const QString &userId) {
    auto st = cloud.db().prepare("SELECT vendor_id FROM users WHERE id = ?");
    st.bind(1, userId);
    if (!st.step()) return std::nullopt;
    return st.get<QString>(0);
}

} // namespace

bool mayJoinChannel(StandInCloud &cloud, const HttpRequest &request) {
    // A paired print agent joins its own channel only.
    static const QString agentChannel = QStringLiteral("private-print-agent.");
    if (const QString channel = channelOf(request); channel.startsWith(agentChannel)) {
        const auto device = standInDeviceOf(cloud, request.header("authorization"));
        return device && channel == agentChannel + *device;
    }
    const auto user = cloud.authenticatedUser(request);
    if (!user) return false;
    const auto vendor = vendorOfUser(cloud, *user);
    const QString channel = channelOf(request);
    if (!vendor || channel.isEmpty()) return false;
    const QString vendorChannel = QStringLiteral("private-vendor.") + *vendor;
    if (channel == vendorChannel) return true;
    if (channel.startsWith(vendorChannel + QStringLiteral(".branch."))) {
        const QString branch = channel.mid(vendorChannel.size() + 8);
        auto st = cloud.db().prepare(
            "SELECT 1 FROM branches b JOIN venues v ON v.id = b.venue_id WHERE b.id = ? AND v.vendor_id = ?");
        st.bind(1, branch).bind(2, *vendor);
        return st.step();
    }
    // The stand-in's people are their own employees.
    return channel == QStringLiteral("private-employee.") + *user;
}

void installRealtimeRoutes(StandInCloud &cloud) {
    StandInCloud *c = &cloud;
    cloud.fake().serveBroadcastingAuth([c](const HttpRequest &r) { return mayJoinChannel(*c, r); });
}

int publishRealtimeEvent(StandInCloud &cloud, const QString &channel, const QString &event, const Json &data) {
    const int delivered = cloud.fake().trigger(channel, event, QByteArray::fromStdString(data.dump()));
    cloud.say(QStringLiteral("[StandInCloud] realtime %1 on %2 (%3 listening)").arg(event, channel).arg(delivered));
    return delivered;
}

} // namespace qiro::testkit
