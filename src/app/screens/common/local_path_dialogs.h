#pragma once

#include "screens/common/app_navigator.h"

#include <optional>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <QUrl>

namespace wendaro {

// The toolkit's own file and folder dialogs. Each is a dialog route of its own, opened
// through the navigator; its view has the toolkit draw the dialog inside the application's
// window instead of handing it to the desktop, so that it takes the window's theme, accent,
// language and reading direction, where the desktop's dialog keeps its own light theme.
// Every ask answers local paths, or nothing when the dialog was dismissed, answered with
// something that is not a file of this computer, or when the navigator is gone.

// What the view opens the toolkit's dialog with; an empty text or address keeps the
// toolkit's own.
struct LocalPathDialogOptions {
    QString title;
    QString acceptLabel;
    QUrl currentFolder;
    QUrl selectedFile;
};

class LocalPathDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened through the local path dialogs")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString acceptLabel READ acceptLabel CONSTANT)
    Q_PROPERTY(QUrl currentFolder READ currentFolder CONSTANT)
    Q_PROPERTY(QUrl selectedFile READ selectedFile CONSTANT)
public:
    explicit LocalPathDialogState(LocalPathDialogOptions options = {});

    const QString& title() const { return m_options.title; }
    const QString& acceptLabel() const { return m_options.acceptLabel; }
    const QUrl& currentFolder() const { return m_options.currentFolder; }
    const QUrl& selectedFile() const { return m_options.selectedFile; }

    Q_INVOKABLE void cancel();

protected:
    // Closes the route with the path of `url`, or without an answer when it is not local.
    void chooseOne(const QUrl& url);

private:
    LocalPathDialogOptions m_options;
};

// One folder.
class FolderPickerDialogState : public LocalPathDialogState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened through chooseLocalFolder")
public:
    using LocalPathDialogState::LocalPathDialogState;

    Q_INVOKABLE void choose(const QUrl& folder) { chooseOne(folder); }
    // The toolkit's dialog highlights the first subfolder of every folder it shows and takes
    // that as chosen. The answer is the folder it shows, unless the person picked one of its
    // subfolders (`picked`, empty when none was).
    Q_INVOKABLE void chooseShown(const QUrl& shown, const QUrl& picked);
};

// A file name to save under, in a folder that exists.
class SaveFileDialogState : public LocalPathDialogState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened through chooseSaveFileLocation")
public:
    using LocalPathDialogState::LocalPathDialogState;

    Q_INVOKABLE void choose(const QUrl& file) { chooseOne(file); }
};

// Several existing files of any type; the local ones among them are the answer.
class UploadFileDialogState : public LocalPathDialogState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened through chooseLocalFiles")
public:
    using LocalPathDialogState::LocalPathDialogState;

    Q_INVOKABLE void choose(const QList<QUrl>& files);
};

// The folder dialog (the "FolderPickerDialog" route), opened in `startFolder`; `acceptLabel`
// names its confirm button. Empty, each keeps the toolkit's own.
QCoro::Task<std::optional<QString>> chooseLocalFolder(
    QPointer<AppNavigator> navigator, QString acceptLabel = {}, QString startFolder = {});

// The save dialog (the "SaveFileDialog" route), opened in the home folder with
// `suggestedName` filled in. The toolkit's dialog does not ask before it names a file that
// exists, so that is asked here, and a refusal opens the dialog again where the user was.
QCoro::Task<std::optional<QString>> chooseSaveFileLocation(
    QPointer<AppNavigator> navigator, QString suggestedName);

// The dialog for several files (the "UploadFileDialog" route); empty when dismissed.
QCoro::Task<QStringList> chooseLocalFiles(QPointer<AppNavigator> navigator, QString title);

} // namespace wendaro
