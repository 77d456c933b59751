#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

namespace wendaro {

// The software components the program is built from, each with its licence.
class LicensesPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened by the About page")
    Q_PROPERTY(QVariantList components READ components CONSTANT)
public:
    using QObject::QObject;

    // Maps of "name", "version" (empty when unknown) and "license".
    QVariantList components() const;
};

} // namespace wendaro
