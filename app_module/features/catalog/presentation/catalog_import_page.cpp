/*
 * Runs the sheet that turns a photographed menu into an editable draft and commits it to the
 * catalog. The flags checking_, processing_ and committing_ together with the draft in staged_
 * decide what is shown: the steps change them and call rebuild(), which draws body, header and
 * footer anew. Opening the sheet looks for an import session on the server, and pickAndParse()
 * starts one; both hand over to a timer that polls while the result is pending. Server results
 * enter the draft through readResult(). The page can be closed during a request, so coroutines
 * copy alive_ before they wait and test it before they touch members again.
 */
#include "features/catalog/presentation/catalog_setup_common.h"
#include "features/catalog/presentation/catalog_setup_pages.h"

#include "common/async/abandoned.h"
#include "common/async/clock.h"
#include "common/json/lenient.h"
#include "common/json/lenient_lists.h"
#include "core/analytics/interaction_tracker.h"
#include "core/errors/app_error.h"
#include "core/errors/network_exception_mapper.h"
#include "core/platform/media/image_picker.h"
#include "core/theme/app_spacing.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "features/catalog/data/catalog_import_client.h"
#include "features/catalog/presentation/catalog_page_widgets.h"
#include "features/catalog/state/catalog_module.h"
#include "features/venues/state/venues_feature.h"
#include "shared/components/app_radio.h"
#include "shared/components/app_text_field.h"
#include "shared/components/navigation/animated_horizontal_stepper.h"
#include "shared/components/qiro_confirm_sheets.h"
#include "shared/components/qiro_toast.h"
#include "shared/components/unauthorized_page_view.h"
#include "shared/components/venue_branch_fields.h"
#include "shared/responsive/app_breakpoints.h"
#include "shared/utils/clear_layout.h"
#include "shared/utils/money_formatter.h"
#include "shared/widgets/app_button.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_icon_button.h"
#include "shared/widgets/app_status_chip.h"
#include "shared/widgets/page_states.h"
#include "shared/widgets/themed_label.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>

namespace qiro::app::catalog {

using namespace parts;
namespace lenient = common::json::lenient;

namespace {

// A tinted round badge holding one widget (the spinner, the sparkle).
class ImportBadge : public QWidget {
public:
    // The layout makes `inner` a child of the badge, so the badge owns it from here on.
    ImportBadge(QWidget *inner, int size) {
        setFixedSize(size, size);
        auto *l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(inner, 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Looked up at each paint, so the badge takes on a changed theme with its next repaint.
        QColor tint = AppTheme::of(this).colors.primary;
        tint.setAlphaF(0.12);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawEllipse(rect());
    }
};

const QString kImportDiscardTitle = QStringLiteral("لغو واردسازی");
const QString kImportDiscardMessage = QStringLiteral(
    "داده‌های استخراج شده ذخیره نخواهند شد. آیا از خروج مطمئن هستید؟");

// The discard texts go in with the parameters, while rebuild() decides through
// setHasUnsavedChanges() whether there is a draft to lose.
QiroBottomSheet::Params importParams() {
    QiroBottomSheet::Params p = QiroBottomSheet::titled(QStringLiteral("واردسازی هوشمند کاتالوگ"),
                                                        QStringLiteral("در حال بررسی وضعیت پردازش منو..."), true);
    p.discardTitle = kImportDiscardTitle;
    p.discardMessage = kImportDiscardMessage;
    return p;
}

} // namespace

CatalogImportPage::CatalogImportPage(CatalogPageContext ctx, QWidget *parent)
    : QiroBottomSheet(importParams(), parent),
      ctx_(std::move(ctx)),
      client_(std::make_unique<CatalogImportClient>(ctx_.catalog.api().client())),
      body_(QiroBottomSheet::newColumn(AppSpacing::m)),
      footer_(QiroBottomSheet::newRow(AppSpacing::md)),
      header_(newRow()) {
    setTrailing(header_);
    setBody(body_);
    setFooter(footer_);
    setObjectName(QStringLiteral("catalogImportPage"));
    // Without the view right the sheet is only the notice and asks nothing.
    if (!ctx_.canView()) {
        body_->layout()->addWidget(new UnauthorizedPageView(QStringLiteral("منو و کاتالوگ")));
        return;
    }
    if (ctx_.venues) {
        // The venues to import for: the venues list, else the grouped branches.
        for (AsyncState<QList<Venue>> *list : {&ctx_.venues->venuesList(), &ctx_.venues->groupedBranches()}) {
            // Watched before the load is requested, so a list that answers at once still leads to
            // a rebuild.
            list->watch(
                this, [this] { rebuild(); }, false);
            list->ensureLoaded();
        }
    }
    // Runs ahead of the timer below: if venues are already listed, one is chosen here and
    // checkActiveSession() asks with it.
    rebuild();
    // After the first frame, and only while the page is still there.
    QPointer<CatalogImportPage> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        if (self->ctx_.tracker)
            self->ctx_.tracker->trackView(QStringLiteral("catalog_import_sheet"), QStringLiteral("catalog"));
        common::spawn(self->checkActiveSession(), QStringLiteral("import session"));
    });
}

// Waiting coroutines share ownership of the flag, so it outlives the page. They read false when
// they resume and stop before using a member that is gone.
CatalogImportPage::~CatalogImportPage() {
    *alive_ = false;
    stopPolling();
}

// The context is copied into the builder. The result is true after a commit, and none when the
// sheet is closed from its processing view.
QCoro::Task<std::optional<QVariant>> CatalogImportPage::show(QWidget *context, CatalogPageContext ctx) {
    auto builder = [ctx]() -> QWidget * { return new CatalogImportPage(ctx); };
    QiroBottomSheetShowOptions options;
    options.isFullScreen = true;
    co_return co_await QiroBottomSheet::show(context, builder, options);
}

QList<VenueChoice> CatalogImportPage::venueChoices() const { return venueChoicesOf(ctx_.venues); }

// The page's own choice wins over the venue selected in the context; an empty id counts as no
// choice.
std::optional<QString> CatalogImportPage::venueId() const {
    if (pageVenueId_ && !pageVenueId_->isEmpty()) return pageVenueId_;
    return ctx_.selectedVenueId();
}

void CatalogImportPage::setVenueId(const QString &venueId) {
    // Choosing the same venue again costs no redraw.
    if (pageVenueId_ == venueId) return;
    pageVenueId_ = venueId;
    rebuild();
}

int CatalogImportPage::stagedFoodCount() const {
    int n = 0;
    for (const auto &c : staged_)
        n += int(c.foods.size());
    return n;
}

// Reads leniently: entries that are not objects, foods without a name and categories left without
// foods are dropped. A category with the items {"name": ""} and {"name": "X", "price": "120"}
// comes out with one food priced 120. Each category returned therefore holds at least one food, a
// rule removeFood() keeps up later.
QList<CatalogImportPage::StagedCategory> CatalogImportPage::readResult(const Json &result) {
    QList<StagedCategory> out;
    if (!result.is_object() || !result.contains("categories") || !result["categories"].is_array()) return out;
    for (const Json &c : result["categories"]) {
        if (!c.is_object()) continue;
        StagedCategory cat;
        cat.name = lenient::textFormOr(c, "name", QStringLiteral("دسته‌بندی بدون نام"));
        cat.description = lenient::textForm(c, "description");
        // "items" wins over "foods" when both are there. The expression yields a temporary, which
        // the const reference keeps alive to the end of the loop body.
        const Json &items = c.contains("items") ? c["items"] : (c.contains("foods") ? c["foods"] : Json());
        if (items.is_array())
            for (const Json &f : items) {
                if (!f.is_object()) continue;
                StagedFood food;
                food.name = lenient::textFormOr(f, "name");
                if (food.name.isEmpty()) continue;
                food.description = lenient::textForm(f, "description");
                const Json &p =
                    f.contains("price") ? f["price"] : (f.contains("base_price") ? f["base_price"] : Json());
                // A number is taken over as it is, whole or fractional. priceText() later formats
                // the two differently.
                if (p.is_number()) {
                    food.price = p;
                } else {
                    // Text is tried as a whole number first, so "120000" is stored as an integer,
                    // then as a decimal, so "12.5" becomes 12.5. Anything else, or a missing
                    // price, becomes 0.
                    const QString t = lenient::textFormValue(p).value_or(QStringLiteral("0")).trimmed();
                    bool ok = false;
                    const qlonglong whole = t.toLongLong(&ok);
                    if (ok) {
                        food.price = whole;
                    } else {
                        const double d = t.toDouble(&ok);
                        food.price = ok ? Json(d) : Json(0);
                    }
                }
                food.dietaryTags =
                    lenient::textList(f, "dietary_tags", {.kinds = lenient::TextKinds::anyValue, .nullAsEmpty = true});
                cat.foods << food;
            }
        if (!cat.foods.isEmpty()) out << cat;
    }
    return out;
}

// Whole numbers are printed from their JSON form, so large ones do not pass through a double.
// Fractions use the shortest exact digits and the Arabic decimal separator: 12.5 is shown as ۱۲٫۵.
// A value that is not a number shows as zero.
QString CatalogImportPage::priceText(const Json &price) {
    QString plain;
    if (price.is_number_integer())
        plain = QString::fromStdString(price.dump());
    else if (price.is_number())
        plain = QString::number(price.get<double>(), 'f', QLocale::FloatingPointShortest)
                    .replace(QLatin1Char('.'), QChar(u'\u066B'));
    else
        plain = QStringLiteral("0");
    return MoneyFormatter::convertEnglishToPersianNumbers(plain);
}

// Writes the editor's texts into a staged food. `shownPrice` is the text the price field started
// with; comparing against it is how an untouched price is recognised. A blank description is
// stored as none.
void CatalogImportPage::applyFoodEdit(StagedFood &food, const QString &name, const QString &price,
                                      const QString &description, const QString &shownPrice) {
    food.name = name.trimmed();
    const QString d = description.trimmed();
    food.description = d.isEmpty() ? std::nullopt : std::optional<QString>(d);
    // An untouched price stays as it came: read by its digits alone, 12.5 would become 125.
    if (!shownPrice.isEmpty() && price == shownPrice) return;
    // Only digits are kept once they are converted to English ones, so grouping marks and currency
    // words fall away: "۱۲٬۰۰۰" is read as 12000.
    QString digits;
    for (const QChar ch : MoneyFormatter::cleanPersianAndArabicToEnglish(price))
        if (ch.isDigit()) digits += ch;
    bool ok = false;
    const qlonglong value = digits.toLongLong(&ok);
    // With no digits at all, or more than a 64-bit number can hold, the conversion fails and the
    // food keeps its old price.
    if (ok) food.price = value;
}

// Picks up an import begun earlier: a pending or running session resumes polling, a completed one
// fills the draft. A failed request is not reported, and the page then opens as if there were no
// session.
QCoro::Task<void> CatalogImportPage::checkActiveSession() {
    const auto alive = alive_;
    checking_ = true;
    try {
        const std::optional<QString> venue = venueId();
        const auto session = co_await client_->getActiveImportSession(venue);
        if (*alive && session) {
            sessionId_ = lenient::textFormOr(*session, "id");
            fileName_ = lenient::textFormOr(*session, "file_name");
            const QString status = lenient::textFormOr(*session, "status");
            if (status == QLatin1String("pending") || status == QLatin1String("processing")) {
                processing_ = true;
                // processing_ stays set from here on; poll() clears it once the session has ended.
                startPolling();
            } else if (status == QLatin1String("completed") && session->contains("result_data") &&
                       (*session)["result_data"].is_object()) {
                staged_ = readResult((*session)["result_data"]);
            }
        }
    } catch (const common::WaitAbandoned &) {
        // Rethrown ahead of the catch-all, which would otherwise swallow it and let the code after
        // the wait run on.
        throw;
    } catch (...) {
    }
    if (!*alive) co_return;
    // Cleared after a failure too, or the page would stay on its first spinner.
    checking_ = false;
    rebuild();
}

void CatalogImportPage::startPolling() {
    // Replaces a timer that may still be running, so the page never polls with two at once.
    stopPolling();
    common::Clock *clock = ctx_.clock ? ctx_.clock : &common::systemClock();
    // The clock hands over a unique_ptr. Ownership is released here and passes to the page as the
    // timer's QObject parent.
    pollTimer_ = clock->createTimer().release();
    pollTimer_->setParent(this);
    connect(pollTimer_, &common::Timer::timeout, this,
            [this] { common::spawn(poll(), QStringLiteral("import poll")); });
    // The first poll comes after three seconds, not at once.
    pollTimer_->start(std::chrono::seconds(3));
}

void CatalogImportPage::stopPolling() {
    if (!pollTimer_) return;
    pollTimer_->stop();
    // Deletion is deferred because this can be reached from the timer's own timeout signal, by way
    // of poll(), and the sender must survive until that signal has returned.
    pollTimer_->deleteLater();
    pollTimer_ = nullptr;
}

// One tick of the timer. A session that is completed, failed or gone stops the polling and
// redraws; any other status leaves page and timer as they are.
QCoro::Task<void> CatalogImportPage::poll() {
    const auto alive = alive_;
    std::optional<Json> session;
    try {
        const std::optional<QString> venue = venueId();
        session = co_await client_->getActiveImportSession(venue);
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        co_return; // a failed poll is tried again at the next tick
    }
    if (!*alive) co_return;
    if (!session) {
        // With no session left to report on, further waiting would have no end, so the page goes
        // back to what staged_ holds.
        stopPolling();
        processing_ = false;
    } else {
        const QString status = lenient::textFormOr(*session, "status");
        if (status == QLatin1String("completed")) {
            // Stopped before the result is read: a completed session ends the wait even when it
            // carries no usable result_data.
            stopPolling();
            if (session->contains("result_data") && (*session)["result_data"].is_object())
                staged_ = readResult((*session)["result_data"]);
            processing_ = false;
        } else if (status == QLatin1String("failed")) {
            stopPolling();
            processing_ = false;
            const QString message = lenient::textFormOr(*session, "error_message");
            QiroToast::showError(QStringLiteral("خطا در پردازش منو"), this,
                                 message.isEmpty() ? QStringLiteral("خطا در پردازش تصویر منو") : message);
        } else {
            co_return; // still running
        }
    }
    rebuild();
}

// Picks an image, uploads it and either takes the draft from the direct answer or leaves it to
// polling. Page state is untouched until a file with content has been read, so a dismissed picker
// changes nothing on screen.
QCoro::Task<void> CatalogImportPage::pickAndParse(ImagePickSource source) {
    const auto alive = alive_;
    ImagePicker *picker = ctx_.imagePicker ? ctx_.imagePicker : &ImagePicker::current();
    const bool camera = source == ImagePickSource::camera;
    if (ctx_.tracker)
        ctx_.tracker->trackClick(camera ? QStringLiteral("pick_image_camera") : QStringLiteral("pick_image_gallery"),
                                 QStringLiteral("catalog"));
    ImagePickRequest request;
    request.source = source;
    // 1 << 20 is 1048576 per side, far above usual photo sizes, so small print is not scaled away.
    request.maxWidth = request.maxHeight = 1 << 20; // full size
    std::optional<PickedImageFile> picked;
    try {
        picked = co_await picker->pickImage(this, request);
    } catch (const ImagePickerError &e) {
        if (*alive) QiroToast::showError(QStringLiteral("خطا"), this, e.message());
        co_return;
    }
    if (!*alive || !picked || picked->path.isEmpty()) co_return;
    QFile file(picked->path);
    if (!file.open(QIODevice::ReadOnly)) {
        QiroToast::showError(QStringLiteral("خطا"), this, QStringLiteral("فایل خوانده نشد."));
        co_return;
    }
    fileBytes_ = file.readAll();
    fileName_ = QFileInfo(picked->path).fileName();
    if (fileBytes_.isEmpty() || fileName_.isEmpty()) co_return;
    if (ctx_.tracker)
        ctx_.tracker->trackAction(QStringLiteral("catalog_ai_parse_started"),
                                  venueId().value_or(QStringLiteral("import")), QStringLiteral("catalog"),
                                  Json::object({{"file_name", fileName_.toStdString()}}));
    processing_ = true;
    staged_.clear();
    // A new image means a new draft. Keeping the old id would make its commit look like a retry of
    // the previous one.
    operationId_.reset();
    // Shows the progress view before the upload starts to wait.
    rebuild();
    // Only recorded in the catch block and handled further down, so that the alive_ test comes
    // before any member is touched.
    std::exception_ptr failure;
    Json answer;
    try {
        // Bytes and name are copied into the coroutine's frame, so the upload does not depend on
        // members that can change, or on a page that can close, while it runs.
        const QByteArray bytes = fileBytes_;
        const QString name = fileName_;
        const std::optional<QString> venue = venueId();
        answer = co_await client_->parseMenuImport(bytes, name, venue);
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive) co_return;
    if (failure) {
        processing_ = false;
        rebuild();
        QiroToast::showError(QStringLiteral("خطا در پردازش هوشمند فایل"), this, userMessage(failure));
        co_return;
    }
    // The id may come under either key. With neither present, sessionId_ keeps its value.
    const Json sid = answer.contains("session_id") ? answer["session_id"] : answer.value("id", Json());
    if (auto id = lenient::textFormValue(sid)) sessionId_ = *id;
    // A parse that finishes at once has its categories at the top level of the answer, while
    // poll() finds them under result_data.
    if (lenient::textFormOr(answer, "status") == QLatin1String("completed") && answer.contains("categories")) {
        staged_ = readResult(answer);
        processing_ = false;
        if (staged_.isEmpty())
            QiroToast::showWarning(
                QStringLiteral(
                    "هوش مصنوعی نتوانست آیتمی در تصویر شناسایی کند. لطفاً تصویری با وضوح بالاتر انتخاب کنید."),
                QStringLiteral("موردی یافت نشد"), this);
    } else {
        // Any other answer counts as still running. processing_ stays true, so the progress view
        // remains until poll() sees an end.
        startPolling();
    }
    rebuild();
}

// Sends the reviewed draft. The order matters: venue check, confirmation, then committing_, which
// locks the controls while the request runs. On success the sheet closes with true; on failure the
// draft stays for another try.
QCoro::Task<void> CatalogImportPage::commit(bool askFirst) {
    if (staged_.isEmpty() || committing_) co_return;
    const auto alive = alive_;
    const QList<VenueChoice> venues = venueChoices();
    // Read once before the question is asked, so the check, the request and the tracking all refer
    // to the same venue.
    const std::optional<QString> venue = venueId();
    // With two or more venues one must be chosen. With none or one listed the commit goes ahead,
    // and an unknown venue is left out of the request.
    if (venues.size() >= 2 && (!venue || venue->isEmpty())) {
        QiroToast::showError(QStringLiteral("انتخاب مجموعه الزامی است"), this,
                             QStringLiteral("لطفاً مجموعه مورد نظر را برای واردسازی منو انتخاب کنید."));
        co_return;
    }
    if (askFirst) {
        const bool ok = co_await QiroConfirmBottomSheet::show(
            this, QStringLiteral("ثبت در منو"),
            QStringLiteral("آیا از افزودن اقلام شناسایی شده به منو و کاتالوگ فروشگاه خود اطمینان دارید؟"),
            QStringLiteral("تایید واردسازی منو"), QStringLiteral("انصراف"));
        if (!*alive || !ok) co_return;
    }
    // Set only after the confirmation, so declining leaves the draft open for editing.
    committing_ = true;
    // One operation per reviewed draft: a retry after a failure sends the same id.
    if (!operationId_) operationId_ = QUuid::createUuid().toString(QUuid::WithoutBraces);
    Json body = Json::object();
    if (venue && !venue->isEmpty()) body["venue_id"] = venue->toStdString();
    if (sessionId_ && !sessionId_->isEmpty()) body["session_id"] = sessionId_->toStdString();
    body["operation_id"] = operationId_->toStdString();
    // Built completely before the request waits, so what is sent no longer depends on staged_.
    Json categories = Json::array();
    int dishes = 0;
    for (const auto &c : staged_) {
        Json cat = Json::object();
        cat["name"] = c.name.toStdString();
        if (c.description) cat["description"] = c.description->toStdString();
        Json foods = Json::array();
        for (const auto &f : c.foods) {
            Json food = Json::object();
            food["name"] = f.name.toStdString();
            if (f.description) food["description"] = f.description->toStdString();
            // The price goes out under both keys that readResult() accepts, and so does the food
            // list below.
            food["base_price"] = f.price;
            food["price"] = f.price;
            if (!f.dietaryTags.isEmpty()) {
                Json tags = Json::array();
                for (const auto &t : f.dietaryTags)
                    tags.push_back(t.toStdString());
                food["dietary_tags"] = tags;
            }
            foods.push_back(food);
            ++dishes;
        }
        cat["foods"] = foods;
        cat["items"] = foods;
        categories.push_back(cat);
    }
    body["categories"] = categories;
    // Counted before the wait, like `dishes`, so the tracked numbers match what was sent.
    const int categoryCount = int(staged_.size());
    // With committing_ set this redraw disables the buttons and shows the commit button as
    // loading.
    rebuild();
    std::exception_ptr failure;
    try {
        co_await client_->commitMenuImport(body);
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive) co_return;
    committing_ = false;
    if (failure) {
        // The controls come back with the draft intact. operationId_ is kept on purpose, so the
        // next attempt repeats the same operation.
        rebuild();
        QiroToast::showError(QStringLiteral("خطا در ثبت کاتالوگ"), this, userMessage(failure));
        co_return;
    }
    if (ctx_.tracker) {
        Json meta = Json::object();
        if (sessionId_) meta["session_id"] = sessionId_->toStdString();
        meta["categories_count"] = categoryCount;
        meta["total_dishes"] = dishes;
        ctx_.tracker->trackAction(QStringLiteral("catalog_import_committed"), venue.value_or(QStringLiteral("import")),
                                  QStringLiteral("catalog"), meta);
    }
    operationId_.reset();
    // The shared catalog state is now out of date. It is invalidated before the sheet closes, so
    // whoever opened it does not go on with the old lists.
    ctx_.catalog.state().invalidateCatalog();
    // The draft is in the catalog now, so closing has nothing left to warn about.
    setHasUnsavedChanges(false);
    closeWith(QVariant(true));
}

// Returns the page to its empty start. It does nothing during a commit, whose request would then
// belong to a draft no longer shown.
QCoro::Task<void> CatalogImportPage::discard(bool askFirst) {
    if (committing_) co_return;
    const auto alive = alive_;
    if (askFirst) {
        const bool ok = co_await QiroConfirmBottomSheet::show(
            this, QStringLiteral("شروع مجدد"),
            QStringLiteral(
                "آیا می‌خواهید پیش‌نویس استخراج‌شده را پاک کرده و فایل یا تصویر جدیدی انتخاب کنید؟"),
            QStringLiteral("حذف پیش‌نویس و شروع مجدد"), QStringLiteral("انصراف"), true);
        if (!*alive || !ok) co_return;
    }
    if (sessionId_) {
        // Copied because sessionId_ is a member and may change while the cancel request waits.
        const QString id = *sessionId_;
        try {
            // Cancelled on the server as well, since checkActiveSession() asks for an active
            // session at the next opening. A failure here is ignored and the local draft is
            // cleared all the same.
            co_await client_->cancelImportSession(id);
        } catch (const common::WaitAbandoned &) {
            throw;
        } catch (...) {
        }
        if (!*alive) co_return;
    }
    // Cleared only after the wait, and all together: a leftover session or operation id would tie
    // the next import to this one.
    staged_.clear();
    sessionId_.reset();
    fileName_.clear();
    fileBytes_.clear();
    operationId_.reset();
    rebuild();
}

void CatalogImportPage::removeCategory(int category) {
    // The index was fixed when the button was drawn, and the list may have shrunk since.
    if (category < 0 || category >= staged_.size()) return;
    staged_.removeAt(category);
    // Deferred because the click comes from a button that rebuild() takes away; its signal has to
    // return first.
    QTimer::singleShot(0, this, [this] { rebuild(); });
}

void CatalogImportPage::removeFood(int category, int food) {
    if (category < 0 || category >= staged_.size()) return;
    auto &foods = staged_[category].foods;
    if (food < 0 || food >= foods.size()) return;
    foods.removeAt(food);
    // Removing the last food removes its category too, so the draft never keeps an empty one. With
    // a single food in category 2, removeFood(2, 0) drops the category and later ones move down by
    // one. `foods` refers into the removed entry and must not be used after this line.
    if (foods.isEmpty()) staged_.removeAt(category);
    QTimer::singleShot(0, this, [this] { rebuild(); });
}

// Opens an editor over the page for one staged food. The fields start from a copy, and the draft
// changes only when save is pressed.
QCoro::Task<void> CatalogImportPage::editFood(int category, int food) {
    if (category < 0 || category >= staged_.size() || food < 0 || food >= staged_[category].foods.size()) co_return;
    const auto alive = alive_;
    const StagedFood current = staged_[category].foods[food];
    QPointer<CatalogImportPage> self(this);
    // The editor keeps nothing of its own: closing it never asks.
    std::function<QWidget *()> builder = [self, current, category, food]() -> QWidget * {
        auto *body = new QWidget;
        auto *col = new QVBoxLayout(body);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(AppSpacing::md);
        auto *name = new AppTextField;
        name->setObjectName(QStringLiteral("importEditName"));
        name->setLabel(QStringLiteral("نام غذا"));
        name->controller()->setText(current.name);
        auto *price = new AppTextField;
        price->setObjectName(QStringLiteral("importEditPrice"));
        price->setLabel(QStringLiteral("قیمت (تومان)"));
        price->setKeyboardType(AppKeyboardType::number);
        // Kept exactly as displayed and passed on to applyFoodEdit(), which compares it with the
        // field's text on saving.
        const QString shownPrice = priceText(current.price);
        price->controller()->setText(shownPrice);
        auto *description = new AppTextField;
        description->setObjectName(QStringLiteral("importEditDescription"));
        description->setLabel(QStringLiteral("توضیحات"));
        description->setMaxLines(2);
        description->setMinLines(2);
        description->controller()->setText(current.description.value_or(QString()));
        col->addWidget(name);
        col->addWidget(price);
        col->addWidget(description);
        auto *save = new AppButton(QStringLiteral("ذخیره تغییرات"), AppButtonType::primary, AppIcon::none);
        save->setObjectName(QStringLiteral("importEditSave"));
        save->setFullWidth(true);
        QiroBottomSheet::Params p;
        p.title = QStringLiteral("ویرایش آیتم استخراج‌شده");
        p.body = body;
        p.footer = save;
        auto *sheet = new QiroBottomSheet(std::move(p));
        sheet->setObjectName(QStringLiteral("importFoodEditor"));
        QObject::connect(
            save, &AppButton::clicked, sheet, [self, sheet, name, price, description, category, food, shownPrice] {
                // While the editor was open the page may have closed or the draft may have become
                // shorter, so both are tested again. In that case the editor closes without
                // saving.
                if (self && category < self->staged_.size() && food < self->staged_[category].foods.size()) {
                    applyFoodEdit(self->staged_[category].foods[food], name->controller()->text(),
                                  price->controller()->text(), description->controller()->text(), shownPrice);
                    // Can run directly here: the clicked button belongs to the editor's sheet, not
                    // to the widgets that rebuild() replaces.
                    self->rebuild();
                }
                sheet->closeWith(QVariant(true));
            });
        return sheet;
    };
    // The result is not needed, since the save handler has already written the change.
    co_await QiroBottomSheet::show(this, builder);
    Q_UNUSED(alive);
}

// Returns null with fewer than two venues, as there is nothing to choose; callers add the field
// only when they get one.
QWidget *CatalogImportPage::venueSelector() {
    const QList<VenueChoice> venues = venueChoices();
    if (venues.size() < 2) return nullptr;
    VenueSelectorField::Params vp;
    vp.venues = venues;
    vp.selectedVenueId = venueId();
    // Locked during processing and commit. poll() sends the current venue with each request, so a
    // switch midway would ask about another venue's session.
    vp.enabled = ctx_.canManage() && !processing_ && !committing_;
    QPointer<CatalogImportPage> self(this);
    vp.onChanged = [self](const QString &id) {
        if (!self) return;
        // Deferred because setVenueId() redraws the page and removes the field that is reporting
        // the change.
        QTimer::singleShot(0, self, [self, id] {
            if (self) self->setVenueId(id);
        });
    };
    auto *field = new VenueSelectorField(vp);
    field->setObjectName(QStringLiteral("importVenueSelector"));
    return field;
}

void CatalogImportPage::resizeEvent(QResizeEvent *e) {
    QiroBottomSheet::resizeEvent(e);
    // Redraws only when the width crosses 600, compared with the side the last rebuild() recorded.
    // Going from 640 to 580 redraws, going on to 500 does not. The work is deferred so that the
    // layout is not replaced in the middle of a resize.
    if ((AppBreakpoints::windowWidth(this) < 600) != narrow_) {
        QPointer<CatalogImportPage> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self) self->rebuild();
        });
    }
}

// Draws the whole page from the current state. Widgets are not updated in place, so the indexes
// captured in the buttons hold only until the next call.
void CatalogImportPage::rebuild() {
    // The venue is chosen before the first draw: the context's when listed, else the first.
    const QList<VenueChoice> venues = venueChoices();
    if ((!pageVenueId_ || pageVenueId_->isEmpty()) && !venues.isEmpty()) {
        const std::optional<QString> selected = ctx_.selectedVenueId();
        // With venues A and B listed and B selected in the context, B is chosen; a selected venue
        // that is not in the list gives A.
        QString chosen = venues.first().id;
        for (const auto &v : venues)
            if (selected && v.id == *selected) chosen = v.id;
        pageVenueId_ = chosen;
    }
    emit stateChanged();
    for (QLayout *l : {body_->layout(), footer_->layout()}) {
        // Spacers have no widget and are skipped. The old widgets are hidden before clearLayout()
        // takes them out, so they do not linger on screen.
        QList<QWidget *> old;
        for (int i = 0; i < l->count(); ++i)
            if (QWidget *w = l->itemAt(i)->widget()) old << w;
        for (QWidget *w : old)
            w->hide();
        clearLayout(l, ClearedWidgets::detached);
    }
    // Relies on body_ having a vertical box layout; the cast does not check it.
    auto *col = static_cast<QVBoxLayout *>(body_->layout());
    const QLocale fa(QLocale::Persian, QLocale::Iran);
    const int dishes = stagedFoodCount();
    const bool hasDraft = !staged_.isEmpty();
    QString subtitle;
    // Same precedence as the body below: checking, then processing, then the draft, then the start
    // prompt.
    if (checking_)
        subtitle = QStringLiteral("در حال بررسی وضعیت پردازش منو...");
    else if (processing_)
        subtitle = QStringLiteral("در حال استخراج هوشمند در پس‌زمینه...");
    else if (hasDraft)
        subtitle = fa.toString(dishes) + QStringLiteral(" آیتم در ") + fa.toString(int(staged_.size())) +
                   QStringLiteral(" دسته استخراج شد");
    else
        subtitle = QStringLiteral("اسکن و تبدیل منوی کاغذی با هوش مصنوعی");
    setSubtitle(subtitle);
    // During a commit the draft counts as saved; after a failure commit() clears the flag and
    // redraws, which sets this again.
    setHasUnsavedChanges(hasDraft && !committing_);
    const bool manage = ctx_.canManage();

    // The header's restart and the footer's commit, with a draft and nothing running.
    clearLayout(header_->layout(), ClearedWidgets::detached);
    // Recorded for resizeEvent() and used below to place the restart button.
    narrow_ = AppBreakpoints::windowWidth(this) < 600;
    // On a wide window the button goes into the header, on a narrow one into the body above the
    // draft. It exists whenever the draft branch at the end is reached.
    AppButton *restart = nullptr;
    if (hasDraft && !processing_ && !checking_) {
        restart = new AppButton(QStringLiteral("شروع مجدد"), AppButtonType::dangerText, AppIcon::deleteOutline);
        restart->setObjectName(QStringLiteral("importRestart"));
        restart->setLabelFont(AppTypography::font(13, 600));
        restart->setEnabled(!committing_);
        connect(restart, &AppButton::clicked, this,
                [this] { common::spawn(discard(), QStringLiteral("import restart")); });
        if (!narrow_) header_->layout()->addWidget(restart);
        auto *save = new AppButton(QStringLiteral("ثبت و واردسازی نهایی اقلام (") + fa.toString(dishes) +
                                       QStringLiteral(" مورد)"),
                                   AppButtonType::ai, AppIcon::check);
        save->setObjectName(QStringLiteral("importCommit"));
        // The sheet's footer is at most 320 wide from tablet widths on: the long label takes 13 px.
        save->setLabelFont(AppTypography::font(13, 600));
        // A user without the manage right can look through the draft but not commit it.
        save->setEnabled(manage && !committing_);
        save->setLoading(committing_);
        save->setFullWidth(true);
        // Taken after font and label are set, so the size hint covers the final text.
        save->setMinimumWidth(save->sizeHint().width());
        connect(save, &AppButton::clicked, this, [this] { common::spawn(commit(), QStringLiteral("import commit")); });
        footer_->layout()->addWidget(save);
    }

    if (checking_) {
        col->addStretch(1);
        col->addWidget(new AppSpinner(36), 0, Qt::AlignCenter);
        col->addStretch(1);
        // Nothing else is offered until the session check is over, so no new import can start
        // before an earlier one has been found.
        return;
    }
    if (processing_) {
        col->addStretch(1);
        auto *badge = new ImportBadge(new AppSpinner(44), 96);
        badge->setObjectName(QStringLiteral("importProgress"));
        col->addWidget(badge, 0, Qt::AlignCenter);
        col->addSpacing(12);
        auto *title = text(QStringLiteral("در حال پردازش و استخراج هوشمند منو..."), 16, 700);
        title->setAlignment(Qt::AlignCenter);
        title->setWordWrap(true);
        col->addWidget(title);
        auto *note = text(
            QStringLiteral(
                "این پردازش در پس‌زمینه سرور در حال انجام است. می‌توانید این صفحه را ببندید؛ پس از پایان کار اعلان دریافت خواهید کرد."),
            13, 400, true);
        note->setObjectName(QStringLiteral("importBackgroundNote"));
        note->setAlignment(Qt::AlignCenter);
        note->setWordWrap(true);
        col->addWidget(note);
        col->addSpacing(12);
        auto *close =
            new AppButton(QStringLiteral("متوجه شدم (بستن پنجره)"), AppButtonType::secondary, AppIcon::arrowBack);
        close->setObjectName(QStringLiteral("importCloseWhileProcessing"));
        // Closing ends only the polling, through the destructor; the session is not cancelled. The
        // next opening finds it again in checkActiveSession().
        connect(close, &AppButton::clicked, this, [this] { closeWith(std::nullopt); });
        col->addWidget(close, 0, Qt::AlignCenter);
        col->addStretch(1);
        return;
    }
    if (!hasDraft) {
        if (QWidget *venue = venueSelector()) col->addWidget(venue);
        auto *card = new AppCard(nullptr, QMargins(16, 20, 16, 20));
        card->setObjectName(QStringLiteral("importPrompt"));
        auto *sparkle = new AppIconView(AppIcon::sparkle, 48, roles::primary);
        card->contentLayout()->addWidget(new ImportBadge(sparkle, 88), 0, Qt::AlignCenter);
        auto *title = text(QStringLiteral("اسکن و ورود خودکار کاتالوگ با هوش مصنوعی"), 16, 700);
        title->setAlignment(Qt::AlignCenter);
        title->setWordWrap(true);
        card->contentLayout()->addWidget(title);
        auto *line = text(
            QStringLiteral(
                "کافی است از منوی کاغذی خود عکس بگیرید یا تصویری از لیست قیمت‌ها انتخاب کنید تا تمام دسته‌ها، آیتم‌ها، قیمت‌ها و توضیحات به طور خودکار استخراج شوند."),
            13, 400, true);
        line->setAlignment(Qt::AlignCenter);
        line->setWordWrap(true);
        card->contentLayout()->addWidget(line);
        col->addWidget(card);
        auto *camera = new AppButton(QStringLiteral("عکاسی از منو"), AppButtonType::ai, AppIcon::camera);
        camera->setObjectName(QStringLiteral("importCamera"));
        // Without the manage right the prompt is shown, but neither button can start an import.
        camera->setEnabled(manage);
        connect(camera, &AppButton::clicked, this,
                [this] { common::spawn(pickAndParse(ImagePickSource::camera), QStringLiteral("import camera")); });
        auto *gallery =
            new AppButton(QStringLiteral("انتخاب از گالری"), AppButtonType::secondary, AppIcon::photoLibrary);
        gallery->setObjectName(QStringLiteral("importPick"));
        gallery->setEnabled(manage);
        connect(gallery, &AppButton::clicked, this,
                [this] { common::spawn(pickAndParse(ImagePickSource::gallery), QStringLiteral("import pick")); });
        auto *buttons = buttonRow({camera, gallery});
        col->addWidget(buttons);
        col->addStretch();
        return;
    }
    col->setSpacing(AppSpacing::lg);
    // The narrow counterpart of the header placement above; the two conditions exclude each other,
    // so the button is added once.
    if (restart && narrow_) col->addWidget(restart, 0, Qt::AlignLeft);
    if (QWidget *venue = venueSelector()) col->addWidget(venue);
    // `ci` and `fi` go into the object names and the button handlers as positions in staged_. A
    // removal shifts them, which is why each removal is followed by a rebuild().
    for (int ci = 0; ci < staged_.size(); ++ci) {
        const auto &c = staged_[ci];
        auto *section = new QWidget;
        section->setObjectName(QStringLiteral("importCategory_%1").arg(ci));
        auto *sc = new QVBoxLayout(section);
        sc->setContentsMargins(0, 0, 0, 0);
        sc->setSpacing(AppSpacing::xs);
        auto *head = new QHBoxLayout;
        auto *name = new ThemedLabel(c.name, AppTypography::font(15, 700), roles::primary);
        name->setWordWrap(true);
        head->addWidget(name, 1);
        if (manage) {
            auto *remove = new AppIconButton(AppIcon::deleteOutline, 20, 32, roles::error);
            remove->setObjectName(QStringLiteral("importRemoveCategory_%1").arg(ci));
            remove->setToolTip(QStringLiteral("حذف دسته‌بندی"));
            connect(remove, &QAbstractButton::clicked, this, [this, ci] { removeCategory(ci); });
            head->addWidget(remove);
        }
        sc->addLayout(head);
        for (int fi = 0; fi < c.foods.size(); ++fi) {
            const auto &f = c.foods[fi];
            auto *card = new AppCard(nullptr, QMargins(14, 10, 14, 10));
            card->setObjectName(QStringLiteral("importFood_%1_%2").arg(ci).arg(fi));
            auto *row = new QHBoxLayout;
            auto *texts = new QVBoxLayout;
            texts->setSpacing(AppSpacing::xxs);
            texts->addWidget(text(f.name, 14, 600));
            if (f.description && !f.description->isEmpty()) {
                auto *d = text(*f.description, 12, 400, true);
                d->setElide(true);
                texts->addWidget(d);
            }
            // Only the display drops the fraction: a price of 12.5 reads as 12 here, while the
            // draft keeps 12.5 for the editor and the commit. A value that cannot be converted
            // shows as 0.
            const qlonglong toman =
                common::json::checkedNumber<qlonglong>(f.price, common::json::Fraction::truncate).value_or(0);
            texts->addWidget(new ThemedLabel(MoneyFormatter::formatPriceWithCurrency(QVariant(toman)),
                                             AppTypography::font(13, 600), roles::primary));
            row->addLayout(texts, 1);
            // Edit and remove buttons exist only with the manage right; without it the draft is
            // read-only.
            if (manage) {
                auto *edit = new AppIconButton(AppIcon::edit, 20, 32, roles::onSurfaceVariant);
                edit->setObjectName(QStringLiteral("importEditFood_%1_%2").arg(ci).arg(fi));
                edit->setToolTip(QStringLiteral("ویرایش آیتم"));
                connect(edit, &QAbstractButton::clicked, this,
                        [this, ci, fi] { common::spawn(editFood(ci, fi), QStringLiteral("import edit")); });
                auto *remove = new AppIconButton(AppIcon::close, 20, 32, roles::error);
                remove->setObjectName(QStringLiteral("importRemoveFood_%1_%2").arg(ci).arg(fi));
                remove->setToolTip(QStringLiteral("حذف آیتم"));
                connect(remove, &QAbstractButton::clicked, this, [this, ci, fi] { removeFood(ci, fi); });
                row->addWidget(edit, 0, Qt::AlignTop);
                row->addWidget(remove, 0, Qt::AlignTop);
            }
            card->contentLayout()->addLayout(row);
            sc->addWidget(card);
        }
        col->addWidget(section);
    }
    col->addStretch();
}

} // namespace qiro::app::catalog
