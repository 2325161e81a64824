/*
 * Builds a bottom sheet that explains why notifications are useful and turns the user's choice
 * into a bool. build() stacks a large bell, two centred texts and three benefit rows in the body,
 * and puts the two buttons in the footer. Each button closes the sheet with a QVariant holding
 * true or false, and show() awaits that answer. The pictures are painted by a small local widget,
 * so they follow the theme's colours and need no image files.
 */
#include "shared/components/notification_permission_sheet.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/paint_utils.h"
#include "shared/widgets/themed_label.h"

namespace qiro::app {

namespace {

// Selects the branch in PermissionIcon::paintEvent; a value without a case there would show only
// the empty disc.
enum class PermissionGlyph { bell, flash, volume, touch };

// The sheet's own pictures, drawn in the primary colour on a soft disc.
class PermissionIcon : public QWidget {
public:
    PermissionIcon(PermissionGlyph glyph, int size, QWidget *parent = nullptr) : QWidget(parent), glyph_(glyph) {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Inset by one pixel so the smoothed rim is not cut at the widget's edge. The shapes below
        // are fractions of the disc's width s: a size of 84 gives s = 82, a size of 40 gives 38.
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(t.colors.primary, t.isDark ? 0.22 : 0.12));
        p.drawEllipse(r);
        const qreal s = r.width();
        const QPointF c = r.center();
        p.setBrush(t.colors.primary);
        QPainterPath path;
        switch (glyph_) {
        case PermissionGlyph::bell: {
            const qreal w = s * 0.44, h = s * 0.42;
            const QRectF body(c.x() - w / 2, c.y() - h * 0.62, w, h);
            path.moveTo(body.left(), body.bottom());
            path.cubicTo(body.left() + w * 0.08, body.top() + h * 0.35, body.left() + w * 0.12, body.top(), c.x(),
                         body.top());
            path.cubicTo(body.right() - w * 0.12, body.top(), body.right() - w * 0.08, body.top() + h * 0.35,
                         body.right(), body.bottom());
            path.lineTo(body.right() + w * 0.1, body.bottom() + h * 0.12);
            path.lineTo(body.left() - w * 0.1, body.bottom() + h * 0.12);
            path.closeSubpath();
            // The clapper stays clear of the rim: at s = 82 the rim ends 4.1 pixels below the body
            // and the clapper starts at 4.6.
            path.addEllipse(QPointF(c.x(), body.bottom() + h * 0.3), s * 0.07, s * 0.07);
            path.addEllipse(QPointF(c.x(), body.top() - s * 0.03), s * 0.04, s * 0.04);
            break;
        }
        case PermissionGlyph::flash:
            // The bolt reaches from 0.3 s above the centre to 0.3 s below it, which is 22.8 pixels
            // at s = 38.
            path.moveTo(c.x() + s * 0.06, c.y() - s * 0.3);
            path.lineTo(c.x() - s * 0.16, c.y() + s * 0.04);
            path.lineTo(c.x() - s * 0.01, c.y() + s * 0.04);
            path.lineTo(c.x() - s * 0.07, c.y() + s * 0.3);
            path.lineTo(c.x() + s * 0.16, c.y() - s * 0.06);
            path.lineTo(c.x() + s * 0.01, c.y() - s * 0.06);
            path.closeSubpath();
            break;
        case PermissionGlyph::volume: {
            path.addRect(QRectF(c.x() - s * 0.22, c.y() - s * 0.08, s * 0.1, s * 0.16));
            QPainterPath cone;
            cone.moveTo(c.x() - s * 0.12, c.y() - s * 0.08);
            cone.lineTo(c.x() + s * 0.02, c.y() - s * 0.2);
            cone.lineTo(c.x() + s * 0.02, c.y() + s * 0.2);
            cone.lineTo(c.x() - s * 0.12, c.y() + s * 0.08);
            cone.closeSubpath();
            path.addPath(cone);
            // Filled here because this case returns early: the sound waves that follow are stroked
            // lines, which the shared fill at the end cannot draw.
            p.fillPath(path, t.colors.primary);
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(t.colors.primary, s * 0.05, Qt::SolidLine, Qt::RoundCap));
            // drawArc counts in sixteenths of a degree from three o'clock, so each wave spans 50
            // degrees to either side and opens to the right, away from the cone. The two reach
            // 0.14 s and 0.24 s right of the centre.
            p.drawArc(QRectF(c.x() - s * 0.06, c.y() - s * 0.14, s * 0.2, s * 0.28), -50 * 16, 100 * 16);
            p.drawArc(QRectF(c.x() - s * 0.1, c.y() - s * 0.24, s * 0.34, s * 0.48), -50 * 16, 100 * 16);
            return;
        }
        case PermissionGlyph::touch:
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(t.colors.primary, s * 0.05));
            p.drawEllipse(c, s * 0.2, s * 0.2);
            // The pen is dropped before the dot is drawn; its outline would otherwise widen the
            // dot by half the pen, 0.025 s on each side.
            p.setPen(Qt::NoPen);
            p.setBrush(t.colors.primary);
            p.drawEllipse(c, s * 0.1, s * 0.1);
            return;
        }
        p.fillPath(path, t.colors.primary);
    }

private:
    PermissionGlyph glyph_;
};

ThemedLabel *centred(const QString &text, const QFont &font, ThemedLabel::ColorRole role, QWidget *parent) {
    auto *l = new ThemedLabel(text, font, std::move(role), parent);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignHCenter);
    return l;
}

} // namespace

// Returns a new sheet that is not yet shown. Body and footer are created without a parent and
// handed over through Params, while the labels and icons are children of the body from the start.
QiroBottomSheet *NotificationPermissionBottomSheet::build() {
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("notificationPermissionBody"));
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(AppSpacing::insets(0, AppSpacing::xs));
    col->setSpacing(AppSpacing::md);
    col->addWidget(new PermissionIcon(PermissionGlyph::bell, 84, body), 0, Qt::AlignHCenter);
    col->addWidget(centred(QStringLiteral("دریافت سریع سفارش‌ها و هشدارها"),
                           AppTypography::font(17, 800), roles::onSurface, body));
    col->addWidget(centred(
        QStringLiteral(
            "برای اینکه هیچ سفارش جدیدی را از دست ندهید و در سریع‌ترین زمان "
            "سفارش‌های مشتریان را آماده کنید، ارسال اعلان را برای برنامه فعال کنید."),
        AppTypography::font(13), roles::onSurfaceVariant, body));
    struct Benefit {
        PermissionGlyph glyph;
        const char *title;
        const char *description;
    };
    // Plain pointers to UTF-8 text, hence the fromUtf8 calls in the loop. The rows appear in the
    // order of this table.
    static const Benefit benefits[] = {
        {PermissionGlyph::flash, "اطلاع‌رسانی بلادرنگ",
         "اعلان لحظه‌ای به محض ثبت یا لغو سفارش توسط مشتری"},
        {PermissionGlyph::volume, "صدای زنگ اختصاصی سفارش", "پخش صدای زنگ حتی در صورت قفل بودن صفحه دستگاه"},
        {PermissionGlyph::touch, "مدیریت سفارش با یک لمس", "امکان مشاهده جزئیات سفارش مستقیماً از روی اعلان"},
    };
    for (const Benefit &b : benefits) {
        auto *row = new QHBoxLayout;
        row->setSpacing(AppSpacing::md);
        // Aligned to the top so the icon stays beside the title when the description wraps onto
        // more lines.
        row->addWidget(new PermissionIcon(b.glyph, 40, body), 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(AppSpacing::xxs);
        auto *title = new ThemedLabel(QString::fromUtf8(b.title), AppTypography::font(14, 700), roles::onSurface, body);
        title->setWordWrap(true);
        auto *description =
            new ThemedLabel(QString::fromUtf8(b.description), AppTypography::font(12), roles::onSurfaceVariant, body);
        description->setWordWrap(true);
        texts->addWidget(title);
        texts->addWidget(description);
        row->addLayout(texts, 1);
        col->addLayout(row);
    }

    auto *footer = new QWidget;
    auto *buttons = new QVBoxLayout(footer);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(AppSpacing::s);
    auto *accept =
        new AppButton(QStringLiteral("فعال‌سازی اعلان‌ها"), AppButtonType::primary, AppIcon::check);
    accept->setObjectName(QStringLiteral("notificationPermissionAccept"));
    accept->setFullWidth(true);
    auto *later = new AppButton(QStringLiteral("شاید بعداً"), AppButtonType::text);
    later->setObjectName(QStringLiteral("notificationPermissionLater"));
    later->setFullWidth(true);
    // The buttons were made without a parent; adding them to the footer's layout makes them the
    // footer's children.
    buttons->addWidget(accept);
    buttons->addWidget(later);

    QiroBottomSheet::Params p;
    p.title = QStringLiteral("دریافت اعلان‌ها و هشدارهای سفارش");
    p.body = body;
    p.footer = footer;
    auto *sheet = new QiroBottomSheet(std::move(p));
    sheet->setObjectName(QStringLiteral("notificationPermissionSheet"));
    // The handlers hold a guarded pointer, so a click does nothing once the sheet is gone. The
    // sheet is also the connection's context, which ends the connection along with it.
    QPointer<QiroBottomSheet> self(sheet);
    QObject::connect(accept, &AppButton::clicked, sheet, [self] {
        if (self) self->closeWith(QVariant(true));
    });
    QObject::connect(later, &AppButton::clicked, sheet, [self] {
        if (self) self->closeWith(QVariant(false));
    });
    return sheet;
}

// Gives true only for an answer that really holds a bool set to true. No answer at all gives
// false, and so does a value of another type, which toBool() alone might convert: a QVariant
// holding the text "x" would become true.
QCoro::Task<bool> NotificationPermissionBottomSheet::show(QWidget *context) {
    // A named local rather than a temporary in the await expression, so it lives in the
    // coroutine's frame until the answer is there.
    const std::function<QWidget *()> builder = [] { return build(); };
    const std::optional<QVariant> answer = co_await QiroBottomSheet::show(context, builder);
    co_return answer && answer->typeId() == QMetaType::Bool && answer->toBool();
}

} // namespace qiro::app
