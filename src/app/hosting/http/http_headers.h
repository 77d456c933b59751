#pragma once

#include <optional>
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace wendaro {

// Header fields in the order given; names compare without regard to case.
class HttpHeaders {
public:
    using Field = QPair<QByteArray, QByteArray>;

    HttpHeaders() = default;
    HttpHeaders(std::initializer_list<Field> fields);

    // The first value of the name, or nothing.
    std::optional<QByteArray> value(QByteArrayView name) const;
    bool contains(QByteArrayView name) const { return value(name).has_value(); }
    // Replaces every field of that name by one field with the value.
    void set(const QByteArray& name, const QByteArray& value);
    void set(const QByteArray& name, const QString& value) { set(name, value.toUtf8()); }
    void add(const QByteArray& name, const QByteArray& value) { m_fields.append({ name, value }); }
    void remove(QByteArrayView name);

    const QList<Field>& fields() const { return m_fields; }
    bool operator==(const HttpHeaders&) const = default;

private:
    QList<Field> m_fields;
};

} // namespace wendaro
