#pragma once

#include "transfers/uploads/upload_pickers.h"

#include <functional>
#include <QObject>
#include <QStringList>

namespace wendaro {

// The sheet through which phones add files to an upload: files, images or videos. The
// sheet closes before its picker runs; the picker runs only while the opening screen is
// still there, and its list, empty or not, goes to onPicked.
class AddFilesMenu : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QStringList rowTitles READ rowTitles CONSTANT)
    Q_PROPERTY(QStringList rowSubtitles READ rowSubtitles CONSTANT)
public:
    enum class Row { files, images, videos };
    using PickedHandler = std::function<void(QList<UploadSourceFilePtr>)>;

    AddFilesMenu(UploadPickerContext context, std::function<void()> closeSheet, PickedHandler onPicked);

    QString title() const;
    QStringList rowTitles() const;
    QStringList rowSubtitles() const;

    Q_INVOKABLE void chooseRow(int row);
    QCoro::Task<void> choose(Row row);

private:
    UploadPickerContext m_context;
    std::function<void()> m_closeSheet;
    PickedHandler m_onPicked;
};

} // namespace wendaro
