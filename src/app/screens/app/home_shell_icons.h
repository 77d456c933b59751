#pragma once

namespace wendaro::icons {

// Code points of the icon font for the home shell's navigation and floating buttons.
inline constexpr int kFolder = 0xe2c7;
inline constexpr int kFolderOpen = 0xe2c8;
inline constexpr int kSchedule = 0xe8b5;
inline constexpr int kHistory = 0xe889;
inline constexpr int kDevicesOther = 0xe337;
inline constexpr int kDevices = 0xe1b1;
inline constexpr int kSettingsApplications = 0xe8b9;
inline constexpr int kSettings = 0xe8b8;
inline constexpr int kInfoOutline = 0xe88f;
inline constexpr int kInfoFilled = 0xe88e;
inline constexpr int kMenu = 0xe5d2;
inline constexpr int kAdd = 0xe145;
inline constexpr int kTune = 0xe429;
inline constexpr int kDeleteSweep = 0xe16c;

} // namespace wendaro::icons
