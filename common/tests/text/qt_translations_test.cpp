/*
 * Checks that Qt's own widgets show Persian text once its translations are installed. The first
 * slot installs them for the whole process, and the later ones build a menu and a dialog and look
 * at their labels.
 */
#include "common/text/qt_translations.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

// One letter of the Arabic script is enough, so a label that also carries a Latin shortcut still
// passes.
bool persianText(const QString &text) {
    for (const QChar c : text)
        if (c.script() == QChar::Script_Arabic) return true;
    return false;
}

bool translationsShipped() {
    return QDir(QLibraryInfo::path(QLibraryInfo::TranslationsPath)).exists(QStringLiteral("qtbase_fa.qm"));
}

} // namespace

class QtTranslationsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // A skip in initTestCase skips the other tests too, as they can't pass without the file.
        if (!translationsShipped()) QSKIP("Qt's Persian translations (qt6-translations-l10n) are not installed");
        QVERIFY(qiro::common::installQtTranslations());
        QVERIFY(qiro::common::installQtTranslations()); // once; a second call only answers
    }

    void lineEditContextMenu() {
        QLineEdit field(QStringLiteral("۱۲۳"));
        // The caller owns this menu, hence the unique_ptr.
        const std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
        int checked = 0;
        for (QAction *action : menu->actions()) {
            if (action->isSeparator()) continue;
            QVERIFY2(persianText(action->text()), qPrintable(action->text()));
            ++checked;
        }
        // Guards against an empty menu, which would pass the loop unchecked.
        QVERIFY(checked >= 5); // undo, redo, cut, copy, paste, delete, select all
    }

    // Qt's own file dialog, as "خروجی PNG" opens it.
    void fileDialog() {
        QFileDialog dialog;
        // A native dialog would have no Qt button box to find.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        auto *buttons = dialog.findChild<QDialogButtonBox *>();
        QVERIFY(buttons);
        const auto shown = buttons->buttons();
        QVERIFY(!shown.isEmpty());
        for (QAbstractButton *b : shown)
            QVERIFY2(persianText(b->text()), qPrintable(b->text()));
    }
};

QTEST_MAIN(QtTranslationsTest)
#include "qt_translations_test.moc"
