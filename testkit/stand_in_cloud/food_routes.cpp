// Foods, dietary tags and media uploads of the sample café, kept in memory.
#include "testkit/stand_in_cloud/stand_in_cloud.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <map>

namespace qiro::testkit {

using common::json::Json;

namespace {

// Serves the café's foods, tags, categories and images from one in-memory FoodStore, which is
// filled with sample data when the routes are installed. An image arrives in chunks, is joined
// into a file once all are there, and is tied to a food when a create or update names its upload
// id; the food then carries a URL that the media route answers. Bodies go through bodyJson() and
// an error check before a record is changed. Foods hold copies of their categories and tags, not
// references, so a later tag edit does not show in foods that already carry it.
std::string s(const QString &t) { return t.toStdString(); }

// Shared by all handlers of the file. Its lists are plain vectors searched by id, small enough
// that no index is needed.
struct FoodStore {
    std::vector<Json> foods;
    std::vector<Json> tags;
    std::vector<Json> categories;
    // The inner map is ordered by chunk index, which lets the upload handler join chunks correctly
    // whatever order they arrived in.
    std::map<QString, std::map<int, QByteArray>> chunks; // upload id -> chunks received
    std::map<QString, int> totals;
    // Holds sample plates under "media-" ids and finished uploads under their upload id. An entry
    // here is also what marks an upload as complete.
    std::map<QString, QByteArray> files; // served under /stand-in-media/<id>
    // One counter for all prefixes. The three dishes use 1 to 6 (food-0001, media-0002, food-0003
    // and so on), so new tags start at tag-0007 or later and cannot meet the fixed tag-0001 to
    // tag-0003.
    int next = 1;

    QString newId(const char *prefix) {
        // Pads the number with zeros to four digits; 10000 and above simply become longer.
        return QStringLiteral("%1-%2").arg(QLatin1String(prefix)).arg(next++, 4, 10, QChar(u'0'));
    }

    // Returns a pointer into the vector, or null when no id matches. It is good only until that
    // vector grows or shrinks, so handlers look it up afresh on each request.
    Json *find(std::vector<Json> &list, const QString &id) {
        for (Json &j : list)
            if (j.value("id", std::string()) == s(id)) return &j;
        return nullptr;
    }
};

// A small plate drawn in a colour, so the sample foods carry an image the stand-in serves itself.
QByteArray plate(QColor color) {
    QImage img(256, 256, QImage::Format_ARGB32);
    img.fill(QColor(250, 246, 238));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(255, 255, 255));
    p.setPen(QPen(QColor(220, 210, 200), 6));
    // Radius 104 around the centre (128, 128) reaches from 24 to 232, so the plate and its 6-pixel
    // rim fit inside the 256-pixel image.
    p.drawEllipse(QPointF(128, 128), 104, 104);
    // Without this the coloured disc would get the plate's grey rim as well.
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QPointF(128, 128), 66, 66);
    // Painting must end before the image is saved, as the painter is still at work on it until
    // then.
    p.end();
    QByteArray bytes;
    // The buffer writes straight into bytes, so the PNG is there as soon as save() returns.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

// The parts of a multipart/form-data body: name -> bytes.
std::map<QString, QByteArray> multipartParts(const HttpRequest &r) {
    std::map<QString, QByteArray> parts;
    const QByteArray type = r.header("content-type");
    const int at = type.indexOf("boundary=");
    // Without a boundary the result is empty, which the upload handler then refuses with a 422.
    if (at < 0) return parts;
    QByteArray boundary = type.mid(at + 9);
    // A boundary may be quoted in the header, but the quotes are not part of it and do not appear
    // in the body.
    if (boundary.startsWith('"')) boundary = boundary.mid(1, boundary.indexOf('"', 1) - 1);
    const QByteArray delimiter = "--" + boundary;
    qsizetype pos = r.body.indexOf(delimiter);
    while (pos >= 0) {
        const qsizetype start = pos + delimiter.size();
        // Two dashes right after a delimiter mark the closing one, so there is no further part to
        // read.
        if (r.body.mid(start, 2) == "--") break;
        const qsizetype next = r.body.indexOf(delimiter, start);
        // A last part with no delimiter after it was cut short and is dropped.
        if (next < 0) break;
        // With start at 20 and next at 100, the part is the 76 bytes from 22 to 97. The line
        // breaks at 20-21 and 98-99 belong to the delimiters; leaving them in would add stray
        // bytes to an image chunk.
        QByteArray part = r.body.mid(start + 2, next - start - 4); // drop CRLF after delimiter and before next
        // The first blank line ends the part's headers. Later ones belong to the content, which
        // may be binary and is copied as it is.
        const qsizetype headEnd = part.indexOf("\r\n\r\n");
        if (headEnd >= 0) {
            const QByteArray head = part.left(headEnd);
            const int n = head.indexOf("name=\"");
            if (n >= 0) {
                // The 6 is the length of name=" and puts the search for the closing quote behind
                // the opening one.
                const int e = head.indexOf('"', n + 6);
                parts[QString::fromUtf8(head.mid(n + 6, e - n - 6))] = part.mid(headEnd + 4);
            }
        }
        pos = next;
    }
    return parts;
}

// A body that does not parse, or is not an object, becomes an empty object, so callers can use
// contains() and value() without checking the type. For a create this ends as the missing-name
// error.
Json bodyJson(const HttpRequest &r) {
    try {
        Json j = common::json::parseStrict(r.body);
        return j.is_object() ? j : Json::object();
    } catch (...) {
        return Json::object();
    }
}

HttpResponse unauthenticated() { return StandInCloud::error(401, QStringLiteral("Unauthenticated.")); }

Json listAnswer(const std::vector<Json> &items) {
    // Starting from an array makes an empty list answer [] and not null.
    Json list = Json::array();
    for (const Json &j : items)
        list.push_back(j);
    return list;
}

// Everything goes out as page 1 of 1, so a client that follows last_page stops after one request.
// The body is built by hand because meta sits beside data.
HttpResponse paged(const std::vector<Json> &items) {
    Json body = Json::object();
    body["data"] = listAnswer(items);
    body["meta"] = {{"current_page", 1}, {"last_page", 1}, {"total", items.size()}};
    return HttpResponse::json(200, QByteArray::fromStdString(body.dump()));
}

// Checks of a food body as the cloud makes them; empty when it is valid.
Json foodErrors(const Json &body, bool creating) {
    Json errors = Json::object();
    // An update may leave the name out and keep the old one, but if it sends a name, that name is
    // checked as for a create.
    if (creating || body.contains("name")) {
        const std::string name = body.value("name", std::string());
        // A name made of spaces and tabs alone counts as missing.
        if (name.find_first_not_of(" \t") == std::string::npos)
            errors["name"] = {"نام غذا الزامی است."};
        else if (name.size() > 400)
            errors["name"] = {"نام غذا نباید بیش از ۲۰۰ نویسه باشد."};
    }
    if (body.contains("base_price")) {
        const Json &p = body["base_price"];
        // 185000 and 0 pass; -1, 1.5 and the text "185000" do not. The type test comes first
        // because get() is meant for a value already known to be an integer.
        if (!p.is_number_integer() || p.get<qint64>() < 0)
            errors["base_price"] = {"قیمت پایه باید عدد صحیح و نامنفی (تومان) باشد."};
    }
    return errors;
}

} // namespace

// Fills the store before registering the routes, so the first request already finds the sample
// data.
void installFoodRoutes(StandInCloud &cloud) {
    FakeCloud &f = cloud.fake();
    StandInCloud *c = &cloud;
    auto store = std::make_shared<FoodStore>();
    // The handlers below capture the plain pointer st, so handing the shared pointer to the cloud
    // is what keeps the store in being after this function returns.
    cloud.keepAlive(store);
    FoodStore *st = store.get();
    // Read once here and copied into apply, so image URLs carry the address the cloud has at the
    // time of this call.
    const QString base = cloud.baseUrl().toString();

    // Sample data: two categories, three tags and three dishes with served images.
    st->categories.push_back({{"id", "cat-0001"}, {"name", "غذای اصلی"}});
    st->categories.push_back({{"id", "cat-0002"}, {"name", "نوشیدنی"}});
    const char *tagRows[][3] = {
        {"tag-0001", "تند", "#EF4444"}, {"tag-0002", "گیاهی", "#22C55E"}, {"tag-0003", "بدون گلوتن", "#F59E0B"}};
    for (auto &t : tagRows)
        st->tags.push_back({{"id", t[0]},
                            {"vendor_id", s(standin::kVendorId)},
                            {"name", t[1]},
                            {"slug", t[0]},
                            {"color", t[2]},
                            {"is_active", true},
                            {"venue_id", s(standin::kVenueId)}});
    // The price is text because foods answer base_price as a string; apply turns the integer of a
    // request into the same form.
    struct Dish {
        const char *name, *description, *price, *category;
        QColor color;
    };
    const Dish dishes[] = {{"قورمه سبزی", "خورش سبزی با لوبیا قرمز و گوشت", "185000", "cat-0001", QColor(60, 110, 50)},
                           {"کباب کوبیده", "دو سیخ کوبیده با برنج ایرانی", "240000", "cat-0001", QColor(170, 80, 40)},
                           {"چای دارچین", "", "45000", "cat-0002", QColor(150, 60, 30)}};
    int order = 0;
    for (const Dish &d : dishes) {
        const QString id = st->newId("food");
        const QString mediaId = st->newId("media");
        st->files[mediaId] = plate(d.color);
        const std::string url = s(base + QStringLiteral("/stand-in-media/") + mediaId);
        // find() is dereferenced without a null test, so each dish must name a category that was
        // added above, and the categories must be added before the dishes.
        Json category = *st->find(st->categories, QString::fromLatin1(d.category));
        st->foods.push_back({{"id", s(id)},
                             {"vendor_id", s(standin::kVendorId)},
                             {"venue_id", s(standin::kVenueId)},
                             {"venue_name", "کافه نارنج"},
                             {"name", d.name},
                             {"slug", s(id)},
                             {"description", d.description},
                             {"base_price", d.price},
                             {"sort_order", order++},
                             {"availability_status", "active"},
                             {"is_active", true},
                             {"prep_time_minutes", 15},
                             {"categories", Json::array({category})},
                             {"dietary_tags", Json::array()},
                             {"modifier_groups", Json::array()},
                             {"media", {{"all", Json::array({{{"id", s(mediaId)}, {"file_url", url}}})}}},
                             {"main_media_id", s(mediaId)},
                             {"image_url", url},
                             {"thumbnail_url", url}});
    }

    auto signedIn = [c](const HttpRequest &r) { return c->authenticatedUser(r).has_value(); };

    // The one route here that asks for no signed-in user, so an image loader can fetch the URL
    // without the session's headers.
    f.answerWith("GET", "/stand-in-media/{id}", [st](const HttpRequest &r) {
        auto it = st->files.find(r.param(QStringLiteral("id")));
        if (it == st->files.end()) return StandInCloud::error(404, QStringLiteral("Not found."));
        return HttpResponse::bytes(200, it->second, "image/png");
    });

    // Lets a client see which chunks it still has to send. An unknown upload id is no error: it
    // answers not completed, with an empty list.
    f.answerWith("GET", "/v1/vendor/media/upload-status/{id}", [st, signedIn](const HttpRequest &r) {
        if (!signedIn(r)) return unauthenticated();
        const QString id = r.param(QStringLiteral("id"));
        Json received = Json::array();
        for (const auto &[index, bytes] : st->chunks[id])
            received.push_back(index);
        return StandInCloud::ok({{"completed", st->files.count(id) > 0}, {"received_chunks", received}});
    });

    f.answerWith("POST", "/v1/vendor/media/upload-chunk", [st, signedIn](const HttpRequest &r) {
        if (!signedIn(r)) return unauthenticated();
        auto parts = multipartParts(r);
        const QString id = QString::fromUtf8(parts["upload_id"]);
        // A missing or non-numeric field reads as 0. That is a usable chunk index, but a total of
        // 0 is refused below.
        const int index = parts["chunk_index"].toInt();
        const int total = parts["total_chunks"].toInt();
        // "file" is tested with count() because operator[] would create the part and make it look
        // sent. For the same reason it must not be read above this line.
        if (id.isEmpty() || total <= 0 || !parts.count("file"))
            return StandInCloud::error(422, QStringLiteral("بارگذاری نامعتبر است."));
        // A chunk sent twice replaces the first copy and is not counted twice, so a client can
        // retry.
        st->chunks[id][index] = parts["file"];
        st->totals[id] = total;
        // Counts distinct chunks: with a total of 3, indexes 0 and 2 make two, and the upload
        // completes when 1 arrives.
        const bool complete = int(st->chunks[id].size()) == total;
        if (complete) {
            QByteArray whole;
            for (const auto &[i, bytes] : st->chunks[id])
                whole += bytes;
            st->files[id] = whole;
        }
        return StandInCloud::ok({{"completed", complete}, {"upload_id", s(id)}});
    });

    f.answerWith("GET", "/v1/vendor/categories", [st, signedIn](const HttpRequest &r) {
        if (!signedIn(r)) return unauthenticated();
        return paged(st->categories);
    });

    f.answerWith("GET", "/v1/vendor/foods", [st, signedIn](const HttpRequest &r) {
        if (!signedIn(r)) return unauthenticated();
        return paged(st->foods);
    });

    f.answerWith("GET", "/v1/vendor/categories/{id}/foods", [st, signedIn](const HttpRequest &r) {
        if (!signedIn(r)) return unauthenticated();
        const std::string category = s(r.param(QStringLiteral("id")));
        std::vector<Json> in;
        // Reads "categories" through a const operator[], so each stored food must have that key.
        // The samples and the create route both set it, if only to an empty array.
        for (const Json &food : st->foods)
            for (const Json &cat : food["categories"])
                if (cat.value("id", std::string()) == category) in.push_back(food);
        return paged(in);
    });

    f.answerWith("GET", "/v1/vendor/foods/{id}", [st, signedIn](const HttpRequest &r) {
        if (!signedIn(r)) return unauthenticated();
        Json *food = st->find(st->foods, r.param(QStringLiteral("id")));
        if (!food) return StandInCloud::error(404, QStringLiteral("غذا یافت نشد."));
        return StandInCloud::ok(*food);
    });

    // Writes a create or update body onto a food record.
    auto apply = [st, base](Json &food, const Json &body) {
        for (const char *key :
             {"name", "description", "venue_id", "availability_status", "is_active", "sort_order", "prep_time_minutes"})
            if (body.contains(key)) food[key] = body[key];
        // Turns the number 185000 into the text "185000", the form used by the sample dishes.
        if (body.contains("base_price")) food["base_price"] = std::to_string(body["base_price"].get<qint64>());
        if (body.contains("category_ids")) {
            // The sent list replaces the old one, so an empty list removes all categories. Ids
            // that match no category are passed over without an error.
            Json cats = Json::array();
            for (const Json &id : body["category_ids"])
                if (Json *cat = st->find(st->categories, QString::fromStdString(id.get<std::string>())))
                    cats.push_back(*cat);
            food["categories"] = cats;
        }
        // A food being created has no media yet, hence the fallback to an empty array.
        Json media = food.contains("media") ? food["media"].value("all", Json::array()) : Json::array();
        if (body.contains("deleted_media_ids")) {
            Json kept = Json::array();
            for (const Json &m : media) {
                bool gone = false;
                for (const Json &d : body["deleted_media_ids"])
                    gone = gone || d == m["id"];
                // Only the food's link to the image goes; the bytes stay in files and the URL
                // still answers.
                if (!gone) kept.push_back(m);
            }
            media = kept;
        }
        const std::string mainStaged = body.value("main_staged_upload_id", std::string());
        if (body.contains("staged_upload_ids")) {
            for (const Json &id : body["staged_upload_ids"]) {
                const QString upload = QString::fromStdString(id.get<std::string>());
                // An upload that still lacks chunks has no entry in files, so it is skipped and
                // the food gets no broken image.
                if (!st->files.count(upload)) continue;
                const std::string url = s(base + QStringLiteral("/stand-in-media/") + upload);
                media.push_back({{"id", s(upload)}, {"file_url", url}});
                // The main staged upload takes effect only if it is also in staged_upload_ids and
                // has finished.
                if (id.get<std::string>() == mainStaged) food["main_media_id"] = s(upload);
            }
        }
        // Comes after the staged uploads, so an explicit main_media_id wins over
        // main_staged_upload_id when both are sent.
        if (body.contains("main_media_id")) food["main_media_id"] = body["main_media_id"];
        food["media"] = {{"all", media}};
        std::string mainUrl;
        for (const Json &m : media)
            if (m["id"] == food.value("main_media_id", Json())) mainUrl = m["file_url"];
        // If the main image was deleted or never chosen, the first one left is shown. With images
        // A and B and main B deleted, the food shows A; with no images both URLs become null.
        if (mainUrl.empty() && !media.empty()) mainUrl = media[0]["file_url"];
        food["image_url"] = mainUrl.empty() ? Json() : Json(mainUrl);
        food["thumbnail_url"] = food["image_url"];
    };

    f.answerWith("POST", "/v1/vendor/foods", [st, signedIn, apply](const HttpRequest &r) {
        if (!signedIn(r)) return unauthenticated();
        const Json body = bodyJson(r);
        const Json errors = foodErrors(body, true);
        if (!errors.empty()) return StandInCloud::error(422, QStringLiteral("اطلاعات واردشده معتبر نیست."), errors);
        // The id is drawn after the checks, so a refused request uses up no number.
        const QString id = st->newId("food");
        // These defaults are set before apply runs, so a body that sends is_active or
        // availability_status overrides them.
        Json food = {{"id", s(id)},
                     {"vendor_id", s(standin::kVendorId)},
                     {"slug", s(id)},
                     {"availability_status", "active"},
                     {"is_active", true},
                     {"dietary_tags", Json::array()},
                     {"modifier_groups", Json::array()},
                     {"categories", Json::array()}};
        apply(food, body);
        st->foods.push_back(food);
        return StandInCloud::ok(food);
    });

    f.answerWith("PUT", "/v1/vendor/foods/{id}", [st, signedIn, apply](const HttpRequest &r) {
        if (!signedIn(r)) return unauthenticated();
        Json *food = st->find(st->foods, r.param(QStringLiteral("id")));
        if (!food) return StandInCloud::error(404, QStringLiteral("غذا یافت نشد."));
        const Json body = bodyJson(r);
        // Checked before apply because the record is changed in place; a refused update must leave
        // it as it was.
        const Json errors = foodErrors(body, false);
        if (!errors.empty()) return StandInCloud::error(422, QStringLiteral("اطلاعات واردشده معتبر نیست."), errors);
        apply(*food, body);
        return StandInCloud::ok(*food);
    });

    f.answerWith("DELETE", "/v1/vendor/foods/{id}", [st, signedIn](const HttpRequest &r) {
        if (!signedIn(r)) return unauthenticated();
        const std::string id = s(r.param(QStringLiteral("id")));
        // Removing an id that is not there is no error, so a repeated delete also answers with
        // success. The food's images stay in files.
        std::erase_if(st->foods, [&](const Json &j) { return j["id"] == id; });
        return StandInCloud::ok(nullptr);
    });

    f.answerWith("PUT", "/v1/vendor/foods/{id}/dietary-tags", [st, signedIn](const HttpRequest &r) {
        if (!signedIn(r)) return unauthenticated();
        Json *food = st->find(st->foods, r.param(QStringLiteral("id")));
        if (!food) return StandInCloud::error(404, QStringLiteral("غذا یافت نشد."));
        Json tags = Json::array();
        // Replaces the whole set with copies of the known tags. Unknown ids are skipped, and a
        // body without dietary_tag_ids clears the food's tags.
        for (const Json &id : bodyJson(r).value("dietary_tag_ids", Json::array()))
            if (Json *tag = st->find(st->tags, QString::fromStdString(id.get<std::string>()))) tags.push_back(*tag);
        (*food)["dietary_tags"] = tags;
        return StandInCloud::ok(tags);
    });

    f.answerWith("PUT", "/v1/vendor/foods/{id}/modifier-groups", [signedIn](const HttpRequest &r) {
        if (!signedIn(r)) return unauthenticated();
        return StandInCloud::ok(Json::array());
    });

    f.answerWith("GET", "/v1/vendor/dietary-tags", [st, signedIn](const HttpRequest &r) {
        if (!signedIn(r)) return unauthenticated();
        return paged(st->tags);
    });
    f.answerWith("GET", "/v1/vendor/dietary-tags/{id}", [st, signedIn](const HttpRequest &r) {
        if (!signedIn(r)) return unauthenticated();
        Json *tag = st->find(st->tags, r.param(QStringLiteral("id")));
        if (!tag) return StandInCloud::error(404, QStringLiteral("برچسب یافت نشد."));
        return StandInCloud::ok(*tag);
    });
    // Used for create and update alike, so unlike a food, a tag must be sent with its name on each
    // update.
    auto tagErrors = [](const Json &body) {
        Json errors = Json::object();
        const std::string name = body.value("name", std::string());
        if (name.find_first_not_of(" \t") == std::string::npos) errors["name"] = {"نام برچسب الزامی است."};
        return errors;
    };
    f.answerWith("POST", "/v1/vendor/dietary-tags", [st, signedIn, tagErrors](const HttpRequest &r) {
        if (!signedIn(r)) return unauthenticated();
        const Json body = bodyJson(r);
        if (Json e = tagErrors(body); !e.empty())
            return StandInCloud::error(422, QStringLiteral("اطلاعات واردشده معتبر نیست."), e);
        const QString id = st->newId("tag");
        Json tag = {{"id", s(id)}, {"vendor_id", s(standin::kVendorId)}, {"slug", s(id)}, {"is_active", true}};
        // The body is laid over the defaults, so a sent is_active or slug replaces the one set
        // above, and a colour is stored as it came.
        for (auto it = body.begin(); it != body.end(); ++it)
            tag[it.key()] = it.value();
        st->tags.push_back(tag);
        return StandInCloud::ok(tag);
    });
    f.answerWith("PUT", "/v1/vendor/dietary-tags/{id}", [st, signedIn, tagErrors](const HttpRequest &r) {
        if (!signedIn(r)) return unauthenticated();
        Json *tag = st->find(st->tags, r.param(QStringLiteral("id")));
        if (!tag) return StandInCloud::error(404, QStringLiteral("برچسب یافت نشد."));
        const Json body = bodyJson(r);
        if (Json e = tagErrors(body); !e.empty())
            return StandInCloud::error(422, QStringLiteral("اطلاعات واردشده معتبر نیست."), e);
        // Merges into the stored tag: keys that were not sent keep their values.
        for (auto it = body.begin(); it != body.end(); ++it)
            (*tag)[it.key()] = it.value();
        return StandInCloud::ok(*tag);
    });
    f.answerWith("DELETE", "/v1/vendor/dietary-tags/{id}", [st, signedIn](const HttpRequest &r) {
        if (!signedIn(r)) return unauthenticated();
        const std::string id = s(r.param(QStringLiteral("id")));
        std::erase_if(st->tags, [&](const Json &j) { return j["id"] == id; });
        return StandInCloud::ok(nullptr);
    });
}

} // namespace qiro::testkit
