#include "screens/common/local_path_dialogs.h"

#include "screens/common/close_route.h"
#include "screens/common/confirm_dialog.h"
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

void LocalPathDialogState::chooseOne(const QUrl& url)
{
    if (url.isLocalFile())
        closeRoute(this, url.toLocalFile());
    else
        cancel();
}

void FolderPickerDialogState::chooseShown(const QUrl& shown, const QUrl& picked)
{
    const bool inShown = picked.isLocalFile() && shown.isLocalFile()
        && QDir::cleanPath(QFileInfo(picked.toLocalFile()).absolutePath())
            == QDir::cleanPath(QFileInfo(shown.toLocalFile()).absoluteFilePath());
    chooseOne(inShown ? picked : shown);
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
    LocalPathDialogOptions options;
    options.acceptLabel = std::move(acceptLabel);
    if (!startFolder.isEmpty())
        options.currentFolder = QUrl::fromLocalFile(startFolder);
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
        options.currentFolder = QUrl::fromLocalFile(folder);
        options.selectedFile = QUrl::fromLocalFile(QDir(folder).filePath(name));
        auto asked = askLocalPathDialog(
            navigator, QStringLiteral("SaveFileDialog"), new SaveFileDialogState(std::move(options)));
        const std::optional<QVariant> result = co_await asked;
        const QString path = result ? result->toString() : QString();
        if (path.isEmpty())
            co_return std::nullopt;
        const QFileInfo chosen(path);
        if (chosen.isDir()) {
            // A folder's name typed in: look inside it.
            folder = chosen.absoluteFilePath();
            continue;
        }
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
