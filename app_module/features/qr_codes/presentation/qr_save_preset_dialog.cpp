/*
 * Asks for a preset's name, description and default flag in a bottom sheet and hands the answers
 * back as a map. The caller awaits the coroutine; the builder makes the form, and its two buttons
 * end the wait by popping the modal route, cancel without a value and save with the map. Nothing
 * is stored here: that is left to the caller.
 */
#include "features/qr_codes/presentation/qr_save_preset_dialog.h"
#include "features/qr_codes/presentation/qr_studio_parts.h"

#include "core/theme/app_spacing.h"
#include "shared/components/app_text_field.h"
#include "shared/components/qiro_bottom_sheet.h"
#include "shared/components/qiro_modal_route.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/themed_label.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace qiro::app::qr {

using namespace studio_parts;

QCoro::Task<std::optional<QVariantMap>> showQrSavePresetDialog(QWidget *context) {
    auto builder = []() -> QWidget * {
        auto *body = new QWidget;
        auto *b = new QVBoxLayout(body);
        b->setContentsMargins(0, 0, 0, 0);
        b->setSpacing(AppSpacing::md);
        auto *note = new ThemedLabel(
            QStringLiteral(
                "این تنظیمات ظاهر و کارت QR را برای استفاده‌های بعدی ذخیره کنید."),
            sized(body->font(), 12), roles::onSurfaceVariant, body);
        note->setWordWrap(true);
        b->addWidget(note);
        auto *name = new AppTextField(nullptr, body);
        name->setObjectName(QStringLiteral("qr_preset_name"));
        name->setLabel(QStringLiteral("نام قالب *"));
        name->setHint(QStringLiteral("مثلاً: استند روفگاردن یا برچسب قهوه"));
        // The controller is a child of the field and goes with it. It starts with a ready name, so
        // saving at once already gives a valid answer.
        name->setController(new AppTextController(QStringLiteral("قالب سفارشی جدید"), name));
        b->addWidget(name);
        auto *desc = new AppTextField(nullptr, body);
        desc->setObjectName(QStringLiteral("qr_preset_description"));
        desc->setLabel(QStringLiteral("توضیحات (اختیاری)"));
        desc->setHint(QStringLiteral("یادداشت کوتاه درباره کاربرد این قالب"));
        desc->setMaxLines(2);
        desc->setMinLines(2);
        b->addWidget(desc);
        // Shared by the switch's callback and the save handler, which both run after this builder
        // has returned; a plain local captured by reference would be gone by then.
        auto isDefault = std::make_shared<bool>(false);
        b->addWidget(switchRow(
            body, QStringLiteral("qr_preset_default"),
            QStringLiteral("تنظیم به عنوان قالب پیش‌فرض"),
            QStringLiteral(
                "کدهای QR جدید به صورت خودکار با این قالب ایجاد می‌شوند."),
            false, [isDefault](bool on) { *isDefault = on; }));
        auto *footer = new QWidget;
        auto *f = new QHBoxLayout(footer);
        f->setContentsMargins(0, 0, 0, 0);
        f->setSpacing(AppSpacing::md);
        auto *cancel = studioButton(QStringLiteral("انصراف"), QStringLiteral("qr_preset_cancel"), footer);
        auto *save = studioButton(QStringLiteral("ذخیره قالب"), QStringLiteral("qr_preset_submit"), footer,
                                  AppButtonType::primary);
        cancel->setFullWidth(true);
        save->setFullWidth(true);
        f->addWidget(cancel, 1);
        f->addWidget(save, 1);
        QiroBottomSheet::Params p;
        p.title = QStringLiteral("ذخیره به عنوان قالب آماده");
        p.body = body;
        p.footer = footer;
        auto *sheet = new QiroBottomSheet(std::move(p));
        sheet->setObjectName(QStringLiteral("qr_save_preset_sheet"));
        // The sheet is the context object of both connections, so they end with it. The route is
        // looked up at the click, since the sheet is in no route yet while it is being built.
        QObject::connect(cancel, &QAbstractButton::clicked, sheet, [sheet] {
            if (QiroModalRoute *route = QiroModalRoute::of(sheet)) route->pop();
        });
        QObject::connect(save, &QAbstractButton::clicked, sheet, [sheet, name, desc, isDefault] {
            // A blank name is ignored: the sheet stays as it is.
            const QString trimmed = name->text().trimmed();
            if (trimmed.isEmpty()) return;
            const QString description = desc->text().trimmed();
            // A blank description goes in as an invalid QVariant, so the caller can tell "none"
            // from a text: " Table " gives "Table", while three spaces give null.
            QVariantMap result{{QStringLiteral("name"), trimmed},
                               {QStringLiteral("description"), description.isEmpty() ? QVariant() : description},
                               {QStringLiteral("is_default"), *isDefault}};
            if (QiroModalRoute *route = QiroModalRoute::of(sheet)) route->pop(QVariant(result));
        });
        return sheet;
    };
    const std::optional<QVariant> answer = co_await QiroBottomSheet::show(context, builder);
    // No value and an invalid value both end as nullopt. Save is the one button that pops a valid
    // one, and only with a name that is not blank.
    if (!answer || !answer->isValid()) co_return std::nullopt;
    co_return answer->toMap();
}

} // namespace qiro::app::qr
