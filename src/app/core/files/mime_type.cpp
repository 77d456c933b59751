#include "core/files/mime_type.h"

#include <algorithm>
#include <mutex>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QSet>
#include <QStandardPaths>
#include <vector>

namespace wendaro {

namespace {

std::optional<QString> lookUpInDatabase(const QString& name)
{
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return std::nullopt;
    return type.name();
}

bool isWildcard(QChar c)
{
    return c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('[');
}

// One position of a glob against one character, ignoring case, leaning towards a match
// wherever the glob is unusual: a false match only costs a look-up in the database.
class GlobPositions {
public:
    explicit GlobPositions(QStringView glob)
        : m_glob(glob)
    {
    }

    // How many characters the glob stands for; nothing when it holds a "*" or cannot be read.
    std::optional<qsizetype> length() const
    {
        qsizetype count = 0;
        for (qsizetype i = 0; i < m_glob.size(); ++i, ++count) {
            if (m_glob[i] == QLatin1Char('*')) {
                return std::nullopt;
            }
            if (m_glob[i] == QLatin1Char('[')) {
                const qsizetype close = m_glob.indexOf(QLatin1Char(']'), i + 2);
                if (close < 0) {
                    return std::nullopt;
                }
                i = close;
            }
        }
        return count;
    }

    // The glob, of length() characters, against text of that length.
    bool mightMatch(QStringView text) const
    {
        qsizetype at = 0;
        for (qsizetype i = 0; i < m_glob.size(); ++i, ++at) {
            const QChar c = text[at];
            const QChar g = m_glob[i];
            if (g == QLatin1Char('?')) {
                continue;
            }
            if (g == QLatin1Char('[')) {
                const qsizetype close = m_glob.indexOf(QLatin1Char(']'), i + 2);
                if (!inClass(m_glob.mid(i + 1, close - i - 1), c)) {
                    return false;
                }
                i = close;
                continue;
            }
            if (g.toLower() != c.toLower()) {
                return false;
            }
        }
        return true;
    }

private:
    static bool inClass(QStringView members, QChar c)
    {
        if (members.startsWith(QLatin1Char('!')) || members.startsWith(QLatin1Char('^'))) {
            return true;
        }
        for (const QChar candidate : { c, c.toLower(), c.toUpper() }) {
            for (qsizetype i = 0; i < members.size(); ++i) {
                if (i + 2 < members.size() && members[i + 1] == QLatin1Char('-')) {
                    if (candidate >= members[i] && candidate <= members[i + 2]) {
                        return true;
                    }
                    i += 2;
                } else if (members[i] == candidate) {
                    return true;
                }
            }
        }
        return false;
    }

    QStringView m_glob;
};

// A glob of the table that is more than "*." and an extension: it may tell apart names that
// share their extension ("README*", "CMakeLists.txt", "*.[1-9]").
struct NameGlob {
    QString glob;
    QString head; // before the first wildcard
    QString tail; // after the last "*"; the whole glob when it has none
    bool hasStar = false;
    int literalDots = 0;

    explicit NameGlob(const QString& text)
        : glob(text)
    {
        qsizetype first = 0;
        while (first < text.size() && !isWildcard(text[first])) {
            ++first;
        }
        head = text.left(first);
        const qsizetype lastStar = text.lastIndexOf(QLatin1Char('*'));
        hasStar = lastStar >= 0;
        tail = hasStar ? text.mid(lastStar + 1) : text;
        bool inClass = false;
        for (const QChar c : text) {
            if (c == QLatin1Char('[')) {
                inClass = true;
            } else if (c == QLatin1Char(']')) {
                inClass = false;
            } else if (c == QLatin1Char('.') && !inClass) {
                ++literalDots;
            }
        }
    }

    // False only when the glob cannot match the name, which holds one dot.
    bool mightMatch(const QString& name) const
    {
        if (literalDots > 1) {
            return false;
        }
        if (!name.startsWith(head, Qt::CaseInsensitive)) {
            return false;
        }
        const GlobPositions positions(tail);
        const std::optional<qsizetype> length = positions.length();
        if (!length) {
            return true;
        }
        if (hasStar ? *length > name.size() : *length != name.size()) {
            return false;
        }
        return positions.mightMatch(QStringView(name).right(*length));
    }
};

// The MIME table's answers by extension, for the names whose answer can depend on nothing
// else: the database matches every glob against the whole name on each call, which costs
// microseconds per name and dominates the listing of a large folder. The table's globs are
// read from the same files the database reads; without them every name goes to the database.
class ExtensionAnswers {
public:
    std::optional<QString> mimeTypeFor(const QString& name)
    {
        const qsizetype dot = singleDotOf(name);
        if (dot < 0) {
            return lookUpInDatabase(name);
        }
        const QString extension = name.mid(dot + 1);
        {
            std::lock_guard lock(m_mutex);
            refreshIfChanged();
            if (!m_usable || m_wholeNames.contains(name.toLower())) {
                return lookUpInDatabase(name);
            }
            for (const NameGlob& glob : m_nameGlobs) {
                if (glob.mightMatch(name)) {
                    return lookUpInDatabase(name);
                }
            }
            const auto known = m_byExtension.constFind(extension);
            if (known != m_byExtension.constEnd()) {
                return *known;
            }
        }
        std::optional<QString> answer = lookUpInDatabase(name);
        std::lock_guard lock(m_mutex);
        m_byExtension.insert(extension, answer);
        return answer;
    }

private:
    static constexpr qint64 kCheckIntervalMs = 5000;

    // Where the one dot of a plain ASCII name is; -1 for any other name.
    static qsizetype singleDotOf(const QString& name)
    {
        qsizetype dot = -1;
        for (qsizetype i = 0; i < name.size(); ++i) {
            const char16_t c = name.at(i).unicode();
            if (c < 0x20 || c > 0x7e || c == ':' || c == '\\' || c == ']' || isWildcard(QChar(c))) {
                return -1;
            }
            if (c == '.') {
                if (dot >= 0) {
                    return -1;
                }
                dot = i;
            }
        }
        return dot > 0 && dot < name.size() - 1 ? dot : -1;
    }

    // The globs files and their times, so that an installed package is seen as the
    // database sees it.
    static QList<std::pair<QString, QDateTime>> tableFiles(bool& usable)
    {
        usable = false;
        QList<std::pair<QString, QDateTime>> files;
        bool mainPackage = false;
        const QStringList folders = QStandardPaths::locateAll(
            QStandardPaths::GenericDataLocation, QStringLiteral("mime"), QStandardPaths::LocateDirectory);
        for (const QString& folder : folders) {
            const QDir dir(folder);
            const QFileInfo globs(dir.filePath(QStringLiteral("globs2")));
            mainPackage = mainPackage || dir.exists(QStringLiteral("packages/freedesktop.org.xml"));
            if (globs.exists()) {
                files.append({ globs.filePath(), globs.lastModified() });
            } else if (dir.exists(QStringLiteral("mime.cache")) || dir.exists(QStringLiteral("packages"))) {
                return {};
            }
        }
        usable = mainPackage && !files.isEmpty();
        return files;
    }

    void refreshIfChanged()
    {
        if (m_checked.isValid() && m_checked.elapsed() < kCheckIntervalMs) {
            return;
        }
        m_checked.start();
        bool usable = false;
        const QList<std::pair<QString, QDateTime>> files = tableFiles(usable);
        if (files == m_files && usable == m_usable) {
            return;
        }
        m_files = files;
        m_usable = usable;
        m_byExtension.clear();
        m_wholeNames.clear();
        m_nameGlobs.clear();
        for (const auto& [path, modified] : files) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                m_usable = false;
                return;
            }
            while (!file.atEnd()) {
                const QByteArray line = file.readLine().trimmed();
                if (line.isEmpty() || line.startsWith('#')) {
                    continue;
                }
                // weight:type:glob[:flags]
                const QList<QByteArray> fields = line.split(':');
                if (fields.size() < 3) {
                    continue;
                }
                addGlob(QString::fromUtf8(fields[2]));
            }
        }
    }

    void addGlob(const QString& glob)
    {
        if (glob == QLatin1String("__NOGLOBS__")) {
            return;
        }
        const QStringView extension = QStringView(glob).mid(2);
        if (glob.startsWith(QLatin1String("*.")) && !extension.isEmpty()
            && std::none_of(extension.begin(), extension.end(), [](QChar c) {
                   return isWildcard(c) || c == QLatin1Char(']') || c == QLatin1Char('.')
                       || c == QLatin1Char('\\');
               })) {
            return;
        }
        if (std::none_of(glob.begin(), glob.end(), isWildcard)) {
            m_wholeNames.insert(glob.toLower());
            return;
        }
        m_nameGlobs.emplace_back(glob);
    }

    std::mutex m_mutex;
    QElapsedTimer m_checked;
    QList<std::pair<QString, QDateTime>> m_files;
    bool m_usable = false;
    QSet<QString> m_wholeNames;
    std::vector<NameGlob> m_nameGlobs;
    QHash<QString, std::optional<QString>> m_byExtension;
};

} // namespace

std::optional<QString> mimeTypeForFileName(const QString& name)
{
    static ExtensionAnswers answers;
    return answers.mimeTypeFor(name);
}

} // namespace wendaro
