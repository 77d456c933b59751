#pragma once

#include <memory>
#include <optional>
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <utility>

namespace wendaro {

// Reads the answer to one content request: its status line and headers, and, for a body in
// chunked transfer coding, the body's bytes. A body of known length, or one that ends with the
// connection, needs no decoding: the caller takes its bytes as they come.
class ContentAnswerParser {
public:
    enum class Framing { none, sized, chunked, untilClose };

    ContentAnswerParser();
    ~ContentAnswerParser();
    ContentAnswerParser(const ContentAnswerParser&) = delete;
    ContentAnswerParser& operator=(const ContentAnswerParser&) = delete;

    // Answers how many bytes of the input the head took; 0 with isHeadDone() false means
    // more input is needed (the caller keeps what was not taken). An interim (1xx) answer
    // is skipped.
    qsizetype feedHead(QByteArrayView input);
    // Decodes chunked body bytes into `out`; answers how many input bytes were taken.
    qsizetype feedChunked(QByteArrayView input, QByteArray& out);

    bool isHeadDone() const { return m_headDone; }
    bool isBodyDone() const;
    bool failed() const { return !m_error.isEmpty(); }
    const QString& errorText() const { return m_error; }

    int status() const { return m_status; }
    bool keepAlive() const { return m_keepAlive; }
    Framing framing() const { return m_framing; }
    std::optional<qint64> contentLength() const { return m_contentLength; }
    // The last field of that name (case-insensitive), as sent.
    std::optional<QByteArray> header(QByteArrayView name) const;

private:
    struct State;
    friend struct State;

    std::unique_ptr<State> m_state;
    bool m_headDone = false;
    int m_status = 0;
    bool m_keepAlive = false;
    Framing m_framing = Framing::none;
    std::optional<qint64> m_contentLength;
    QList<std::pair<QByteArray, QByteArray>> m_fields;
    QString m_error;
};

} // namespace wendaro
