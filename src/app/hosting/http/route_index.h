#pragma once

#include "hosting/http/route_entry.h"

#include <memory>
#include <QHash>
#include <QList>
#include <QString>

namespace wendaro {

// A node of the trie of literal path segments.
struct RouteTrieNode {
    QHash<QString, std::shared_ptr<RouteTrieNode>> children;
    QList<std::shared_ptr<const RouteEntry>> entries; // in registration order
};

// The registered routes of one router, placed by the literal segments before their first
// parameter.
class RouteIndex {
public:
    // Compiles the route under the next registration number and places it. Throws
    // InvalidArgumentError as parseRouteEntry does.
    void insert(const QString& verb, const QString& route, ParameterizedRequestHandler handler,
        RequestMiddleware middleware);

    // The candidates for a request path relative to the server root (no leading "/", no
    // query): the entries of every node along the path and of the last node's "" child,
    // each once, lowest registration number first.
    QList<std::shared_ptr<const RouteEntry>> routeLookup(const QString& relativePath) const;

    int nextOrder() const { return m_nextOrder; }

private:
    RouteTrieNode m_root;
    int m_nextOrder = 0;
};

} // namespace wendaro
