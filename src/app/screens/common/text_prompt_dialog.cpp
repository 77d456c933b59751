/*
 * Asks a one-line question and hands the answer back to the waiting coroutine. showTextPrompt
 * opens the dialog with a state object and awaits the route's result. The state keeps the text,
 * refuses what the prompt does not accept, and submits it trimmed. A missing result becomes
 * nullopt, while an empty answer stays an empty string.
 */
#include "screens/common/text_prompt_dialog.h"

#include "screens/common/close_route.h"

#include <algorithm>

namespace wendaro {

TextSelection initialPromptSelection(const QString& text, bool selectName)
{
    const int length = int(text.size());
    if (!selectName)
        return { length, length };
    const int dot = int(text.lastIndexOf(QLatin1Char('.')));
    // A dot at either end starts no extension: ".bashrc" and "notes." are selected whole, while
    // "photo.tar.gz" gives { 0, 9 }.
    if (dot <= 0 || dot >= length - 1)
        return { 0, length };
    return { 0, dot };
}

TextPromptDialogState::TextPromptDialogState(TextPromptOptions options)
    : m_options(std::move(options))
    , m_text(m_options.initialText)
    , m_selection(initialPromptSelection(m_text, m_options.selectName))
{
}

bool TextPromptDialogState::accepts(const QString& text) const
{
    // Empty text passes a numeric prompt too, as all_of holds for an empty range, so the field can
    // be cleared.
    return !m_options.numeric
        || std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

void TextPromptDialogState::setText(const QString& text)
{
    if (text == m_text || !accepts(text)) {
        // The field shows what was refused until told the kept text again.
        Q_EMIT textChanged();
        return;
    }
    m_text = text;
    Q_EMIT textChanged();
}

void TextPromptDialogState::submit()
{
    closeRoute(this, m_text.trimmed());
}

void TextPromptDialogState::cancel()
{
    if (auto* route = qobject_cast<AppRoute*>(parent()))
        route->dismiss(true);
}

QCoro::Task<std::optional<QString>> showTextPrompt(AppNavigator& navigator, TextPromptOptions options)
{
    auto* state = new TextPromptDialogState(std::move(options));
    auto opened = navigator.open(AppRoute::Kind::dialog, QStringLiteral("TextPromptDialog"), state);
    const std::optional<QVariant> result = co_await opened;
    if (!result)
        co_return std::nullopt;
    co_return result->toString();
}

} // namespace wendaro
