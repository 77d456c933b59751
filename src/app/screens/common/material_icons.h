#pragma once

namespace wendaro::icons {

// Code points of the icon font that the screens use.
inline constexpr int kInfo = 0xe88e;
inline constexpr int kError = 0xe000;
inline constexpr int kCheckCircle = 0xe86c;
inline constexpr int kClose = 0xe5cd;
inline constexpr int kCancel = 0xe5c9;
inline constexpr int kUpload = 0xe2c6;
inline constexpr int kDownload = 0xe2c4;
inline constexpr int kArrowBack = 0xe5c4;
inline constexpr int kChevronRight = 0xe5cc;

} // namespace wendaro::icons
