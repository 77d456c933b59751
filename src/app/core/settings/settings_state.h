/*
 * Expands the settings table twice, once into data members holding their fallbacks and once into
 * the record's field list, so both follow the table's order.
 */
#pragma once

#include "core/records/record.h"
#include "core/settings/settings_table.h"

namespace wendaro {

// Every user setting, as the settings table lists them.
struct SettingsState {
    WENDARO_RECORD(SettingsState)
#define WENDARO_SETTING_MEMBER(Name, member, Type, fallback, key, check, setter) Type member = fallback;
    WENDARO_SETTINGS(WENDARO_SETTING_MEMBER)
#undef WENDARO_SETTING_MEMBER

    static auto fields()
    {
// The comma left after the last row is legal only because the list below is braced.
#define WENDARO_SETTING_FIELD(Name, member, Type, fallback, key, check, setter)                              \
    field(#member, &SettingsState::member),
        return std::tuple { WENDARO_SETTINGS(WENDARO_SETTING_FIELD) };
#undef WENDARO_SETTING_FIELD
    }
};

} // namespace wendaro
