// Kept apart from the rest of the store: only the upload route writes, and
// readers of images should not have to link the agent's error type.

#include "receipts/image_asset_store.h"

#include "db/agent_error.h"

#include <QFile>

namespace qiro::agent::receipts {

QString AssetStore::save_image(std::string_view id, const QByteArray &bytes) const {
    const QString path = path_for(id);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw AgentError::io(file.errorString());
    if (file.write(bytes) != bytes.size() || !file.flush()) throw AgentError::io(file.errorString());
    file.close();
    if (file.error() != QFileDevice::NoError) throw AgentError::io(file.errorString());
    return path;
}

} // namespace qiro::agent::receipts
