/*
 * Decides what the path dialogs answer. Each ask function builds a state, opens it in a dialog
 * route and waits for the value that closeRoute() hands back. While a dialog is open, folder
 * changes go through enter(), which checks the folder first, and the setters signal only real
 * changes. Problem, path field and the subclass's answerable() meet in updateCanChoose(), so a
 * change to any of them must end there. What the file system says may change at any time, so paths
 * are checked again when the person confirms.
 */
#include "screens/common/local_path_dialogs.h"

#include "screens/common/close_route.h"
#include "screens/common/confirm_dialog.h"
#include "screens/common/text_prompt_dialog.h"
#include "translations/generated/translation_tree.h"
#include "translations/locale_settings.h"

#include <QDir>
#include <QFileInfo>

namespace wendaro {

namespace {

// Each round waits for the user; a person who refuses this often has given up.
constexpr int kMaxSaveRounds = 100;

// Opens the dialog route and answers what it was closed with; nothing when dismissed.
QCoro::Task<std::optional<QVariant>> askLocalPathDialog(
    QPointer<AppNavigator> navigator, QString view, LocalPathDialogState* state)
{
    // Without a navigator no route takes the state over, so it is deleted here.
    if (!navigator) {
        delete state;
        co_return std::nullopt;
    }
    auto opened = navigator->open(AppRoute::Kind::dialog, view, state, false);
    co_return co_await opened;
}

// The folder a dialog opens in: the one asked for, else the home folder, else the top.
// These and the dialogs' other looks at the file system read the status of one path, never
// a listing (the view's model lists the folder shown in a thread of its own).
QString startingFolder(const QString& asked)
{
    for (const QString& folder : { asked, QDir::homePath() }) {
        const QFileInfo info(folder);
        if (!folder.isEmpty() && info.isDir() && info.isReadable())
            return QDir::cleanPath(info.absoluteFilePath());
    }
    return QDir::rootPath();
}

// Why the folder at `path` cannot be shown; empty when it can.
QString folderProblem(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isDir())
        return currentTranslations()->pickers().noSuchFolder();
    // A folder that cannot be listed would look empty.
    if (!info.isReadable() || !info.isExecutable())
        return currentTranslations()->pickers().cannotOpenFolder();
    return {};
}

} // namespace

LocalPathDialogState::LocalPathDialogState(LocalPathDialogOptions options)
    : m_options(std::move(options))
{
}

void LocalPathDialogState::cancel()
{
    // The route is found as the state's parent; a state without such a parent ignores the call.
    if (auto* route = qobject_cast<AppRoute*>(parent()))
        route->dismiss(true);
}

FolderBrowsingDialogState::FolderBrowsingDialogState(LocalPathDialogOptions options)
    : LocalPathDialogState(std::move(options))
    , m_folder(startingFolder(this->options().startFolder))
{
}

QStringList FolderBrowsingDialogState::crumbs() const
{
    // "/home/music" gives "/", "home", "music". enterCrumb() relies on the top being at index 0.
    QStringList names { QDir::rootPath() };
    names.append(m_folder.split(QLatin1Char('/'), Qt::SkipEmptyParts));
    return names;
}

bool FolderBrowsingDialogState::canGoUp() const
{
    return !QDir(m_folder).isRoot();
}

QString FolderBrowsingDialogState::resolve(const QString& typed) const
{
    // With "/home/music" shown, "../docs" becomes "/home/docs"; "~/docs" keeps its slash through
    // mid(1) and is joined to the home folder. An absolute path passes through absoluteFilePath()
    // unchanged, and "~name" is an ordinary relative name.
    QString path = typed;
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        path = QDir::homePath() + path.mid(1);
    return QDir::cleanPath(QDir(m_folder).absoluteFilePath(path));
}

void FolderBrowsingDialogState::setProblem(const QString& problem)
{
    if (problem == m_problem)
        return;
    m_problem = problem;
    Q_EMIT problemChanged();
    // A problem blocks the confirm button, so the button follows each change of it.
    updateCanChoose();
}

void FolderBrowsingDialogState::setHighlighted(const QString& path)
{
    if (path == m_highlighted)
        return;
    m_highlighted = path;
    Q_EMIT highlightedChanged();
}

void FolderBrowsingDialogState::setTypingPath(bool typing)
{
    if (typing == m_typingPath)
        return;
    m_typingPath = typing;
    Q_EMIT typingPathChanged();
    updateCanChoose();
}

void FolderBrowsingDialogState::setTypedPath(const QString& text)
{
    if (text == m_typedPath)
        return;
    m_typedPath = text;
    Q_EMIT typedPathChanged();
    setProblem({});
    // setProblem() returns early when no problem was showing, so the new text needs a check of its
    // own.
    updateCanChoose();
}

bool FolderBrowsingDialogState::typedPathAnswerable() const
{
    return folderProblem(resolve(m_typedPath.trimmed())).isEmpty();
}

void FolderBrowsingDialogState::updateCanChoose()
{
    // The typed path counts only while its field is open. It is checked against the file system,
    // so this runs a status lookup for each edit there.
    const bool can = m_problem.isEmpty() && (!m_typingPath || typedPathAnswerable()) && answerable();
    if (can == m_canChoose)
        return;
    m_canChoose = can;
    Q_EMIT canChooseChanged();
}

bool FolderBrowsingDialogState::enter(const QString& path)
{
    // On failure only the problem changes: the folder shown, the highlighted row and the path
    // field stay as they were.
    if (const QString problem = folderProblem(path); !problem.isEmpty()) {
        setProblem(problem);
        return false;
    }
    setProblem({});
    const QString folder = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // Entering the folder already shown clears the problem but keeps the highlighted row, the pick
    // and the path field.
    if (folder != m_folder) {
        m_folder = folder;
        setHighlighted({});
        leftFolder();
        // What the path field held led elsewhere.
        setTypingPath(false);
        // Told last, so that a listener finds the row, the pick and the path field already reset.
        Q_EMIT folderChanged();
    }
    return true;
}

void FolderBrowsingDialogState::enterCrumb(int index)
{
    const QStringList names = crumbs();
    if (index < 0 || index >= names.size())
        return;
    // In "/home/music/old", index 2 joins "home" and "music" to "/home/music"; index 0 joins
    // nothing and leaves the top.
    enter(QDir::rootPath() + names.mid(1, index).join(QLatin1Char('/')));
}

void FolderBrowsingDialogState::goUp()
{
    if (canGoUp())
        enter(QFileInfo(m_folder).absolutePath());
}

bool FolderBrowsingDialogState::goTo(const QString& typed)
{
    const QString path = typed.trimmed();
    if (path.isEmpty())
        return false;
    return enter(resolve(path));
}

void FolderBrowsingDialogState::startTypingPath()
{
    // The text goes in before the field opens, so that the confirm button is not judged by what
    // the field held last time.
    setTypedPath(m_folder);
    setTypingPath(true);
}

void FolderBrowsingDialogState::stopTypingPath()
{
    setProblem({});
    setTypingPath(false);
}

bool FolderBrowsingDialogState::acceptTypedPath()
{
    if (!goTo(m_typedPath)) {
        // goTo() refuses an empty text without naming a problem, so one is set here.
        if (m_typedPath.trimmed().isEmpty())
            setProblem(currentTranslations()->pickers().noSuchFolder());
        return false;
    }
    // enter() closes the field only when the folder changes; this closes it when the folder typed
    // is the one already shown.
    setTypingPath(false);
    return true;
}

void FolderBrowsingDialogState::activate()
{
    // A highlighted folder that has gone meanwhile is no folder any more, and the key then acts as
    // the confirm button.
    if (!m_highlighted.isEmpty() && QFileInfo(m_highlighted).isDir())
        enter(m_highlighted);
    else
        choose();
}

FolderPickerDialogState::FolderPickerDialogState(LocalPathDialogOptions options)
    : FolderBrowsingDialogState(std::move(options))
{
    // Called in the constructor of the final class of the dialog: in the base constructor
    // answerable() is still pure virtual.
    updateCanChoose();
}

void FolderPickerDialogState::setPicked(const QString& path)
{
    if (path == m_picked)
        return;
    m_picked = path;
    Q_EMIT pickedChanged();
}

void FolderPickerDialogState::pick(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    // Only the pick is dropped; the row stays highlighted, and choose() answers the folder shown
    // again.
    if (!m_picked.isEmpty() && clean == m_picked) {
        setPicked({});
        return;
    }
    highlight(clean);
}

void FolderPickerDialogState::highlight(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    // Only direct children of the folder shown count: with "/home" shown, "/home/music/old" is
    // ignored. Both sides are clean absolute paths, so comparing the text is enough.
    if (clean.isEmpty() || QFileInfo(clean).absolutePath() != folder())
        return;
    setHighlighted(clean);
    // What cannot be listed is never answered: the person is told, and the folder shown is
    // no answer either until they move on.
    const QString problem = folderProblem(clean);
    setPicked(problem.isEmpty() ? clean : QString());
    setProblem(problem);
}

void FolderPickerDialogState::leftFolder()
{
    // enter() calls this on a change of folder; a pick kept from the old one would be answered in
    // place of the folder now shown.
    setPicked({});
}

void FolderPickerDialogState::choose()
{
    // An open path field comes first: its folder is entered, which drops a pick made elsewhere,
    // and is then answered below.
    if (typingPath() && !acceptTypedPath())
        return;
    if (!problem().isEmpty())
        return;
    const QString chosen = m_picked.isEmpty() ? folder() : m_picked;
    // The folder may have gone, or been closed to the person, while the dialog showed it.
    if (const QString problem = folderProblem(chosen); !problem.isEmpty()) {
        setPicked({});
        setProblem(problem);
        return;
    }
    closeRoute(this, chosen);
}

SaveFileDialogState::SaveFileDialogState(LocalPathDialogOptions options)
    : FolderBrowsingDialogState(std::move(options))
    , m_fileName(this->options().fileName)
{
    updateCanChoose();
}

bool SaveFileDialogState::answerable() const
{
    // A whole path in the path field names the file itself.
    if (typingPath() && !QFileInfo(resolve(typedPath().trimmed())).isDir())
        return true;
    // A folder in the path field still needs a name to save under.
    return !m_fileName.trimmed().isEmpty();
}

bool SaveFileDialogState::typedPathAnswerable() const
{
    const QString typed = typedPath().trimmed();
    if (typed.isEmpty())
        return false;
    const QString path = resolve(typed);
    if (QFileInfo(path).isDir())
        return FolderBrowsingDialogState::typedPathAnswerable();
    // "/home/new.txt" needs only "/home" to be a folder that can be opened; the file may be
    // missing. A slash at the end asks for a folder, and none is there.
    return !typed.endsWith(QLatin1Char('/')) && folderProblem(QFileInfo(path).absolutePath()).isEmpty();
}

void SaveFileDialogState::setFileName(const QString& name)
{
    if (name == m_fileName)
        return;
    m_fileName = name;
    setProblem({});
    Q_EMIT fileNameChanged();
    updateCanChoose();
}

int SaveFileDialogState::nameSelectionEnd() const
{
    return initialPromptSelection(m_fileName, true).end;
}

void SaveFileDialogState::highlight(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    const QFileInfo info(clean);
    if (clean.isEmpty() || info.absolutePath() != folder())
        return;
    setHighlighted(clean);
    // A file's row replaces the name in the field. A folder's row leaves the name alone and shows
    // only whether that folder can be opened.
    if (!info.isDir())
        setFileName(info.fileName());
    else
        setProblem(folderProblem(clean));
}

bool SaveFileDialogState::acceptTypedPath()
{
    const QString typed = typedPath().trimmed();
    const QString path = resolve(typed);
    // A folder, or what is in the way of one, as in the folder dialog.
    if (typed.isEmpty() || typed.endsWith(QLatin1Char('/')) || QFileInfo(path).isDir()
        || !QFileInfo(QFileInfo(path).absolutePath()).isDir())
        return FolderBrowsingDialogState::acceptTypedPath();
    // A folder and a name: the file itself, as the person typed it whole.
    return saveAt(path);
}

bool SaveFileDialogState::saveAt(const QString& target)
{
    const QString into = QFileInfo(target).absolutePath();
    QString problem = folderProblem(into);
    if (problem.isEmpty() && !QFileInfo(into).isWritable())
        problem = currentTranslations()->pickers().cannotSaveHere();
    if (!problem.isEmpty()) {
        setProblem(problem);
        return false;
    }
    // An existing file is not asked about here: chooseSaveFileLocation() does that once the dialog
    // has closed.
    closeRoute(this, target);
    return true;
}

void SaveFileDialogState::choose()
{
    if (typingPath()) {
        const QString typed = resolve(typedPath().trimmed());
        // Settled before acceptTypedPath() moves the dialog: a relative "Docs" typed in "/home"
        // would afterwards resolve to "/home/Docs/Docs". When a file was typed, acceptTypedPath()
        // has already answered it or shown the problem.
        const bool folderTyped = QFileInfo(typed).isDir();
        // A folder typed is gone to, and saved into with the name in the field.
        if (!acceptTypedPath() || !folderTyped)
            return;
    }
    if (!canChoose())
        return;
    const QString target = resolve(m_fileName.trimmed());
    if (QFileInfo(target).isDir()) {
        // The name is reset only after a successful move, since changing it clears the problem
        // that a failed enter() has just set.
        if (enter(target))
            setFileName(options().fileName);
        return;
    }
    saveAt(target);
}

void UploadFileDialogState::choose(const QList<QUrl>& files)
{
    QStringList paths;
    for (const QUrl& file : files)
        if (file.isLocalFile())
            paths.append(file.toLocalFile());
    // Files that are not local are dropped; if none remain, the caller gets an empty list, the
    // same as for a dismissed dialog.
    closeRoute(this, paths);
}

QCoro::Task<std::optional<QString>> chooseLocalFolder(
    QPointer<AppNavigator> navigator, QString acceptLabel, QString startFolder)
{
    const auto texts = currentTranslations();
    LocalPathDialogOptions options;
    options.title = texts->pickers().chooseFolder();
    options.acceptLabel = acceptLabel.isEmpty() ? texts->common().open() : std::move(acceptLabel);
    options.startFolder = std::move(startFolder);
    auto asked = askLocalPathDialog(
        navigator, QStringLiteral("FolderPickerDialog"), new FolderPickerDialogState(std::move(options)));
    const std::optional<QVariant> result = co_await asked;
    if (!result || result->toString().isEmpty())
        co_return std::nullopt;
    co_return result->toString();
}

QCoro::Task<std::optional<QString>> chooseSaveFileLocation(
    QPointer<AppNavigator> navigator, QString suggestedName)
{
    QString folder = QDir::homePath();
    QString name = suggestedName;
    for (int round = 0; round < kMaxSaveRounds; ++round) {
        LocalPathDialogOptions options;
        options.title = currentTranslations()->common().save();
        options.acceptLabel = options.title;
        options.startFolder = folder;
        options.fileName = name;
        auto asked = askLocalPathDialog(
            navigator, QStringLiteral("SaveFileDialog"), new SaveFileDialogState(std::move(options)));
        const std::optional<QVariant> result = co_await asked;
        const QString path = result ? result->toString() : QString();
        if (path.isEmpty())
            co_return std::nullopt;
        const QFileInfo chosen(path);
        if (!chosen.exists())
            co_return path;
        // The navigator may have gone while the dialog was open, and it is dereferenced below.
        if (!navigator)
            co_return std::nullopt;
        auto confirming = showConfirmDialog(
            *navigator, currentTranslations()->browser().confirmOverwriteFile(), chosen.fileName());
        const std::optional<bool> replace = co_await confirming;
        // Closing the question without an answer counts as a refusal, so the next round opens in
        // the same folder with the same name.
        if (replace.value_or(false))
            co_return path;
        folder = chosen.absolutePath();
        name = chosen.fileName();
    }
    co_return std::nullopt;
}

QCoro::Task<QStringList> chooseLocalFiles(QPointer<AppNavigator> navigator, QString title)
{
    LocalPathDialogOptions options;
    options.title = std::move(title);
    auto asked = askLocalPathDialog(
        navigator, QStringLiteral("UploadFileDialog"), new UploadFileDialogState(std::move(options)));
    const std::optional<QVariant> result = co_await asked;
    // The files were chosen to be read, so no question about existing ones follows.
    co_return result ? result->toStringList() : QStringList();
}

} // namespace wendaro
