#pragma once

// What the QR code form, its detail page and sheet and its card share: buttons, labels, status chips and the technical rows.

#include "common/async/abandoned.h"
#include "common/async/spawn.h"
#include "common/text/persian_digits.h"
#include "core/networking/foundation_providers.h"
#include "core/theme/app_radius.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "features/feature_kit/app_services.h"
#include "features/qr_codes/data/qr_models.h"
#include "features/tables/data/tables_repository.h"
#include "shared/components/app_confirm_dialog.h"
#include "shared/components/forms/form_save_bar.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/search_select.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/themed_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace qiro::app::qr::code_parts {

const QString kQrModule = QStringLiteral("qr_codes");

inline AppButton *qrFormButton(const QString &text, const QString &name, QWidget *parent, AppButtonType type) {
    auto *b = new AppButton(text, type, AppIcon::none, parent);
    b->setObjectName(name);
    b->setHeight(40);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

inline QLabel *qrFormLabel(const QString &text, QWidget *parent, bool bold = false) {
    auto *l = new QLabel(text, parent);
    l->setWordWrap(true);
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}

// The technical details' box: a tint of the highest surface over the divider's border.
class QrTechBox : public QFrame {
public:
    explicit QrTechBox(QWidget *parent = nullptr) : QFrame(parent) {}

protected:
    void paintEvent(QPaintEvent *) override {
        const ThemeData &t = AppTheme::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = t.colors.surfaceContainerHighest;
        fill.setAlphaF(0.4);
        p.setPen(QPen(t.dividerColor, 1));
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), AppRadius::md, AppRadius::md);
    }
};

// "مشخصات فنی QR": scope and status; the page adds the code and its link.
inline QWidget *qrTechnicalRows(const QrCode &code, bool withLink, QWidget *parent) {
    auto *rows = new QrTechBox(parent);
    rows->setObjectName(QStringLiteral("qr_detail_rows"));
    auto *rv = new QVBoxLayout(rows);
    rv->setContentsMargins(AppSpacing::all(AppSpacing::md));
    rv->setSpacing(AppSpacing::sm);
    rv->addWidget(
        new ThemedLabel(QStringLiteral("مشخصات فنی QR"), AppTypography::font(14, 700), roles::onSurface, rows));
    auto *line = new QFrame(rows);
    line->setFrameShape(QFrame::HLine);
    rv->addWidget(line);
    const auto row = [&](const QString &label, const QString &value, const QString &name) {
        auto *h = new QHBoxLayout;
        auto *l =
            new ThemedLabel(label + QStringLiteral(":"), AppTypography::font(13, 600), roles::onSurfaceVariant, rows);
        l->setFixedWidth(100);
        auto *val = new ThemedLabel(value, AppTypography::font(14, 600), roles::onSurface, rows);
        val->setObjectName(name);
        // Beside its label, also for a Latin value ("active", a code) that would sit at the far end.
        val->setAlignment(Qt::AlignAbsolute | (rows->isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft) |
                          Qt::AlignVCenter);
        val->setTextInteractionFlags(Qt::TextSelectableByMouse);
        val->setWordWrap(true);
        h->addWidget(l, 0, Qt::AlignTop);
        h->addWidget(val, 1);
        rv->addLayout(h);
        return val;
    };
    row(QStringLiteral("دامنه و مقصد"), common::toPersianDigits(code.scopeDisplayName()),
        QStringLiteral("qr_detail_scope"));
    // The technical rows show the stored key ("active", ...); the chips say it in words.
    row(QStringLiteral("وضعیت"), code.status, QStringLiteral("qr_detail_status"));
    if (withLink) {
        row(QStringLiteral("کد"), code.code, QStringLiteral("qr_detail_code"));
        QLabel *link = row(QStringLiteral("پیوند"), code.landingLink(), QStringLiteral("qr_detail_link"));
        // A web address reads left to right and breaks nowhere.
        link->setWordWrap(false);
        link->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        link->setLayoutDirection(Qt::LeftToRight);
        link->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    return rows;
}

// Whose code it is: the branch's (by name) or the whole venue's.
inline QString qrOwnerLine(const QrCode &code) {
    const bool ofBranch = code.type != QLatin1String("venue") && code.branchId && !code.branchId->isEmpty();
    const QString branchName = code.branchName.value_or(QString());
    if (!ofBranch) return QStringLiteral("کد QR سراسری مجموعه");
    return branchName.isEmpty() ? QStringLiteral("کد QR اختصاصی شعب") : branchName;
}

} // namespace qiro::app::qr::code_parts
