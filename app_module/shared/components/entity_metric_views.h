#pragma once

#include <QColor>
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QWidget>

#include <functional>
#include <optional>

#include "core/errors/api_response.h"
#include "shared/widgets/app_icons.h"

namespace qiro::app {

struct ThemeData;

// The metrics of one entity from the ranking report.
struct VendorRankingItem {
    QString id, name;
    double utilityScore = 0;
    int viewsCount = 0, clicksCount = 0, ordersCount = 0;
    double totalRevenue = 0;

    // Absent keys read as ""/0; a value of another kind throws JsonError.
    static VendorRankingItem fromJson(const Json &j);
};

// The cloud's ranking report of one resource; non-object items are skipped.
struct VendorRankingReport {
    QList<VendorRankingItem> items;
    static VendorRankingReport fromJson(const Json &j);
    // The item of `entityId`, or none.
    std::optional<VendorRankingItem> find(const QString &entityId) const;
};

// Which entity's metrics: a resource ("foods", "ingredients", ...) and an id.
struct EntityMetricKey {
    QString resource, entityId;
    bool operator==(const EntityMetricKey &) const = default;
};

// Where the views read metrics (the analytics feature fills it). The task
// throws when the lookup fails; none means no analytics yet.
class EntityMetricSource {
public:
    virtual ~EntityMetricSource() = default;
    virtual QCoro::Task<std::optional<VendorRankingItem>> metric(QString resource, QString entityId) = 0;
};

class ApiClient;

// Reads "/v1/vendor/analytics/rankings?resource=..." and picks one entity.
class RankingsRepository : public EntityMetricSource {
public:
    explicit RankingsRepository(ApiClient &api) : api_(api) {}
    QCoro::Task<ApiResponse<VendorRankingReport>> getRankings(QString resource);
    QCoro::Task<std::optional<VendorRankingItem>> metric(QString resource, QString entityId) override;

private:
    ApiClient &api_;
};

struct KpiItem {
    AppIcon icon;
    QString label;
    QString value;
    QColor accent;
};

struct EntityMetricRules {
    static QColor scoreColor(double score, const ThemeData &t);
    static QString verdict(double score);
    static QString scoreText(double score); // one decimal and "%"
    static QList<KpiItem> figures(const QString &resource, const VendorRankingItem &item, bool forTab);
    static int gridColumns(int availableWidth) { return availableWidth > 500 ? 3 : 2; }
};

using MetricViewTracker =
    std::function<void(const QString &entityId, const QString &entityType, const QJsonObject &meta)>;

// Compact analytics card of a detail page, and the full analytics tab.
class EntityMetricView : public QWidget {
    Q_OBJECT
public:
    enum class Kind { card, tab };
    enum class State { loading, failed, empty, record };

    EntityMetricView(Kind kind, EntityMetricSource &source, QString resource, QString entityId,
                     MetricViewTracker tracker = {}, QWidget *parent = nullptr);
    State state() const { return state_; }
    // The entity's name, as the page that shows it knows it; the figures come by id.
    void setEntityName(QString name) { entityName_ = std::move(name); }
    const QString &entityName() const { return entityName_; }
    void reload();
    // The app's usage tracker, for every view whose caller passes none; the
    // owner clears it when it goes (a later owner's stays).
    static void setAppTracker(const void *owner, MetricViewTracker tracker);
    static void clearAppTracker(const void *owner);
    int viewsReported() const { return reported_ ? 1 : 0; }

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    QCoro::Task<void> load();
    void build();
    Kind kind_;
    EntityMetricSource &source_;
    QString resource_, entityId_, entityName_;
    MetricViewTracker tracker_;
    State state_ = State::loading;
    std::optional<VendorRankingItem> item_;
    bool reported_ = false;
    QWidget *body_ = nullptr;
    int builtColumns_ = 0;
};

} // namespace qiro::app
