#pragma once

#include "core/enums/device_type.h"
#include "screens/common/figure_pacer.h"

#include <optional>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace wendaro {

enum class TransferDirection { upload, receive };

// The totals a progress card shows for one running batch of transfers.
struct TransferSummary {
    qint64 totalBytes = 0;
    // Counted since the batch started: the bar and the rate.
    qint64 transferredBytes = 0;
    // Already done: the remaining time.
    qint64 doneBytes = 0;
    int fileCount = 0;
    int finishedCount = 0;
    int activeCount = 0;
    std::optional<qint64> startedAtMs;
    QString currentName;
    TransferDirection direction = TransferDirection::upload;
    bool operator==(const TransferSummary&) const = default;
};

// What the card reads out of a summary at a moment.
struct TransferProgressTexts {
    double progress = 0;
    QString fileLine;
    QString percent;
    QString byteLine;
    QString remaining;
    bool operator==(const TransferProgressTexts&) const = default;
};

TransferProgressTexts transferProgressTexts(const TransferSummary& summary, qint64 nowMs);

// One card over a running batch: the peer's kind of device for its icon, a title and the
// texts of the summary; pressing it runs the cancel action of its owner. The texts follow the
// summary a few times a second (a final one at once); summary() is always the latest.
class TransferProgressCardState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the page that shows the card")
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(int deviceIcon READ deviceIcon NOTIFY changed)
    Q_PROPERTY(bool upload READ upload NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(QString fileLine READ fileLine NOTIFY changed)
    Q_PROPERTY(QString percent READ percent NOTIFY changed)
    Q_PROPERTY(QString byteLine READ byteLine NOTIFY changed)
    Q_PROPERTY(QString remaining READ remaining NOTIFY changed)
public:
    explicit TransferProgressCardState(QObject* parent = nullptr);

    const QString& title() const { return m_title; }
    DeviceType deviceType() const { return m_deviceType; }
    // The icon-font code point of the peer's kind of device.
    int deviceIcon() const;
    bool upload() const { return m_upload; }
    const TransferSummary& summary() const { return m_summary; }
    double progress() const { return m_texts.progress; }
    const QString& fileLine() const { return m_texts.fileLine; }
    const QString& percent() const { return m_texts.percent; }
    const QString& byteLine() const { return m_texts.byteLine; }
    const QString& remaining() const { return m_texts.remaining; }

    void update(const QString& title, DeviceType deviceType, const TransferSummary& summary, qint64 nowMs);

    Q_INVOKABLE void cancel();

    // A summary whose texts may not wait: nothing moves any more, or all of it arrived.
    static bool isFinal(const TransferSummary& summary, const TransferProgressTexts& texts);

Q_SIGNALS:
    void changed();
    void cancelRequested();

private:
    void showTexts();

    QString m_title;
    DeviceType m_deviceType = DeviceType::unknown;
    bool m_upload = true;
    TransferSummary m_summary;
    TransferProgressTexts m_texts;
    TransferProgressTexts m_nextTexts;
    bool m_shownOnce = false;
    FigurePacer m_pacer;
};

} // namespace wendaro
