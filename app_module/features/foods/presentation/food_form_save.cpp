// The food form's save and delete.

#include "features/foods/presentation/food_form_builder.h"

namespace qiro::app {

std::function<void()> FoodFormBuilder::saveAction() {
    auto &deps = this->deps;
    auto *state = this->state;
    auto *sheet = this->sheet;
    const QPointer<FoodInventorySection> inventory = this->inventory;

    // Save: checks, then the write; the sheet stays open with the input when the cloud refuses it.
    auto save = [=] {
        if (state->isUploadingImages()) {
            // Saved now, the image still on its way would be left out of the food.
            QiroToast::showError(QStringLiteral("خطا"), sheet,
                                 QStringLiteral("لطفاً تا پایان بارگذاری تصویر صبر کنید."));
            return;
        }
        if (!state->validate()) {
            sheet->setCurrentScreenIndex(0);
            return;
        }
        common::spawnCallable(
            [=]() -> QCoro::Task<void> {
                QPointer<QiroBottomSheet> self(sheet);
                state->isSaving = true;
                state->touch();
                if (inventory) {
                    // New ingredients of the recipe are created first; the checks may stop the save.
                    QPointer<FoodInventorySection> section = inventory;
                    const bool ready = co_await section->prepareFormulaForSave();
                    if (!self) co_return;
                    if (!ready) {
                        state->isSaving = false;
                        state->touch();
                        co_return;
                    }
                }
                // The cloud replaces a food's pictures with the media its save names, so a picture
                // it knows only by address goes up as one of them, or would be lost to the new ones.
                if (const int linked = state->linkedPictureToUpload(); linked >= 0) {
                    const QString url = state->gallery[size_t(linked)].url;
                    const QUrl full(AppFoodImage::fullUrl(url));
                    std::optional<QString> uploaded;
                    QString why;
                    try {
                        const std::optional<QByteArray> bytes = co_await NetworkImageLoader::shared().fetchBytes(full);
                        if (bytes) {
                            const std::function<void(double)> noProgress;
                            uploaded = co_await deps.backend.uploadImage(*bytes, noProgress);
                        }
                    } catch (const common::WaitAbandoned &) {
                        throw;
                    } catch (...) {
                        why = userMessage(std::current_exception());
                    }
                    if (!self) co_return;
                    if (!uploaded) {
                        state->isSaving = false;
                        state->touch();
                        QString message = QStringLiteral(
                            "تصویر فعلی غذا برای ماندن در کنار تصاویر جدید بارگذاری نشد. دوباره تلاش کنید، یا اگر "
                            "نمی‌خواهید بماند، آن را از گالری حذف کنید.");
                        if (!why.isEmpty()) message += u'\n' + why;
                        QiroToast::showError(QStringLiteral("خطا"), self, message);
                        co_return;
                    }
                    state->keepLinkedPicture(url, *uploaded);
                }
                const Json result = state->buildResult();
                const QString category = state->categoryId().value_or(QStringLiteral("all"));
                std::exception_ptr failure;
                QString savedId = state->foodId().value_or(QString());
                try {
                    if (state->isEditing())
                        co_await deps.backend.updateFood(category, *state->foodId(), result);
                    else
                        savedId = co_await deps.backend.createFood(category, result);
                } catch (...) {
                    failure = std::current_exception();
                }
                // The branches' own settings follow the food; a failure leaves the food saved and says so.
                std::optional<QString> branchesFailure;
                const Json branchEntries = result.value("branchOverrides", Json::array());
                if (!failure && !branchEntries.empty() && !savedId.isEmpty() &&
                    !savedId.startsWith(QLatin1String("temp_"))) {
                    try {
                        co_await deps.backend.replaceFoodBranchOverrides(savedId, branchEntries);
                    } catch (const common::WaitAbandoned &) {
                        throw;
                    } catch (...) {
                        branchesFailure = userMessage(std::current_exception());
                    }
                    if (!self) co_return;
                }
                if (!failure && deps.sections && !savedId.isEmpty() && !savedId.startsWith(QLatin1String("temp_"))) {
                    // The recipe follows the food; its failure leaves the food saved without it.
                    FoodSectionsBackend *sections = deps.sections;
                    try {
                        if (result.contains("formulaPayload")) {
                            const Json formula = result["formulaPayload"];
                            co_await sections->upsertFoodFormula(savedId, formula);
                        } else if (result.contains("deleteFormula")) {
                            co_await sections->deleteFoodFormula(savedId);
                        }
                    } catch (const std::exception &e) {
                        qWarning("food formula not saved: %s", e.what());
                    }
                    if (!self) co_return;
                }
                if (!self) co_return;
                if (failure && !isOfflineQueued(failure)) {
                    state->isSaving = false;
                    try {
                        std::rethrow_exception(failure);
                    } catch (const AppError &e) {
                        for (const auto &[field, message] : e.errors().entries())
                            state->fieldErrors[field] = message;
                    } catch (...) {
                    }
                    if (!state->fieldErrors.isEmpty()) sheet->setCurrentScreenIndex(0);
                    state->touch();
                    if (state->savesRecipe)
                        QiroToast::showError(QStringLiteral("خطا"), self,
                                             QStringLiteral("خطا در ذخیره اطلاعات غذا: ") + userMessage(failure));
                    else
                        QiroToast::showError(
                            state->isEditing() ? QStringLiteral("خطا در ویرایش غذا") : QStringLiteral("خطا"), self,
                            state->isEditing() ? userMessage(failure)
                                               : QStringLiteral("خطا در ایجاد غذا: ") + userMessage(failure));
                    co_return;
                }
                if (deps.tracker)
                    deps.tracker->trackAction(state->isEditing() ? QStringLiteral("update_food")
                                                                 : QStringLiteral("create_food"),
                                              state->foodId().value_or(QString()), QStringLiteral("catalog"));
                if (branchesFailure)
                    QiroToast::showError(QStringLiteral("تنظیمات شعب ذخیره نشد"), self,
                                         QStringLiteral("غذا ذخیره شد، اما قیمت و وضعیت شعب ذخیره نشد: ") +
                                             *branchesFailure);
                else if (!failure)
                    // Said over the list: the sheet closes with it. A change kept for the sync says nothing yet.
                    QiroToast::showSuccess(
                        self,
                        state->isEditing() ? QStringLiteral("تغییرات غذا با موفقیت ذخیره شد.")
                                           : QStringLiteral("غذای «%1» با موفقیت ایجاد شد.").arg(state->name.trimmed()),
                        QStringLiteral("ذخیره شد"));
                sheet->closeWith(QVariant(QString::fromStdString(result.dump())));
            },
            QStringLiteral("food save"));
    };
    return save;
}

void FoodFormBuilder::wireDelete() {
    auto &deps = this->deps;
    auto *state = this->state;
    auto *sheet = this->sheet;
    auto *deleteButton = this->deleteButton;

    if (deleteButton) {
        deleteButton->setOnPressed([=] {
            common::spawnCallable(
                [=]() -> QCoro::Task<void> {
                    QPointer<QiroBottomSheet> self(sheet);
                    const bool ok = co_await AppConfirmDialog::show(
                        sheet, QStringLiteral("حذف غذا"),
                        QStringLiteral(
                            "آیا از حذف این آیتم غذایی اطمینان دارید؟ تمام فرمولاسیون و تنظیمات متصل به آن حذف خواهند شد."),
                        QStringLiteral("حذف غذا"), QStringLiteral("انصراف"), true);
                    if (!ok || !self) co_return;
                    // The opener holds the food out while the undo toast shows; the
                    // delete reaches the cloud only when the undo time ends.
                    const QString id = *state->foodId();
                    const QString name = state->name.trimmed();
                    if (deps.scheduleFoodDelete)
                        deps.scheduleFoodDelete(id, name);
                    else
                        scheduleFoodDeleteWithUndo(deps, sheet->parentWidget(),
                                                   state->categoryId().value_or(QStringLiteral("all")), id, name);
                    sheet->closeWith(QVariant(true));
                },
                QStringLiteral("food delete"));
        });
    }
}

} // namespace qiro::app
