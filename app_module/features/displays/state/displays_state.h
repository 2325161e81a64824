#pragma once

// The displays list (every page, through the cloud's paging), and the writes
// pages call: each success drops the cached display answers and reloads the list.

#include "core/state/paged_list.h"
#include "features/displays/data/displays_api.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace qiro::app {
class ApiCacheService;
class CacheInvalidationRegistry;
class InteractionTracker;
class UndoDeleteManager;
} // namespace qiro::app

namespace qiro::app::displays {

// The list's key: the cloud filters branch and raw status; the search is applied here.
struct DisplaysListQuery {
    std::optional<QString> branchId;
    std::optional<QString> connectionStatus;
    QString search;
    bool operator==(const DisplaysListQuery &) const = default;
    bool hasFilter() const { return branchId || connectionStatus || !search.trimmed().isEmpty(); }
};

using DisplaysList = PagedList<DigitalDisplay, DisplaysListQuery>;

// Whether a display matches a search (name, device id or pairing code, ignoring case).
bool displayMatchesSearch(const DigitalDisplay &display, const QString &search);

class DisplaysState {
public:
    DisplaysState(ApiClient &client, ApiCacheService *cache, UndoDeleteManager &undo, InteractionTracker *tracker);
    ~DisplaysState();
    DisplaysState(const DisplaysState &) = delete;
    DisplaysState &operator=(const DisplaysState &) = delete;

    DisplaysRepository &repository() { return repository_; }
    DisplaysList &list() { return *list_; }
    InteractionTracker *tracker() const { return tracker_; }

    QCoro::Task<DigitalDisplay> pairDisplay(std::optional<QString> branchId, std::optional<QString> name, QString code);
    QCoro::Task<DigitalDisplay> updateDisplayBasic(QString id, QString name);
    QCoro::Task<DigitalDisplay> updateDisplaySetup(QString id, Json body);
    QCoro::Task<DigitalDisplay> updateDisplayAppearance(QString id, Json body);
    QCoro::Task<DigitalDisplay> updateDisplayMenus(QString id, std::optional<QStringList> ids, QString mode);
    QCoro::Task<DigitalDisplay> updateDisplayOverrides(QString id, Json body);
    QCoro::Task<Json> uploadDisplayBackgroundImage(QString id, std::optional<QByteArray> bytes,
                                                   std::optional<QString> fileName,
                                                   std::optional<QString> stagedUploadId);
    QCoro::Task<void> regenerateToken(QString id);
    QCoro::Task<void> setDisplayEnabled(QString id, bool enabled);
    // Leaves the list at once; the DELETE goes only when the undo time ends.
    void deleteDisplayWithUndo(QWidget *context, const std::optional<QString> &name, const QString &id,
                               const std::optional<DigitalDisplay> &display);
    void invalidate(const QString &id = {});

private:
    DisplaysRepository repository_;
    ApiCacheService *cache_;
    UndoDeleteManager &undo_;
    InteractionTracker *tracker_;
    std::unique_ptr<DisplaysList> list_;
};

} // namespace qiro::app::displays
