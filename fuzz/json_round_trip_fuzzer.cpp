// Any text the parser accepts is written and parsed back to the same value, and writing
// that value again gives the same text. A number too large for a double reads as an
// infinity, which is written as null.
#include "core/json/json_value.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

using wendaro::JsonValue;

namespace {

JsonValue writable(const JsonValue& value)
{
    switch (value.type()) {
    case JsonValue::Type::Double:
        return std::isfinite(value.toDouble()) ? value : JsonValue();
    case JsonValue::Type::Array: {
        JsonValue::Array elements;
        for (const JsonValue& element : value.toArray()) {
            elements.append(writable(element));
        }
        return JsonValue(std::move(elements));
    }
    case JsonValue::Type::Object: {
        JsonValue::Object members;
        for (const auto& [name, member] : value.toObject()) {
            members.append({ name, writable(member) });
        }
        return JsonValue(std::move(members));
    }
    default:
        return value;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<JsonValue> value = JsonValue::parse(text);
    if (!value) {
        return 0;
    }
    const QByteArray written = value->toJsonText();
    const std::optional<JsonValue> again = JsonValue::parse(written);
    if (!again || !(*again == writable(*value)) || again->toJsonText() != written) {
        std::abort();
    }
    if (value->isObject()) {
        for (const auto& [name, member] : value->toObject()) {
            const JsonValue* found = value->member(name);
            if (!found) {
                std::abort();
            }
        }
    }
    return 0;
}
