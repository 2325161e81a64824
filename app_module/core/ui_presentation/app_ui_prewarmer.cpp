/*
 * Does the slow first-time work of text, pictures and painting ahead of the first real screens.
 * warmup() goes through the themes hook, the text engine, the logo cache and the providers hook in
 * that order, and a process-wide flag lets it through once. The offstage widget trees are built by
 * separate calls, as they need a parent to live under. Each hook is called through guarded(),
 * which logs an exception and lets the next step go on.
 */
#include "core/ui_presentation/app_ui_prewarmer.h"

#include <QDebug>
#include <QFile>
#include <QFont>
#include <QGraphicsDropShadowEffect>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPicture>
#include <QPushButton>
#include <QTextLayout>
#include <QTextOption>
#include <QVBoxLayout>
#include <QWidget>

#include "core/ui_presentation/vector_image_cache.h"

namespace qiro::app {
namespace {

bool warmedUp = false;

// Holds joined Persian letters, punctuation and all ten Persian digits, so one line makes the text
// engine shape each of these.
const QString kSampleLine = QStringLiteral("قیرو — منو، سفارش، میز، شعبه و گزارش فروش امروز ۰۱۲۳۴۵۶۷۸۹ تومان");

// A caught exception ends its own step only. Because calls nest, a failure in one text sample
// leaves the other samples running under the outer guard.
template <class F>
void guarded(const char *step, F &&work) {
    try {
        work();
    } catch (const std::exception &e) {
        qDebug().noquote() << "AppUiPrewarmer:" << step << "failed:" << e.what();
    } catch (...) {
        qDebug().noquote() << "AppUiPrewarmer:" << step << "failed";
    }
}

// One 1 x 1 px sample that paints a single effect.
class EffectSample : public QWidget {
public:
    using Painter = std::function<void(QPainter &, const QRectF &)>;
    // The paint function runs at paint time, after the builder has returned, so it must not
    // capture the builder's locals by reference.
    EffectSample(QWidget *parent, Painter paint) : QWidget(parent), paint_(std::move(paint)) {
        setFixedSize(1, 1);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paint_(p, QRectF(rect()));
    }

private:
    Painter paint_;
};

QWidget *withShadow(QWidget *w, const QColor &color) {
    auto *shadow = new QGraphicsDropShadowEffect(w);
    shadow->setColor(color);
    shadow->setOffset(0, 2);
    shadow->setBlurRadius(10);
    w->setGraphicsEffect(shadow);
    return w;
}

// Used when no sampleTree hook is set. The style sheet on the box has no selector, so it also
// colours the field and the buttons.
QWidget *plainSampleTree(QWidget *parent, bool dark) {
    auto *box = new QWidget(parent);
    box->setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(box);
    auto *field = new QLineEdit(box);
    field->setPlaceholderText(QStringLiteral("نام غذا را وارد کنید"));
    auto *outlined = new QPushButton(QStringLiteral("افزودن ۲"), box);
    QFont digits(QString::fromLatin1("Vazirmatn FD"));
    digits.setPixelSize(10);
    outlined->setFont(digits);
    auto *primary = new QPushButton(QStringLiteral("ثبت"), box);
    layout->addWidget(field);
    layout->addWidget(outlined);
    layout->addWidget(primary);
    box->setStyleSheet(dark ? QStringLiteral("background:#27343A;color:#F1F5F9;")
                            : QStringLiteral("background:#FFFFFF;color:#0F172A;"));
    return box;
}

} // namespace

const QStringList &AppUiPrewarmer::coreAssets() {
    static const QStringList assets = {QStringLiteral("assets/branding/full-logo.svg"),
                                       QStringLiteral("assets/branding/splash_logo.svg")};
    return assets;
}

const QStringList &AppUiPrewarmer::fontFamilies() {
    static const QStringList families = {QStringLiteral("Vazirmatn"), QStringLiteral("Vazirmatn FD")};
    return families;
}

bool AppUiPrewarmer::hasWarmedUp() { return warmedUp; }

// The cache is emptied too; otherwise the next warmup() would find the logos in it and not load
// them.
void AppUiPrewarmer::resetForTests() {
    warmedUp = false;
    VectorImageCache::clear();
}

void AppUiPrewarmer::warmup(const Hooks &hooks) {
    if (warmedUp) return;
    // Set before the work, so a call from within a hook returns at once and a later call does not
    // repeat a failed step.
    warmedUp = true;
    if (hooks.prewarmThemes) guarded("themes", hooks.prewarmThemes);
    warmupTextEngine();
    precacheCoreAssets(hooks);
    prewarmProviders(hooks);
}

// Lays out and draws 2 families x 5 weights x 2 colours = 20 samples. The QPicture only records
// the drawing, so no widget or image is needed.
void AppUiPrewarmer::warmupTextEngine() {
    guarded("text engine", [] {
        QPicture picture;
        QPainter painter(&picture);
        const int weights[] = {400, 500, 600, 700, 800};
        const QColor colours[] = {QColor(0x0F, 0x17, 0x2A), QColor(0xF1, 0xF5, 0xF9)};
        for (const QString &family : fontFamilies()) {
            for (const int weight : weights) {
                for (const QColor &colour : colours) {
                    guarded("text sample", [&] {
                        QFont font(family);
                        font.setPixelSize(14);
                        font.setWeight(static_cast<QFont::Weight>(weight));
                        QTextLayout layout(kSampleLine, font);
                        QTextOption option;
                        option.setTextDirection(Qt::RightToLeft);
                        layout.setTextOption(option);
                        layout.beginLayout();
                        while (true) {
                            QTextLine line = layout.createLine();
                            if (!line.isValid()) break;
                            // The width decides how much text this line takes and so where the
                            // next one starts; the loop ends when createLine() finds no text left.
                            line.setLineWidth(300);
                        }
                        layout.endLayout();
                        painter.setPen(colour);
                        layout.draw(&painter, QPointF(0, 0));
                    });
                }
            }
        }
        painter.end();
    });
}

std::optional<QByteArray> AppUiPrewarmer::loadResourceAsset(const QString &assetPath) {
    QFile file(QStringLiteral(":/qiro/app/") + assetPath);
    // No value means the file could not be opened; an empty file still gives an empty QByteArray.
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
}

// Counts logos already in the cache as well as those added now: with one cached and the other
// missing the result is 1.
int AppUiPrewarmer::precacheCoreAssets(const Hooks &hooks) {
    int cached = 0;
    for (const QString &asset : coreAssets()) {
        const QString key = VectorImageCache::assetKey(asset);
        if (VectorImageCache::contains(key)) {
            ++cached;
            continue;
        }
        guarded("asset", [&] {
            // A loadAsset hook replaces the resource lookup; when it gives nothing, the resources
            // are not tried.
            const auto bytes = hooks.loadAsset ? hooks.loadAsset(asset) : loadResourceAsset(asset);
            if (!bytes) {
                qDebug().noquote() << "AppUiPrewarmer: asset missing:" << asset;
                return;
            }
            if (VectorImageCache::insert(key, *bytes)) {
                ++cached;
            } else {
                qDebug().noquote() << "AppUiPrewarmer: asset is no valid SVG:" << asset;
            }
        });
    }
    return cached;
}

void AppUiPrewarmer::prewarmProviders(const Hooks &hooks) {
    if (hooks.prewarmProviders) guarded("providers", hooks.prewarmProviders);
}

// The stack owns the samples and has no layout, so they all lie on top of each other in its one
// pixel.
QWidget *AppUiPrewarmer::buildOffstageShaderWarmup(QWidget *parent) {
    auto *stack = new QWidget(parent);
    stack->setFixedSize(1, 1);
    // 1: a white card with a light shadow.
    withShadow(new EffectSample(stack,
                                [](QPainter &p, const QRectF &r) {
                                    p.setBrush(Qt::white);
                                    p.setPen(Qt::NoPen);
                                    p.drawRoundedRect(r, 16, 16);
                                }),
               QColor(0, 0, 0, 20));
    // 2: a dark card with a border and a deeper shadow.
    withShadow(new EffectSample(stack,
                                [](QPainter &p, const QRectF &r) {
                                    p.setBrush(QColor(0x27, 0x34, 0x3A));
                                    p.setPen(QPen(QColor(0x38, 0x49, 0x50), 1));
                                    p.drawRoundedRect(r, 16, 16);
                                }),
               QColor(0, 0, 0, 89));
    // 3: a teal box clipped to rounded top corners.
    new EffectSample(stack, [](QPainter &p, const QRectF &r) {
        QPainterPath path;
        // The path reaches 16 px below the box, so its round bottom corners fall outside and only
        // the top ones cut. For a 1 x 1 box it is 1 x 17.
        path.addRoundedRect(r.adjusted(0, 0, 0, 16), 16, 16);
        p.setClipPath(path);
        p.fillRect(r, QColor(0x5E, 0xBB, 0x9D));
    });
    // 4: a violet gradient circle.
    new EffectSample(stack, [](QPainter &p, const QRectF &r) {
        QLinearGradient g(r.topLeft(), r.bottomRight());
        g.setColorAt(0, QColor(0x7C, 0x3A, 0xED));
        g.setColorAt(1, QColor(0x93, 0x33, 0xEA));
        p.setBrush(g);
        p.setPen(Qt::NoPen);
        p.drawEllipse(r);
    });
    // 5: a progress ring at 75 %.
    new EffectSample(stack, [](QPainter &p, const QRectF &r) {
        QPen pen(QColor(0x7C, 0x3A, 0xED), 2.2);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        // QPainter counts angles in sixteenths of a degree: start at 90 (twelve o'clock) and turn
        // 270 clockwise, which is 75 % of 360.
        p.drawArc(r, 90 * 16, -270 * 16);
    });
    return stack;
}

QWidget *AppUiPrewarmer::buildOffstageUiTreeWarmup(QWidget *parent, const Hooks &hooks) {
    auto *boundary = new QWidget(parent);
    boundary->setObjectName(QStringLiteral("qiroUiWarmup"));
    boundary->setFixedSize(1, 1);
    boundary->setAttribute(Qt::WA_TransparentForMouseEvents);
    buildOffstageShaderWarmup(boundary);
    for (const bool dark : {false, true}) {
        // Stays null when the builder throws or the hook returns null, and then the sample for
        // this theme is left out.
        QWidget *sample = nullptr;
        guarded("sample tree", [&] {
            sample = hooks.sampleTree ? hooks.sampleTree(boundary, dark) : plainSampleTree(boundary, dark);
        });
        // Laid out at a phone-sized box and clipped by the 1 x 1 parent.
        if (sample) sample->setGeometry(0, 0, 360, 640);
    }
    // Nothing here calls show(): under a parent that is already visible, the tree stays hidden and
    // paints nothing until the caller shows it.
    return boundary;
}

} // namespace qiro::app
