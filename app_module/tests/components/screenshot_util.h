#pragma once

#include "qiro_test_paths.h"
#include <QDir>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>

#include "core/theme/app_theme.h"

// Renders a component gallery offscreen, right to left, in one theme and
// width, and writes it under the build tree for review.
inline QString shootComponent(const QString &name, bool dark, int width,
                              const std::function<void(QWidget *root, QVBoxLayout *l)> &build, int height = 0) {
    QWidget root;
    root.setLayoutDirection(Qt::RightToLeft);
    qiro::app::AppTheme::apply(&root, dark ? qiro::app::AppTheme::dark() : qiro::app::AppTheme::light());
    root.setAutoFillBackground(true);
    auto *l = new QVBoxLayout(&root);
    l->setContentsMargins(16, 16, 16, 16);
    l->setSpacing(12);
    build(&root, l);
    if (height <= 0) l->addStretch(1);
    root.resize(width, height > 0 ? height : 200);
    root.show();
    root.resize(width, height > 0 ? height : std::max(root.sizeHint().height(), root.heightForWidth(width)));
    QCoreApplication::processEvents();
    const QString dir = qiro_test_paths::binaryDir() + QStringLiteral("/screenshots/");
    QDir().mkpath(dir);
    const QString file = dir + QStringLiteral("%1_%2_%3.png").arg(name, dark ? "dark" : "light").arg(width);
    root.grab().save(file);
    return file;
}

// Rows of a screenshot test: every theme at the narrow and the wide width,
// for each gallery name (no "name" column when `names` is empty).
inline void addScreenshotRows(std::initializer_list<const char *> names = {}) {
    if (names.size() > 0) QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<int>("width");
    const auto add = [](const QString &prefix, auto &&row) {
        for (bool dark : {false, true})
            for (int w : {390, 1280})
                row(QStringLiteral("%1%2_%3").arg(prefix, dark ? "dark" : "light").arg(w), dark, w);
    };
    if (names.size() == 0) {
        add(QString(), [](const QString &tag, bool dark, int w) { QTest::newRow(qPrintable(tag)) << dark << w; });
        return;
    }
    for (const char *n : names)
        add(QString::fromLatin1(n) + QLatin1Char('_'), [n](const QString &tag, bool dark, int w) {
            QTest::newRow(qPrintable(tag)) << QString::fromLatin1(n) << dark << w;
        });
}
