#pragma once

#include "screens/folders/folder_picker.h"

#include <optional>
#include <QString>

namespace wendaro::testing {

// A folder picker that answers at once the folder the test names, or nothing.
class AnsweringFolderPicker : public FolderPicker {
public:
    std::optional<QString> answer;

    QCoro::Task<std::optional<QString>> chooseDirectory() override
    {
        const std::optional<QString> chosen = answer;
        co_return chosen;
    }
};

} // namespace wendaro::testing
