#pragma once

// The support desk's summary card (open and unread counts, working hours and
// the three direct channels) and the card of one ticket in the list.

#include "features/support/data/support_models.h"

#include <QWidget>

#include <functional>

namespace qiro::app {
class InteractionTracker;
class ToastService;
class UrlLauncher;
} // namespace qiro::app

namespace qiro::app::support {

struct HeroCardServices {
    UrlLauncher &launcher;
    ToastService &toasts;
    InteractionTracker *tracker = nullptr;
};

class SupportHeroCard : public QWidget {
    Q_OBJECT
public:
    SupportHeroCard(SupportSummary summary, HeroCardServices services, QWidget *parent = nullptr);
    const SupportSummary &summary() const { return summary_; }

    // "tel:" and the hotline's digits 0 to 9 only.
    static QString phoneLink(const QString &hotline);
    // Opens a channel: the phone link through the dialler, the chat links only
    // when they are https links.
    void openChannel(const QString &channel);

private:
    SupportSummary summary_;
    HeroCardServices s_;
};

class SupportTicketCard : public QWidget {
    Q_OBJECT
public:
    SupportTicketCard(const SupportTicket &ticket, QWidget *parent = nullptr);
    const SupportTicket &ticket() const { return ticket_; }

signals:
    void tapped(const QString &ticketId);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    SupportTicket ticket_;
};

// Shimmer-free placeholders while the first page loads.
QWidget *supportSkeleton(QWidget *parent, int height);
// Placeholders shaped like the hero card and a ticket card, under the group's one shimmer.
QWidget *supportHeroCardSkeleton(QWidget *parent);
QWidget *supportTicketCardSkeleton(QWidget *parent, qreal startOffset);

} // namespace qiro::app::support
