#pragma once

class QQmlEngine;

namespace wendaro {

// Makes the screens' QML module known to the engine: its types and where its views live.
void registerScreensQmlModule(QQmlEngine& engine);

} // namespace wendaro
