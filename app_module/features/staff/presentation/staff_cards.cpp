/*
 * Turns employee and role models into cards: free functions derive the chip, expiry, scope, tag
 * and menu texts, and two widgets paint them by hand. Shared helpers draw the text lines, pills,
 * frame and dots, with an rtl flag where the layout has to mirror. EmployeeCard prepares its texts
 * once in the constructor and positions its avatar and chip children on resize, while RoleCard
 * wraps its description on resize and takes its height from the result. A left-button release
 * calls onMore inside the dots' rectangle and onTap elsewhere.
 */
#include "features/staff/presentation/staff_cards.h"

#include "common/text/persian_digits.h"
#include "core/theme/app_theme.h"
#include "shared/components/app_images.h"
#include "shared/components/navigation/nav_icons.h"
#include "shared/utils/app_date_formatter.h"
#include "shared/widgets/app_icons.h"
#include "shared/widgets/compact_ui.h"
#include "shared/widgets/paint_utils.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextOption>

#include <algorithm>

namespace qiro::app::staff {

namespace {

// Painting, child placement and the dots' hit area are all computed from these, so a change here
// moves them together. RoleCard uses its own 44 px tile in place of kAvatar.
constexpr int kCardPad = 12;
constexpr int kAvatar = 60;
constexpr int kMore = 32;

// One line of text, cut with an ellipsis, at a start-aligned rectangle.
void cardLine(QPainter &p, const QRect &r, const QString &text, const QColor &colour, int px, bool bold, bool rtl,
              Qt::LayoutDirection forced = Qt::LayoutDirectionAuto) {
    QFont f = p.font();
    f.setPixelSize(px);
    f.setBold(bold);
    p.setFont(f);
    p.setPen(colour);
    // Measured with the very font that was just set on the painter, so the cut text fits the
    // rectangle it is drawn in.
    const QString cut = QFontMetrics(f).elidedText(text, Qt::ElideRight, r.width());
    // Absolute: the start side of the card, whatever the text's own direction.
    const Qt::Alignment align = Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    QTextOption option(align);
    // Only LeftToRight has an effect as a forced direction; any other value follows rtl. A phone
    // number on a right-to-left card thus keeps its left-to-right order while still sitting
    // against the right edge.
    option.setTextDirection(forced == Qt::LeftToRight ? Qt::LeftToRight : (rtl ? Qt::RightToLeft : Qt::LeftToRight));
    option.setWrapMode(QTextOption::NoWrap);
    p.drawText(r, cut, option);
}

// Small pills from the start side, each with its mark when given; returns the height used.
int cardPills(QPainter &p, const QRect &area, const QStringList &labels, const QList<QPair<QColor, QColor>> &colours,
              bool rtl, const QList<AppIcon> &marks = {}) {
    QFont f = p.font();
    f.setPixelSize(11);
    f.setBold(false);
    p.setFont(f);
    const QFontMetrics fm(f);
    int x = 0, y = 0;
    const int h = 22;
    // Each label needs an entry in colours, which is indexed directly. The marks list may be
    // shorter or empty, since value() falls back to AppIcon::none.
    for (int i = 0; i < labels.size(); ++i) {
        const AppIcon mark = marks.value(i, AppIcon::none);
        const int markRoom = mark == AppIcon::none ? 0 : 16;
        // 8 px of padding on both sides of the text, plus 16 px when a mark is drawn.
        const int w = fm.horizontalAdvance(labels[i]) + 16 + markRoom;
        // The x > 0 test keeps a pill wider than the area on its row instead of leaving an empty
        // row above it. In a 200 px area, pills of 90, 80 and 60 px start at 0, 96 and, since 182
        // + 60 passes 200, at 0 again with y at 26.
        if (x > 0 && x + w > area.width()) {
            x = 0;
            y += h + 4;
        }
        // QRect::right() is the last pixel inside, hence the + 1. For an area from 50 with width
        // 200, right() is 249, and a first pill of 90 px starts at 160 and ends flush at 250.
        const int left = rtl ? area.right() - x - w + 1 : area.left() + x;
        const QRectF pill(left, area.top() + y, w, h);
        p.setPen(Qt::NoPen);
        p.setBrush(colours[i].first);
        p.drawRoundedRect(pill, 8, 8);
        QRectF text = pill;
        if (markRoom > 0) {
            const QRectF at(rtl ? pill.right() - 7 - 12 : pill.left() + 7, pill.top() + 5, 12, 12);
            AppIcons::paint(p, mark, at, colours[i].second, rtl);
            text = rtl ? pill.adjusted(0, 0, -markRoom, 0) : pill.adjusted(markRoom, 0, 0, 0);
        }
        p.setPen(colours[i].second);
        p.drawText(text, Qt::AlignCenter, labels[i]);
        x += w + 6;
    }
    // One row gives 22 and two give 48; the gap after the last row is not counted.
    return labels.isEmpty() ? 0 : y + h;
}

void cardFrame(QPainter &p, const QRect &r, const ThemeData &t) {
    // Both cards call this first in their paint events, so the shapes they draw afterwards on the
    // same painter are smoothed too.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(t.dividerColor, 1));
    p.setBrush(t.colors.surface);
    // A 1 px pen is centred on its path, so the half-pixel inset puts the border on whole pixels
    // and keeps it inside the widget.
    p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

void cardDots(QPainter &p, const QRect &r, const QColor &c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // The dots stand in a column, at 6 px above the centre, on it and 6 px below.
    for (int i = -1; i <= 1; ++i)
        p.drawEllipse(QPointF(r.center().x() + 0.5, r.center().y() + i * 6 + 0.5), 2.2, 2.2);
}

// The employee's status chip, drawn at three quarters of the chip's size: its
// mark (a shield, a stopped timer or a tick) and its label, white on the kind's colour.
class EmployeeChipMark : public QWidget {
public:
    EmployeeChipMark(EmployeeStatusChip chip, QWidget *parent) : QWidget(parent), chip_(std::move(chip)) {
        setObjectName(QStringLiteral("employee_status_chip"));
        QFont f = font();
        f.setPixelSize(10);
        f.setBold(true);
        // Set on the widget and not only on a painter: sizeHint() measures with the widget's font,
        // and a QPainter opened on the widget starts with it, so the measured and drawn text
        // agree.
        setFont(f);
        setToolTip(chip_.label);
    }
    // The 24 px cover the 1 px inset on both sides, the 13 and 3 px that paintEvent takes off
    // around the label, and 6 px of slack. Changing those insets means changing this sum.
    QSize sizeHint() const override { return QSize(fontMetrics().horizontalAdvance(chip_.label) + 24, 18); }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // This green stays for the success kind; the two tests below replace it for the others.
        QColor bg(0x16, 0x8A, 0x52);
        if (chip_.kind == EmployeeStatusChip::Kind::info) bg = t.hues.sky;
        if (chip_.kind == EmployeeStatusChip::Kind::error) bg = t.colors.error;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setBrush(bg);
        // The outline has the card's own surface colour, which sets the chip apart from the
        // picture it overlaps.
        p.setPen(QPen(t.colors.surface, 2));
        p.drawRoundedRect(r, 8, 8);
        const QRectF mark(rtl ? r.right() - 5 - 10 : r.left() + 5, r.top() + 3, 10, 10);
        if (chip_.kind == EmployeeStatusChip::Kind::info)
            paintNavGlyph(p, NavGlyph::addModerator, mark, Qt::white);
        else
            AppIcons::paint(p, chip_.kind == EmployeeStatusChip::Kind::error ? AppIcon::timer : AppIcon::check, mark,
                            Qt::white);
        p.setPen(Qt::white);
        p.drawText(rtl ? r.adjusted(3, 0, -13, 0) : r.adjusted(13, 0, -3, 0), Qt::AlignCenter, chip_.label);
    }

private:
    EmployeeStatusChip chip_;
};

} // namespace

// The owner test comes first, so an owner whose access has expired still gets the owner chip. The
// expired colours of the avatar and the expiry text look at isExpired on their own.
EmployeeStatusChip employeeStatusChip(const EmployeeModel &e) {
    if (e.isOwner) return {QStringLiteral("مالک"), EmployeeStatusChip::Kind::info};
    if (e.isExpired) return {QStringLiteral("منقضی"), EmployeeStatusChip::Kind::error};
    return {QStringLiteral("فعال"), EmployeeStatusChip::Kind::success};
}

QString employeeExpiryText(const EmployeeModel &e) {
    if (!e.expiresAt) return QStringLiteral("اعتبار دائمی");
    // Converted to local time before formatting because the calendar day can differ: 22:30 UTC is
    // already 02:00 of the next day at UTC+3:30.
    return QStringLiteral("انقضا: ") + AppDateFormatter::formatDate(e.expiresAt->toLocalTime());
}

// Venues take precedence: when both lists are filled, only the venue names are shown. An employee
// with neither is described as having access everywhere.
QString employeeScopeText(const EmployeeModel &e) {
    QStringList names;
    if (!e.assignedVenues.isEmpty()) {
        for (const auto &v : e.assignedVenues)
            names << v.name;
        return QStringLiteral("مجموعه‌ها: ") + names.join(QStringLiteral("، "));
    }
    if (!e.assignedBranches.isEmpty()) {
        for (const auto &b : e.assignedBranches)
            names << b.name;
        return QStringLiteral("شعب: ") + names.join(QStringLiteral("، "));
    }
    return QStringLiteral("دسترسی سراسری");
}

// Gives one label per assignment, in the order of e.roles, so the list is empty exactly when
// e.roles is. EmployeeCard::sizeHint() tests e.roles and relies on that match.
QStringList employeeRoleLabels(const EmployeeModel &e) {
    QStringList out;
    for (const EmployeeRoleAssignment &r : e.roles) {
        const bool owner = r.code == QLatin1String("owner") || r.name == QLatin1String("Owner") || e.isOwner;
        out << (owner ? QStringLiteral("مالک") : r.displayName());
    }
    return out;
}

QList<EmployeeCardOption> employeeCardOptions(const EmployeeModel &e) {
    QList<EmployeeCardOption> out{EmployeeCardOption::edit, EmployeeCardOption::manageScope,
                                  EmployeeCardOption::manageRoles, EmployeeCardOption::viewActivity,
                                  EmployeeCardOption::viewMetrics};
    // Owners are never offered deactivation; for others it comes last, after the harmless entries.
    if (!e.isOwner) out << EmployeeCardOption::deactivate;
    return out;
}

StaffMenuEntry employeeMenuEntry(EmployeeCardOption option) {
    switch (option) {
    case EmployeeCardOption::edit:
        return {QStringLiteral("edit"), QStringLiteral("ویرایش دسترسی"), false, AppIcon::calendar};
    case EmployeeCardOption::manageScope:
        return {QStringLiteral("scope"), QStringLiteral("محدوده شعب"), false, AppIcon::storefront};
    case EmployeeCardOption::manageRoles:
        return {QStringLiteral("roles"), QStringLiteral("مدیریت نقش‌ها"), false, AppIcon::shield};
    case EmployeeCardOption::viewActivity:
        return {QStringLiteral("activity"), QStringLiteral("سوابق فعالیت"), false, AppIcon::history};
    case EmployeeCardOption::viewMetrics:
        return {QStringLiteral("metrics"), QStringLiteral("آمار و عملکرد"), false, AppIcon::insights};
    case EmployeeCardOption::deactivate:
        return {QStringLiteral("deactivate"), QStringLiteral("غیرفعال‌سازی"), true, AppIcon::personOff};
    }
    // Reached only by a value outside the enumerators. Leaving out a default case lets the
    // compiler warn when a new option has no entry above.
    return {};
}

// An empty result means no chip, and RoleCard::paintEvent then reserves no room for one. The owner
// test wins over the inactive one.
QString roleCardChip(const VendorRoleModel &role) {
    if (role.isOwner()) return QStringLiteral("نقش اصلی");
    if (!role.isActive) return QStringLiteral("غیرفعال");
    return {};
}

// Always returns two tags, permissions first. RoleCard::paintEvent pairs them by position with two
// colours and two icons, so a third tag would need a third colour pair there.
QStringList roleCardTags(const VendorRoleModel &role) {
    const QString first =
        role.isOwner() ? QStringLiteral("دسترسی کامل (نامحدود)")
                       : common::toPersianDigits(QString::number(role.permissions.size())) + QStringLiteral(" دسترسی");
    return {first, common::toPersianDigits(QString::number(role.employeesCount)) + QStringLiteral(" کارمند")};
}

QList<RoleCardOption> roleCardOptions(const VendorRoleModel &role) {
    QList<RoleCardOption> out{RoleCardOption::edit};
    if (!role.isOwner()) out << RoleCardOption::remove;
    return out;
}

// Anything other than edit becomes the destructive delete entry, so a new RoleCardOption needs its
// own branch before the last return.
StaffMenuEntry roleMenuEntry(RoleCardOption option) {
    if (option == RoleCardOption::edit)
        return {QStringLiteral("edit"), QStringLiteral("ویرایش دسترسی‌ها"), false, AppIcon::edit};
    return {QStringLiteral("delete"), QStringLiteral("حذف نقش"), true, AppIcon::deleteOutline};
}

// ---- employee card ----

EmployeeCard::EmployeeCard(EmployeeModel employee, QWidget *parent) : QWidget(parent), employee_(std::move(employee)) {
    // Read from employee_ from here on, because the parameter has been moved from.
    name_ = employee_.displayName();
    const QString scope = employeeScopeText(employee_);
    wide_ = scope == QLatin1String("دسترسی سراسری");
    detail_ = scope;
    roles_ = employeeRoleLabels(employee_);
    chip_ = employeeStatusChip(employee_);
    setObjectName(QStringLiteral("employee_card_") + employee_.id);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The height depends only on whether there are roles, and employee_ is not changed after
    // construction, so fixing it once is enough.
    setFixedHeight(sizeHint().height());
    // The badge alone says little to an owner: the card tells what it means.
    if (employee_.hasOwnVendor)
        setToolTip(QStringLiteral(
            "«دارای مجموعه»: این فرد مجموعه‌ی خودش را هم در قیرو دارد."));
    // The picture when the employee has one; else the first letter (or a person
    // mark), in error colours once expired, read from the theme at paint time.
    avatar_ = new AppUserAvatar(employee_.avatarUrl.value_or(QString()), employee_.displayName(), kAvatar,
                                AvatarShape::circle, AppIcon::person, this);
    avatar_->setObjectName(QStringLiteral("employee_avatar_") + employee_.id);
    // Lets clicks on the picture reach the card's mouseReleaseEvent, so that the avatar area acts
    // like the rest of the card.
    avatar_->setAttribute(Qt::WA_TransparentForMouseEvents);
    const QString letter = AppUserAvatar::firstLetter(employee_.displayName());
    const bool expired = employee_.isExpired;
    // The painter below runs long after the constructor has returned, so it captures copies of
    // this pointer, the letter and the flag rather than references to locals.
    AppUserAvatar *shown = avatar_;
    avatar_->setPlaceholderPainter([shown, letter, expired](QPainter &p, const QRectF &r) {
        const ThemeData &t = AppTheme::of(shown);
        p.fillRect(r, expired ? t.colors.errorContainer : t.colors.surfaceContainerHigh);
        const QColor ink = expired ? t.colors.error : t.colors.onSurfaceVariant;
        if (letter.isEmpty()) {
            AppIcons::paint(p, AppIcon::person, QRectF(r.center().x() - 12, r.center().y() - 12, 24, 24), ink);
            return;
        }
        QFont f = shown->font();
        f.setPixelSize(22);
        f.setBold(true);
        p.setFont(f);
        p.setPen(ink);
        p.drawText(r, Qt::AlignCenter, letter);
    });
    // The status chip sits over the avatar's corner, above the picture.
    chipMark_ = new EmployeeChipMark(chip_, this);
    chipMark_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Must follow the creation of both children, since placeAvatar() uses the two pointers without
    // checking them.
    placeAvatar();
}

void EmployeeCard::placeAvatar() {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // On a 320 px wide card the avatar starts at x = 12, or at 320 - 12 - 60 = 248 when mirrored.
    const QRect avatar(rtl ? width() - kCardPad - kAvatar : kCardPad, kCardPad, kAvatar, kAvatar);
    avatar_->setGeometry(avatar);
    const int cw = chipMark_->sizeHint().width();
    // The chip overhangs the avatar's text side by 4 px and covers its last 12 px in height,
    // hanging 6 px below. Left to right, the avatar spans 12 to 72, so a 50 px chip runs from 26
    // to 76 across and from 60 to 78 down.
    chipMark_->setGeometry(rtl ? avatar.left() - 4 : avatar.right() - cw + 4 + 1, avatar.bottom() - 12 + 1, cw, 18);
    chipMark_->raise();
}

void EmployeeCard::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The mirrored position is counted from the right edge, so it moves with the width.
    placeAvatar();
}

void EmployeeCard::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    // Switching direction need not resize the card, so the children have to be placed again here.
    if (event->type() == QEvent::LayoutDirectionChange) placeAvatar();
}

// With roles, the pills start at 12 + 24 + 20 + 24 = 80 and a row ends at 102, which the taller
// height makes room for.
QSize EmployeeCard::sizeHint() const { return QSize(320, employee_.roles.isEmpty() ? 96 : 122); }

// Used for drawing the dots and for testing clicks, so the two cannot drift apart. The area
// reaches 4 px into the padding: at width 320 it starts at 280 and ends 8 px from the edge.
QRect EmployeeCard::optionsRect() const {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int x = rtl ? kCardPad - 4 : width() - kCardPad - kMore + 4;
    return QRect(x, kCardPad, kMore, kMore);
}

void EmployeeCard::paintEvent(QPaintEvent *) {
    const ThemeData &t = AppTheme::of(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QPainter p(this);
    cardFrame(p, rect(), t);
    // The text column.
    const int textStart = kCardPad + kAvatar + 12;
    const int textEnd = kCardPad + kMore + 6;
    // At width 320 this leaves 320 - 84 - 50 = 186 px. Mirroring swaps the margins, so the column
    // starts at 50 instead of 84.
    const int tw = width() - textStart - textEnd;
    const int tx = rtl ? textEnd : textStart;
    int y = kCardPad;
    // One who runs a venue of their own carries a badge after the name.
    int nameWidth = tw;
    QRectF badge;
    const QString badgeText = QStringLiteral("دارای مجموعه");
    QFont badgeFont = p.font();
    badgeFont.setPixelSize(10);
    badgeFont.setBold(true);
    if (employee_.hasOwnVendor) {
        QFont nameFont = p.font();
        nameFont.setPixelSize(15);
        nameFont.setBold(true);
        const int bw = QFontMetrics(badgeFont).horizontalAdvance(badgeText) + 12 + 14;
        // The name takes its own width, or what the badge leaves, but that remainder never counts
        // as less than 40 px. With tw = 186 and an 86 px badge, a 60 px name gets 62 and the badge
        // follows 6 px later, while a 120 px name is cut to 94.
        nameWidth = std::min(QFontMetrics(nameFont).horizontalAdvance(name_) + 2, std::max(40, tw - bw - 6));
        const qreal bx = rtl ? tx + tw - nameWidth - 6 - bw : tx + nameWidth + 6;
        badge = QRectF(bx, y + 2, bw, 18);
    }
    cardLine(p, QRect(rtl ? tx + tw - nameWidth : tx, y, nameWidth, 22), name_, t.colors.onSurface, 15, true, rtl);
    // The rectangle stays null unless hasOwnVendor filled it in above.
    if (!badge.isNull()) {
        p.setPen(Qt::NoPen);
        p.setBrush(t.colors.primary);
        p.drawRoundedRect(badge, 9, 9);
        const QRectF icon(rtl ? badge.right() - 18 : badge.left() + 4, badge.top() + 2, 14, 14);
        AppIcons::paint(p, AppIcon::storefront, icon, Qt::white, rtl);
        p.setFont(badgeFont);
        p.setPen(Qt::white);
        const QRectF label = rtl ? badge.adjusted(6, 0, -20, 0) : badge.adjusted(20, 0, -6, 0);
        p.drawText(label, Qt::AlignCenter, badgeText);
    }
    y += 24;
    if (employee_.phoneNumber) {
        cardLine(p, QRect(tx, y, tw, 18), common::toPersianDigits(*employee_.phoneNumber), t.colors.onSurfaceVariant,
                 12, false, rtl, Qt::LeftToRight);
    }
    // Advances even without a phone number, so the rows below keep their places and the fixed
    // height still fits.
    y += 20;
    {
        // The expiry (red once expired), " • ", then the scope: only the vendor-wide one in the primary colour.
        QFont lf = p.font();
        // Same size and weight as the cardLine calls in segment, so that the measured widths match
        // what is drawn.
        lf.setPixelSize(12);
        lf.setBold(false);
        const QFontMetrics fm(lf);
        int used = 0;
        const auto segment = [&](const QString &text, const QColor &colour, bool last) {
            // Segments use up the column from the start side, and one that finds no room is
            // dropped. With tw = 186, a 100 px expiry takes 103, a 10 px separator takes 13, and
            // the scope gets the remaining 70.
            const int room = tw - used;
            if (room <= 0) return;
            // A little slack: the advance rounds down, and a text one pixel short is cut with an ellipsis.
            const int w = last ? room : std::min(room, fm.horizontalAdvance(text) + 3);
            cardLine(p, QRect(rtl ? tx + tw - used - w : tx + used, y, w, 18), text, colour, 12, false, rtl);
            used += w;
        };
        segment(employeeExpiryText(employee_), employee_.isExpired ? t.colors.error : t.colors.onSurfaceVariant, false);
        segment(QStringLiteral(" • "), t.colors.onSurfaceVariant, false);
        segment(detail_, wide_ ? t.colors.primary : t.colors.onSurfaceVariant, true);
    }
    y += 24;
    const QStringList &roles = roles_;
    // Filled with one pair per label in the same order, as cardPills looks colours up by the
    // label's index.
    QList<QPair<QColor, QColor>> colours;
    for (const QString &r : roles)
        colours << (r == QLatin1String("مالک") ? qMakePair(t.colors.primaryContainer, t.colors.onPrimaryContainer)
                                               : qMakePair(t.colors.surfaceContainerHigh, t.colors.onSurfaceVariant));
    cardPills(p, QRect(tx, y, tw, 24), roles, colours, rtl);
    cardDots(p, optionsRect(), t.colors.onSurfaceVariant);
}

void EmployeeCard::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    if (optionsRect().contains(event->position().toPoint())) {
        // A click on the dots with no onMore set does nothing; it does not fall through to onTap.
        if (onMore) onMore();
    } else if (onTap) {
        onTap();
    }
}

// ---- role card ----

RoleCard::RoleCard(VendorRoleModel role, QWidget *parent) : QWidget(parent), role_(std::move(role)) {
    setObjectName(QStringLiteral("role_card_") + role_.id);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A first height only: no lines have been wrapped yet, so a role with a description starts at
    // 104 until resizeEvent knows the width.
    setFixedHeight(sizeHint().height());
}

// The description takes one line or two: the card's height follows its width.
QSize RoleCard::sizeHint() const {
    if (role_.displayDescription().trimmed().isEmpty()) return QSize(320, 84);
    // The second line adds 18 px, the same step paintEvent takes per line, so the tags keep their
    // distance from the bottom edge.
    return QSize(320, descriptionLines_.size() > 1 ? 122 : 104);
}

// Must equal tw in paintEvent, or lines wrapped for one width would be drawn in another and be
// cut. At width 320 both give 320 - 68 - 50 = 202.
int RoleCard::textWidth() const { return width() - (kCardPad + 44 + 12) - (kCardPad + kMore + 6); }

void RoleCard::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    const QString description = role_.displayDescription().trimmed();
    if (description.isEmpty()) return;
    QFont f = font();
    f.setPixelSize(12);
    f.setBold(false);
    // Wrapped at 12 px in normal weight, the font paintEvent uses for these lines.
    const QStringList lines = wrappedLines(description, f, textWidth(), 2);
    // Ends the recursion: setFixedHeight below can cause another resize, which finds the same
    // width and the same lines and stops here. The member therefore has to be assigned before the
    // height is set.
    if (lines == descriptionLines_) return;
    descriptionLines_ = lines;
    setFixedHeight(sizeHint().height());
    // New lines may leave the height as it was, and then setFixedHeight alone would cause no
    // repaint.
    update();
}

QRect RoleCard::optionsRect() const {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int x = rtl ? kCardPad - 4 : width() - kCardPad - kMore + 4;
    return QRect(x, kCardPad, kMore, kMore);
}

void RoleCard::paintEvent(QPaintEvent *) {
    const ThemeData &t = AppTheme::of(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QPainter p(this);
    cardFrame(p, rect(), t);
    const int tile = 44;
    const QRect icon(rtl ? width() - kCardPad - tile : kCardPad, kCardPad, tile, tile);
    p.setPen(Qt::NoPen);
    p.setBrush(role_.isOwner() ? t.colors.primaryContainer : t.colors.surfaceContainerHigh);
    p.drawRoundedRect(icon, 10, 10);
    // The owner's role wears the administrator's shield; any other role a name badge.
    if (role_.isOwner())
        paintNavGlyph(p, NavGlyph::addModerator, QRectF(icon).adjusted(11, 11, -11, -11), t.colors.onPrimaryContainer);
    else
        AppIcons::paint(p, AppIcon::badge, QRectF(icon).adjusted(11, 11, -11, -11), t.colors.onSurfaceVariant);
    const int textStart = kCardPad + tile + 12;
    const int textEnd = kCardPad + kMore + 6;
    const int tw = width() - textStart - textEnd;
    const int tx = rtl ? textEnd : textStart;
    int y = kCardPad;
    const QString title = role_.displayName();
    const QString chip = roleCardChip(role_);
    int chipRoom = 0;
    if (!chip.isEmpty()) {
        // The chip after the name: "نقش اصلی" as information with a lock, "غیرفعال" as neutral.
        QFont cf = p.font();
        cf.setPixelSize(11);
        cf.setBold(true);
        const bool owner = role_.isOwner();
        const int iconRoom = owner ? 16 : 0;
        const int cw = QFontMetrics(cf).horizontalAdvance(chip) + 16 + iconRoom;
        QFont tf = p.font();
        tf.setPixelSize(15);
        tf.setBold(true);
        // The title may take at most what the chip and its 8 px gap leave. With tw = 202 and a 70
        // px chip, that is 124 px.
        const int nameWidth = std::min(QFontMetrics(tf).horizontalAdvance(title) + 2, tw - cw - 8);
        const QRectF pill(rtl ? tx + tw - nameWidth - 8 - cw : tx + nameWidth + 8, y + 1, cw, 20);
        p.setPen(Qt::NoPen);
        p.setBrush(owner ? t.status.infoSoft : t.colors.surfaceContainerHigh);
        p.drawRoundedRect(pill, 8, 8);
        const QColor ink = owner ? t.status.onInfoSoft : t.colors.onSurfaceVariant;
        QRectF text = pill.adjusted(8, 0, -8, 0);
        if (owner) {
            const QRectF lock(rtl ? pill.right() - 8 - 12 : pill.left() + 8, pill.top() + 4, 12, 12);
            AppIcons::paint(p, AppIcon::lock, lock, ink);
            text = rtl ? text.adjusted(0, 0, -iconRoom, 0) : text.adjusted(iconRoom, 0, 0, 0);
        }
        p.setFont(cf);
        p.setPen(ink);
        p.drawText(text, Qt::AlignCenter, chip);
        chipRoom = cw + 8;
    }
    // Cutting the title at tw - chipRoom stops a long one just before the chip. In a mirrored card
    // the room comes off the left, so the title still begins at the right edge.
    cardLine(p, QRect(rtl ? tx + chipRoom : tx, y, tw - chipRoom, 22), title, t.colors.onSurface, 15, true, rtl);
    y += 24;
    const QString description = role_.displayDescription().trimmed();
    if (!description.isEmpty()) {
        // Until a resize has wrapped the text, the whole description is drawn as one line, which
        // cardLine shortens.
        const QStringList lines = descriptionLines_.isEmpty() ? QStringList{description} : descriptionLines_;
        for (const QString &text : lines) {
            cardLine(p, QRect(tx, y, tw, 18), text, t.colors.onSurfaceVariant, 12, false, rtl);
            y += 18;
        }
        y += 4;
    }
    // The permissions tag with a shield and its tick, the employees tag with people.
    const QStringList tags = roleCardTags(role_);
    cardPills(p, QRect(tx, y, tw, 24), tags,
              {qMakePair(t.colors.surfaceContainerHigh, t.colors.onSurfaceVariant),
               qMakePair(t.colors.surfaceContainerHigh, t.colors.onSurfaceVariant)},
              rtl, {AppIcon::verifiedUser, AppIcon::people});
    cardDots(p, optionsRect(), t.colors.onSurfaceVariant);
}

void RoleCard::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return;
    if (optionsRect().contains(event->position().toPoint())) {
        // The dots take the click even when onMore is empty, as on the employee card.
        if (onMore) onMore();
    } else if (onTap) {
        onTap();
    }
}

} // namespace qiro::app::staff
