#include "core/files/mime_type.h"

#include <algorithm>
#include <array>
#include <bitset>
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

    // Which ASCII characters the glob's last position accepts, as mightMatch tests them;
    // nothing for an empty glob or one whose length cannot be read.
    std::optional<std::bitset<128>> lastPositionAccepts() const
    {
        if (m_glob.isEmpty() || !length()) {
            return std::nullopt;
        }
        qsizetype last = 0;
        for (qsizetype i = 0; i < m_glob.size(); ++i) {
            last = i;
            if (m_glob[i] == QLatin1Char('[')) {
                i = m_glob.indexOf(QLatin1Char(']'), i + 2);
            }
        }
        const QChar g = m_glob[last];
        std::bitset<128> accepted;
        for (char16_t c = 0; c < 128; ++c) {
            if (g == QLatin1Char('?')) {
                accepted.set(c);
            } else if (g == QLatin1Char('[')) {
                const qsizetype close = m_glob.indexOf(QLatin1Char(']'), last + 2);
                accepted[c] = inClass(m_glob.mid(last + 1, close - last - 1), QChar(c));
            } else {
                accepted[c] = g.toLower() == QChar(c).toLower();
            }
        }
        return accepted;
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
    std::optional<qsizetype> tailLength; // of the tail's positions; none when it cannot be read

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
        tailLength = GlobPositions(tail).length();
    }

    // False only when the glob cannot match the name, which holds one dot.
    bool mightMatch(const QString& name) const
    {
        if (literalDots > 1) {
            return false;
        }
        // The length first: it rules out most names without looking at a character.
        if (tailLength && (hasStar ? *tailLength > name.size() : *tailLength != name.size())) {
            return false;
        }
        if (!name.startsWith(head, Qt::CaseInsensitive)) {
            return false;
        }
        return !tailLength || GlobPositions(tail).mightMatch(QStringView(name).right(*tailLength));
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
        const QStringView extension = QStringView(name).mid(dot + 1);
        {
            std::lock_guard lock(m_mutex);
            refreshIfChanged();
            if (!m_usable || isWholeName(name) || mayMatchANameGlob(name)) {
                return lookUpInDatabase(name);
            }
            if (const std::optional<QString>* known = knownAnswer(extension)) {
                return *known;
            }
        }
        std::optional<QString> answer = lookUpInDatabase(name);
        std::lock_guard lock(m_mutex);
        remember(extension, answer);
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

    // An extension of up to eight characters (plain ASCII, as singleDotOf leaves it) packed
    // into one number, so that a name is looked up without a text made for its extension.
    static std::optional<quint64> shortKeyOf(QStringView extension)
    {
        if (extension.size() > 8) {
            return std::nullopt;
        }
        quint64 key = 0;
        for (const QChar c : extension) {
            key = key << 8 | quint64(c.unicode() & 0xff);
        }
        return key;
    }

    const std::optional<QString>* knownAnswer(QStringView extension) const
    {
        if (const std::optional<quint64> key = shortKeyOf(extension)) {
            const auto known = m_byShortExtension.constFind(*key);
            return known == m_byShortExtension.constEnd() ? nullptr : &*known;
        }
        const auto known = m_byExtension.constFind(extension.toString());
        return known == m_byExtension.constEnd() ? nullptr : &*known;
    }

    void remember(QStringView extension, const std::optional<QString>& answer)
    {
        if (const std::optional<quint64> key = shortKeyOf(extension)) {
            m_byShortExtension.insert(*key, answer);
        } else {
            m_byExtension.insert(extension.toString(), answer);
        }
    }

    static char asciiLower(char16_t c) { return char(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); }

    // Whether the name, plain ASCII with one dot, is one the table names whole, whatever its
    // letter case. Only such names are kept (lower-cased), as no other can equal it lower-cased.
    bool isWholeName(const QString& name) const
    {
        if (name.size() >= 64 || !(m_wholeNameLengths & (quint64(1) << name.size()))) {
            return false;
        }
        return std::any_of(m_wholeNames.begin(), m_wholeNames.end(), [&](const QString& whole) {
            if (whole.size() != name.size()) {
                return false;
            }
            for (qsizetype i = 0; i < name.size(); ++i) {
                if (asciiLower(name[i].unicode()) != whole[i].unicode()) {
                    return false;
                }
            }
            return true;
        });
    }

    // Whether a glob of more than an extension might match the name. Most globs need the
    // name's first letter to be a given one, or its last letter to be one of a few; only the
    // globs its first and last letters leave possible are tried.
    bool mayMatchANameGlob(const QString& name) const
    {
        const auto anyMightMatch = [&](const std::vector<qsizetype>& globs) {
            return std::any_of(globs.begin(), globs.end(),
                [&](qsizetype index) { return m_nameGlobs[size_t(index)].mightMatch(name); });
        };
        return anyMightMatch(m_globsTriedAlways)
            || anyMightMatch(m_globsByFirstLetter[uchar(asciiLower(name.front().unicode())) & 0x7f])
            || anyMightMatch(m_globsByLastLetter[name.back().unicode() & 0x7f]);
    }

    // Files the glob under the first letter its head needs, else under each last letter its
    // last position accepts, else among those tried for every name.
    void placeGlob(qsizetype index)
    {
        const NameGlob& glob = m_nameGlobs[size_t(index)];
        if (!glob.head.isEmpty() && glob.head.front().unicode() < 0x80) {
            m_globsByFirstLetter[uchar(asciiLower(glob.head.front().unicode()))].push_back(index);
            return;
        }
        const std::optional<std::bitset<128>> last = GlobPositions(glob.tail).lastPositionAccepts();
        if (!last || last->all()) {
            m_globsTriedAlways.push_back(index);
            return;
        }
        for (size_t c = 0; c < last->size(); ++c) {
            if (last->test(c)) {
                m_globsByLastLetter[c].push_back(index);
            }
        }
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
        m_byShortExtension.clear();
        m_wholeNames.clear();
        m_wholeNameLengths = 0;
        m_nameGlobs.clear();
        m_globsTriedAlways.clear();
        for (std::vector<qsizetype>& globs : m_globsByFirstLetter) {
            globs.clear();
        }
        for (std::vector<qsizetype>& globs : m_globsByLastLetter) {
            globs.clear();
        }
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
            const QString whole = glob.toLower();
            if (whole.size() < 64 && singleDotOf(whole) >= 0) {
                m_wholeNames.push_back(whole);
                m_wholeNameLengths |= quint64(1) << whole.size();
            }
            return;
        }
        // The names looked up here hold one dot: a glob of two literal dots never matches one.
        NameGlob parsed(glob);
        if (parsed.literalDots > 1) {
            return;
        }
        m_nameGlobs.push_back(std::move(parsed));
        placeGlob(qsizetype(m_nameGlobs.size()) - 1);
    }

    std::mutex m_mutex;
    QElapsedTimer m_checked;
    QList<std::pair<QString, QDateTime>> m_files;
    bool m_usable = false;
    std::vector<QString> m_wholeNames; // lower-cased, plain ASCII with one dot
    quint64 m_wholeNameLengths = 0; // a bit for each length of m_wholeNames
    std::vector<NameGlob> m_nameGlobs;
    std::vector<qsizetype> m_globsTriedAlways;
    std::array<std::vector<qsizetype>, 128> m_globsByFirstLetter; // by lower-cased first letter
    std::array<std::vector<qsizetype>, 128> m_globsByLastLetter; // by each last letter accepted
    QHash<quint64, std::optional<QString>> m_byShortExtension; // keys of shortKeyOf
    QHash<QString, std::optional<QString>> m_byExtension; // longer extensions
};

} // namespace

std::optional<QString> mimeTypeForFileName(const QString& name)
{
    static ExtensionAnswers answers;
    return answers.mimeTypeFor(name);
}

} // namespace wendaro
