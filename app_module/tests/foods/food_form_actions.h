#pragma once

// What the foods' tests do in the food form beside the shared page actions.

#include "harness/page_actions.h"
#include "shared/components/search_select.h"

namespace foodstest {

// Chooses a category in the food form's picker, as the user does.
inline void chooseFoodCategory(QWidget *window, const QString &id) {
    auto *select = window->findChild<qiro::app::SearchSelect *>(QStringLiteral("food_form_category_select"));
    QVERIFY(select && select->trigger());
    apptest::tap(select->trigger());
    qiro::app::SearchSelectDialogView *picker = nullptr;
    QVERIFY(
        QTest::qWaitFor([&] { return (picker = qiro::app::SearchSelectDialog::topView(window)) != nullptr; }, 5000));
    picker->toggleSelection(id);
    if (qiro::app::SearchSelectDialog::topView(window)) picker->confirm();
    QVERIFY(QTest::qWaitFor([&] { return window->findChild<QWidget *>(QStringLiteral("food_form_category_") + id); },
                            5000));
}

} // namespace foodstest
