/*
 * Names the members under which the settings are stored, handed to the preferences store as
 * Latin-1 text. They are part of the format of the user's file: after a change of such a text the
 * value stored before is no longer found, the setting falls back to its default, and the old
 * member stays in the file unread. Two equal texts would make two settings share one value.
 */
#pragma once

namespace wendaro {

// The preferences keys of the settings, one per field of SettingsState, and the welcome
// flag. The other keys ("version", "key", "devices", ...) are declared by their owners.
inline constexpr char kAliasKey[] = "alias";
inline constexpr char kPortKey[] = "port";
inline constexpr char kMulticastScanKey[] = "multicast_scan";
inline constexpr char kMdnsScanKey[] = "mdns_scan";
inline constexpr char kMulticastGroupKey[] = "multicast_group";
inline constexpr char kMulticastPortKey[] = "multicast_port";
inline constexpr char kFullNetScanKey[] = "full_net_scan";
inline constexpr char kScanIpRangeKey[] = "scan_ip_range";
inline constexpr char kThemeModeKey[] = "theme_mode";
inline constexpr char kPrimaryColorKey[] = "primary_color";
inline constexpr char kLocaleKey[] = "locale";
inline constexpr char kAutostartKey[] = "autostart";
inline constexpr char kCloseToTrayKey[] = "close_to_tray";
inline constexpr char kHistoryDepthKey[] = "history_depth";
inline constexpr char kSaveHistoryKey[] = "save_history";
inline constexpr char kBlockUnpairedKey[] = "block_unpaired";
inline constexpr char kHideUnpairedKey[] = "hide_unpaired";
inline constexpr char kHideDeviceTypesKey[] = "hide_device_types";
// Holds a list of texts, one per shared root; those that do not decode stay under this key when
// the roots are written.
inline constexpr char kSharedRootsKey[] = "shared_roots_v1";
inline constexpr char kGridViewKey[] = "grid_view";
inline constexpr char kOpenFilesWithSingleClickKey[] = "open_files_with_single_click";
inline constexpr char kConfirmFileBrowserCloseKey[] = "confirm_file_browser_close";
inline constexpr char kDefaultAllowWriteKey[] = "default_allow_write";
inline constexpr char kUseTrashForDeletesKey[] = "use_trash_for_deletes";
inline constexpr char kShowHiddenFilesKey[] = "show_hidden_files";
// Missing, it reads as false; setWelcomeCompleted writes only true.
inline constexpr char kWelcomeCompletedKey[] = "welcome_completed";

} // namespace wendaro
