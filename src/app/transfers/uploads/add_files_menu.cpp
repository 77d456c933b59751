/*
 * Supplies the translated texts of a three-row sheet and runs the picker behind the chosen row. A
 * row number from the sheet passes through chooseRow to choose, which closes the sheet, waits for
 * the picker and hands its list on. Titles, subtitles and the Row values share one order, so a
 * change to one needs the same change in the others.
 */
#include "transfers/uploads/add_files_menu.h"

#include "translations/locale_settings.h"

namespace wendaro {

AddFilesMenu::AddFilesMenu(
    UploadPickerContext context, std::function<void()> closeSheet, PickedHandler onPicked)
    : m_context(std::move(context))
    , m_closeSheet(std::move(closeSheet))
    , m_onPicked(std::move(onPicked))
{
}

QString AddFilesMenu::title() const
{
    return currentTranslations()->browser().addFilesToUpload();
}

QStringList AddFilesMenu::rowTitles() const
{
    const std::shared_ptr<const Translations> texts = currentTranslations();
    return { texts->addFiles().files(), texts->addFiles().images(), texts->addFiles().videos() };
}

QStringList AddFilesMenu::rowSubtitles() const
{
    const std::shared_ptr<const Translations> texts = currentTranslations();
    return { texts->addFiles().filesHint(), texts->addFiles().imagesHint(), texts->addFiles().videosHint() };
}

void AddFilesMenu::chooseRow(int row)
{
    // The range check comes before the cast: 1 becomes Row::images, while -1 or 3 does nothing.
    if (row >= 0 && row <= 2)
        choose(Row(row));
}

QCoro::Task<void> AddFilesMenu::choose(Row row)
{
    // Copies: the sheet, and this menu with it, goes away when it closes.
    const UploadPickerContext context = m_context;
    const PickedHandler onPicked = m_onPicked;
    if (m_closeSheet)
        m_closeSheet();
    if (!context.isMounted())
        co_return;
    QList<UploadSourceFilePtr> files;
    if (row == Row::files) {
        auto picking = pickFilesForUpload(context);
        files = co_await picking;
    } else {
        auto picking = pickMediaForUpload(context, row == Row::images ? MediaKind::image : MediaKind::video);
        files = co_await picking;
    }
    if (onPicked)
        onPicked(files);
}

} // namespace wendaro
