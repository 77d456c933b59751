#pragma once

#include <concepts>
#include <QString>

namespace wendaro {

// A value inserted into a text: a string unchanged, a whole number in decimal digits without
// grouping (a leading "-" when negative).
class TextValue {
public:
    TextValue(const QString& text)
        : m_text(text)
    {
    }
    TextValue(const char* utf8)
        : m_text(QString::fromUtf8(utf8))
    {
    }
    template <std::integral Number>
    requires(!std::same_as<Number, bool> && !std::same_as<Number, char>) TextValue(Number number)
        : m_text(QString::number(number))
    {
    }

    const QString& text() const { return m_text; }

private:
    QString m_text;
};

} // namespace wendaro
