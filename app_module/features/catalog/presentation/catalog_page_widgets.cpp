/*
 * Turns catalog records into card data and assembles the small widgets that catalog pages are made
 * of, from labels and button rows to page frames and detail cards. The card converters are plain
 * copies that replace absent optionals with empty values. Widgets created without a parent get one
 * when they are added to a layout, so callers must place what they receive. The attach flow is a
 * coroutine that reports its own errors as toasts and gives its caller only a bool.
 */
#include "features/catalog/presentation/catalog_page_widgets.h"
#include "core/errors/network_exception_mapper.h"
#include "core/theme/app_spacing.h"

#include "core/errors/app_error.h"
#include "core/errors/offline_sync_queued_exception.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/components/entity_cards.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/unauthorized_page_view.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/page_states.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QLayout>
#include <QPointer>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace qiro::app::catalog::parts {

ThemedLabel *text(const QString &value, int size, int weight, bool muted, QWidget *parent) {
    // The colour is passed as a function of the theme, not as a fixed value, so the label can
    // resolve it from whichever ThemeData it is given.
    auto *l = new ThemedLabel(
        value, AppTypography::font(size, weight),
        [muted](const ThemeData &t) { return muted ? t.colors.onSurfaceVariant : t.colors.onSurface; }, parent);
    l->setWordWrap(true);
    return l;
}

ThemedLabel *heading(const QString &value, int size, QWidget *parent) { return text(value, size, 700, false, parent); }

// An exception_ptr can only be examined by rethrowing it, so the type test is done by the catch
// clauses. The pointer must not be null, because rethrowing a null one is undefined.
bool isOfflineQueued(const std::exception_ptr &e) {
    try {
        std::rethrow_exception(e);
    } catch (const OfflineSyncQueuedException &) {
        return true;
    } catch (...) {
    }
    return false;
}

// Works like isOfflineQueued, with the same need for a non-null pointer; an exception that isn't
// an AppError gives nullopt.
std::optional<int> httpStatusOf(const std::exception_ptr &e) {
    try {
        std::rethrow_exception(e);
    } catch (const AppError &err) {
        return err.statusCode();
    } catch (...) {
    }
    return std::nullopt;
}

namespace {

// A row of buttons that turns into a column when its width can't hold them side by side. Packed
// rows keep the buttons at their natural width, the others share the full width equally.
class CatalogButtonRow : public QWidget {
public:
    // Only whether sideBySide is empty matters: any alignment flag selects the packed form, and
    // which flag it is makes no difference.
    CatalogButtonRow(QList<AppButton *> buttons, Qt::Alignment sideBySide)
        : buttons_(std::move(buttons)), packed_(sideBySide != Qt::Alignment()) {
        box_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
        box_->setContentsMargins(0, 0, 0, 0);
        box_->setSpacing(packed_ ? AppSpacing::sm : AppSpacing::md);
        int widest = 0;
        for (AppButton *b : buttons_) {
            b->setSizePolicy(packed_ ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
            widest = std::max(widest, std::max(b->sizeHint().width(), b->minimumWidth()));
            box_->addWidget(b, packed_ ? 0 : 1);
        }
        // The trailing stretch takes up the spare width, so packed buttons stay together at the
        // leading edge.
        if (packed_) box_->addStretch(1);
        // An explicit minimum overrides the one the layout computes for buttons side by side. This
        // lets a parent shrink the row down to its widest button, and so reach the widths at which
        // it stacks.
        setMinimumWidth(widest);
    }

protected:
    void resizeEvent(QResizeEvent *e) override {
        // Uses the same width per button as the constructor. Three buttons of 100 with a spacing
        // of 8 need 2 * 8 + 300 = 316, so a width of 316 keeps the row and 315 stacks it.
        int sideBySide = box_->spacing() * int(buttons_.size() - 1);
        for (AppButton *b : buttons_)
            sideBySide += std::max(b->sizeHint().width(), b->minimumWidth());
        const bool fits = width() >= sideBySide;
        box_->setDirection(fits ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        // Stacked buttons expand to the full width even in a packed row; the policy has to be set
        // back to Fixed once they fit again.
        for (AppButton *b : buttons_)
            b->setSizePolicy(packed_ && fits ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
        QWidget::resizeEvent(e);
    }

private:
    QList<AppButton *> buttons_;
    bool packed_;
    QBoxLayout *box_;
};

} // namespace

QWidget *buttonRow(QList<AppButton *> buttons, Qt::Alignment sideBySide) {
    return new CatalogButtonRow(std::move(buttons), sideBySide);
}

namespace {
// The card's badge: a label only for a verdict that hides the record.
VisibilityBadgeData badgeOf(const FoodVisibility &v) {
    // badgeLabel is dereferenced only after hasBadge() says yes, so hasBadge() must imply that the
    // label is set.
    return VisibilityBadgeData{v.status, v.importance, v.hasBadge() ? *v.badgeLabel : QString()};
}
} // namespace

MenuCardData menuCard(const Menu &m) {
    MenuCardData d;
    d.name = m.name;
    d.description = m.description.value_or(QString());
    d.venueName = m.venueName.value_or(QString());
    d.venueId = m.venueId.value_or(QString());
    // The array test matters because size() on a JSON object would count its keys; a value that is
    // absent or not an array counts as 0.
    d.branchMenuCount = m.branchMenus && m.branchMenus->is_array() ? static_cast<int>(m.branchMenus->size()) : 0;
    d.visibility = badgeOf(m.resolvedVisibility());
    return d;
}

CategoryCardData categoryCard(const Category &c) {
    CategoryCardData d;
    d.name = c.name;
    d.description = c.description.value_or(QString());
    d.venueName = c.venueName.value_or(QString());
    d.venueId = c.venueId.value_or(QString());
    if (c.icon) d.iconUrl = c.icon->fileUrl;
    for (const auto &m : c.menus)
        d.menus << m.name;
    d.foodCount = c.foodsCount;
    d.visibility = badgeOf(c.resolvedVisibility());
    return d;
}

FoodCardData foodCard(const Food &f) {
    FoodCardData d;
    d.name = f.name;
    d.description = f.description.value_or(QString());
    d.venueName = f.venueName.value_or(QString());
    d.venueId = f.venueId.value_or(QString());
    d.priceText = f.basePrice;
    for (const auto &c : f.categories)
        d.categories << c.name;
    for (const auto &t : f.dietaryTags)
        d.dietaryTags << t.name;
    if (f.thumbnailUrl) d.image.thumbnailUrl = *f.thumbnailUrl;
    if (f.imageUrl) d.image.imageUrl = *f.imageUrl;
    // Reads the id from d, so it has to come after d.venueId is filled.
    d.image.venueId = d.venueId;
    d.hasUpcomingSchedules = f.hasUpcomingSchedules();
    return d;
}

QWidget *activeLine(bool active, QWidget *parent) {
    auto *row = new QWidget(parent);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(AppSpacing::s);
    if (active) {
        h->addWidget(
            new AppIconView(AppIcon::checkCircleFilled, 16, [](const ThemeData &t) { return t.status.active; }));
    } else {
        h->addWidget(new AppIconView(AppIcon::close, 16, [](const ThemeData &t) { return t.colors.outline; }));
    }
    h->addWidget(text(active ? QStringLiteral("فعال") : QStringLiteral("غیرفعال"), 13, 500, true));
    h->addStretch();
    return row;
}

// Sets column in both cases, but returns null when viewing isn't allowed; the caller must then
// stop, as the page already shows the refusal. Otherwise it returns an empty slot whose
// margin-free layout takes the content. The page must not have a layout yet.
QWidget *detailPageFrame(QWidget *page, bool canView, const QString &section, QVBoxLayout *&column) {
    column = new QVBoxLayout(page);
    column->setContentsMargins(AppSpacing::lg, AppSpacing::lg, AppSpacing::lg, 0);
    column->setSpacing(AppSpacing::md);
    if (!canView) {
        column->addWidget(new UnauthorizedPageView(section));
        return nullptr;
    }
    auto *slot = new QWidget;
    new QVBoxLayout(slot);
    slot->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(slot);
    return slot;
}

// Appends to body without clearing it, so the caller removes earlier content first if it should
// go.
void addLoadError(QVBoxLayout *body, const QString &error, const QString &retryName, bool primary,
                  std::function<void()> retry) {
    body->addSpacing(60);
    body->addWidget(new ErrorBanner(error));
    auto *button = new AppButton(QStringLiteral("تلاش مجدد"), primary ? AppButtonType::primary : AppButtonType::outline,
                                 AppIcon::none);
    if (!retryName.isEmpty()) button->setObjectName(retryName);
    // With the button as context object, the connection and the stored retry end together with the
    // button.
    QObject::connect(button, &AppButton::clicked, button, std::move(retry));
    body->addWidget(button, 0, Qt::AlignHCenter);
    body->addStretch();
}

QWidget *detailCard(const QString &name, const QString &title, const std::optional<QString> &description, bool active) {
    auto *card = new AppCard(nullptr, QMargins(16, 16, 16, 16));
    card->setObjectName(name);
    card->contentLayout()->setSpacing(AppSpacing::sm);
    card->contentLayout()->addWidget(heading(title));
    // Trimming first means a description of blanks only is treated like a missing one and adds no
    // empty line to the card.
    const QString shown = description.value_or(QString()).trimmed();
    if (!shown.isEmpty()) card->contentLayout()->addWidget(text(shown, 14, 400, true));
    card->contentLayout()->addWidget(activeLine(active));
    return card;
}

// Gives true only when attach finished and the host still exists; a cancelled dialog, a failure
// and a destroyed host all give false. The callables and texts are taken by value, so they live in
// the coroutine frame across each suspension.
QCoro::Task<bool> pickAndAttach(QWidget *host, AttachCandidates candidates, AttachCall attach, AttachTexts texts) {
    // The host can be destroyed while the coroutine is suspended. The QPointer then becomes null,
    // which is why it is tested after each co_await before the host is used again.
    QPointer<QWidget> self(host);
    QList<SearchSelectItem> items;
    try {
        items = co_await candidates();
    } catch (...) {
        if (self) QiroToast::showError(QStringLiteral("خطا"), self, texts.listFailed);
        co_return false;
    }
    if (!self) co_return false;
    const std::optional<QString> none;
    const auto chosen = co_await SearchSelectDialog::show(self, none, items, texts.searchHint, texts.pickTitle);
    // An empty id counts as no choice, just like a dismissed dialog.
    if (!self || !chosen || chosen->isEmpty()) co_return false;
    Json body = Json::object();
    body[texts.idKey] = chosen->toStdString();
    body["sort_order"] = 0;
    body["is_active"] = true;
    std::exception_ptr failure;
    try {
        co_await attach(body);
    } catch (...) {
        // The exception is kept so that one host check after the call covers success and failure,
        // before any toast is shown.
        failure = std::current_exception();
    }
    if (!self) co_return false;
    if (failure) {
        QiroToast::showError(QStringLiteral("خطا"), self, texts.attachFailed + userMessage(failure));
        co_return false;
    }
    co_return true;
}

// A menu whose branch list is absent, empty or not an array serves no branch.
bool menuServesBranch(const Menu &menu, const QString &branchId) {
    if (!menu.branchMenus || !menu.branchMenus->is_array() || menu.branchMenus->empty()) return false;
    // Brings ids to text so that the number 42 and the string "42" both match the branch id "42".
    const auto asText = [](const Json &v) -> QString {
        if (v.is_string()) return QString::fromStdString(v.get<std::string>());
        if (v.is_number_integer()) return QString::fromStdString(v.dump()); // u64 too
        if (v.is_null()) return QString();
        return QString::fromStdString(v.dump());
    };
    for (const Json &entry : *menu.branchMenus) {
        QString named;
        if (entry.is_object()) {
            // The first key with a non-null value wins, so {"id": 7, "branch_id": 42} yields "42".
            // contains() has to come first, since indexing a const object with a missing key is
            // undefined.
            for (const char *key : {"branch_id", "branchId", "id"})
                if (entry.contains(key) && !entry[key].is_null()) {
                    named = asText(entry[key]);
                    break;
                }
            // The nested branch object is consulted only when the flat keys gave no text.
            if (named.isEmpty() && entry.contains("branch") && entry["branch"].is_object() &&
                entry["branch"].contains("id"))
                named = asText(entry["branch"]["id"]);
        } else {
            // Entries may also be bare ids, as in [42, "43"].
            named = asText(entry);
        }
        if (named == branchId) return true;
    }
    return false;
}

} // namespace qiro::app::catalog::parts
