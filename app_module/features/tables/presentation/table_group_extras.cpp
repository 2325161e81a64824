/*
 * Lets a table group choose its own menus and its own printers. SectionExtras keeps both choices
 * in its members, reads the branch's menus, then its printers, then the receipt templates, and
 * draws its blocks anew from those members. Its menu button opens SectionMenuDialog on a copy of
 * the choice, which comes back when confirmed and is dropped when cancelled. The functions in
 * section_rules hold the selection logic apart from the widgets. Both widgets throw their children
 * away on a rebuild, so a rebuild asked for by a child's own signal is queued, never run inside
 * it.
 */
#include "features/tables/presentation/table_group_extras.h"

#include "common/async/abandoned.h"
#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/networking/api_client.h"
#include "core/networking/foundation_providers.h"
#include "core/networking/network_service.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "features/auth/data/lookups_repository.h"
#include "features/auth/domain/lookup_items.h"
#include "features/feature_kit/app_services.h"
#include "shared/components/app_motion.h"
#include "shared/components/search_select.h"
#include "shared/utils/clear_layout.h"
#include "shared/widgets/app_button.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "common/json/lenient.h"
#include <algorithm>

namespace lenient = qiro::common::json::lenient;

namespace qiro::app::tables {

namespace section_rules {

// Checking a menu adds it with its online flag off; one that is already chosen keeps the flag it
// has. Unchecking removes the whole entry, so the flag is forgotten: a menu that was online,
// unchecked and checked again, comes back as {id, false}.
void toggleMenu(SectionMenuSelection &selection, const QString &id, bool checked) {
    const auto it = std::find_if(selection.begin(), selection.end(), [&](const auto &e) { return e.first == id; });
    if (checked) {
        if (it == selection.end()) selection.push_back({id, false});
        return;
    }
    if (it != selection.end()) selection.erase(it);
}

// Sets the flag of a chosen menu in place. An id that is not chosen yet is added with the flag, so
// switching a menu online also chooses it.
void setShowOnline(SectionMenuSelection &selection, const QString &id, bool on) {
    for (auto &e : selection)
        if (e.first == id) {
            e.second = on;
            return;
        }
    selection.push_back({id, on});
}

// Three answers in one: nullopt for a menu that is not chosen, false for one shown on the group's
// tables alone, true for one also shown online. Test has_value() before reading the flag, since a
// chosen menu can hold false.
std::optional<bool> flagOf(const SectionMenuSelection &selection, const QString &id) {
    for (const auto &e : selection)
        if (e.first == id) return e.second;
    return std::nullopt;
}

// The count appears only when something is chosen: no menus give the bare word, three give "تایید
// (۳ منو)".
QString confirmLabel(const SectionMenuSelection &selection) {
    if (selection.empty()) return QStringLiteral("تایید");
    return common::toPersianDigits(QStringLiteral("تایید (%1 منو)").arg(selection.size()));
}

// The match is on any part of the name, without regard to case or to spaces around the query. A
// blank query gives the full list, and the branch's order is kept in both cases.
std::vector<SectionMenuChoice> visibleMenus(const std::vector<SectionMenuChoice> &menus, const QString &query) {
    const QString q = query.trimmed().toLower();
    if (q.isEmpty()) return menus;
    std::vector<SectionMenuChoice> out;
    for (const SectionMenuChoice &m : menus)
        if (m.name.toLower().contains(q)) out.push_back(m);
    return out;
}

// A row goes out only with both a printer and a template; an id of spaces alone counts as missing.
// Half-filled rows are left out of the result but stay in the form, as the input is not touched.
std::vector<TableGroupPrinterAssignmentModel> sendable(const std::vector<TableGroupPrinterAssignmentModel> &rows) {
    std::vector<TableGroupPrinterAssignmentModel> out;
    for (const TableGroupPrinterAssignmentModel &r : rows)
        if (!r.printerId.trimmed().isEmpty() && !r.templateId.trimmed().isEmpty()) out.push_back(r);
    return out;
}

} // namespace section_rules

namespace {

AppButton *sectionButton(const QString &text, const QString &name, QWidget *parent, AppButtonType type) {
    auto *b = new AppButton(text, type, AppIcon::none, parent);
    b->setObjectName(name);
    b->setHeight(34);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// An icon alone (close, remove).
AppButton *sectionIconButton(AppIcon icon, const QString &name, QWidget *parent, AppButtonType type) {
    auto *b = new AppButton(QString(), type, icon, parent);
    b->setObjectName(name);
    b->setHeight(34);
    b->setFixedWidth(40);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// The colour must be a form that both QColor and a style sheet can read, because it is used as it
// stands for the text and split into its parts for the background. "#2E9C7C" gives
// rgba(46,156,124,40), the same tint at about 16% opacity.
QLabel *sectionChip(const QString &text, const QString &colour, QWidget *parent) {
    auto *chip = new QLabel(text, parent);
    QColor c(colour);
    chip->setStyleSheet(QStringLiteral("QLabel{color:%1;background:rgba(%2,%3,%4,40);border-radius:8px;"
                                       "padding:2px 8px;font-size:11px;font-weight:600;}")
                            .arg(colour)
                            .arg(c.red())
                            .arg(c.green())
                            .arg(c.blue()));
    return chip;
}

// The colour comes from the parent's theme at the moment the label is built. Wrapping is on, so
// the label's height depends on the width it is given.
QLabel *sectionMuted(const QString &text, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    l->setWordWrap(true);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, AppTheme::of(parent).colors.onSurfaceVariant);
    l->setPalette(pal);
    return l;
}

// A rounded, lightly tinted box.
class SectionBox : public QFrame {
public:
    explicit SectionBox(QWidget *parent) : QFrame(parent) {}

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = t.colors.primary;
        fill.setAlpha(14);
        p.setPen(QPen(t.dividerColor, 1));
        p.setBrush(fill);
        // The half-pixel inset puts the middle of the 1 px pen on pixel centres, so the frame
        // stays sharp and its outer edge is not cut off by the widget's bounds.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
};

// A menu's tile in the dialog: a primary frame when chosen.
class SectionMenuTile : public QFrame {
public:
    // The chosen state is fixed for the tile's life. When a choice changes, rebuildList() makes
    // new tiles instead of updating this one.
    SectionMenuTile(bool selected, QWidget *parent) : QFrame(parent), selected_(selected) {}

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = selected_ ? t.colors.primary : t.colors.surface;
        if (selected_) fill.setAlphaF(0.12);
        p.setPen(QPen(selected_ ? t.colors.primary : t.colors.outline, selected_ ? 1.5 : 1));
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
    }

private:
    bool selected_;
};

class SectionDialogCard : public QFrame {
public:
    explicit SectionDialogCard(QWidget *parent) : QFrame(parent) {}

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(t.dividerColor, 1));
        p.setBrush(t.colors.surface);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    }
};

} // namespace

// ---- dialog ----

SectionMenuDialog::SectionMenuDialog(std::vector<SectionMenuChoice> menus, SectionMenuSelection selected,
                                     std::function<void(std::optional<SectionMenuSelection>)> done, QWidget *page)
    : QWidget(page), menus_(std::move(menus)), selection_(std::move(selected)), done_(std::move(done)) {
    setObjectName(QStringLiteral("section_menu_dialog"));
    // Takes the keyboard away from the field in use on the page, so typing does not go on into it
    // beneath the dialog.
    if (QWidget *focused = QApplication::focusWidget()) focused->clearFocus();
    card_ = new SectionDialogCard(this);
    card_->setObjectName(QStringLiteral("section_menu_dialog_card"));
    auto *v = new QVBoxLayout(card_);
    v->setContentsMargins(AppSpacing::insets(AppSpacing::lg, AppSpacing::ml));
    v->setSpacing(AppSpacing::sm);
    auto *head = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    auto *title = new QLabel(QStringLiteral("انتخاب منوهای گروه میز"), card_);
    QFont tf = title->font();
    tf.setPixelSize(16);
    tf.setBold(true);
    title->setFont(tf);
    titles->addWidget(title);
    titles->addWidget(
        sectionMuted(QStringLiteral("منوهای اختصاصی را انتخاب کرده و وضعیت نمایش آنلاین را تعیین کنید."), card_));
    head->addLayout(titles, 1);
    auto *close = sectionIconButton(AppIcon::close, QStringLiteral("section_menus_close"), card_, AppButtonType::text);
    close->setToolTip(QStringLiteral("بستن"));
    head->addWidget(close, 0, Qt::AlignTop);
    v->addLayout(head);
    // Up to three menus fit without a search field. search_ is then left unset, which is why
    // rebuildList() and the scroll reset below test it first.
    if (menus_.size() > 3) {
        search_ = new QLineEdit(card_);
        search_->setObjectName(QStringLiteral("section_menus_search"));
        search_->setPlaceholderText(QStringLiteral("جستجوی نام منو..."));
        search_->setMinimumHeight(36);
        v->addWidget(search_);
        // This rebuild can run at once: the signal comes from the search field, which is not among
        // the tiles that the rebuild clears.
        connect(search_, &QLineEdit::textChanged, this, [this] { rebuildList(); });
    }
    // A line under the header that shows while the list is scrolled.
    auto *divider = new QFrame(card_);
    divider->setObjectName(QStringLiteral("section_menus_divider"));
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background:rgba(148,163,184,140);"));
    // The line is faded, not hidden, so it keeps its 1 px in the layout and the list does not
    // shift when it appears.
    auto *dividerFade = new QGraphicsOpacityEffect(divider);
    dividerFade->setOpacity(0);
    divider->setGraphicsEffect(dividerFade);
    v->addWidget(divider);
    auto *scroll = new QScrollArea(card_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setAutoFillBackground(false);
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this, dividerFade](int value) {
        const bool scrolled = value > 0;
        // valueChanged comes with every scroll step, but a fade is due only when the list leaves
        // its top or returns to it. Going from 0 to 12 starts one; going from 12 to 40 does not.
        if (scrolled == scrolled_) return;
        scrolled_ = scrolled;
        // No start value is set, so the fade begins at the present opacity and a quick turn back
        // does not jump. The effect owns the animation, which therefore cannot outlive its target.
        auto *fade = new QPropertyAnimation(dividerFade, "opacity", dividerFade);
        fade->setDuration(appMotionDuration(this, 200));
        fade->setEasingCurve(QEasingCurve::InOutCubic);
        fade->setEndValue(scrolled ? 1.0 : 0.0);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    });
    if (search_) {
        // A new search starts the list at its top, the line gone.
        connect(search_, &QLineEdit::textChanged, scroll, [scroll] { scroll->verticalScrollBar()->setValue(0); });
    }
    list_ = new QWidget;
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(AppSpacing::insets(0, AppSpacing::xs));
    listLayout_->setSpacing(AppSpacing::sm);
    // The scroll area takes ownership of list_, which was made without a parent.
    scroll->setWidget(list_);
    // Must come after setWidget(), which switches the widget's background filling on. Set earlier,
    // it would be undone and the list would cover the card's painted surface.
    list_->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    v->addWidget(scroll, 1);
    auto *foot = new QHBoxLayout;
    auto *cancel =
        sectionButton(QStringLiteral("انصراف"), QStringLiteral("section_menus_cancel"), card_, AppButtonType::outline);
    auto *confirm = sectionButton(section_rules::confirmLabel(selection_), QStringLiteral("section_menus_confirm"),
                                  card_, AppButtonType::primary);
    // Kept for rebuildList(), which renews the label. The button has to exist before the first
    // rebuildList() call below.
    confirm_ = confirm;
    foot->addWidget(cancel, 1);
    foot->addWidget(confirm, 1);
    v->addLayout(foot);
    // Close and cancel both hand over nullopt, which means "keep what was there". Confirming with
    // nothing checked hands over an empty selection instead, which clears the group's menus.
    connect(close, &QAbstractButton::clicked, this, [this] { finish(std::nullopt); });
    connect(cancel, &QAbstractButton::clicked, this, [this] { finish(std::nullopt); });
    connect(confirm, &QAbstractButton::clicked, this, [this] { finish(selection_); });
    rebuildList();
    setGeometry(page->rect());
    // The dialog is still hidden here, so the resize event that would place the card comes only
    // later. Placing it now gives the card its geometry from the start.
    place();
    // The filter goes on once the card exists, since a resize of the page leads to place(), which
    // uses it.
    page->installEventFilter(this);
    // It comes in over 150 ms, dimmed layer and dialog together.
    auto *appear = new QGraphicsOpacityEffect(this);
    appear->setOpacity(0);
    setGraphicsEffect(appear);
    auto *fadeIn = new QPropertyAnimation(appear, "opacity", this);
    fadeIn->setDuration(appMotionDuration(this, 150));
    fadeIn->setEasingCurve(QEasingCurve::OutCubic);
    fadeIn->setEndValue(1.0);
    // Removing the effect also deletes it. Left in place, it would send each later repaint of the
    // dialog through an offscreen picture for nothing.
    connect(fadeIn, &QAbstractAnimation::finished, this, [this] { setGraphicsEffect(nullptr); });
    fadeIn->start(QAbstractAnimation::DeleteWhenStopped);
    show();
    raise();
}

// Watches the page and keeps the dialog covering it. The event is only observed, not swallowed, so
// the page handles it as usual.
bool SectionMenuDialog::eventFilter(QObject *watched, QEvent *event) {
    // Over the whole page, whatever its size and whatever the page raises.
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded)) {
        setGeometry(parentWidget()->rect());
        // ChildAdded arrives while the new child is still being set up, before it may be raised
        // itself. Queuing puts this raise() after that, so the dialog ends on top.
        QMetaObject::invokeMethod(
            this, [this] { raise(); }, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

// Draws the list from menus_, selection_ and the search text. The tiles hold no state of their
// own, so a change goes into selection_ first and is then shown by a rebuild.
void SectionMenuDialog::rebuildList() {
    clearLayout(listLayout_);
    // The cast holds because the constructor stores a button made by sectionButton(), which
    // creates an AppButton. The count covers the whole selection, including chosen menus that the
    // search hides now.
    static_cast<AppButton *>(confirm_)->setText(section_rules::confirmLabel(selection_));
    const std::vector<SectionMenuChoice> visible =
        section_rules::visibleMenus(menus_, search_ ? search_->text() : QString());
    // Two different cases end here: a branch without menus, and a search that matches none of
    // them. The full list, not the filtered one, decides which text is shown.
    if (visible.empty()) {
        auto *none = new QLabel(menus_.empty() ? QStringLiteral("هیچ منویی برای این شعبه ثبت نشده است.")
                                               : QStringLiteral("منویی با این عنوان یافت نشد."),
                                list_);
        none->setObjectName(QStringLiteral("section_menus_none"));
        none->setAlignment(Qt::AlignCenter);
        listLayout_->addWidget(none);
    }
    for (const SectionMenuChoice &m : visible) {
        // With a selection of {A, true} and {B, false}, A is drawn as chosen and online, B as
        // chosen for the tables alone, and C, which has no entry, as not assigned.
        const std::optional<bool> flag = section_rules::flagOf(selection_, m.id);
        auto *tile = new SectionMenuTile(flag.has_value(), list_);
        tile->setObjectName(QStringLiteral("section_menu_tile_") + m.id);
        auto *tv = new QVBoxLayout(tile);
        tv->setContentsMargins(AppSpacing::insets(AppSpacing::md, AppSpacing::sm));
        auto *check = new QCheckBox(m.name, tile);
        check->setObjectName(QStringLiteral("group_menu_") + m.id);
        // Set before toggled is connected below. The other way round, filling in a checked box
        // would count as a user's choice and queue another rebuild, which would do the same again
        // without end.
        check->setChecked(flag.has_value());
        QFont cf = check->font();
        cf.setBold(true);
        cf.setPixelSize(14);
        check->setFont(cf);
        tv->addWidget(check);
        const QString state = !flag   ? QStringLiteral("عدم انتساب به این گروه")
                              : *flag ? QStringLiteral("فعال روی میزها و منوی آنلاین عمومی")
                                      : QStringLiteral("فقط اختصاصی میزهای این گروه");
        auto *sub = new QLabel(state, tile);
        sub->setObjectName(QStringLiteral("section_menu_state_") + m.id);
        if (flag)
            sub->setStyleSheet(*flag ? QStringLiteral("color:#5EBB9D;") : QStringLiteral("color:#F59E0B;"));
        else {
            QPalette pal = sub->palette();
            pal.setColor(QPalette::WindowText, AppTheme::of(this).colors.onSurfaceVariant);
            sub->setPalette(pal);
        }
        tv->addWidget(sub);
        // A copy for the handlers: m belongs to the local list of visible menus, which is gone by
        // the time a box is toggled.
        const QString id = m.id;
        // The online switch exists only for a chosen menu. Checking a menu therefore makes it
        // appear at the next rebuild, and unchecking takes it away together with its flag.
        if (flag) {
            auto *online = new QCheckBox(QStringLiteral("نمایش در منوی آنلاین عمومی"), tile);
            online->setObjectName(QStringLiteral("group_menu_online_") + m.id);
            online->setChecked(*flag);
            tv->addWidget(online);
            tv->addWidget(sectionMuted(
                QStringLiteral("در صورت فعال بودن، در منوی دیجیتال شعبه برای همه کاربران نیز قابل مشاهده است."), tile));
            connect(online, &QCheckBox::toggled, this, [this, id](bool on) {
                section_rules::setShowOnline(selection_, id, on);
                // Queued because the box that sends this signal sits in a tile that the rebuild
                // clears. Clearing it here would remove the sender while its signal is still being
                // handled.
                QMetaObject::invokeMethod(
                    this, [this] { rebuildList(); }, Qt::QueuedConnection);
            });
        }
        connect(check, &QCheckBox::toggled, this, [this, id](bool on) {
            section_rules::toggleMenu(selection_, id, on);
            QMetaObject::invokeMethod(
                this, [this] { rebuildList(); }, Qt::QueuedConnection);
        });
        listLayout_->addWidget(tile);
    }
    // Takes the spare height, so that a few tiles stay at the top instead of spreading over the
    // list.
    listLayout_->addStretch(1);
}

// Sizes and centres the card. A page 1000 wide gives a card of 520, one of 400 gives 368, and the
// width never falls below 200. The height grows by 110 for each menu from a base of 170, is at
// least 260 and is capped at 80% of the page: three menus ask for 500, but a page 600 high allows
// 480. The count is of all menus, so searching does not resize the card.
void SectionMenuDialog::place() {
    const int w = width() > 600 ? 520 : std::max(200, width() - 32);
    const int h = std::min(int(height() * 0.8), std::max(260, 170 + int(menus_.size()) * 110));
    card_->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}

void SectionMenuDialog::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    place();
}

void SectionMenuDialog::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 128));
}

// A press on the dimmed area cancels. Presses on the card that no child accepts also end up here,
// with their position in this widget's coordinates, so the geometry test is what keeps the dialog
// open for them.
void SectionMenuDialog::mousePressEvent(QMouseEvent *event) {
    if (!card_->geometry().contains(event->pos())) finish(std::nullopt);
}

// The one way out of the dialog, for confirm, cancel and a press outside. deleteLater() is used
// because the call usually comes from a button inside the dialog, which must survive until its
// signal has returned.
void SectionMenuDialog::finish(std::optional<SectionMenuSelection> result) {
    hide();
    deleteLater();
    if (done_) {
        // The callback is moved out and cleared before it runs, so it is called at most once, even
        // if finish() is entered again before the deferred deletion takes place.
        auto done = std::move(done_);
        done_ = nullptr;
        done(std::move(result));
    }
}

// ---- the form's blocks ----

SectionExtras::SectionExtras(AppServices &app, QString branchId, const std::optional<TableGroupModel> &group,
                             bool manage, QWidget *page, QWidget *parent)
    : QWidget(parent), app_(app), branchId_(std::move(branchId)), manage_(manage), page_(page) {
    setObjectName(QStringLiteral("group_form_extras"));
    // A new group has no model and starts with neither menus nor printers.
    if (group) {
        for (const TableGroupMenuModel &m : group->branchMenus)
            menus_.push_back({m.id, m.showOnline});
        printers_ = group->printers;
    }
    // The starting point that changed() compares with. It is taken from the group as it was passed
    // in, before any edit can happen.
    initialMenus_ = menus_;
    initialPrinters_ = printers_;
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(AppSpacing::insets(0, AppSpacing::xs));
    layout_->setSpacing(AppSpacing::m);
    // Shows the blocks at once with loading bars in place of the lists. load() comes after it and
    // rebuilds as answers arrive.
    rebuild();
    load();
}

// Carries only the id and the online flag of each menu, in the order they were chosen; other
// fields keep the model's defaults.
std::vector<TableGroupMenuModel> SectionExtras::menusForPayload() const {
    std::vector<TableGroupMenuModel> out;
    for (const auto &[id, online] : menus_) {
        TableGroupMenuModel m;
        m.id = id;
        m.showOnline = online;
        out.push_back(m);
    }
    return out;
}

std::vector<TableGroupPrinterAssignmentModel> SectionExtras::printersForPayload() const {
    return section_rules::sendable(printers_);
}

// Menus are compared as sorted copies, so choosing A then B equals B then A. Printer rows are
// compared by position, so the same rows in another order count as a change. Of a row only the
// printer, the template, the copies and the active flag matter, not the names it was loaded with.
bool SectionExtras::changed() const {
    auto sorted = [](SectionMenuSelection s) {
        std::sort(s.begin(), s.end());
        return s;
    };
    if (sorted(menus_) != sorted(initialMenus_)) return true;
    if (printers_.size() != initialPrinters_.size()) return true;
    for (size_t i = 0; i < printers_.size(); ++i) {
        const auto &a = printers_[i], &b = initialPrinters_[i];
        if (a.printerId != b.printerId || a.templateId != b.templateId || a.copies != b.copies ||
            a.isActive != b.isActive)
            return true;
    }
    return false;
}

// Reads the lists one after another without blocking the form. The form can be closed during any
// wait, so the guarded pointer must be tested after each co_await, before a member is touched.
void SectionExtras::load() {
    QPointer<SectionExtras> self(this);
    AppServices *app = &app_;
    const QString branch = branchId_;
    const auto fetch = [self, app, branch]() -> QCoro::Task<void> {
        // The branch's own menus: a section lists branch menus, as the menu's branch sheet does.
        std::vector<SectionMenuChoice> menus;
        bool menusRead = false;
        // Without a branch there is nothing to ask for. menusRead then stays false and the menus
        // block is hidden, as after a failed read.
        if (!branch.isEmpty()) {
            try {
                const std::vector<BranchMenuLookupItem> found =
                    co_await app->lookupsRepository().loadBranchMenus(branch);
                for (const BranchMenuLookupItem &m : found)
                    menus.push_back({m.id, m.name});
                menusRead = true;
            } catch (const common::WaitAbandoned &) {
                // An abandoned wait is not a failed read: it is passed on and ends the whole task,
                // while any other error is dropped here and shows only as menusRead staying false.
                throw;
            } catch (...) {
            }
        }
        if (!self) co_return;
        // A failed list shows nothing (the section stays without its menus block).
        self->menuChoices_ = menus;
        self->menusFailed_ = !menusRead;
        // The menus are shown now, without waiting for the printers and templates.
        self->rebuild();
        std::vector<SectionPrinterChoice> printers;
        bool printersRead = false;
        if (!branch.isEmpty()) {
            try {
                const QString path = QStringLiteral("/v1/vendor/lookups/printers");
                const Json query = Json::object({{"branch_id", branch.toStdString()}});
                const ApiResponse<> answer = co_await app->cloud().apiClient().get(path, query);
                // An answer that is not an array still counts as read and leaves the list empty,
                // so the form says that the branch has no printers.
                if (answer.data.is_array())
                    for (const Json &p : answer.data)
                        printers.push_back({lenient::textFormOr(p, "id"), lenient::textFormOr(p, "name"),
                                            lenient::textFormOr(p, "device_name")});
                printersRead = true;
            } catch (const common::WaitAbandoned &) {
                throw;
            } catch (...) {
            }
        }
        if (!self) co_return;
        // Left unset when the read failed, which keeps "not known" apart from "read, but empty".
        if (printersRead) self->printerChoices_ = printers;
        self->printersFailed_ = !branch.isEmpty() && !printersRead;
        co_await self->loadTemplates();
    };
    common::spawn(fetch, QStringLiteral("section lookups"));
}

// Called at the end of load() and again when the connection returns, so it must be fit to run more
// than once on the same form.
QCoro::Task<void> SectionExtras::loadTemplates() {
    QPointer<SectionExtras> self(this);
    AppServices *app = &app_;
    std::vector<ReceiptTemplateLookupItem> templates;
    bool read = false;
    // A read that fails once (a busy moment, a reload's cancelled call) is
    // asked again at once; one that fails again waits for the connection.
    for (int attempt = 0; attempt < 2 && !read; ++attempt) {
        try {
            templates = co_await app->lookupsRepository().readReceiptTemplates();
            read = true;
        } catch (const common::WaitAbandoned &) {
            throw;
        } catch (...) {
        }
        if (!self) co_return;
    }
    // From here members are used directly; the test at the end of each attempt has shown that the
    // form is still there.
    templatesRead_ = read;
    if (!read) {
        // Connected at most once, however often the read fails. With the form as the connection's
        // context, it ends when the form is destroyed.
        if (!retryOnline_)
            retryOnline_ = connect(&app->cloud().networkService(), &NetworkService::connectivityChanged, this,
                                   [this](bool available) {
                                       // The connection stays in place after a success, so this
                                       // test keeps later reconnects from reading the templates
                                       // again.
                                       if (available && !templatesRead_)
                                           common::spawn(loadTemplates(), QStringLiteral("section templates"));
                                   });
        co_return;
    }
    // Replaced as a whole, so that a repeated read does not list each template twice.
    templateChoices_.clear();
    for (const ReceiptTemplateLookupItem &t : templates)
        templateChoices_.push_back({t.id, t.name, t.kind});
    rebuild();
}

void SectionExtras::openMenuDialog() {
    // The dialog needs a page to cover and a list that has been read; until both are there, a
    // click does nothing.
    if (!page_ || !menuChoices_) return;
    QPointer<SectionExtras> self(this);
    // The dialog belongs to the page and deletes itself when it finishes. It works on its own
    // copies of the menus and the selection, so menus_ changes only in the callback.
    new SectionMenuDialog(
        *menuChoices_, menus_,
        [self](std::optional<SectionMenuSelection> chosen) {
            // The page can outlive this form, so the form is tested as well. nullopt is a cancel
            // and leaves the choice as it was.
            if (!self || !chosen) return;
            self->menus_ = *chosen;
            self->rebuild();
        },
        page_);
}

// Clears both blocks and draws them again from the members. Whatever must survive, such as a
// half-filled printer row, has to be in a member before the call.
void SectionExtras::rebuild() {
    clearLayout(layout_);
    const ThemeData &theme = AppTheme::of(this);
    // Menus.
    auto *menus = new QWidget(this);
    menus->setObjectName(QStringLiteral("group_form_menus"));
    auto *mv = new QVBoxLayout(menus);
    mv->setContentsMargins(0, 0, 0, 0);
    mv->setSpacing(AppSpacing::s);
    // Tested first, because load() sets menuChoices_ to an empty list even when the read failed.
    // In another order, a failed read would claim that the branch has no menus. menus_ itself is
    // untouched, so menusForPayload() still returns the group's earlier choice.
    if (menusFailed_) {
        menus->hide(); // an unreadable list shows nothing; the save goes on without it
    } else if (!menuChoices_) {
        mv->addWidget(new QLabel(QStringLiteral("منوهای اختصاصی"), menus));
        auto *bar = new QFrame(menus);
        bar->setFixedHeight(44);
        bar->setStyleSheet(QStringLiteral("background:rgba(148,163,184,50);border-radius:10px;"));
        mv->addWidget(bar);
    } else if (menuChoices_->empty()) {
        auto *info = sectionMuted(QStringLiteral("هیچ منویی برای این شعبه ثبت نشده است."), menus);
        info->setObjectName(QStringLiteral("group_menus_info"));
        mv->addWidget(info);
    } else {
        auto *head = new QHBoxLayout;
        auto *title = new QLabel(QStringLiteral("منوهای اختصاصی این گروه میز"), menus);
        QFont tf = title->font();
        tf.setBold(true);
        title->setFont(tf);
        title->setWordWrap(true);
        head->addWidget(title, 1);
        // Shown only once something is chosen. It opens the same dialog as the larger button
        // below, which is there in both cases.
        if (!menus_.empty()) {
            auto *edit = sectionButton(QStringLiteral("ویرایش منوها"), QStringLiteral("group_menus_edit"), menus,
                                       AppButtonType::text);
            edit->setEnabled(manage_);
            connect(edit, &QAbstractButton::clicked, this, [this] { openMenuDialog(); });
            head->addWidget(edit);
        }
        mv->addLayout(head);
        mv->addWidget(sectionMuted(
            QStringLiteral(
                "منوهای قابل سفارش روی میزهای این گروه و وضعیت نمایش آن‌ها در "
                "منوی آنلاین شعبه را تنظیم کنید."),
            menus));
        const QString pickText =
            menus_.empty() ? QStringLiteral("انتخاب منوهای این گروه میز...")
                           : common::toPersianDigits(QStringLiteral("%1 منو انتخاب شده است").arg(menus_.size()));
        auto *pick = sectionButton(pickText, QStringLiteral("group_menus_pick"), menus,
                                   menus_.empty() ? AppButtonType::outline : AppButtonType::secondary);
        pick->setEnabled(manage_);
        connect(pick, &QAbstractButton::clicked, this, [this] { openMenuDialog(); });
        mv->addWidget(pick);
        for (const auto &[id, online] : menus_) {
            // The general word stays when a chosen id is not in the branch's list, so the menu
            // still has a row and can be removed.
            QString name = QStringLiteral("منو");
            for (const SectionMenuChoice &c : *menuChoices_)
                if (c.id == id) name = c.name;
            auto *row = new QWidget(menus);
            row->setObjectName(QStringLiteral("group_menu_row_") + id);
            auto *rh = new QHBoxLayout(row);
            rh->setContentsMargins(AppSpacing::insets(AppSpacing::xs, AppSpacing::xxs));
            auto *texts = new QVBoxLayout;
            texts->addWidget(new QLabel(name, row));
            auto *chip = online ? sectionChip(QStringLiteral("نمایش در منوی آنلاین"), QStringLiteral("#2E9C7C"), row)
                                : sectionChip(QStringLiteral("فقط اختصاصی میز"), QStringLiteral("#D97706"), row);
            chip->setObjectName(QStringLiteral("group_menu_chip_") + id);
            texts->addWidget(chip, 0, Qt::AlignLeading);
            rh->addLayout(texts, 1);
            if (manage_) {
                auto *remove = sectionIconButton(AppIcon::deleteOutline, QStringLiteral("group_menu_remove_") + id, row,
                                                 AppButtonType::dangerText);
                remove->setToolTip(QStringLiteral("حذف از گروه"));
                // A copy is needed: id refers into menus_, and the handler erases that very entry
                // after this loop is long over.
                const QString menuId = id;
                connect(remove, &QAbstractButton::clicked, this, [this, menuId] {
                    section_rules::toggleMenu(menus_, menuId, false);
                    // Queued, as the button sits in a row that the rebuild clears.
                    QMetaObject::invokeMethod(
                        this, [this] { rebuild(); }, Qt::QueuedConnection);
                });
                rh->addWidget(remove);
            }
            mv->addWidget(row);
        }
    }
    layout_->addWidget(menus);

    // Printers.
    auto *box = new SectionBox(this);
    box->setObjectName(QStringLiteral("group_form_printers"));
    auto *pv = new QVBoxLayout(box);
    pv->setContentsMargins(AppSpacing::card());
    pv->setSpacing(AppSpacing::sm);
    auto *head = new QHBoxLayout;
    auto *title = new QLabel(
        common::toPersianDigits(QStringLiteral("چاپگرهای اختصاصی این گروه میز (%1)").arg(printers_.size())), box);
    title->setObjectName(QStringLiteral("group_printers_title"));
    QFont tf = title->font();
    tf.setBold(true);
    title->setFont(tf);
    title->setWordWrap(true);
    head->addWidget(title, 1);
    if (manage_) {
        auto *add = sectionButton(QStringLiteral("افزودن چاپگر"), QStringLiteral("group_printer_add"), box,
                                  AppButtonType::text);
        add->setLeadingIcon(AppIcon::add);
        connect(add, &QAbstractButton::clicked, this, [this] {
            // The new row has the model's defaults. It counts in the title at once, but
            // printersForPayload() leaves it out until both a printer and a template are picked.
            printers_.push_back(TableGroupPrinterAssignmentModel{});
            QMetaObject::invokeMethod(
                this, [this] { rebuild(); }, Qt::QueuedConnection);
        });
        head->addWidget(add);
    }
    pv->addLayout(head);
    pv->addWidget(sectionMuted(
        QStringLiteral(
            "سفارش‌های ثبت شده روی میزهای این گروه با قالب چاپ انتخابی به چاپگرهای زیر ارسال می‌شوند."),
        box));
    // A failed read leaves printerChoices_ unset, so this has to be tested before the loading
    // case. The rows are not drawn, but printers_ keeps them and they still go into the payload.
    if (printersFailed_) {
        // An unreadable printer list shows nothing rather than a bar that never ends.
    } else if (!printerChoices_) {
        auto *bar = new QFrame(box);
        bar->setObjectName(QStringLiteral("group_printers_loading"));
        bar->setFixedHeight(48);
        bar->setStyleSheet(QStringLiteral("background:rgba(148,163,184,50);border-radius:10px;"));
        pv->addWidget(bar);
    } else if (printerChoices_->empty()) {
        auto *info = sectionMuted(
            QStringLiteral(
                "هیچ چاپگری برای این شعبه ثبت نشده است. از منوی سرویس‌های چاپ، "
                "چاپگرهای محلی را ثبت کنید."),
            box);
        info->setObjectName(QStringLiteral("group_printers_info"));
        pv->addWidget(info);
    } else if (printers_.empty()) {
        auto *info = sectionMuted(
            QStringLiteral(
                "هیچ چاپگر اختصاصی تعیین نشده است (از چاپگرهای پیش‌فرض شعبه استفاده می‌شود)."),
            box);
        info->setObjectName(QStringLiteral("group_printers_info"));
        pv->addWidget(info);
    } else {
        // Each row knows its assignment only by its index. Removing one shifts those after it, so
        // a removal must be followed by a rebuild.
        for (int i = 0; i < int(printers_.size()); ++i)
            pv->addWidget(printerRow(i));
    }
    Q_UNUSED(theme);
    layout_->addWidget(box);
    // Runs on every rebuild, also those caused by an answer from the cloud, so it says only that
    // something may have changed; changed() gives the real answer.
    if (onChanged) onChanged();
    if (onResized)
        QMetaObject::invokeMethod(
            this, [this] { onResized(); }, Qt::QueuedConnection);
}

// Needs printerChoices_ to be set and index to lie inside printers_; rebuild() calls it only in
// the branch where both hold.
QWidget *SectionExtras::printerRow(int index) {
    // This reference serves only while the row is being built. The handlers keep the index and
    // look the row up again, since adding or removing rows can move or destroy the entry behind
    // it.
    const TableGroupPrinterAssignmentModel &a = printers_[size_t(index)];
    auto *row = new QFrame(this);
    row->setObjectName(QStringLiteral("group_printer_row_%1").arg(index));
    auto *v = new QVBoxLayout(row);
    v->setContentsMargins(AppSpacing::insets(0, AppSpacing::xs));
    auto *first = new QHBoxLayout;
    // A choice keeps the row's other fields (the names and device it was loaded with).
    const auto change = [this, index](const std::function<void(TableGroupPrinterAssignmentModel &)> &edit) {
        // After a removal the old rows remain until the queued rebuild. With two rows and the
        // first one removed, the widget for index 1 meets a list of size 1, and the test stops it
        // from reading past the end.
        if (index < int(printers_.size())) edit(printers_[size_t(index)]);
        if (onChanged) onChanged();
    };
    auto *printer = new AppSelectInputField(row);
    printer->setObjectName(QStringLiteral("group_printer_%1").arg(index));
    printer->setLabel(QStringLiteral("انتخاب چاپگر مقصد"));
    printer->setTitle(QStringLiteral("انتخاب چاپگر"));
    printer->setSearchHint(QStringLiteral("جستجو..."));
    printer->setShowSearch(true);
    QList<SearchSelectItem> printerItems;
    for (const SectionPrinterChoice &c : *printerChoices_)
        printerItems << SearchSelectItem{c.id,
                                         c.name,
                                         c.deviceName.isEmpty() ? QString() : QStringLiteral("دستگاه: ") + c.deviceName,
                                         AppIcon::print,
                                         {}};
    printer->setItems(printerItems);
    // An empty id becomes nullopt, so the field shows that nothing is picked instead of holding an
    // empty id as its value.
    printer->setValue(a.printerId.isEmpty() ? std::nullopt : std::optional<QString>(a.printerId));
    printer->setEnabled(manage_);
    // A dialog closed without a choice changes nothing: the field shows the row's value again.
    const auto idOf = [](const QString &id) { return id.isEmpty() ? std::nullopt : std::optional<QString>(id); };
    printer->setOnChanged([this, index, change, printer, idOf](const std::optional<QString> &value) {
        if (!value) {
            if (index < int(printers_.size())) printer->setValue(idOf(printers_[size_t(index)].printerId));
            return;
        }
        change([&](TableGroupPrinterAssignmentModel &m) { m.printerId = *value; });
    });
    first->addWidget(printer, 1);
    if (manage_) {
        auto *remove = sectionIconButton(AppIcon::deleteOutline, QStringLiteral("group_printer_remove_%1").arg(index),
                                         row, AppButtonType::dangerText);
        remove->setToolTip(QStringLiteral("حذف این چاپگر"));
        connect(remove, &QAbstractButton::clicked, this, [this, index] {
            // Only the list changes here; the queued rebuild then draws the remaining rows with
            // fresh indexes.
            if (index < int(printers_.size())) printers_.erase(printers_.begin() + index);
            QMetaObject::invokeMethod(
                this, [this] { rebuild(); }, Qt::QueuedConnection);
        });
        first->addWidget(remove, 0, Qt::AlignBottom);
    }
    v->addLayout(first);
    auto *second = new QHBoxLayout;
    auto *templ = new AppSelectInputField(row);
    templ->setObjectName(QStringLiteral("group_template_%1").arg(index));
    templ->setLabel(QStringLiteral("انتخاب قالب چاپ"));
    templ->setTitle(QStringLiteral("انتخاب قالب چاپ"));
    templ->setSearchHint(QStringLiteral("جستجو..."));
    templ->setShowSearch(true);
    QList<SearchSelectItem> templateItems;
    // There is no loading bar for templates: the list is simply empty until loadTemplates() has
    // read them and rebuilt the form.
    for (const SectionTemplateChoice &t : templateChoices_)
        templateItems << SearchSelectItem{t.id, t.name, QStringLiteral("نوع: ") + t.kind, AppIcon::receiptLong, {}};
    templ->setItems(templateItems);
    templ->setValue(a.templateId.isEmpty() ? std::nullopt : std::optional<QString>(a.templateId));
    templ->setEnabled(manage_);
    templ->setOnChanged([this, index, change, templ, idOf](const std::optional<QString> &value) {
        if (!value) {
            if (index < int(printers_.size())) templ->setValue(idOf(printers_[size_t(index)].templateId));
            return;
        }
        change([&](TableGroupPrinterAssignmentModel &m) { m.templateId = *value; });
    });
    second->addWidget(templ, 2);
    auto *copies = new AppSelectInputField(row);
    copies->setObjectName(QStringLiteral("group_copies_%1").arg(index));
    copies->setLabel(QStringLiteral("تعداد کپی"));
    copies->setTitle(QStringLiteral("تعداد کپی"));
    copies->setShowSearch(false);
    QList<SearchSelectItem> copyItems;
    // The id keeps plain digits because it is matched with QString::number() and read back with
    // toInt(), which does not take Persian digits. Only the label is turned into them: id "2"
    // shows as "۲ نسخه".
    for (int n = 1; n <= 5; ++n)
        copyItems << SearchSelectItem{
            QString::number(n), common::toPersianDigits(QStringLiteral("%1 نسخه").arg(n)), {}, AppIcon::none, {}};
    // A count outside 1 to 5, as the cloud sent it, shows as its number (in Persian digits, so it is listed too).
    if (a.copies < 1 || a.copies > 5)
        copyItems << SearchSelectItem{
            QString::number(a.copies), common::toPersianDigits(QString::number(a.copies)), {}, AppIcon::none, {}};
    // For a row with 7 copies the list is 1 to 5 followed by 7, so the value set next is among its
    // items and opening the form does not alter the count.
    copies->setItems(copyItems);
    copies->setValue(QString::number(a.copies));
    copies->setEnabled(manage_);
    copies->setOnChanged([this, index, change, copies](const std::optional<QString> &value) {
        if (!value) {
            if (index < int(printers_.size())) copies->setValue(QString::number(printers_[size_t(index)].copies));
            return;
        }
        bool ok = false;
        const int n = value->toInt(&ok);
        // Text that does not read as a number falls back to one copy.
        change([&](TableGroupPrinterAssignmentModel &m) { m.copies = ok ? n : 1; });
    });
    second->addWidget(copies, 1);
    v->addLayout(second);
    return row;
}

} // namespace qiro::app::tables
