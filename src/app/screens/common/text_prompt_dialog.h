#pragma once

#include "screens/common/app_navigator.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace wendaro {

// Where the cursor or the selection starts in a prompt's field.
struct TextSelection {
    int start = 0;
    int end = 0;
    bool operator==(const TextSelection&) const = default;
};

// With `selectName`, the name without its extension is selected (the whole text when there
// is no extension to leave out); otherwise the cursor stands after the last character.
TextSelection initialPromptSelection(const QString& text, bool selectName);

struct TextPromptOptions {
    QString title;
    QString initialText;
    QString hint;
    bool numeric = false;
    bool selectName = false;
};

// A one-line question. OK or Enter answers the text without surrounding blanks ("" when
// nothing is left); "Cancel" answers nothing.
class TextPromptDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened through showTextPrompt")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString hint READ hint CONSTANT)
    Q_PROPERTY(bool numeric READ numeric CONSTANT)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(int selectionStart READ selectionStart CONSTANT)
    Q_PROPERTY(int selectionEnd READ selectionEnd CONSTANT)
public:
    explicit TextPromptDialogState(TextPromptOptions options);

    const QString& title() const { return m_options.title; }
    const QString& hint() const { return m_options.hint; }
    bool numeric() const { return m_options.numeric; }
    const QString& text() const { return m_text; }
    int selectionStart() const { return m_selection.start; }
    int selectionEnd() const { return m_selection.end; }

    // A numeric prompt takes digits only: any other text leaves the field as it was.
    void setText(const QString& text);
    Q_INVOKABLE bool accepts(const QString& text) const;
    Q_INVOKABLE void submit();
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void textChanged();

private:
    TextPromptOptions m_options;
    QString m_text;
    TextSelection m_selection;
};

QCoro::Task<std::optional<QString>> showTextPrompt(AppNavigator& navigator, TextPromptOptions options);

} // namespace wendaro
