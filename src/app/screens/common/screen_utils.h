#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariant>

namespace wendaro {

// The screen utilities as the views call them.
class ScreenUtils : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString iconFont READ iconFont CONSTANT)
    Q_PROPERTY(bool desktop READ desktop CONSTANT)
    Q_PROPERTY(double maxContentWidth READ maxContentWidth CONSTANT)
public:
    explicit ScreenUtils(QObject* parent = nullptr);

    const QString& iconFont() const { return m_iconFont; }
    bool desktop() const;
    double maxContentWidth() const;

    // A null or undefined count reads as none.
    Q_INVOKABLE QString formatBytes(const QVariant& bytes) const;
    Q_INVOKABLE QString formatDateTime(const QDateTime& time) const;
    Q_INVOKABLE QString deviceTypeLabel(int type) const;
    Q_INVOKABLE bool isCompact(double width) const;
    // {contentWidth, leftPadding, rightPadding} of a column in this width.
    Q_INVOKABLE QVariantMap contentLayout(double width, double leftInset = 0, double rightInset = 0) const;
    // {barHeight, bottomGap} of a bottom action bar whose label line is that tall.
    Q_INVOKABLE QVariantMap bottomBarMetrics(
        double labelLineHeight, double keyboardInset = 0, double bottomViewPadding = 0) const;
    // The code point as the text an icon label shows.
    Q_INVOKABLE QString glyph(int codePoint) const;

private:
    QString m_iconFont;
};

} // namespace wendaro
