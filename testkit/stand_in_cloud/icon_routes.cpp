// The icon packs of the stand-in: two system packs every vendor sees, one
// custom pack of the sample café, creating packs, uploading and deleting
// custom icons. It draws its sample icons itself (SVG and PNG) and serves
// every icon's file under "/stand-in-icons/<id>".

#include "common/sqlite/statement.h"
#include "testkit/stand_in_cloud/route_helpers.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QUuid>

#include <map>

namespace qiro::testkit {

using namespace routes;

using common::json::Json;

namespace {

// The store's constructor runs this on each construction, which IF NOT EXISTS makes repeatable. A
// NULL vendor_id marks a system pack. addPack and addIcon insert without naming columns, so the
// column order here must match the order of their binds. No foreign key ties icons to packs, which
// is why removePack deletes from both tables.
const char *kIconSchema = R"(
CREATE TABLE IF NOT EXISTS icon_packs (id TEXT PRIMARY KEY, vendor_id TEXT, name TEXT NOT NULL, slug TEXT,
  description TEXT, position INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS icon_files (id TEXT PRIMARY KEY, pack_id TEXT NOT NULL, name TEXT NOT NULL,
  type TEXT NOT NULL, content_type TEXT NOT NULL, data BLOB NOT NULL, position INTEGER NOT NULL);
)";

// 2,097,152 bytes. The upload route refuses sizes above this, so a file of exactly 2 MiB still
// passes.
constexpr qsizetype kMaxIconBytes = 2 * 1024 * 1024;

// A small vector drawing: a rounded tile in `fill` with a white shape on it.
QByteArray sampleSvg(const char *fill, const char *shape) {
    // Both arguments are pasted in unescaped: `fill` has to be a ready colour value and `shape`
    // complete SVG elements in the 64 by 64 coordinates of the view box. The tile runs from 4 to
    // 60, which leaves a margin of 4 on each side.
    return QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\" viewBox=\"0 0 64 64\">"
                      "<rect x=\"4\" y=\"4\" width=\"56\" height=\"56\" rx=\"14\" fill=\"") +
           fill + "\"/>" + shape + "</svg>";
}

// A small raster picture: a disc in `color` with a lighter ring.
QByteArray samplePng(QColor color, int variant) {
    // The format needs an alpha channel, because the corners around the disc stay transparent.
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so without this fill the area outside the disc
    // would show garbage.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // QPainter's default pen would draw a thin black outline around both shapes.
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(6, 6, 52, 52));
    p.setBrush(color.lighter(150));
    // Even variants get a lighter disc in the middle (22 + 10 = 32, the centre of the image), odd
    // ones an upright rounded rectangle. Variants 0 and 2 therefore share a shape and differ by
    // colour alone.
    if (variant % 2 == 0)
        p.drawEllipse(QRectF(22, 22, 20, 20));
    else
        p.drawRoundedRect(QRectF(20, 16, 24, 32), 6, 6);
    // Painting is finished before the image is read for saving.
    p.end();
    QByteArray out;
    // QImage::save writes to a device, so the buffer wraps `out` by pointer and the encoded bytes
    // land there. The format is named in the call because there is no file name to derive it from.
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

// An uploaded file as the form sent it. The extension of `fileName` later decides the icon's type.
struct FilePart {
    QString fileName;
    QByteArray data;
};

// The parts of a multipart/form-data body: text fields and file parts.
void readMultipart(const HttpRequest &r, std::map<QString, QByteArray> &fields, std::map<QString, FilePart> &files) {
    // Having a file name is what makes a part a file, even an empty name. When a field name
    // repeats within its group, the last part wins. The data is moved out, so the parts cannot be
    // read again after this loop.
    for (auto &[name, part] : multipartParts(r)) {
        if (part.fileName)
            files[name] = FilePart{*part.fileName, std::move(part.data)};
        else
            fields[name] = std::move(part.data);
    }
}

// The queries over the two icon tables. It holds no rows of its own, so several stores on one
// cloud see the same icons. Most methods do not check the caller's rights: pack() and packs()
// filter by vendor, and the routes go through them before they change anything.
class IconStore {
public:
    // Creates the tables and fills them when there is no pack at all. The delete route refuses
    // system packs, so a vendor who removes the sample custom pack does not get it back at the
    // next start: two packs are still there.
    explicit IconStore(StandInCloud &cloud) : c_(cloud) {
        c_.db().exec(kIconSchema);
        // COUNT(*) yields one row even for an empty table, so the result of step() needs no test.
        auto st = c_.db().prepare("SELECT COUNT(*) FROM icon_packs");
        st.step();
        if (st.get<std::int64_t>(0) == 0) seed();
    }

    // The qualified name is needed because this member hides the function of the same name in
    // `routes`.
    std::optional<QString> vendorOf(const HttpRequest &r) { return routes::vendorOf(c_, r); }

    // Id128 prints the UUID as 32 hex digits without braces or dashes, and the first 12 are kept:
    // "pck-" gives an id of 16 characters. The random UUID's fixed version digit comes after those
    // 12, so they carry 48 random bits.
    QString newId(const char *prefix) {
        return QString::fromLatin1(prefix) + QUuid::createUuid().toString(QUuid::Id128).left(12);
    }

    // A table name cannot be a bound parameter, so it is joined into the SQL and must come from a
    // literal in the code. COALESCE turns the NULL of an empty table into 0, giving 1 as the first
    // position. Positions run over the whole table, not per pack: after the eight sample icons the
    // first upload gets 9, whichever pack it joins.
    int nextPosition(const char *table) {
        const std::string sql = std::string("SELECT COALESCE(MAX(position), 0) + 1 FROM ") + table;
        auto st = c_.db().prepare(sql);
        st.step();
        return static_cast<int>(st.get<std::int64_t>(0));
    }

    // Passing no vendor makes a system pack, and an empty `id` asks for a generated one. Returns
    // the id actually used.
    QString addPack(const std::optional<QString> &vendor, const QString &name, const QString &slug,
                    const QString &description, const QString &id = {}) {
        const QString packId = id.isEmpty() ? newId("pck-") : id;
        const int position = nextPosition("icon_packs");
        auto st = c_.db().prepare("INSERT INTO icon_packs VALUES (?, ?, ?, ?, ?, ?)");
        st.bind(1, packId).bind(2, vendor);
        st.bind(3, name).bind(4, slug).bind(5, description).bind(6, position);
        st.step();
        return packId;
    }

    // Checks neither that the pack exists nor that the type fits the data; the callers have
    // settled both before they get here.
    QString addIcon(const QString &packId, const QString &name, const QString &type, const QString &contentType,
                    const QByteArray &data, const QString &id = {}) {
        const QString iconId = id.isEmpty() ? newId("ico-") : id;
        const int position = nextPosition("icon_files");
        auto st = c_.db().prepare("INSERT INTO icon_files VALUES (?, ?, ?, ?, ?, ?, ?)");
        st.bind(1, iconId).bind(2, packId).bind(3, name).bind(4, type).bind(5, contentType);
        // Bound as a blob, since image data may contain zero bytes and is not text.
        st.bind(6, common::sqlite::Blob{data});
        st.bind(7, position);
        st.step();
        return iconId;
    }

    // The pack as the vendor may see it: a system pack or one of its own.
    std::optional<Json> pack(const QString &id, const QString &vendor, bool withIcons) {
        // Another vendor's pack gives no row, just like an unknown id, so the routes answer both
        // as not found. packJson reads these columns by index, so their order must stay the same
        // here, in packs() and there.
        auto st = c_.db().prepare("SELECT id, vendor_id, name, slug, description FROM icon_packs WHERE id = ? "
                                  "AND (vendor_id IS NULL OR vendor_id = ?)");
        st.bind(1, id).bind(2, vendor);
        if (!st.step()) return std::nullopt;
        return packJson(st, withIcons);
    }

    // packJson runs a second query for each row while this statement is still being stepped, which
    // SQLite allows on one connection.
    std::vector<Json> packs(const QString &vendor, bool withIcons) {
        auto st = c_.db().prepare("SELECT id, vendor_id, name, slug, description FROM icon_packs "
                                  "WHERE vendor_id IS NULL OR vendor_id = ? ORDER BY position");
        st.bind(1, vendor);
        std::vector<Json> out;
        while (st.step())
            out.push_back(packJson(st, withIcons));
        return out;
    }

    // Has no vendor filter, so a route must first find the pack through pack(). An unknown or
    // empty pack gives an empty array, not null.
    Json icons(const QString &packId) {
        auto st = c_.db().prepare("SELECT id, name, type FROM icon_files WHERE pack_id = ? ORDER BY position");
        st.bind(1, packId);
        Json out = Json::array();
        while (st.step())
            out.push_back(iconJson(st.get<QString>(0), st.get<QString>(1), st.get<QString>(2), packId));
        return out;
    }

    // The path in file_url must stay in step with the route that serves the files. `type` is the
    // short name such as "svg", not the content type.
    static Json iconJson(const QString &id, const QString &name, const QString &type, const QString &packId) {
        return Json::object({{"id", s(id)},
                             {"name", s(name)},
                             {"type", s(type)},
                             {"file_url", "/stand-in-icons/" + s(id)},
                             {"icon_pack_id", s(packId)}});
    }

    // Looks in all packs of all vendors. The delete route compares icon_pack_id itself for that
    // reason.
    std::optional<Json> icon(const QString &id) {
        auto st = c_.db().prepare("SELECT id, name, type, pack_id FROM icon_files WHERE id = ?");
        st.bind(1, id);
        if (!st.step()) return std::nullopt;
        return iconJson(st.get<QString>(0), st.get<QString>(1), st.get<QString>(2), st.get<QString>(3));
    }

    // The bytes come first and the content type second.
    std::optional<std::pair<QByteArray, QByteArray>> file(const QString &id) {
        auto st = c_.db().prepare("SELECT data, content_type FROM icon_files WHERE id = ?");
        st.bind(1, id);
        if (!st.step()) return std::nullopt;
        return std::make_pair(st.get<QByteArray>(0), st.get<QString>(1).toUtf8());
    }

    // An unknown id deletes nothing and is not reported, so the route looks the icon up
    // beforehand.
    void removeIcon(const QString &id) {
        auto st = c_.db().prepare("DELETE FROM icon_files WHERE id = ?");
        st.bind(1, id);
        st.step();
    }

    // The icons go first: a stop between the two statements then leaves an empty pack, not icons
    // whose pack is gone.
    void removePack(const QString &id) {
        auto a = c_.db().prepare("DELETE FROM icon_files WHERE pack_id = ?");
        a.bind(1, id);
        a.step();
        auto b = c_.db().prepare("DELETE FROM icon_packs WHERE id = ?");
        b.bind(1, id);
        b.step();
    }

private:
    // Turns the row the statement stands on into the answer and does not step it. Slug and
    // description are left out when NULL or empty, and vendor_id when NULL; the routes recognise a
    // system pack by that missing key.
    Json packJson(common::sqlite::Statement &st, bool withIcons) {
        const QString id = st.get<QString>(0);
        Json p = Json::object();
        p["id"] = s(id);
        p["name"] = s(st.get<QString>(2));
        const QString slug = st.isNull(3) ? QString() : st.get<QString>(3);
        if (!slug.isEmpty()) p["slug"] = s(slug);
        const QString description = st.isNull(4) ? QString() : st.get<QString>(4);
        if (!description.isEmpty()) p["description"] = s(description);
        if (!st.isNull(1)) p["vendor_id"] = s(st.get<QString>(1));
        // The icons are read even when the caller does not want them, because their count comes
        // from this list.
        const Json list = icons(id);
        p["icons_count"] = list.size();
        if (withIcons) p["icons"] = list;
        return p;
    }

    // Fixed ids keep the samples addressable in every fresh database. The order of the calls sets
    // the positions: food 1, drinks 2, the custom pack 3.
    void seed() {
        const QString food = addPack(std::nullopt, QStringLiteral("آیکون‌های غذا"), QStringLiteral("food"),
                                     QStringLiteral("آیکون‌های عمومی دسته‌های غذا"),
                                     QStringLiteral("pck-food"));
        const char *white = "fill=\"#FFFFFF\"";
        // The shape's QByteArray is a temporary, and constData() points into it. It lives until
        // the end of the whole call expression, by which time sampleSvg has copied the text.
        addIcon(
            food, QStringLiteral("قهوه"), QStringLiteral("svg"), QStringLiteral("image/svg+xml"),
            sampleSvg("#8D5B3C", (QByteArray("<rect x=\"18\" y=\"24\" width=\"22\" height=\"20\" rx=\"4\" ") + white +
                                  "/><circle cx=\"43\" cy=\"32\" r=\"5\" fill=\"none\" stroke=\"#FFFFFF\" "
                                  "stroke-width=\"3\"/>")
                                     .constData()),
            QStringLiteral("ico-coffee"));
        addIcon(food, QStringLiteral("پیتزا"), QStringLiteral("svg"), QStringLiteral("image/svg+xml"),
                sampleSvg("#E4572E", (QByteArray("<polygon points=\"32,14 50,48 14,48\" ") + white +
                                      "/><circle cx=\"30\" cy=\"38\" r=\"3\" fill=\"#E4572E\"/>")
                                         .constData()),
                QStringLiteral("ico-pizza"));
        addIcon(food, QStringLiteral("سالاد"), QStringLiteral("svg"), QStringLiteral("image/svg+xml"),
                sampleSvg("#3A9D5D",
                          (QByteArray("<ellipse cx=\"32\" cy=\"34\" rx=\"16\" ry=\"10\" ") + white + "/>").constData()),
                QStringLiteral("ico-salad"));
        addIcon(
            food, QStringLiteral("برگر"), QStringLiteral("svg"), QStringLiteral("image/svg+xml"),
            sampleSvg("#F2A541", (QByteArray("<rect x=\"16\" y=\"22\" width=\"32\" height=\"8\" rx=\"4\" ") + white +
                                  "/><rect x=\"16\" y=\"34\" width=\"32\" height=\"8\" rx=\"4\" " + white + "/>")
                                     .constData()),
            QStringLiteral("ico-burger"));
        // The empty description makes packJson leave the key out.
        const QString drinks = addPack(std::nullopt, QStringLiteral("نوشیدنی‌ها"), QStringLiteral("drinks"),
                                       QString(), QStringLiteral("pck-drinks"));
        // QColor built from a plain 0xRRGGBB number ignores the alpha byte and is opaque.
        addIcon(drinks, QStringLiteral("چای"), QStringLiteral("png"), QStringLiteral("image/png"),
                samplePng(QColor(0xB5651D), 0), QStringLiteral("ico-tea"));
        addIcon(drinks, QStringLiteral("آبمیوه"), QStringLiteral("png"), QStringLiteral("image/png"),
                samplePng(QColor(0xF28C28), 1), QStringLiteral("ico-juice"));
        addIcon(drinks, QStringLiteral("نوشابه"), QStringLiteral("png"), QStringLiteral("image/png"),
                samplePng(QColor(0x2E86AB), 2), QStringLiteral("ico-soda"));
        // The one sample pack with a vendor, and so the one that accepts uploads and deletions
        // from the start.
        const QString own =
            addPack(standin::kVendorId, QStringLiteral("آیکون‌های اختصاصی نارنج"),
                    QStringLiteral("narenj"), QStringLiteral("آیکون‌های ویژه منوی کافه"),
                    QStringLiteral("pck-narenj"));
        addIcon(own, QStringLiteral("نارنج"), QStringLiteral("png"), QStringLiteral("image/png"),
                samplePng(QColor(0xF57C00), 0), QStringLiteral("ico-narenj"));
    }

    // Not owned: the cloud has to outlive the store.
    StandInCloud &c_;
};

// The icon types the cloud takes, by the file name's extension.
std::optional<std::pair<QString, QString>> iconTypeOf(const QString &fileName) {
    // Takes the text after the last dot, in lower case: "Logo.v2.JPEG" gives "jpeg", which is
    // stored as type "jpg". The name alone decides; the file's content is not looked at.
    const QString ext = fileName.section(QLatin1Char('.'), -1).toLower();
    if (ext == u"svg") return std::make_pair(QStringLiteral("svg"), QStringLiteral("image/svg+xml"));
    if (ext == u"png") return std::make_pair(QStringLiteral("png"), QStringLiteral("image/png"));
    if (ext == u"jpg" || ext == u"jpeg") return std::make_pair(QStringLiteral("jpg"), QStringLiteral("image/jpeg"));
    if (ext == u"webp") return std::make_pair(QStringLiteral("webp"), QStringLiteral("image/webp"));
    return std::nullopt;
}

} // namespace

// Builds a store for this one lookup. The constructor creates and fills the tables if needed, so
// this also works before the routes are installed.
std::optional<Json> standInIcon(StandInCloud &cloud, const QString &iconId) {
    IconStore store(cloud);
    return store.icon(iconId);
}

void installIconRoutes(StandInCloud &cloud) {
    FakeCloud &f = cloud.fake();
    // The handlers capture a plain pointer. It stays valid because the cloud is handed a share of
    // the store and keeps it after this function returns.
    auto store = std::make_shared<IconStore>(cloud);
    cloud.keepAlive(store);
    IconStore *st = store.get();

// A macro and not a function, because it must return from the handler it stands in and leave
// `vendor` declared there. It relies on the names `r` and `st` in that scope.
#define QIRO_ICON_VENDOR                                                                                               \
    const auto vendorOpt = st->vendorOf(r);                                                                            \
    if (!vendorOpt) return unauthenticated();                                                                          \
    const QString vendor = *vendorOpt;

    // Unlike the routes below, this one resolves no vendor: the id alone picks the file.
    f.answerWith("GET", "/stand-in-icons/{id}", [st](const HttpRequest &r) {
        const auto file = st->file(r.param(QStringLiteral("id")));
        if (!file) return notFound();
        return HttpResponse::bytes(200, file->first, file->second);
    });
    f.answerWith("GET", "/v1/vendor/icon-packs", [st](const HttpRequest &r) {
        QIRO_ICON_VENDOR
        const bool withIcons = r.queryValue(u"include_icons") == u"1";
        Json list = Json::array();
        for (auto &p : st->packs(vendor, withIcons))
            list.push_back(p);
        return StandInCloud::ok(list);
    });
    f.answerWith("POST", "/v1/vendor/icon-packs", [st](const HttpRequest &r) {
        QIRO_ICON_VENDOR
        Json body;
        // A body that does not parse is treated as an empty object, so it ends in the answer for a
        // missing name.
        try {
            body = common::json::parseStrict(r.body);
        } catch (const std::exception &) {
            body = Json::object();
        }
        // Valid JSON need not be an object, hence the first test. Anything but a text counts as
        // missing, and so does a name of spaces alone.
        const QString name = body.is_object() && body.contains("name") && body["name"].is_string()
                                 ? QString::fromStdString(body["name"].get<std::string>()).trimmed()
                                 : QString();
        if (name.isEmpty()) return invalid("name", QStringLiteral("نام بسته الزامی است."));
        // The body is known to be an object here, since the name check has turned the others away.
        // The slug is optional and stored untrimmed.
        const QString slug = body.contains("slug") && body["slug"].is_string()
                                 ? QString::fromStdString(body["slug"].get<std::string>())
                                 : QString();
        const QString id = st->addPack(vendor, name, slug, QString());
        // Dereferenced unchecked: the pack was just added for this same vendor, so the lookup
        // finds it.
        return StandInCloud::ok(*st->pack(id, vendor, true), QStringLiteral("بسته ایجاد شد."));
    });
    f.answerWith("GET", "/v1/vendor/icon-packs/{id}/icons", [st](const HttpRequest &r) {
        QIRO_ICON_VENDOR
        const QString id = r.param(QStringLiteral("id"));
        // Keeps a vendor from listing the icons of another vendor's pack, which icons() alone
        // would hand out.
        if (!st->pack(id, vendor, false)) return notFound();
        return StandInCloud::ok(st->icons(id));
    });
    f.answerWith("POST", "/v1/vendor/icon-packs/{id}/icons", [st](const HttpRequest &r) {
        QIRO_ICON_VENDOR
        const QString id = r.param(QStringLiteral("id"));
        const auto pack = st->pack(id, vendor, false);
        if (!pack) return notFound();
        // Not found is settled before this, so 403 is answered just for packs the vendor can see
        // but does not own.
        if (!pack->contains("vendor_id"))
            return StandInCloud::error(
                403, QStringLiteral("بسته‌های عمومی قابل تغییر نیستند."));
        std::map<QString, QByteArray> fields;
        std::map<QString, FilePart> files;
        readMultipart(r, fields, files);
        // operator[] adds an empty value for a field that was not sent, which then fails the check
        // below.
        const QString name = QString::fromUtf8(fields[QStringLiteral("name")]).trimmed();
        if (name.isEmpty()) return invalid("name", QStringLiteral("نام آیکون الزامی است."));
        const auto file = files.find(QStringLiteral("file"));
        if (file == files.end() || file->second.data.isEmpty())
            return invalid("file", QStringLiteral("فایل آیکون ارسال نشده است."));
        // The type is checked before the size, so a large file of an unknown type gets the format
        // message.
        const auto type = iconTypeOf(file->second.fileName);
        if (!type) return invalid("file", QStringLiteral("فرمت فایل باید SVG، PNG، JPG یا WEBP باشد."));
        if (file->second.data.size() > kMaxIconBytes)
            return invalid("file", QStringLiteral("حجم فایل باید کمتر از ۲ مگابایت باشد."));
        // The icon takes the name typed into the form; the uploaded file's name serves the type
        // check alone.
        const QString iconId = st->addIcon(id, name, type->first, type->second, file->second.data);
        return StandInCloud::ok(*st->icon(iconId), QStringLiteral("آیکون بارگذاری شد."));
    });
    f.answerWith("DELETE", "/v1/vendor/icon-packs/{id}/icons/{iconId}", [st](const HttpRequest &r) {
        QIRO_ICON_VENDOR
        const QString id = r.param(QStringLiteral("id"));
        const auto pack = st->pack(id, vendor, false);
        if (!pack) return notFound();
        if (!pack->contains("vendor_id"))
            return StandInCloud::error(
                403, QStringLiteral("بسته‌های عمومی قابل تغییر نیستند."));
        const auto icon = st->icon(r.param(QStringLiteral("iconId")));
        // The icon has to belong to the pack in the path. Without this a vendor could name its own
        // pack there and delete an icon of a system pack or of another vendor.
        if (!icon || (*icon)["icon_pack_id"] != s(id)) return notFound();
        st->removeIcon(r.param(QStringLiteral("iconId")));
        return StandInCloud::ok(nullptr);
    });
    f.answerWith("DELETE", "/v1/vendor/icon-packs/{id}", [st](const HttpRequest &r) {
        QIRO_ICON_VENDOR
        const QString id = r.param(QStringLiteral("id"));
        const auto pack = st->pack(id, vendor, false);
        if (!pack) return notFound();
        if (!pack->contains("vendor_id"))
            return StandInCloud::error(403,
                                       QStringLiteral("بسته‌های عمومی قابل حذف نیستند."));
        // Takes the pack's icons along, so their file addresses stop answering too.
        st->removePack(id);
        return StandInCloud::ok(nullptr);
    });
#undef QIRO_ICON_VENDOR
}

} // namespace qiro::testkit
