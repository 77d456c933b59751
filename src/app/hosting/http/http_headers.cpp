/*
 * Keeps header fields in one list searched front to back, so a name may occur several times until
 * a set or remove clears its duplicates.
 */
#include "hosting/http/http_headers.h"

namespace wendaro {

namespace {
bool sameName(QByteArrayView a, QByteArrayView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}
} // namespace

HttpHeaders::HttpHeaders(std::initializer_list<Field> fields)
    : m_fields(fields)
{
}

std::optional<QByteArray> HttpHeaders::value(QByteArrayView name) const
{
    for (const Field& field : m_fields) {
        if (sameName(field.first, name)) {
            return field.second;
        }
    }
    return std::nullopt;
}

void HttpHeaders::set(const QByteArray& name, const QByteArray& value)
{
    // The new field goes to the end of the list, not to the place of the one it replaces.
    remove(name);
    m_fields.append({ name, value });
}

void HttpHeaders::remove(QByteArrayView name)
{
    m_fields.removeIf([name](const Field& field) { return sameName(field.first, name); });
}

} // namespace wendaro
