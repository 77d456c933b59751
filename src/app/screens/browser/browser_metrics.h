#pragma once

#include <algorithm>
#include <cmath>

namespace wendaro {

// The sizes the browser draws its list rows and grid tiles at, and what its keyboard paging
// and its grid's columns count with, so that both agree on where entry N is. The views read
// them through the BrowserMetrics singleton.
struct BrowserMetrics {
    // A list row's least height; a name on two lines makes the row taller.
    static constexpr double kRowHeight = 64;
    // Above and below a row's texts.
    static constexpr double kRowPadding = 8;
    // Above the list's first row, and below its last: room for the floating buttons.
    static constexpr double kListTopMargin = 4;
    static constexpr double kListBottomMargin = 64;
    // Beside the grid's tiles on each side, and below its last row.
    static constexpr double kGridSideMargin = 10;
    static constexpr double kGridBottomMargin = 64;
    // The width a square tile is aimed at; the grid shares its width out among the columns.
    static constexpr double kTileExtent = 220;
    static constexpr int kMinGridColumns = 2;

    // A column more once half a tile's width (and a pixel) is free.
    static int gridColumns(double viewportWidth)
    {
        const double usable = viewportWidth - 2 * kGridSideMargin;
        return std::max(kMinGridColumns, int(std::floor((usable + kTileExtent / 2 + 1) / kTileExtent)));
    }

    // The side of a tile, as the grid's cells are cut.
    static double tileSide(double viewportWidth)
    {
        return std::floor((viewportWidth - 2 * kGridSideMargin) / gridColumns(viewportWidth));
    }

    // The list rows shown whole in a view of that height (at least one).
    static int listRowsShown(double viewportHeight)
    {
        return std::max(1, int(std::floor((viewportHeight - kListTopMargin) / kRowHeight)));
    }

    // The rows of tiles shown whole (at least one).
    static int gridRowsShown(double viewportWidth, double viewportHeight)
    {
        const double side = tileSide(viewportWidth);
        return side > 0 ? std::max(1, int(std::floor(viewportHeight / side))) : 1;
    }
};

} // namespace wendaro
