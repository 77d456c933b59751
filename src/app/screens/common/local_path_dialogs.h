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

// The dialogs that ask for paths of this computer. Each is a dialog route of its own, opened
// through the navigator and drawn inside the application's window, so that it takes the
// window's theme, accent, language and reading direction. The folder and save dialogs are
// the application's own: their states below decide what they answer from what the person
// sees, the folder shown and the name typed. The dialog for files to upload is the toolkit's.
// Every ask answers local paths, or nothing when the dialog was dismissed or when the
// navigator is gone.

struct LocalPathDialogOptions {
    QString title;
    QString acceptLabel;
    // The folder a dialog opens in; the home folder when empty or not a folder.
    QString startFolder;
    // The name the save dialog's field starts with.
    QString fileName;
};

class LocalPathDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened through the local path dialogs")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString acceptLabel READ acceptLabel CONSTANT)
public:
    explicit LocalPathDialogState(LocalPathDialogOptions options = {});

    const QString& title() const { return m_options.title; }
    const QString& acceptLabel() const { return m_options.acceptLabel; }

    Q_INVOKABLE void cancel();

protected:
    const LocalPathDialogOptions& options() const { return m_options; }

private:
    LocalPathDialogOptions m_options;
};

// A dialog that goes through the folders of this computer: the folder it shows, one level up,
// into a folder (a double click, a crumb, a typed path), the row the person went to in its
// list, and what stood in the way, shown in the dialog until the person moves on (another
// row, another folder, an edit, Escape in the path field). Only folders that can be listed
// are shown, and nothing is answered while a problem shows or the path field holds a path
// that leads nowhere.
class FolderBrowsingDialogState : public LocalPathDialogState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened through chooseLocalFolder or chooseSaveFileLocation")
    Q_PROPERTY(QString folder READ folder NOTIFY folderChanged)
    Q_PROPERTY(QUrl folderUrl READ folderUrl NOTIFY folderChanged)
    // The folder's path from the top, one name a level; the top is "/".
    Q_PROPERTY(QStringList crumbs READ crumbs NOTIFY folderChanged)
    Q_PROPERTY(bool canGoUp READ canGoUp NOTIFY folderChanged)
    Q_PROPERTY(QString problem READ problem NOTIFY problemChanged)
    Q_PROPERTY(bool savesFile READ savesFile CONSTANT)
    Q_PROPERTY(bool canChoose READ canChoose NOTIFY canChooseChanged)
    // The path field (Ctrl+L), shown in place of the crumbs, and what it holds.
    Q_PROPERTY(bool typingPath READ typingPath NOTIFY typingPathChanged)
    Q_PROPERTY(QString typedPath READ typedPath WRITE setTypedPath NOTIFY typedPathChanged)
    // The row of the folder shown that the person went to, by a click or the arrow keys;
    // empty when none.
    Q_PROPERTY(QString highlighted READ highlighted NOTIFY highlightedChanged)
public:
    explicit FolderBrowsingDialogState(LocalPathDialogOptions options);

    const QString& folder() const { return m_folder; }
    QUrl folderUrl() const { return QUrl::fromLocalFile(m_folder); }
    QStringList crumbs() const;
    bool canGoUp() const;
    const QString& problem() const { return m_problem; }
    virtual bool savesFile() const = 0;
    bool canChoose() const { return m_canChoose; }
    bool typingPath() const { return m_typingPath; }
    const QString& typedPath() const { return m_typedPath; }
    void setTypedPath(const QString& text);
    const QString& highlighted() const { return m_highlighted; }

    // Shows the folder at `path`; false, with the reason as the problem, when it is no folder
    // or cannot be listed.
    Q_INVOKABLE bool enter(const QString& path);
    Q_INVOKABLE void enterCrumb(int index);
    Q_INVOKABLE void goUp();
    // A path the person typed: absolute, from the home folder ("~/"), or from the folder shown.
    Q_INVOKABLE bool goTo(const QString& typed);
    // Ctrl+L: the path field, holding the folder shown.
    Q_INVOKABLE void startTypingPath();
    // Escape in the path field: the crumbs again, and the problem put away.
    Q_INVOKABLE void stopTypingPath();
    // Enter in the path field: to the folder typed, and the crumbs again; false, with the
    // problem shown, when it leads nowhere.
    Q_INVOKABLE virtual bool acceptTypedPath();
    // The arrow keys went to the row of `path`.
    Q_INVOKABLE virtual void highlight(const QString& path) = 0;
    // Enter in the list: into the folder of the row gone to, else what the confirm button does.
    Q_INVOKABLE void activate();
    // The dialog's confirm button, or Enter.
    Q_INVOKABLE virtual void choose() = 0;

Q_SIGNALS:
    void folderChanged();
    void problemChanged();
    void canChooseChanged();
    void typingPathChanged();
    void typedPathChanged();
    void highlightedChanged();

protected:
    // `typed` as a clean absolute path: from the home folder for "~", else from the folder shown.
    QString resolve(const QString& typed) const;
    void setProblem(const QString& problem);
    void setHighlighted(const QString& path);
    // Whether the confirm button may answer, problem and path field aside.
    virtual bool answerable() const = 0;
    // Whether the path field's text is a path the confirm button can act on.
    virtual bool typedPathAnswerable() const;
    // To be called whenever something `answerable` reads has changed.
    void updateCanChoose();
    virtual void leftFolder() { }

private:
    void setTypingPath(bool typing);

    QString m_folder;
    QString m_problem;
    QString m_highlighted;
    QString m_typedPath;
    bool m_typingPath = false;
    bool m_canChoose = false;
};

// One folder: the folder shown, whatever it holds, unless the person picked one of its
// subfolders by a click or the arrow keys. A folder that cannot be listed is never picked.
class FolderPickerDialogState : public FolderBrowsingDialogState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened through chooseLocalFolder")
    // The subfolder picked in the folder shown; empty when none is.
    Q_PROPERTY(QString picked READ picked NOTIFY pickedChanged)
public:
    explicit FolderPickerDialogState(LocalPathDialogOptions options);

    bool savesFile() const override { return false; }
    const QString& picked() const { return m_picked; }

    // A click on a subfolder's row picks it, a second one lets it go.
    Q_INVOKABLE void pick(const QString& path);
    void highlight(const QString& path) override;
    void choose() override;

Q_SIGNALS:
    void pickedChanged();

protected:
    bool answerable() const override { return true; }
    void leftFolder() override;

private:
    void setPicked(const QString& path);

    QString m_picked;
};

// A file name to save under: the name in the field, in the folder shown. A name that leads
// to a folder ("Docs", "../Music") goes there instead, and the field gets the suggested
// name back; a whole path typed in the path field, folder and name, saves there.
class SaveFileDialogState : public FolderBrowsingDialogState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened through chooseSaveFileLocation")
    Q_PROPERTY(QString fileName READ fileName WRITE setFileName NOTIFY fileNameChanged)
    // The field first selects the name without its extension.
    Q_PROPERTY(int nameSelectionEnd READ nameSelectionEnd CONSTANT)
public:
    explicit SaveFileDialogState(LocalPathDialogOptions options);

    bool savesFile() const override { return true; }
    const QString& fileName() const { return m_fileName; }
    void setFileName(const QString& name);
    int nameSelectionEnd() const;

    bool acceptTypedPath() override;
    // A file's row puts its name in the field, as a click on it does.
    void highlight(const QString& path) override;
    void choose() override;

Q_SIGNALS:
    void fileNameChanged();

protected:
    bool answerable() const override;
    bool typedPathAnswerable() const override;

private:
    // Answers `target` once its folder takes files; false, with the problem shown, otherwise.
    bool saveAt(const QString& target);

    QString m_fileName;
};

// Several existing files of any type, in the toolkit's dialog; the local ones among them are
// the answer.
class UploadFileDialogState : public LocalPathDialogState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened through chooseLocalFiles")
public:
    using LocalPathDialogState::LocalPathDialogState;

    Q_INVOKABLE void choose(const QList<QUrl>& files);
};

// The folder dialog (the "FolderPickerDialog" route), opened in `startFolder` (the home
// folder when empty); `acceptLabel` names its confirm button ("Open" when empty).
QCoro::Task<std::optional<QString>> chooseLocalFolder(
    QPointer<AppNavigator> navigator, QString acceptLabel = {}, QString startFolder = {});

// The save dialog (the "SaveFileDialog" route), opened in the home folder with
// `suggestedName` filled in. A file that exists is replaced only when the person agrees;
// a refusal opens the dialog again where the person was.
QCoro::Task<std::optional<QString>> chooseSaveFileLocation(
    QPointer<AppNavigator> navigator, QString suggestedName);

// The dialog for several files (the "UploadFileDialog" route); empty when dismissed.
QCoro::Task<QStringList> chooseLocalFiles(QPointer<AppNavigator> navigator, QString title);

} // namespace wendaro
