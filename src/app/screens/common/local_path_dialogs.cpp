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

} // namespace

LocalPathDialogState::LocalPathDialogState(LocalPathDialogOptions options)
    : m_options(std::move(options))
{
}

void LocalPathDialogState::cancel()
{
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
}

bool FolderBrowsingDialogState::enter(const QString& path)
{
    const QFileInfo info(path);
    const auto texts = currentTranslations();
    if (!info.isDir()) {
        setProblem(texts->pickers().noSuchFolder());
        return false;
    }
    // A folder that cannot be listed would look empty.
    if (!info.isReadable() || !info.isExecutable()) {
        setProblem(texts->pickers().cannotOpenFolder());
        return false;
    }
    setProblem({});
    const QString folder = QDir::cleanPath(info.absoluteFilePath());
    if (folder != m_folder) {
        m_folder = folder;
        leftFolder();
        Q_EMIT folderChanged();
    }
    return true;
}

void FolderBrowsingDialogState::enterCrumb(int index)
{
    const QStringList names = crumbs();
    if (index < 0 || index >= names.size())
        return;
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

void FolderPickerDialogState::pick(const QString& path)
{
    const QString picked = path == m_picked ? QString() : QDir::cleanPath(path);
    if (!picked.isEmpty() && QFileInfo(picked).absolutePath() != folder())
        return;
    setProblem({});
    m_picked = picked;
    Q_EMIT pickedChanged();
}

void FolderPickerDialogState::leftFolder()
{
    if (m_picked.isEmpty())
        return;
    m_picked.clear();
    Q_EMIT pickedChanged();
}

void FolderPickerDialogState::choose()
{
    const QString chosen = m_picked.isEmpty() ? folder() : m_picked;
    // The folder may have gone while the dialog showed it.
    if (!QFileInfo(chosen).isDir()) {
        setProblem(currentTranslations()->pickers().noSuchFolder());
        return;
    }
    closeRoute(this, chosen);
}

SaveFileDialogState::SaveFileDialogState(LocalPathDialogOptions options)
    : FolderBrowsingDialogState(std::move(options))
    , m_fileName(this->options().fileName)
{
}

bool SaveFileDialogState::canChoose() const
{
    return !m_fileName.trimmed().isEmpty();
}

void SaveFileDialogState::setFileName(const QString& name)
{
    if (name == m_fileName)
        return;
    const bool could = canChoose();
    m_fileName = name;
    setProblem({});
    Q_EMIT fileNameChanged();
    if (could != canChoose())
        Q_EMIT canChooseChanged();
}

int SaveFileDialogState::nameSelectionEnd() const
{
    return initialPromptSelection(m_fileName, true).end;
}

void SaveFileDialogState::choose()
{
    if (!canChoose())
        return;
    const QString target = resolve(m_fileName.trimmed());
    if (QFileInfo(target).isDir()) {
        if (enter(target))
            setFileName(options().fileName);
        return;
    }
    const QFileInfo parent(QFileInfo(target).absolutePath());
    if (!parent.isDir()) {
        setProblem(currentTranslations()->pickers().noSuchFolder());
        return;
    }
    closeRoute(this, target);
}

void UploadFileDialogState::choose(const QList<QUrl>& files)
{
    QStringList paths;
    for (const QUrl& file : files)
        if (file.isLocalFile())
            paths.append(file.toLocalFile());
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
        if (!navigator)
            co_return std::nullopt;
        auto confirming = showConfirmDialog(
            *navigator, currentTranslations()->browser().confirmOverwriteFile(), chosen.fileName());
        const std::optional<bool> replace = co_await confirming;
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
    co_return result ? result->toStringList() : QStringList();
}

} // namespace wendaro
