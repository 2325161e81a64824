#pragma once

// What the support screens read and change: the filter, the summary, the
// ticket list (page 1 again on every filter change) and one conversation per
// ticket id. Each part emits changed(); failures of reloads become the part's
// error and are not raised.

#include "core/state/paged_list.h"
#include "features/support/data/support_repository.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <exception>
#include <memory>

namespace qiro::app::support {

struct SupportFilter {
    QString status = QStringLiteral("all");
    std::optional<QString> searchQuery;
    friend bool operator==(const SupportFilter &, const SupportFilter &) = default;
};

// The vendor's tickets, page by page, for one filter.
using SupportTicketList = PagedList<SupportTicket, SupportFilter>;

enum class LoadPhase { loading, data, error };

class TicketConversation : public QObject {
    Q_OBJECT
public:
    TicketConversation(class SupportState &owner, QString ticketId, QObject *parent);

    const QString &ticketId() const { return id_; }
    LoadPhase phase() const { return phase_; }
    const std::optional<TicketDetail> &detail() const { return detail_; }

    QCoro::Task<void> load();
    // In the background a failure changes nothing, and replies still on their
    // way or failed stay at the end of the thread.
    QCoro::Task<void> refresh(bool background = false);
    QCoro::Task<void> sendOptimisticReply(QList<Json> attachments, QString localId, QString text);
    QCoro::Task<void> retryReply(QString localId);
    QCoro::Task<void> close();

signals:
    void changed();

private:
    void replaceMessage(const QString &id, const SupportMessage &m);
    // Sends a reply shown as sending: it becomes the stored reply, or shows as failed.
    QCoro::Task<void> deliverReply(SupportMessage pending, QString refreshLabel);

    SupportState &owner_;
    QString id_;
    LoadPhase phase_ = LoadPhase::loading;
    std::optional<TicketDetail> detail_;
    bool started_ = false;
};

class SupportState : public QObject {
    Q_OBJECT
public:
    explicit SupportState(std::shared_ptr<SupportRepository> repository, QObject *parent = nullptr);
    ~SupportState() override;

    SupportRepository &repository() const { return *repository_; }

    const SupportFilter &filter() const { return filter_; }
    void setStatus(const QString &status);
    // Blank text clears the search; other text is kept as typed.
    void setSearch(const QString &text);

    LoadPhase summaryPhase() const { return summaryPhase_; }
    // The last summary loaded, else the built-in one.
    SupportSummary summary() const { return summary_.value_or(SupportSummary{}); }
    bool hasSummary() const { return summary_.has_value(); }
    QCoro::Task<void> refreshSummary();

    // The list the support page shows (page 1 again on every filter change).
    SupportTicketList &list() const { return *list_; }
    LoadPhase listPhase() const;
    // The tickets listed so far, with the paging of the last page.
    TicketPage tickets() const;
    bool isLoadingMore() const { return list_->isLoadingMore(); }
    void ensureLoaded();
    QCoro::Task<void> refreshList();
    // The next page; a ticket already listed is not listed twice.
    QCoro::Task<void> loadMore();

    TicketConversation &conversation(const QString &ticketId);

signals:
    void filterChanged();
    void summaryChanged();
    void listChanged();

private:
    std::shared_ptr<SupportRepository> repository_;
    SupportFilter filter_;
    LoadPhase summaryPhase_ = LoadPhase::loading;
    std::optional<SupportSummary> summary_;
    std::unique_ptr<SupportTicketList> list_;
    bool started_ = false;
    QHash<QString, TicketConversation *> conversations_;
};

} // namespace qiro::app::support
