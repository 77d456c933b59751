#pragma once

#include <QString>

namespace wendaro {

// The installed Material Icons font, loaded once into the application's fonts; answers its
// family (the system's family name when the file cannot be read).
QString loadIconFont();

} // namespace wendaro
