#pragma once

#include "core/records/record.h"

#include <QHash>
#include <QList>
#include <QString>

namespace wendaro {

// A map from text keys that iterates in the order the keys were first inserted: a new key
// goes to the end, a replaced value keeps its place. Two maps are equal only when they hold
// the same entries in the same order, so a watcher sees a change of order as a change.
template <class V> class InsertionOrderedMap {
public:
    class const_iterator {
    public:
        using value_type = V;
        using difference_type = qsizetype;
        using reference = const V&;
        using pointer = const V*;
        using iterator_category = std::forward_iterator_tag;

        const_iterator() = default;
        const QString& key() const { return (*m_keys)[m_index]; }
        const V& value() const { return *m_values->constFind(key()); }
        const V& operator*() const { return value(); }
        const V* operator->() const { return &value(); }
        const_iterator& operator++()
        {
            ++m_index;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++m_index;
            return before;
        }
        bool operator==(const const_iterator& other) const { return m_index == other.m_index; }

    private:
        friend class InsertionOrderedMap;
        const_iterator(const QList<QString>* keys, const QHash<QString, V>* values, qsizetype index)
            : m_keys(keys)
            , m_values(values)
            , m_index(index)
        {
        }
        const QList<QString>* m_keys = nullptr;
        const QHash<QString, V>* m_values = nullptr;
        qsizetype m_index = 0;
    };
    using iterator = const_iterator;

    const_iterator begin() const { return const_iterator(&m_keys, &m_values, 0); }
    const_iterator end() const { return const_iterator(&m_keys, &m_values, m_keys.size()); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    const_iterator constFind(const QString& key) const
    {
        const qsizetype index = m_values.contains(key) ? m_keys.indexOf(key) : m_keys.size();
        return const_iterator(&m_keys, &m_values, index);
    }

    bool isEmpty() const { return m_keys.isEmpty(); }
    qsizetype size() const { return m_keys.size(); }
    bool contains(const QString& key) const { return m_values.contains(key); }
    V value(const QString& key, const V& fallback = V()) const { return m_values.value(key, fallback); }
    V operator[](const QString& key) const { return value(key); }
    const QList<QString>& keys() const { return m_keys; }
    QList<V> values() const
    {
        QList<V> values;
        values.reserve(m_keys.size());
        for (const QString& key : m_keys) {
            values.append(*m_values.constFind(key));
        }
        return values;
    }

    void insert(const QString& key, const V& value)
    {
        if (!m_values.contains(key)) {
            m_keys.append(key);
        }
        m_values.insert(key, value);
    }
    qsizetype remove(const QString& key)
    {
        if (!m_values.remove(key)) {
            return 0;
        }
        m_keys.removeOne(key);
        return 1;
    }
    void clear()
    {
        m_keys.clear();
        m_values.clear();
    }

    bool operator==(const InsertionOrderedMap& other) const
    {
        return m_keys == other.m_keys && m_values == other.m_values;
    }

private:
    QList<QString> m_keys;
    QHash<QString, V> m_values;
};

// Mapped to JSON, printed and hashed like any other map of the record conventions.
template <class V> struct IsMap<InsertionOrderedMap<V>> : std::true_type {
    using Value = V;
};

} // namespace wendaro
