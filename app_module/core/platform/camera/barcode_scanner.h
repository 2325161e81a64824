#pragma once

#include <QFutureWatcher>
#include <QImage>
#include <QList>
#include <QObject>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace qiro::app {

// One code found in a frame; its text may be missing (undecodable payload).
struct ScannedCode {
    std::optional<QString> rawValue;
};

// The codes of one frame, in the order the decoder found them.
struct BarcodeCapture {
    QList<ScannedCode> barcodes;
};

// Finds the QR codes in a picture (zbar). Pure; safe on any thread.
QList<ScannedCode> decodeQrCodes(const QImage &image);

// A camera that reports the QR codes it sees. Every picture goes through
// processFrame(): it is kept for the preview and decoded off the event thread
// (one frame at a time; frames that arrive meanwhile are only shown). A set
// of codes is reported once while it stays in view.
class BarcodeScanner : public QObject {
    Q_OBJECT
public:
    enum class State { idle, running, unavailable };

    explicit BarcodeScanner(QObject *parent = nullptr);
    ~BarcodeScanner() override;

    virtual void start() = 0;
    virtual void stop() = 0;
    // Switches the torch; does nothing without a running camera or a torch.
    virtual QCoro::Task<void> toggleTorch() = 0;

    State state() const { return state_; }
    QString errorText() const { return error_; }
    QImage lastFrame() const { return frame_; }
    // A frame is being decoded and its result not yet handled.
    bool isDecoding() const { return decoding_; }

    void processFrame(const QImage &frame);

    // How the app makes its scanners; tests put a fake in place.
    using Factory = std::function<std::unique_ptr<BarcodeScanner>()>;
    static std::unique_ptr<BarcodeScanner> create();
    static void setFactory(Factory factory); // empty: the Qt camera one

signals:
    void frameChanged();
    void detected(const qiro::app::BarcodeCapture &capture);
    void stateChanged();

protected:
    void setState(State state, const QString &error = {});

private:
    void decoded();
    QImage frame_;
    State state_ = State::idle;
    QString error_;
    QFutureWatcher<QList<ScannedCode>> watcher_;
    QStringList lastReported_;
    bool decoding_ = false;
};

} // namespace qiro::app

Q_DECLARE_METATYPE(qiro::app::BarcodeCapture)
