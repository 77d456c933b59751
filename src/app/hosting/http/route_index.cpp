/*
 * Keeps routes in a trie of path segments, so that a lookup yields only routes whose literal start
 * may fit the path. insert() places an entry at the node of its last whole literal segment before
 * a parameter, and routeLookup() gathers the entries along the path. The result may hold too many
 * routes: RouteEntry::match() still decides.
 */
#include "hosting/http/route_index.h"

#include <algorithm>
#include <QSet>

namespace wendaro {

void RouteIndex::insert(const QString& verb, const QString& route, ParameterizedRequestHandler handler,
    RequestMiddleware middleware)
{
    auto entry = std::make_shared<const RouteEntry>(
        parseRouteEntry(verb, route, std::move(handler), std::move(middleware), m_nextOrder));
    // Counted only after parsing, so a route that throws uses up no number.
    ++m_nextOrder;

    QString literal = route.mid(1);
    const qsizetype parameterStart = literal.indexOf(QLatin1Char('<'));
    if (parameterStart >= 0) {
        literal.truncate(parameterStart);
    }
    QStringList segments = literal.split(QLatin1Char('/'));
    if (parameterStart >= 0) {
        // "/a/b<x>" leaves "a" and "b", of which "b" goes, so the entry sits at "a"; "/a/<x>"
        // leaves "a" and "" and ends at the same node.
        segments.removeLast(); // the incomplete segment that leads into the parameter
    }
    RouteTrieNode* node = &m_root;
    for (const QString& segment : segments) {
        std::shared_ptr<RouteTrieNode>& child = node->children[segment];
        if (!child) {
            child = std::make_shared<RouteTrieNode>();
        }
        node = child.get();
    }
    node->entries.append(std::move(entry));
}

QList<std::shared_ptr<const RouteEntry>> RouteIndex::routeLookup(const QString& relativePath) const
{
    QList<std::shared_ptr<const RouteEntry>> candidates = m_root.entries;
    const RouteTrieNode* node = &m_root;
    for (const QString& segment : relativePath.split(QLatin1Char('/'))) {
        const auto child = node->children.constFind(segment);
        if (child == node->children.cend()) {
            break;
        }
        node = child->get();
        candidates += node->entries;
    }
    if (const auto empty = node->children.constFind(QString()); empty != node->children.cend()) {
        candidates += (*empty)->entries;
    }
    std::sort(candidates.begin(), candidates.end(),
        [](const auto& a, const auto& b) { return a->order < b->order; });
    // unique() drops only neighbours; the same entry has the same order, so the sort must come
    // first.
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    return candidates;
}

} // namespace wendaro
