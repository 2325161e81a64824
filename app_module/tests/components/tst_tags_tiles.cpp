#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QtTest>

#include "core/theme/app_theme.h"
#include "shared/components/app_images.h"
#include "shared/components/dietary_tag_views.h"
#include "shared/components/entity_cards.h"
#include "shared/widgets/app_card.h"
#include "shared/widgets/app_skeleton.h"

using namespace qiro::app;

class TestTagsTiles : public QObject {
    Q_OBJECT
private slots:
    void parse_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pill"); // empty: none
        QTest::addColumn<QString>("card");
        QTest::newRow("six with hash") << "#FF5722"
                                       << "#ffff5722"
                                       << "#ffff5722";
        QTest::newRow("six bare") << "ff5722"
                                  << "#ffff5722"
                                  << "#ffff5722";
        QTest::newRow("eight") << "80FF5722"
                               << "#80ff5722"
                               << "#80ff5722";
        QTest::newRow("0x prefix") << "0xFF5722"
                                   << ""
                                   << "";
        QTest::newRow("three digits") << "#F00"
                                      << ""
                                      << "";
        QTest::newRow("spaces around") << " #FF5722 "
                                       << "#ffff5722"
                                       << "";
        QTest::newRow("not hex") << "#GGGGGG"
                                 << ""
                                 << "";
        QTest::newRow("blank") << "   "
                               << ""
                               << "";
    }
    void parse() {
        QFETCH(QString, text);
        QFETCH(QString, pill);
        QFETCH(QString, card);
        const auto p = DietaryTagColors::parsePillColor(text);
        const auto c = DietaryTagColors::parseCardColor(text);
        QCOMPARE(p ? p->name(QColor::HexArgb) : QString(), pill);
        QCOMPARE(c ? c->name(QColor::HexArgb) : QString(), card);
    }

    void textColours() {
        const ThemeData &t = AppTheme::light();
        QCOMPARE(DietaryTagColors::textOn(QColor(0x5EBB9D), t), QColor(Qt::white));
        QCOMPARE(DietaryTagColors::textOn(QColor(0xFFEB3B), t).alphaF() < 0.9, true); // black 87 %
        QCOMPARE(DietaryTagColors::textOn(QColor(0x1D4ED8), t), QColor(Qt::white));
        const QColor light = DietaryTagColors::unselectedText(QColor(0xFFEB3B), false);
        QVERIFY(qAbs(light.toHsl().lightnessF() - 0.35) < 0.01);
    }

    // A choice change moves fill and outline from the old look to the new one
    // over 180 ms, ease-in-out, starting from what was drawn; a second change
    // mid-way starts from the look in between.
    void pillChangeIsAnimated() {
        QWidget root;
        AppTheme::apply(&root, AppTheme::light());
        auto *pill = new DietaryTagPill({QStringLiteral("تند"), "spicy", {}, "#EF4444"}, false, true, true, &root);
        root.show();
        const QColor c(0xEF4444);
        const DietaryTagPill::Look before = pill->shownLook();
        QCOMPARE(before.fill.alphaF() < 0.1, true);
        QCOMPARE(before.outlineWidth, 1.2);
        pill->setSelected(true);
        auto *change = pill->findChild<QVariantAnimation *>(QStringLiteral("dietaryTagPillChange"));
        QVERIFY(change);
        QCOMPARE(change->duration(), 180);
        QCOMPARE(change->state(), QAbstractAnimation::Running);
        QCOMPARE(change->easingCurve().valueForProgress(0.5), 0.5);
        QVERIFY(change->easingCurve().valueForProgress(0.1) < 0.1); // slow in
        QCOMPARE(pill->shownLook().fill, before.fill);
        change->setCurrentTime(90);
        const DietaryTagPill::Look half = pill->shownLook();
        QVERIFY(half.fill.alphaF() > before.fill.alphaF() && half.fill.alphaF() < 1);
        QVERIFY(half.outlineWidth > 1.2 && half.outlineWidth < 1.5);
        pill->setSelected(false);
        QCOMPARE(pill->shownLook().fill, half.fill);
        change->setCurrentTime(change->duration());
        QCOMPARE(pill->shownLook().fill, before.fill);
        pill->setSelected(true);
        change->setCurrentTime(change->duration());
        QCOMPARE(pill->shownLook().fill, c);
        QCOMPARE(pill->shownLook().outlineWidth, 1.5);
        QCOMPARE(pill->shownLook().padding, QMarginsF(10, 4, 10, 4));
    }

    // The ingredient placeholder mirrors the card it stands for: picture, name
    // and unit pill, two lines, the options circle; each block a step behind.
    void ingredientPlaceholderBlocks() {
        QWidget root;
        AppTheme::apply(&root, AppTheme::light());
        root.setLayoutDirection(Qt::RightToLeft);
        auto *l = new QVBoxLayout(&root);
        l->addWidget(IngredientCard::skeleton(0.3));
        root.resize(420, 120);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        struct Block {
            QSize size;
            SkeletonShape shape;
            qreal step;
        };
        const QList<Block> expected = {
            {{68, 68}, SkeletonShape::roundedRectangle, 0},
            {{120, 18}, SkeletonShape::roundedRectangle, 0.05},
            {{44, 18}, SkeletonShape::pill, 0.1},
            {{140, 12}, SkeletonShape::roundedRectangle, 0.15},
            {{180, 12}, SkeletonShape::roundedRectangle, 0.2},
            {{24, 24}, SkeletonShape::circle, 0.1},
        };
        const auto blocks = root.findChildren<AppSkeleton *>();
        QCOMPARE(blocks.size(), expected.size());
        for (int i = 0; i < blocks.size(); ++i) {
            QCOMPARE(blocks[i]->size(), expected[i].size);
            QCOMPARE(blocks[i]->shape(), expected[i].shape);
            QVERIFY(qFuzzyCompare(blocks[i]->phaseOffset(), 0.3 + expected[i].step));
        }
        // Name and pill share a line above the two text lines; the circle ends the row.
        QCOMPARE(blocks[1]->y(), blocks[2]->y());
        QCOMPARE(blocks[3]->y(), blocks[1]->y() + 18 + 8);
        QCOMPARE(blocks[4]->y(), blocks[3]->y() + 12 + 6);
        QVERIFY(blocks[5]->x() < blocks[1]->x());
    }

    // The pulse is a soft light over the block: at its brightest, a cycle's
    // first frames, the block's top-right corner is lit no more than the
    // light's own opacity, and the square corner outside the rounding keeps
    // the page's colour.
    void skeletonPulseIsASoftLight_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<qreal>("ceiling");
        QTest::newRow("light") << false << AppSkeleton::kPulseOpacityLight;
        QTest::newRow("dark") << true << AppSkeleton::kPulseOpacityDark;
    }
    void skeletonPulseIsASoftLight() {
        QFETCH(bool, dark);
        QFETCH(qreal, ceiling);
        QWidget page;
        AppTheme::apply(&page, dark ? AppTheme::dark() : AppTheme::light());
        page.setAutoFillBackground(true);
        page.setLayoutDirection(Qt::RightToLeft);
        auto *l = new QVBoxLayout(&page);
        auto *skeleton = new CategoryDetailSkeleton(&page);
        l->addWidget(skeleton);
        page.resize(390, 560);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // 75 ms into the cycle: the disc is small and hardly faded yet.
        skeleton->controller()->pause();
        skeleton->controller()->setCurrentTime(75);
        auto *block = skeleton->findChild<AppSkeleton *>();
        QVERIFY(block && block->progress() > 0 && block->progress() < 0.1);
        const QImage shot = page.grab().toImage();
        const QRect r(block->mapTo(&page, QPoint(0, 0)), block->size());
        const QColor pageColour = shot.pixelColor(1, 1);
        QCOMPARE(shot.pixelColor(r.topRight()), pageColour);
        const QColor blockColour = shot.pixelColor(r.bottomLeft() + QPoint(12, -12));
        const QColor lit = shot.pixelColor(r.topRight() + QPoint(-6, 6));
        const ThemeData &t = AppTheme::of(&page);
        const QColor light = dark ? t.colors.onSurface : QColor(Qt::white);
        const qreal towardsLight =
            qreal(qGray(lit.rgb()) - qGray(blockColour.rgb())) / (qGray(light.rgb()) - qGray(blockColour.rgb()));
        QVERIFY2(towardsLight > 0 && towardsLight <= ceiling + 0.03,
                 qPrintable(QStringLiteral("%1 lit %2 of the way from %3")
                                .arg(lit.name())
                                .arg(towardsLight)
                                .arg(blockColour.name())));
    }

    // While the cloud picks a food's categories, its categories cell says so
    // with a small accent spinner in place of the empty badge's icon; once it
    // has categories the cell lists them and no spinner is left behind.
    void foodCardChoosingCategories_data() {
        QTest::addColumn<QStringList>("categories");
        QTest::addColumn<bool>("spinner");
        QTest::newRow("none yet") << QStringList() << true;
        QTest::newRow("chosen") << QStringList{QStringLiteral("پیتزا")} << false;
    }
    void foodCardChoosingCategories() {
        QFETCH(QStringList, categories);
        QFETCH(bool, spinner);
        QWidget root;
        AppTheme::apply(&root, AppTheme::light());
        root.setLayoutDirection(Qt::RightToLeft);
        auto *l = new QVBoxLayout(&root);
        FoodCardData f;
        f.name = QStringLiteral("سالاد سزار");
        f.priceText = QStringLiteral("120000");
        f.isAiProcessing = true;
        f.categories = categories;
        l->addWidget(new FoodCard(f, true));
        root.resize(480, 220);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        auto *spin = root.findChild<QWidget *>(QStringLiteral("food_card_ai_spinner"));
        QCOMPARE(spin != nullptr, spinner);
        if (!spin) return;
        QVERIFY(spin->isVisible());
        QCOMPARE(spin->size(), QSize(12, 12));
        // It sits inside the empty badge, at its start (the right in this layout).
        auto *badge = spin->parentWidget();
        QVERIFY(badge->geometry().width() > 40);
        QVERIFY(spin->geometry().left() > badge->width() / 2);
    }

    // A category's own icon stands fitted inside its tinted box with a spinner
    // while it loads; one that cannot be loaded leaves the category glyph.
    // The placeholder of a category card leaves 8 between its title row and the line under it.
    void categoryCardSkeletonGap() {
        QWidget root;
        AppTheme::apply(&root, AppTheme::light());
        auto *l = new QVBoxLayout(&root);
        l->addWidget(CategoryCard::skeleton(0));
        root.resize(480, 200);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        AppSkeleton *options = nullptr, *line = nullptr; // the row's tallest piece, and the line under it
        for (AppSkeleton *s : root.findChildren<AppSkeleton *>()) {
            if (s->width() == 24 && s->height() == 24) options = s;
            if (s->height() == 14) line = s;
        }
        QVERIFY(options && line);
        QCOMPARE(line->mapTo(&root, QPoint()).y() - (options->mapTo(&root, QPoint()).y() + options->height()), 8);
    }

    void categoryCardIcon_data() {
        QTest::addColumn<bool>("served");
        QTest::newRow("loads") << true;
        QTest::newRow("cannot load") << false;
    }
    void categoryCardIcon() {
        QFETCH(bool, served);
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        const quint16 port = server.serverPort();
        if (!served) server.close(); // nothing listens: the load fails
        connect(&server, &QTcpServer::newConnection, &server, [&server] {
            QTcpSocket *s = server.nextPendingConnection();
            connect(s, &QTcpSocket::readyRead, s, [s] {
                s->readAll();
                const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='32' height='16'>"
                                       "<rect width='32' height='16' fill='#ff0000'/></svg>";
                s->write("HTTP/1.1 200 OK\r\nContent-Type: image/svg+xml\r\nContent-Length: " +
                         QByteArray::number(svg.size()) + "\r\nConnection: close\r\n\r\n" + svg);
                s->disconnectFromHost();
            });
        });
        AppFoodImage::setUrlResolver([](const QString &u) { return u; });
        QWidget root;
        AppTheme::apply(&root, AppTheme::light());
        auto *l = new QVBoxLayout(&root);
        CategoryCardData c;
        c.name = QStringLiteral("نوشیدنی‌ها");
        c.iconUrl = QStringLiteral("http://127.0.0.1:%1/icon-%2.svg").arg(port).arg(served ? 1 : 2);
        l->addWidget(new CategoryCard(c, 0, true));
        auto *picture = root.findChild<QWidget *>(QStringLiteral("category_icon_picture"));
        QVERIFY(picture);
        // Nothing has answered yet: the spinner stands in the middle.
        auto *spinner = picture->findChild<QWidget *>(QStringLiteral("category_icon_loading"));
        QVERIFY(spinner && !spinner->isHidden());
        QCOMPARE(spinner->geometry(), QRect(30, 30, 20, 20));
        root.resize(480, 200);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        QTRY_VERIFY(spinner->isHidden());
        // The drag handle stands 24 below the top of the picture's row.
        auto *handle = root.findChild<QWidget *>(QStringLiteral("drag_handle"));
        QVERIFY(handle);
        QCOMPARE(handle->mapTo(&root, QPoint()).y() - picture->mapTo(&root, QPoint()).y(), 24);
        const QImage shot = picture->grab().toImage();
        const qreal dpr = shot.devicePixelRatio();
        const auto at = [&](int x, int y) { return shot.pixelColor(int(x * dpr), int(y * dpr)); };
        if (served) {
            // 32 x 16 fitted into 64 x 64: 64 x 32, centred, 8 in from the sides.
            QCOMPARE(at(40, 40), QColor(0xff0000));
            QCOMPARE(at(9, 40), QColor(0xff0000));
            QVERIFY(at(40, 20) != QColor(0xff0000));
            QVERIFY(at(4, 40) != QColor(0xff0000));
        } else {
            QVERIFY(at(40, 40) != QColor(0xff0000));
        }
        AppFoodImage::setUrlResolver({});
    }

    // An ingredient picture on its way shows a ring of 0.4 of the avatar's side
    // in its middle, not a shimmer; a picture that never comes leaves the icon.
    void ingredientAvatarLoadingRing() {
        QTcpServer server; // accepts and never answers: the picture stays on its way
        QVERIFY(server.listen(QHostAddress::LocalHost));
        AppFoodImage::setUrlResolver([](const QString &u) { return u; });
        QWidget root;
        AppTheme::apply(&root, AppTheme::light());
        auto *avatar = new AppIngredientAvatar(QStringLiteral("http://127.0.0.1:%1/a.png").arg(server.serverPort()),
                                               std::nullopt, 68, AppIcon::grain, 14.0, &root);
        root.resize(100, 100);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        auto *ring = avatar->findChild<QWidget *>(QStringLiteral("image_loading_ring"));
        QVERIFY(ring && ring->isVisible());
        QCOMPARE(ring->geometry(), QRect(20, 20, 27, 27));
        QVERIFY(!avatar->findChild<AppSkeleton *>());
        server.close();
        AppFoodImage::setUrlResolver({});
    }

    // The further menus are counted in Persian digits, like every number on a card.
    void categoryMenusLabel_data() {
        QTest::addColumn<QStringList>("menus");
        QTest::addColumn<QString>("label");
        QTest::newRow("none") << QStringList() << QStringLiteral("بدون منو");
        QTest::newRow("one") << QStringList{QStringLiteral("صبحانه")} << QStringLiteral("صبحانه");
        QTest::newRow("three") << QStringList{QStringLiteral("صبحانه"), QStringLiteral("ناهار"), QStringLiteral("شام")}
                               << QStringLiteral("صبحانه (+۲)");
    }
    void categoryMenusLabel() {
        QFETCH(QStringList, menus);
        QFETCH(QString, label);
        QCOMPARE(CategoryCard::menusLabel(menus), label);
    }

    void dietaryTagCardVenue_data() {
        QTest::addColumn<QString>("venueName");
        QTest::addColumn<QString>("venueId");
        QTest::addColumn<QString>("chip"); // empty: no chip
        QTest::newRow("named venue") << QStringLiteral("شعبه مرکزی") << QStringLiteral("v1") << "venue_chip";
        QTest::newRow("no venue") << QString() << QString() << "venue_missing_chip";
        QTest::newRow("venue id only") << QString() << QStringLiteral("v1") << "";
    }
    void dietaryTagCardVenue() {
        QFETCH(QString, venueName);
        QFETCH(QString, venueId);
        QFETCH(QString, chip);
        QWidget root;
        AppTheme::apply(&root, AppTheme::light());
        DietaryTagData tag;
        tag.name = QStringLiteral("گیاهی");
        tag.slug = QStringLiteral("vegan");
        tag.venueName = venueName;
        tag.venueId = venueId;
        auto *card = new DietaryTagCard(tag, true, &root);
        QCOMPARE(card->findChild<QWidget *>(QStringLiteral("venue_chip")) != nullptr, chip == "venue_chip");
        QCOMPARE(card->findChild<QWidget *>(QStringLiteral("venue_missing_chip")) != nullptr,
                 chip == "venue_missing_chip");
        auto *slug = card->findChild<QLabel *>(QStringLiteral("dietary_tag_slug"));
        QVERIFY(slug);
        QCOMPARE(slug->text(), QStringLiteral("vegan"));
        // The slug stands on its tile: the pixel at the tile's corner inset is filled.
        root.resize(420, 140);
        card->resize(420, 140);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        const QImage shot = slug->grab().toImage();
        const QColor tile = shot.pixelColor(shot.width() - 2, shot.height() / 2);
        QVERIFY2(tile.alpha() > 0 && tile != QColor(Qt::white), qPrintable(tile.name(QColor::HexArgb)));
    }

    // The card's content is cut to its rounded outline where it reaches a corner.
    void cardClipsContentToItsShape() {
        QWidget root;
        AppTheme::apply(&root, AppTheme::light());
        auto *bare = new AppCard(&root);
        auto *picture = new QWidget(bare);
        bare->setChild(picture);
        bare->resize(200, 120);
        auto *padded = new AppCard(&root, QMargins(20, 20, 20, 20));
        auto *text = new QWidget(padded);
        padded->setChild(text);
        padded->resize(200, 120);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        QTRY_VERIFY(!picture->mask().isEmpty());
        const QRegion mask = picture->mask();
        const QPoint origin = picture->mapTo(bare, QPoint(0, 0));
        QVERIFY(!mask.contains(QPoint(2, 2) - origin));
        QVERIFY(!mask.contains(QPoint(197, 117) - origin));
        QVERIFY(mask.contains(QPoint(100, 60) - origin));
        QVERIFY(mask.contains(QPoint(100, 2) - origin));
        // Inside the padding nothing reaches a corner: no mask at all.
        QVERIFY(text->mask().isEmpty());
        // A new size cuts again at the new corners.
        bare->resize(300, 160);
        QTRY_VERIFY(!picture->mask().contains(QPoint(297, 157) - picture->mapTo(bare, QPoint(0, 0))));
        QVERIFY(picture->mask().contains(QPoint(290, 80) - picture->mapTo(bare, QPoint(0, 0))));
    }

    // A border given as a role is read from the theme the card sits in, also after a switch;
    // a fixed colour given later wins over it.
    void cardBorderRoleFollowsTheTheme() {
        QWidget root;
        AppTheme::apply(&root, AppTheme::dark());
        auto *card = new AppCard(&root);
        card->setBorderRole([](const ThemeData &t) { return t.status.danger; });
        QCOMPARE(card->effectiveBorderColor(), AppTheme::dark().status.danger);
        AppTheme::apply(&root, AppTheme::light());
        QCOMPARE(card->effectiveBorderColor(), AppTheme::light().status.danger);
        card->setBorderColor(QColor(0x2E, 0x9C, 0x8C));
        QCOMPARE(card->effectiveBorderColor(), QColor(0x2E, 0x9C, 0x8C));
    }

    void lockedShortcutStillReportsTap() {
        QWidget root;
        AppTheme::apply(&root, AppTheme::light());
        auto *tile = new AppShortcutCard(QStringLiteral("سفارشات"), AppIcon::menuBook, {}, false, true, &root);
        tile->resize(160, 130);
        QSignalSpy spy(tile, &AppShortcutCard::tapped);
        QTest::mouseClick(tile, Qt::LeftButton);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(tile->cursor().shape(), Qt::ArrowCursor);
    }
};

QTEST_MAIN(TestTagsTiles)
#include "tst_tags_tiles.moc"
