/*
 * Offers a search field with a list of hits below it and emits the one picked. Typing restarts a
 * timer and submitting skips it; both end in search(), a coroutine that awaits the geocoder,
 * stores the hits in results_ and has showResults() rebuild the rows. generation_ marks the latest
 * request, so an answer that was overtaken or cancelled is dropped. searching_ counts the requests
 * still out and drives the spinner. After any change to results_, showResults() must run, as the
 * rows hold indexes into it.
 */
#include "shared/components/location_search_box.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include "common/async/spawn.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/components/app_text_field.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/paint_utils.h"
#include "shared/widgets/themed_label.h"

namespace qiro::app {

namespace {

// The results' rounded panel.
class ResultsPanel : public QWidget {
public:
    explicit ResultsPanel(QWidget *parent) : QWidget(parent) {}
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // Inset by 1 px so the outline is not cut off at the widget's edge.
        path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
        p.fillPath(path, t.colors.surface);
        p.setPen(QPen(t.colors.outlineVariant, 1));
        p.drawPath(path);
    }
};

// One hit: title and, when present, its second line.
class ResultRow : public QWidget {
public:
    ResultRow(const LocationSearchResult &r, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent), onTap_(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(AppSpacing::insets(AppSpacing::ml, AppSpacing::sm));
        row->setSpacing(AppSpacing::m);
        auto *pin = new AppIconButton(AppIcon::locationOn, 18, 20, roles::onSurfaceVariant, this);
        // The pin is a button and would keep the click for itself; passing mouse events through
        // lets a tap on it reach the row.
        pin->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(pin, 0, Qt::AlignVCenter);
        auto *l = new QVBoxLayout;
        l->setSpacing(AppSpacing::xxs);
        row->addLayout(l, 1);
        auto *title = new ThemedLabel(
            r.title, AppTypography::font(14, 600), [](const ThemeData &t) { return t.colors.onSurface; }, this);
        title->setElide(true);
        l->addWidget(title);
        // A hit without a second line gets no empty label, so its row stays one line high.
        if (r.subtitle) {
            auto *sub = new ThemedLabel(
                *r.subtitle, AppTypography::font(12), [](const ThemeData &t) { return t.colors.onSurfaceVariant; },
                this);
            sub->setElide(true);
            l->addWidget(sub);
        }
    }

protected:
    void mouseReleaseEvent(QMouseEvent *) override {
        // The tap leads to pick(), which clears the rows, this one among them; keep the call as
        // the last step here.
        if (onTap_) onTap_();
    }

private:
    std::function<void()> onTap_;
};

} // namespace

LocationSearchBox::LocationSearchBox(GavrelGeocodingService &geocoder, Centre centre, QWidget *parent)
    : QWidget(parent), geocoder_(geocoder), centre_(std::move(centre)) {
    setObjectName(QStringLiteral("location_search_box"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(AppSpacing::s);
    field_ = new AppTextField(nullptr, this);
    field_->setObjectName(QStringLiteral("location_search_field"));
    field_->setHint(QStringLiteral("جستجوی شهر، استان، منطقه..."));
    field_->setPrefixIcon(AppIcon::search);
    field_->setTextInputAction(AppTextInputAction::search);
    field_->setFillColor(AppTheme::of(this).colors.surface);
    l->addWidget(field_);
    list_ = new ResultsPanel(this);
    list_->setObjectName(QStringLiteral("location_search_results"));
    list_->setMaximumHeight(260);
    rows_ = new QVBoxLayout(list_);
    rows_->setContentsMargins(AppSpacing::insets(0, AppSpacing::xs));
    rows_->setSpacing(0);
    list_->hide();
    l->addWidget(list_);
    debounce_ = new QTimer(this);
    debounce_->setSingleShot(true);
    // A search 750 ms after the last keystroke, not one per letter.
    debounce_->setInterval(750);
    // The text is read when the timer fires, not when it was started, so the search uses the
    // latest input.
    connect(debounce_, &QTimer::timeout, this,
            [this] { common::spawn(search(field_->text().trimmed()), QStringLiteral("location search")); });
    clear_ = new AppIconButton(AppIcon::close, 18, 28, roles::onSurfaceVariant, this);
    clear_->setObjectName(QStringLiteral("location_search_clear"));
    clear_->setAccessibleName(QStringLiteral("پاک کردن"));
    // Shown by the controller's text signal for any text that is not empty, spaces included,
    // although spaces alone start no search.
    clear_->hide();
    connect(clear_, &QAbstractButton::clicked, this, [this] { clearSearch(); });
    field_->setSuffixWidget(clear_);
    connect(field_, &AppTextField::changed, this, [this](const QString &text) {
        // Stopped before the text is looked at, so emptying the field also cancels a search that
        // was still waiting.
        debounce_->stop();
        if (!text.trimmed().isEmpty()) {
            debounce_->start();
            return;
        }
        // Nothing left to look for: the hits go at once, with no search sent,
        // and a search still out cannot bring them back.
        ++generation_;
        searching_ = 0;
        showSearching();
        if (!results_.isEmpty()) {
            results_.clear();
            showResults();
        }
    });
    // Typed or set, the text decides whether there is anything to clear.
    if (AppTextController *text = field_->controller())
        connect(text, &AppTextController::textChanged, clear_,
                [this](const QString &now) { clear_->setVisible(!now.isEmpty()); });
    // Stopping the timer keeps the same query from being sent a second time when the delay runs
    // out.
    connect(field_, &AppTextField::submitted, this, [this](const QString &text) {
        debounce_->stop();
        common::spawn(search(text.trimmed()), QStringLiteral("location search"));
    });
}

// A suspended search() holds its own copy of alive_ and reads the flag on resuming, before it
// touches any member.
LocationSearchBox::~LocationSearchBox() { *alive_ = false; }

// Drops text, hits, the waiting timer and interest in any request still out. The request itself is
// not aborted; its answer fails the generation check in search().
void LocationSearchBox::clearSearch() {
    debounce_->stop();
    ++generation_; // an answer still out is no longer wanted
    searching_ = 0;
    if (field_->controller()) field_->controller()->clear();
    clear_->hide();
    results_.clear();
    showSearching();
    showResults();
}

// Takes the focus away and closes the list but keeps the text. With no hits on show it returns
// early, so resultsChanged is not emitted for nothing.
void LocationSearchBox::dismiss() {
    if (QWidget *focused = QApplication::focusWidget(); focused && field_->isAncestorOf(focused)) focused->clearFocus();
    if (results_.isEmpty()) return;
    results_.clear();
    showResults();
}

void LocationSearchBox::showSearching() {
    // The search icon gives way to a turning ring while a search is out.
    const bool searching = searching_ > 0;
    // Acts only when the state flips: a second request, taking the count from 1 to 2, leaves the
    // ring in place instead of building a new one.
    if (searching == spinnerShown_) return;
    spinnerShown_ = searching;
    if (searching) {
        auto *ring = new AppSpinner(18, 2, AppTheme::of(this).colors.primary);
        ring->setObjectName(QStringLiteral("location_search_spinner"));
        field_->setPrefixWidget(ring);
    } else {
        field_->setPrefixIcon(AppIcon::search);
    }
}

// The query is taken by value because the coroutine outlives the caller's string. Say request 1 is
// out and request 2 starts: when 1 answers, the count falls from 2 to 1, the ring stays and its
// hits are dropped as 1 != 2; when 2 answers, the ring goes and its hits are shown.
QCoro::Task<void> LocationSearchBox::search(QString query) {
    // Every call outdates the answers still out, an empty one included.
    const int mine = ++generation_;
    if (query.isEmpty()) co_return;
    const auto alive = alive_;
    const GeoPoint at = centre_ ? centre_() : GeoPoint{};
    ++searching_;
    showSearching();
    QList<LocationSearchResult> hits = co_await geocoder_.searchLocations(query, at.latitude, at.longitude);
    if (!*alive) co_return;
    // clearSearch() and emptying the field reset the count to 0 with requests still out, so a late
    // answer must not take it below 0.
    if (searching_ > 0) --searching_;
    showSearching();
    if (mine != generation_) co_return; // a later search answers
    results_ = std::move(hits);
    showResults();
}

void LocationSearchBox::pick(int index) {
    if (index < 0 || index >= results_.size()) return;
    // Copied, since clearing results_ destroys the element. The signal goes out last, when the
    // list is already closed.
    const LocationSearchResult chosen = results_[index];
    field_->clearFocus();
    results_.clear();
    ++generation_; // a search still out is no longer wanted
    showResults();
    emit picked(chosen);
}

// Rebuilds all rows from results_. Each row captures its index by value, which stays right only
// until results_ changes again.
void LocationSearchBox::showResults() {
    clearLayout(rows_);
    for (int i = 0; i < results_.size(); ++i) {
        if (i > 0) {
            auto *divider = new QFrame(list_);
            divider->setFrameShape(QFrame::HLine);
            divider->setFixedHeight(1);
            divider->setStyleSheet(QStringLiteral("background: rgba(128,128,128,0.2); border: none;"));
            rows_->addWidget(divider);
        }
        rows_->addWidget(new ResultRow(
            results_[i], [this, i] { pick(i); }, list_));
    }
    list_->setVisible(!results_.isEmpty());
    adjustSize();
    // Emitted for an empty list too, so listeners also learn that the box has shrunk.
    emit resultsChanged();
}

} // namespace qiro::app
