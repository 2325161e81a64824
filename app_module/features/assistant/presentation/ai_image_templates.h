#pragma once

// The photo templates, loaded once for the app's life.

#include "features/assistant/data/ai_image_repository.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>

#include <memory>
#include <optional>

namespace qiro::app::assistant {

// The template list for the app's life: loaded once, on first use.
class AiImageTemplates : public QObject {
    Q_OBJECT
public:
    explicit AiImageTemplates(AiImageRepository &repo, QObject *parent = nullptr);
    ~AiImageTemplates() override;
    void ensureLoaded();
    bool isLoading() const { return loading_; }
    // The load failed: the list stays empty and a template added later is not put into it.
    bool hasFailed() const { return failed_; }
    const QList<AiImageTemplate> &templates() const { return list_; }
    QCoro::Task<AiImageTemplate> addCustomTemplate(QString aspectRatio, QString category, QString fileName,
                                                   std::optional<QByteArray> imageBytes, QString promptHint,
                                                   QString title);
    QCoro::Task<void> deleteTemplate(QString id);
    AiImageRepository &repository() const { return repo_; }

signals:
    void changed();

private:
    QCoro::Task<void> load();
    AiImageRepository &repo_;
    QList<AiImageTemplate> list_;
    bool loading_ = false;
    bool failed_ = false;
    bool started_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace qiro::app::assistant

Q_DECLARE_METATYPE(qiro::app::assistant::AiImageTemplate)
