/*
 * Loads and saves the window's frame through the preferences store. Reading tries the single JSON
 * entry first and falls back to four separate numbers; saving writes only the JSON entry, which
 * takes precedence from then on.
 */
#include "core/window/window_dimensions.h"

namespace wendaro {

namespace {

std::optional<StoredWindowDimensions> readCurrentForm(const PreferencesStore& store)
{
    try {
        const std::optional<QString> text = store.readString(QString::fromLatin1(kWindowDimensionsKey));
        if (!text) {
            return std::nullopt;
        }
        const auto frame = fromJsonText<WindowFrameRecord>(text->toUtf8());
        return StoredWindowDimensions { QSizeF(frame.width, frame.height), QPointF(frame.x, frame.y) };
    } catch (const std::exception&) {
        // Damaged text counts as a missing entry, so the caller goes on to the older keys instead
        // of failing.
        return std::nullopt;
    }
}

std::optional<double> readOlderValue(const PreferencesStore& store, const char* key)
{
    try {
        return store.readDouble(QString::fromLatin1(key));
    } catch (const PreferenceTypeError&) {
        // Only a value of the wrong type counts as missing; another exception reaches the caller
        // of readWindowDimensions.
        return std::nullopt;
    }
}

} // namespace

StoredWindowDimensions readWindowDimensions(const PersistenceService& persistence)
{
    const PreferencesStore& store = persistence.store();
    if (auto current = readCurrentForm(store)) {
        return *current;
    }
    StoredWindowDimensions older;
    const auto width = readOlderValue(store, kWindowWidthKey);
    const auto height = readOlderValue(store, kWindowHeightKey);
    // Each pair counts only when complete: a width without a height leaves the size empty, while
    // the position may still be filled.
    if (width && height) {
        older.size = QSizeF(*width, *height);
    }
    const auto x = readOlderValue(store, kWindowPosXKey);
    const auto y = readOlderValue(store, kWindowPosYKey);
    if (x && y) {
        older.position = QPointF(*x, *y);
    }
    return older;
}

QCoro::Task<void> WindowDimensionsService::save(QPointF position, QSizeF size)
{
    const WindowFrameRecord frame { position.x(), position.y(), size.width(), size.height() };
    co_await m_persistence->store().writeString(
        QString::fromLatin1(kWindowDimensionsKey), QString::fromUtf8(toJsonText(frame)));
}

} // namespace wendaro
