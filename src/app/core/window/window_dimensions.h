/*
 * Describes how the window's frame is stored and handed out: the preference keys, the JSON record
 * and the pair of optional values that callers receive. The service adds shared ownership of the
 * persistence object, and its provider builds it from the container.
 */
#pragma once

#include "core/persistence/persistence_service.h"
#include "core/providers/provider_container.h"
#include "core/records/record.h"

#include <memory>
#include <optional>
#include <QCoro/QCoroTask>
#include <QPointF>
#include <QSizeF>

namespace wendaro {

// Names an entry in stored preferences, so changing the text would lose the frames saved under it.
inline constexpr char kWindowDimensionsKey[] = "window_dimensions";
// Written by older versions; read when "window_dimensions" is missing or unreadable.
inline constexpr char kWindowPosXKey[] = "window_pos_x";
inline constexpr char kWindowPosYKey[] = "window_pos_y";
inline constexpr char kWindowWidthKey[] = "window_width";
inline constexpr char kWindowHeightKey[] = "window_height";

// The JSON form of "window_dimensions", in logical pixels.
struct WindowFrameRecord {
    WENDARO_RECORD(WindowFrameRecord)
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    static auto fields()
    {
        return std::tuple { field("x", &WindowFrameRecord::x), field("y", &WindowFrameRecord::y),
            field("width", &WindowFrameRecord::width), field("height", &WindowFrameRecord::height) };
    }
};

// Size and position can be empty independently, since the older keys may hold only one complete
// pair; the JSON form fills both.
struct StoredWindowDimensions {
    std::optional<QSizeF> size;
    std::optional<QPointF> position;
};

StoredWindowDimensions readWindowDimensions(const PersistenceService& persistence);

class WindowDimensionsService {
public:
    explicit WindowDimensionsService(std::shared_ptr<PersistenceService> persistence)
        : m_persistence(std::move(persistence))
    {
    }

    // Goes to the store on each call; the service keeps no copy of the frame.
    StoredWindowDimensions read() const { return readWindowDimensions(*m_persistence); }
    // The arguments are taken by value, so they stay valid while the coroutine is suspended.
    QCoro::Task<void> save(QPointF position, QSizeF size);

private:
    std::shared_ptr<PersistenceService> m_persistence;
};

inline const Provider<WindowDimensionsService> windowDimensionsProvider { "windowDimensionsProvider",
    [](ProviderContainer& container) {
        // Sharing the persistence object keeps it alive for as long as the service exists.
        return std::make_shared<WindowDimensionsService>(container.share(persistenceProvider));
    } };

} // namespace wendaro
