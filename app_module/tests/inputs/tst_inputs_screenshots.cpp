/*
 * Renders two galleries of input controls to image files, one for text fields and one for chips,
 * skeletons, switches and radios. For each table row, shootComponent receives a name, the theme, a
 * width and a callback that fills the given layout with widgets, and returns the path of the
 * picture. The test then checks that the file exists; how the controls look is left to whoever
 * views the pictures. States are set by hand in the callbacks, since nothing is clicked or typed.
 */
#include <QApplication>
#include <QHBoxLayout>
#include <QtTest>

#include "../components/screenshot_util.h"
#include "common/fonts/fonts.h"
#include "core/theme/app_theme.h"
#include "shared/components/app_radio.h"
#include "shared/components/app_selectable_chip.h"
#include "shared/components/app_switch.h"
#include "shared/components/app_text_field.h"
#include "shared/widgets/app_skeleton.h"

using namespace qiro::app;

class TestInputsScreenshots : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        qiro::common::fonts::registerFonts();
        AppTheme::prewarm();
    }

    // The shared helper has to supply the columns "dark" and "width", because gallery() fetches
    // both by name.
    void gallery_data() { addScreenshotRows(); }

    void gallery() {
        QFETCH(bool, dark);
        QFETCH(int, width);
        // The callback builds everything under root, which owns the widgets, and adds them to l in
        // the order they appear in the picture.
        const QString fields = shootComponent("inputs_text_fields", dark, width, [](QWidget *root, QVBoxLayout *l) {
            auto *name = new AppTextField(nullptr, root);
            name->setLabel(QStringLiteral("نام شعبه"));
            name->setHint(QStringLiteral("مثلاً شعبه مرکزی"));
            name->setHelperText(QStringLiteral("این نام به مشتریان نمایش داده می‌شود"));
            l->addWidget(name);

            // The controller is parented to root too, so it lives as long as the field that uses
            // it. It starts with plain Latin digits and leaves the formatting to the field.
            auto *price = new AppTextField(new AppTextController(QStringLiteral("1250000"), root), root);
            price->setLabel(QStringLiteral("قیمت (تومان)"));
            price->setKeyboardType(AppKeyboardType::number);
            price->setTextDirection(Qt::LeftToRight);
            price->setSuffixIcon(AppIcon::tag);
            l->addWidget(price);

            auto *phone = new AppTextField(nullptr, root);
            phone->setLabel(QStringLiteral("شماره موبایل"));
            phone->setKeyboardType(AppKeyboardType::phone);
            phone->setTextDirection(Qt::LeftToRight);
            phone->setHint("09xxxxxxxxx");
            phone->setPrefixIcon(AppIcon::person);
            // The error is set directly, without a validator, to get the error look in a still
            // picture.
            phone->setErrorText(QStringLiteral("شماره موبایل معتبر نیست"));
            // Set after the keyboard type, so the field already knows how to treat the digits: a
            // phone number keeps its leading zero and gets no grouping.
            phone->setInitialValue("0912345");
            l->addWidget(phone);

            auto *password = new AppTextField(nullptr, root);
            password->setLabel(QStringLiteral("رمز عبور"));
            // Comes before the initial value, so the text is never put in while the field is still
            // unmasked.
            password->setObscureText(true);
            password->setInitialValue("secret12");
            password->setPrefixIcon(AppIcon::lock);
            password->setSuffixIcon(AppIcon::visibilityOff);
            l->addWidget(password);

            auto *search = new AppTextField(nullptr, root);
            search->setHint(QStringLiteral("جستجو در منو..."));
            search->setPrefixIcon(AppIcon::search);
            l->addWidget(search);

            auto *notes = new AppTextField(nullptr, root);
            notes->setLabel(QStringLiteral("توضیحات"));
            // More than one line makes the field use its multi-line editor in place of the
            // single-line one.
            notes->setMaxLines(4);
            notes->setMinLines(3);
            notes->setHint(QStringLiteral("توضیح کوتاهی درباره غذا بنویسید"));
            l->addWidget(notes);

            auto *disabled = new AppTextField(nullptr, root);
            disabled->setLabel(QStringLiteral("کد شعبه"));
            disabled->setInitialValue("BR-1024");
            disabled->setEnabled(false);
            l->addWidget(disabled);

            auto *focused = new AppTextField(nullptr, root);
            focused->setLabel(QStringLiteral("درصد تخفیف"));
            focused->setKeyboardType(AppKeyboardType::numberDecimal);
            // Grouping and keyboard type are settled before the value goes in, because
            // setInitialValue formats with the settings in force at that moment.
            focused->setUseGrouping(false);
            focused->setInitialValue("12.5");
            // Taken from the theme found on root, so the same line gives the right colour in the
            // light and the dark picture.
            focused->setFillColor(AppTheme::of(root).colors.surfaceContainerHigh);
            focused->setAutofocus(true);
            l->addWidget(focused);
        });
        // An empty or wrong path fails here, so the picture must really have been written.
        QVERIFY(QFile::exists(fields));

        const QString choices = shootComponent("inputs_choice_controls", dark, width, [](QWidget *root, QVBoxLayout *l) {
            auto *chips = new QHBoxLayout;
            chips->setSpacing(8);
            auto *all = new AppSelectableChip(QStringLiteral("همه"), true, root);
            // An empty callback is enough to make the chip take taps; nothing has to happen, as
            // the picture involves no clicks.
            all->setOnSelected([](bool) {});
            chips->addWidget(all);
            auto *pending = new AppSelectableChip(QStringLiteral("در انتظار"), false, root);
            pending->setIcon(AppIcon::clock);
            pending->setOnSelected([](bool) {});
            chips->addWidget(pending);
            // The stretch takes up the spare width, so the chips keep their natural size at the
            // start of the row.
            chips->addStretch(1);
            l->addLayout(chips);
            // The first row already belongs to l through addLayout, so the pointer can be reused
            // without leaking it.
            chips = new QHBoxLayout;
            chips->setSpacing(8);
            auto *checked = new AppSelectableChip(QStringLiteral("تحویل شده"), true, root);
            checked->setShowCheckmark(true);
            chips->addWidget(checked);
            auto *unchecked = new AppSelectableChip(QStringLiteral("لغو شده"), false, root);
            // With the checkmark enabled, an unselected chip still keeps the room for it, and the
            // picture shows that gap.
            unchecked->setShowCheckmark(true);
            unchecked->setFontSize(12);
            chips->addWidget(unchecked);
            chips->addStretch(1);
            l->addLayout(chips);

            auto *group = new AppSkeletonGroup(root);
            auto *sk = new QHBoxLayout(group);
            // Layouts have default margins; removing them lines the placeholders up with the chips
            // above.
            sk->setContentsMargins(0, 0, 0, 0);
            sk->setSpacing(8);
            // The four placeholders are 64, 72, 80 and 88 wide, with phase offsets 0, 0.1, 0.2 and
            // 0.3, so they differ in width and in their place in the animation.
            for (int i = 0; i < 4; ++i)
                sk->addWidget(AppSelectableChip::skeleton(i * 0.1, 64 + 8 * i, std::nullopt, group));
            sk->addStretch(1);
            l->addWidget(group);

            auto *row = new QHBoxLayout;
            row->setSpacing(12);
            // The pairs are value and enabled, covering the four combinations. Only the first
            // names its type, from which the type of the list is deduced, so that std::pair must
            // stay.
            for (auto [on, enabled] : {std::pair{true, true}, {false, true}, {true, false}, {false, false}}) {
                auto *s = new AppSwitch(on, root);
                // A switch with no callback counts as disabled, so leaving this call out is what
                // gives the faded look. The cards below are switched off through setEnabled
                // instead.
                if (enabled) s->setOnChanged([](bool) {});
                row->addWidget(s);
            }
            // Both radios stand for "a". The first has "a" as its group value and is selected, the
            // second has no group value and is not.
            for (bool sel : {true, false}) {
                auto *r = new AppRadio("a", sel ? std::optional<QString>("a") : std::nullopt, root);
                row->addWidget(r);
            }
            row->addStretch(1);
            l->addLayout(row);

            auto *tile = new AppSwitchListTile(QStringLiteral("اعلان سفارش جدید"), true, root);
            tile->setSubtitle(QStringLiteral("با هر سفارش جدید صدا پخش شود"));
            tile->setLeading(AppIcon::infoOutline);
            tile->setOnChanged([](bool) {});
            l->addWidget(tile);

            auto *card = new AppSwitchCard(
                QStringLiteral("پذیرش خودکار سفارش"),
                QStringLiteral(
                    "سفارش‌های جدید بدون تأیید کارکنان پذیرفته می‌شوند "
                    "و "
                    "به آشپزخانه می‌روند"),
                true, root);
            card->setOnChanged([](bool) {});
            l->addWidget(card);
            auto *off = new AppSwitchCard(QStringLiteral("چاپ خودکار فیش"),
                                          QStringLiteral("غیرفعال تا وقتی چاپگری اضافه شود"), false, root);
            off->setOnChanged([](bool) {});
            // This card has a callback, so it is setEnabled alone that disables it.
            off->setEnabled(false);
            l->addWidget(off);

            // Both radio cards get "pending" as the group value, so this one is drawn selected and
            // the "confirmed" one below is not.
            auto *r1 = new AppRadioCard("pending", QStringLiteral("pending"), QStringLiteral("در انتظار تأیید"),
                                        QStringLiteral("سفارش هنوز بررسی نشده است"), AppIcon::clock, root);
            l->addWidget(r1);
            auto *r2 = new AppRadioCard(
                "confirmed", QStringLiteral("pending"), QStringLiteral("تأیید شده"),
                QStringLiteral("سفارش پذیرفته و در حال آماده‌سازی است"),
                AppIcon::checkCircleOutline, root);
            l->addWidget(r2);
        });
        QVERIFY(QFile::exists(choices));
    }
};

// The slots run inside a QApplication, which widgets need before they can be created or drawn.
QTEST_MAIN(TestInputsScreenshots)
#include "tst_inputs_screenshots.moc"
