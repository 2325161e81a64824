#include "features/support/presentation/support_hub_page.h"

#include "common/async/abandoned.h"
#include "common/async/clock.h"
#include "common/async/spawn.h"
#include "core/analytics/interaction_tracker.h"
#include "core/ui_presentation/router.h"
#include "features/auth/domain/vendor_context_state.h"
#include "features/auth/state/vendor_context_controller.h"
#include "features/feature_kit/app_services.h"
#include "features/support/presentation/support_cards.h"
#include "features/support/presentation/support_ui.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/chip_row.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace qiro::app::support {

namespace {

class SupScrim : public QWidget {
public:
    explicit SupScrim(QWidget *parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, 110));
    }
};

} // namespace

SupportHubPage::SupportHubPage(SupportPageDeps deps, QWidget *parent) : QWidget(parent), d_(deps) {
    setObjectName(QStringLiteral("support_hub_page"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 12, 16, 12);
    outer->setSpacing(8);
    auto *head = new QHBoxLayout;
    auto *back = new AppIconButton(AppIcon::arrowBack, 22, 40, {}, this);
    back->setObjectName(QStringLiteral("support_back"));
    back->setTooltip(QStringLiteral("بازگشت"));
    connect(back, &QAbstractButton::clicked, this, [this] {
        if (Router *r = d_.app.router()) r->go(QStringLiteral("/settings"));
    });
    head->addWidget(back);
    auto *title = new SupLabel(QStringLiteral("مرکز پشتیبانی و راهنمایی"), this, SupLabel::Tone::normal, 20, true);
    title->setObjectName(QStringLiteral("support_title"));
    title->setWordWrap(true);
    head->addWidget(title, 1);
    auto *newTicket =
        supButton(QStringLiteral("تیکت جدید"), QStringLiteral("support_new_ticket"), this, AppButtonType::primary);
    connect(newTicket, &QAbstractButton::clicked, this, [this] { openNewTicket(); });
    newTicket_ = newTicket;
    head->addWidget(newTicket_);
    outer->addLayout(head);
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("support_search"));
    search_->setPlaceholderText(QStringLiteral("جستجو در شماره یا عنوان تیکت..."));
    search_->setClearButtonEnabled(true);
    outer->addWidget(search_);
    debounce_ = d_.app.clock().createTimer();
    connect(debounce_.get(), &common::Timer::timeout, this, [this] { d_.state.setSearch(pendingSearch_); });
    connect(search_, &QLineEdit::textChanged, this, [this](const QString &text) {
        pendingSearch_ = text;
        debounce_->stop();
        debounce_->start(std::chrono::milliseconds(350), true);
    });
    auto *chipsHolder = new ChipRow({}, 0, this);
    struct Chip {
        const char *key;
        const char *label;
    };
    const Chip rows[] = {{"all", "همه تیکت‌ها"},
                         {"in_progress", "در حال بررسی"},
                         {"waiting_vendor", "منتظر پاسخ من"},
                         {"open", "باز"},
                         {"resolved,closed", "حل شده و بسته"}};
    for (const Chip &c : rows) {
        auto *chip = new SupChip(QString::fromUtf8(c.label), chipsHolder->content());
        const QString key = QString::fromLatin1(c.key);
        chip->setObjectName(QStringLiteral("support_chip_") + QString(key).replace(u',', u'_'));
        chip->setProperty("statusKey", key);
        connect(chip, &QPushButton::clicked, this, [this, key] { d_.state.setStatus(key); });
        chipsHolder->addChip(chip);
        chips_ << chip;
    }
    outer->addWidget(chipsHolder);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("support_scroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body_ = new QWidget(scroll_);
    body_->setObjectName(QStringLiteral("support_body"));
    new QVBoxLayout(body_);
    scroll_->setWidget(body_);
    outer->addWidget(scroll_, 1);
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (scroll_->verticalScrollBar()->maximum() - value <= 200)
            common::spawn(
                [state = QPointer<SupportState>(&d_.state)]() -> QCoro::Task<void> {
                    if (!state) co_return;
                    try {
                        co_await state->loadMore();
                    } catch (const common::WaitAbandoned &) {
                        throw;
                    } catch (...) {
                        // Asked again on the next scroll near the end.
                    }
                },
                QStringLiteral("support more tickets"));
    });
    connect(&d_.state, &SupportState::listChanged, this, [this] { rebuild(); });
    connect(&d_.state, &SupportState::summaryChanged, this, [this] { rebuild(); });
    connect(&d_.state, &SupportState::filterChanged, this, [this] { rebuild(); });
    connect(&d_.app.vendorContext(), &StateBase::changed, this, [this] { rebuild(); });
    d_.app.interactionTracker().trackView(QStringLiteral("support_hub"), QStringLiteral("support"));
    rebuild();
    d_.state.ensureLoaded();
}

SupportHubPage::~SupportHubPage() {
    // The layers stand on the window, not on the page.
    for (const Layer &l : layers_)
        delete l.scrim.data();
}

void SupportHubPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (window() != this) window()->installEventFilter(this);
}

bool SupportHubPage::canManage() const { return d_.app.vendorContext().state().canManage(QStringLiteral("support")); }

void SupportHubPage::openNewTicket() {
    d_.app.interactionTracker().trackClick(QStringLiteral("open_new_ticket_button"), QStringLiteral("support"));
    presentSheet(new NewTicketSheet(sheetDeps()));
}

QCoro::Task<void> SupportHubPage::pullToRefresh() {
    SupportState &state = d_.state;
    co_await state.refreshList();
    co_await state.refreshSummary();
}

void SupportHubPage::rebuild() {
    const SupportFilter &f = d_.state.filter();
    for (QPushButton *chip : chips_)
        chip->setChecked(chip->property("statusKey").toString() == f.status);
    newTicket_->setVisible(canManage());
    auto *l = static_cast<QVBoxLayout *>(body_->layout());
    clearLayout(l);
    const LoadPhase list = d_.state.listPhase();
    if (list == LoadPhase::loading) {
        l->addWidget(supportSkeleton(body_, 104));
        for (int i = 0; i < 3; ++i)
            l->addWidget(supportSkeleton(body_, 118));
        l->addStretch(1);
        return;
    }
    if (list == LoadPhase::error) {
        auto *error =
            new SupPanel(body_, 12, [](const ThemeData &t) { return qMakePair(t.colors.errorContainer, QColor()); });
        error->setObjectName(QStringLiteral("support_error"));
        auto *ev = new QVBoxLayout(error);
        ev->addWidget(new SupLabel(QStringLiteral("بارگذاری اطلاعات پشتیبانی با خطا مواجه شد."), error,
                                   SupLabel::Tone::danger, 13, true));
        l->addWidget(error);
        l->addStretch(1);
        return;
    }
    if (d_.state.summaryPhase() == LoadPhase::loading && !d_.state.hasSummary())
        l->addWidget(supportSkeleton(body_, 104));
    else
        l->addWidget(new SupportHeroCard(
            d_.state.summary(),
            HeroCardServices{d_.app.urlLauncher(), d_.app.toastService(), &d_.app.interactionTracker()}, body_));
    const TicketPage &page = d_.state.tickets();
    if (page.items.isEmpty()) {
        auto *empty = new QWidget(body_);
        empty->setObjectName(QStringLiteral("support_empty"));
        auto *ev = new QVBoxLayout(empty);
        ev->setContentsMargins(0, 32, 0, 0);
        auto *icon = new SupLabel(QStringLiteral("●"), empty, SupLabel::Tone::accent, 36);
        icon->setAlignment(Qt::AlignCenter);
        ev->addWidget(icon);
        auto *title = new SupLabel(QStringLiteral("تیکتی ثبت نشده است"), empty, SupLabel::Tone::normal, 15, true);
        title->setAlignment(Qt::AlignCenter);
        ev->addWidget(title);
        const bool filtered = f.status != QLatin1String("all") || f.searchQuery.has_value();
        auto *text = new SupLabel(filtered ? QStringLiteral("هیچ تیکتی با فیلترهای انتخاب شده یافت نشد.")
                                           : QStringLiteral("در صورت بروز هرگونه مشکل یا سوال در استفاده از سامانه، "
                                                            "تیکت جدید ثبت کنید."),
                                  empty, SupLabel::Tone::muted, 12);
        text->setObjectName(QStringLiteral("support_empty_text"));
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        ev->addWidget(text);
        if (canManage()) {
            auto *first = supButton(QStringLiteral("ثبت اولین تیکت"), QStringLiteral("support_first_ticket"), empty,
                                    AppButtonType::primary);
            connect(first, &QAbstractButton::clicked, this, [this] { openNewTicket(); });
            ev->addWidget(first, 0, Qt::AlignHCenter);
        }
        l->addWidget(empty);
    }
    for (const SupportTicket &t : page.items) {
        auto *card = new SupportTicketCard(t, body_);
        connect(card, &SupportTicketCard::tapped, this, [this, t](const QString &id) {
            d_.app.interactionTracker().trackClick(QStringLiteral("ticket_") + id, QStringLiteral("support"));
            openTicketConversation(sheetDeps(), t);
        });
        l->addWidget(card);
    }
    if (page.hasMore) {
        auto *more = new SupLabel(QStringLiteral("…"), body_, SupLabel::Tone::muted, 18);
        more->setObjectName(QStringLiteral("support_more"));
        more->setAlignment(Qt::AlignCenter);
        l->addWidget(more);
    }
    l->addStretch(1);
}

void SupportHubPage::presentSheet(QWidget *sheet) {
    Layer layer;
    // Over the whole window, the shell's bars included.
    auto *scrim = new SupScrim(window());
    scrim->setObjectName(QStringLiteral("support_layer"));
    scrim->installEventFilter(this);
    auto *scroll = new QScrollArea(scrim);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *panel =
        new SupPanel(nullptr, 18, [](const ThemeData &t) { return qMakePair(t.colors.surface, t.dividerColor); });
    panel->setObjectName(QStringLiteral("support_sheet_panel"));
    auto *pv = new QVBoxLayout(panel);
    pv->setContentsMargins(0, 0, 0, 0);
    sheet->setParent(panel);
    pv->addWidget(sheet);
    scroll->setWidget(panel);
    layer.scrim = scrim;
    layer.panel = scroll;
    layer.sheet = sheet;
    layers_ << layer;
    placeLayers();
    scrim->show();
    scrim->raise();
}

void SupportHubPage::closeSheet(QWidget *sheet) {
    for (int i = 0; i < layers_.size(); ++i) {
        if (layers_[i].sheet != sheet) continue;
        while (layers_.size() > i) {
            Layer l = layers_.takeLast();
            if (l.scrim) {
                l.scrim->hide();
                l.scrim->deleteLater();
            }
        }
        return;
    }
}

QWidget *SupportHubPage::topSheet() const {
    for (int i = layers_.size() - 1; i >= 0; --i)
        if (layers_[i].sheet) return layers_[i].sheet;
    return nullptr;
}

void SupportHubPage::placeLayers() {
    for (const Layer &l : layers_) {
        if (!l.scrim || !l.panel) continue;
        const QWidget *area = l.scrim->parentWidget();
        l.scrim->setGeometry(area->rect());
        const int width = area->width();
        const int height = area->height() - 40; // below the title bar
        const int w = std::min(width - 16, 720);
        const int h = std::min(height - 24, std::max(320, l.panel->widget()->sizeHint().height() + 4));
        const bool conversation = l.sheet && l.sheet->objectName() == QLatin1String("support_conversation_sheet");
        const int panelHeight = conversation ? height - 24 : h;
        l.panel->setGeometry((width - w) / 2, area->height() - panelHeight - 8, w, panelHeight);
    }
}

void SupportHubPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeLayers();
}

bool SupportHubPage::eventFilter(QObject *watched, QEvent *event) {
    if (watched == window() && event->type() == QEvent::Resize) placeLayers();
    // A tap on the dimmed area closes the sheet on top.
    if (event->type() == QEvent::MouseButtonRelease && !layers_.isEmpty() && watched == layers_.last().scrim) {
        auto *me = static_cast<QMouseEvent *>(event);
        if (layers_.last().panel && !layers_.last().panel->geometry().contains(me->position().toPoint()))
            closeSheet(layers_.last().sheet);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace qiro::app::support
