/*
 * Decides which actions an entry's menu offers and gives each its name, label and icon.
 * entryMenuItems picks the items from the entry's kind and the context; names and icons come from
 * one table, labels from the current translations. A view gets a name and passes it back, and
 * entryMenuItemFromName turns it into the item again.
 */
#include "screens/browser/entry_menu.h"

#include "translations/generated/translation_tree.h"
#include "translations/locale_settings.h"

#include <array>

namespace wendaro {

namespace {

struct ItemInfo {
    EntryMenuItem item;
    const char* name;
    int icon;
};

// Material Icons: refresh, download, open_in_new, save_alt, share, drive_file_rename_outline,
// delete.
constexpr std::array kItems {
    ItemInfo { EntryMenuItem::retry, "retry", 0xe5d5 },
    ItemInfo { EntryMenuItem::download, "download", 0xe2c4 },
    ItemInfo { EntryMenuItem::open, "open", 0xe89e },
    ItemInfo { EntryMenuItem::save, "save", 0xe171 },
    ItemInfo { EntryMenuItem::share, "share", 0xe80d },
    ItemInfo { EntryMenuItem::rename, "rename", 0xe9a2 },
    ItemInfo { EntryMenuItem::delete_, "delete", 0xe872 },
};

// Indexes by the enum's value, so kItems must hold one row for each item, in the order of
// EntryMenuItem.
const ItemInfo& infoOf(EntryMenuItem item)
{
    return kItems[std::size_t(item)];
}

} // namespace

QList<EntryMenuItem> entryMenuItems(const FileEntryDto& entry, const EntryMenuContext& context)
{
    // A remote file with a completed download, sharing and write rights gives open, save, share,
    // rename, delete; a local folder without write rights gives an empty list.
    QList<EntryMenuItem> items;
    const bool folder = entry.kind == FileEntryKind::directory;
    if (context.remote) {
        if (folder) {
            items.append(EntryMenuItem::download);
        } else if (!context.download) {
            items.append(EntryMenuItem::download);
        } else if (*context.download == DownloadStatus::failed) {
            items.append(EntryMenuItem::retry);
        } else if (*context.download == DownloadStatus::completed) {
            items.append(EntryMenuItem::open);
        }
        // Does not depend on the download's state: a file whose download is in progress matches no
        // branch above but still gets save.
        if (!folder) {
            items.append(EntryMenuItem::save);
        }
    }
    if (!folder && context.canShare) {
        items.append(EntryMenuItem::share);
    }
    if (context.writePossible) {
        items.append(EntryMenuItem::rename);
        items.append(EntryMenuItem::delete_);
    }
    return items;
}

QString entryMenuItemName(EntryMenuItem item)
{
    return QString::fromLatin1(infoOf(item).name);
}

std::optional<EntryMenuItem> entryMenuItemFromName(const QString& name)
{
    for (const ItemInfo& info : kItems) {
        // Case matters, and an unknown name gives no item.
        if (name == QLatin1String(info.name)) {
            return info.item;
        }
    }
    return std::nullopt;
}

QString entryMenuItemLabel(EntryMenuItem item)
{
    // Looked up at each call, so a label follows the language in use then.
    const Translations& texts = *currentTranslations();
    switch (item) {
    case EntryMenuItem::retry:
        return texts.transfers().retryDownload();
    case EntryMenuItem::download:
        return texts.transfers().download();
    case EntryMenuItem::open:
        return texts.common().open();
    case EntryMenuItem::save:
        return texts.common().save();
    case EntryMenuItem::share:
        return texts.common().share();
    case EntryMenuItem::rename:
        return texts.common().rename();
    case EntryMenuItem::delete_:
        return texts.common().delete_();
    }
    return {};
}

int entryMenuItemIcon(EntryMenuItem item)
{
    return infoOf(item).icon;
}

} // namespace wendaro
