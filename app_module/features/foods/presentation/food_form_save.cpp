// The food form's save and delete.

#include "features/foods/presentation/food_form_builder.h"

namespace qiro::app {

QCoro::Task<void> writeFoodFormResult(FoodsPageDeps deps, QPointer<QWidget> host, QString categoryId,
                                      std::optional<QString> foodId, Json result) {
    const bool editing = lenient::textOr(result, "action") == QLatin1String("update") && foodId;
    QString savedId = foodId.value_or(QString());
    std::exception_ptr failure;
    try {
        if (editing)
            co_await deps.backend.updateFood(categoryId, *foodId, result);
        else
            savedId = co_await deps.backend.createFood(categoryId, result);
    } catch (const common::WaitAbandoned &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && !isOfflineQueued(failure)) std::rethrow_exception(failure);
    // What follows the food needs its id on the cloud; a food kept for the sync has none yet.
    const bool onCloud = !failure && !savedId.isEmpty() && !savedId.startsWith(QLatin1String("temp_"));
    const Json branchEntries = result.value("branchOverrides", Json::array());
    if (onCloud && branchEntries.is_array() && !branchEntries.empty()) {
        std::optional<QString> branchesFailure;
        try {
            co_await deps.backend.replaceFoodBranchOverrides(savedId, branchEntries);
        } catch (const common::WaitAbandoned &) {
            throw;
        } catch (...) {
            branchesFailure = userMessage(std::current_exception());
        }
        if (branchesFailure && host)
            QiroToast::showError(QStringLiteral("تنظیمات شعب ذخیره نشد"), host,
                                 QStringLiteral("غذا ذخیره شد، اما قیمت و وضعیت شعب ذخیره نشد: ") + *branchesFailure);
    }
    const bool writesFormula = result.contains("formulaPayload");
    const bool dropsFormula = !writesFormula && editing && result.value("deleteFormula", false) == true;
    if (onCloud && deps.sections && (writesFormula || dropsFormula)) {
        // The recipe follows the food; its failure leaves the food saved without it, and says so.
        FoodSectionsBackend *sections = deps.sections;
        std::optional<QString> formulaFailure;
        try {
            if (writesFormula) {
                const Json formula = result["formulaPayload"];
                co_await sections->upsertFoodFormula(savedId, formula);
            } else {
                co_await sections->deleteFoodFormula(savedId);
            }
        } catch (const common::WaitAbandoned &) {
            throw;
        } catch (...) {
            formulaFailure = userMessage(std::current_exception());
        }
        if (formulaFailure && host)
            QiroToast::showError(QStringLiteral("دستور تهیه ذخیره نشد"), host,
                                 (writesFormula ? QStringLiteral("غذا ذخیره شد، اما دستور تهیه آن ذخیره نشد: ")
                                                : QStringLiteral("غذا ذخیره شد، اما دستور تهیه قبلی آن حذف نشد: ")) +
                                     *formulaFailure);
    }
    if (!onCloud && host) {
        // A food kept for the sync carries only its own fields: what rides on its cloud id is not kept.
        QStringList dropped;
        if (branchEntries.is_array() && !branchEntries.empty()) dropped << QStringLiteral("قیمت و وضعیت شعب");
        if (writesFormula || dropsFormula) dropped << QStringLiteral("دستور تهیه");
        if (!dropped.isEmpty())
            QiroToast::showError(
                QStringLiteral("بخشی از تغییرات نگه داشته نشد"), host,
                QStringLiteral("غذا برای ارسال پس از اتصال نگه داشته شد، اما ") + dropped.join(QStringLiteral(" و ")) +
                    QStringLiteral(
                        " بدون اتصال ذخیره نمی‌شود؛ پس از اتصال دوباره ثبت کنید."));
    }
    if (deps.tracker)
        deps.tracker->trackAction(editing ? QStringLiteral("update_food") : QStringLiteral("create_food"),
                                  foodId.value_or(QString()), QStringLiteral("catalog"));
    if (failure) std::rethrow_exception(failure);
}

FoodsPageDeps::SaveFood foodsListSave(const FoodsPageDeps &deps, QWidget *host, QString categoryId,
                                      std::optional<QString> foodId) {
    return [deps, host = QPointer<QWidget>(host), categoryId, foodId](Json result) -> QCoro::Task<void> {
        const bool editing = foodId.has_value();
        std::exception_ptr failure;
        try {
            co_await writeFoodFormResult(deps, host, categoryId, foodId, result);
        } catch (const common::WaitAbandoned &) {
            throw;
        } catch (...) {
            failure = std::current_exception();
        }
        // A change kept for the sync is the catalog's to send: nothing to tell.
        if (!failure || isOfflineQueued(failure)) co_return;
        if (host)
            QiroToast::showError(editing ? QStringLiteral("خطا در ویرایش غذا") : QStringLiteral("خطا"), host,
                                 editing ? userMessage(failure)
                                         : QStringLiteral("خطا در ایجاد غذا: ") + userMessage(failure));
        std::rethrow_exception(failure);
    };
}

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
                // The opener writes the food; its failure leaves the form open with the input.
                const FoodsPageDeps::SaveFood write =
                    deps.saveFood ? deps.saveFood
                                  : foodsListSave(deps, sheet->parentWidget(),
                                                  state->categoryId().value_or(QStringLiteral("all")), state->foodId());
                std::exception_ptr failure;
                try {
                    co_await write(result);
                } catch (const common::WaitAbandoned &) {
                    throw;
                } catch (...) {
                    failure = std::current_exception();
                }
                if (!self) co_return;
                if (failure) {
                    state->isSaving = false;
                    // The cloud's reasons per field show beside the fields still on the form.
                    try {
                        std::rethrow_exception(failure);
                    } catch (const AppError &e) {
                        for (const auto &[field, message] : e.errors().entries())
                            state->fieldErrors[field] = message;
                    } catch (...) {
                    }
                    if (!state->fieldErrors.isEmpty()) sheet->setCurrentScreenIndex(0);
                    state->touch();
                    co_return;
                }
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
