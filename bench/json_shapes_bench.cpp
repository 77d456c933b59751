// What parsing a peer's body of 64 KiB costs the server's thread, shape by shape: the best of
// 20 parses each, in milliseconds and nanoseconds per byte.
//   build/bench/wendaro_json_shapes_bench
#include "core/json/json_shapes.h"
#include "core/json/json_value.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

int main()
{
    for (const auto& [name, text] : wendaro::testing::jsonShapes(64 * 1024)) {
        double best = 1e18;
        for (int i = 0; i < 20; ++i) {
            const auto start = std::chrono::steady_clock::now();
            const std::optional<wendaro::JsonValue> value = wendaro::JsonValue::parse(text);
            const auto spent = std::chrono::steady_clock::now() - start;
            if (!value) {
                std::printf("%s: does not parse\n", name);
                return 1;
            }
            best = std::min(best, std::chrono::duration<double, std::nano>(spent).count());
        }
        std::printf("%-32s %6lld bytes %8.2f ms %6.1f ns/byte\n", name, qint64(text.size()), best / 1e6,
            best / double(text.size()));
    }
    return 0;
}
