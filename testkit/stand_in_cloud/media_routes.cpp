// Chunked media uploads and the serving of what was uploaded. Foods, their
// categories and dietary tags live in the catalog's routes; a food save names
// its staged uploads, which the catalog looks up in the media_files table.
#include "common/sqlite/statement.h"
#include "testkit/stand_in_cloud/route_helpers.h"
#include "testkit/stand_in_cloud/stand_in_cloud.h"

#include <map>

namespace qiro::testkit {

using namespace routes;

using common::json::Json;

namespace {

// Chunks in flight; a completed upload is written to the cloud's database.
struct UploadChunks {
    std::map<QString, std::map<int, QByteArray>> chunks; // upload id -> chunks received
};

const char *kMediaSchema = "CREATE TABLE IF NOT EXISTS media_files (id TEXT PRIMARY KEY, data BLOB NOT NULL)";

bool hasMediaFile(StandInCloud &cloud, const QString &id) {
    auto st = cloud.db().prepare("SELECT 1 FROM media_files WHERE id = ?");
    st.bind(1, id);
    return st.step();
}

} // namespace

void installMediaRoutes(StandInCloud &cloud) {
    FakeCloud &f = cloud.fake();
    StandInCloud *c = &cloud;
    cloud.db().exec(kMediaSchema);
    auto store = std::make_shared<UploadChunks>();
    cloud.keepAlive(store);
    UploadChunks *st = store.get();

    auto signedIn = [c](const HttpRequest &r) { return c->authenticatedUser(r).has_value(); };

    f.answerWith("GET", "/stand-in-media/{id}", [c](const HttpRequest &r) {
        auto q = c->db().prepare("SELECT data FROM media_files WHERE id = ?");
        q.bind(1, r.param(QStringLiteral("id")));
        if (!q.step()) return StandInCloud::error(404, QStringLiteral("Not found."));
        return HttpResponse::bytes(200, q.get<QByteArray>(0), "image/png");
    });

    f.answerWith("GET", "/v1/vendor/media/upload-status/{id}", [st, c, signedIn](const HttpRequest &r) {
        if (!signedIn(r)) return unauthenticated();
        const QString id = r.param(QStringLiteral("id"));
        Json received = Json::array();
        if (auto it = st->chunks.find(id); it != st->chunks.end())
            for (const auto &[index, bytes] : it->second)
                received.push_back(index);
        return StandInCloud::ok({{"completed", hasMediaFile(*c, id)}, {"received_chunks", received}});
    });

    f.answerWith("POST", "/v1/vendor/media/upload-chunk", [st, c, signedIn](const HttpRequest &r) {
        if (!signedIn(r)) return unauthenticated();
        auto parts = multipartFormParts(r);
        const QString id = QString::fromUtf8(parts["upload_id"]);
        const int index = parts["chunk_index"].toInt();
        const int total = parts["total_chunks"].toInt();
        // The app's uploader names the file part "chunk"; "file" is taken too.
        const char *filePart = parts.count("chunk") ? "chunk" : "file";
        if (id.isEmpty() || total <= 0 || index < 0 || index >= total || !parts.count(filePart))
            return StandInCloud::error(422, QStringLiteral("بارگذاری نامعتبر است."));
        auto &chunks = st->chunks[id];
        chunks[index] = parts[filePart];
        const bool complete = int(chunks.size()) == total;
        if (complete) {
            QByteArray whole;
            for (const auto &[i, bytes] : chunks)
                whole += bytes;
            auto ins = c->db().prepare("INSERT OR REPLACE INTO media_files (id, data) VALUES (?, ?)");
            ins.bind(1, id).bind(2, common::sqlite::Blob{whole});
            ins.step();
            st->chunks.erase(id);
        }
        return StandInCloud::ok({{"completed", complete}, {"upload_id", s(id)}});
    });
}

} // namespace qiro::testkit
