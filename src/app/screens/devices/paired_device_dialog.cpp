/*
 * Lets the user change a paired device's name, rights and hiding on a copy, and returns the
 * changed device. showPairedDeviceDialog opens the dialog and waits, while the setters touch only
 * the state's own fields. save() closes the route with the device that edited() builds from them;
 * cancel() closes it with an invalid QVariant, which becomes nullopt. Whether files can be hosted
 * here is fixed at opening and decides if rights can be granted.
 */
#include "screens/devices/paired_device_dialog.h"

#include "hosting/checks/file_hosting_support.h"
#include "screens/common/close_route.h"
#include "translations/locale_settings.h"

#include <QSysInfo>

namespace wendaro {

PairedDeviceDialogState::PairedDeviceDialogState(FavoriteDevice device, bool canHost, QString platformName)
    : m_device(std::move(device))
    , m_canHost(canHost)
    , m_platformName(std::move(platformName))
    , m_readRight(m_device.allowRead)
    , m_writeRight(m_device.allowWrite)
    , m_hideChoice(m_device.hideDevice)
    , m_hasEditedName(m_device.editedAlias.has_value())
    , m_shownName(m_device.editedAlias.value_or(m_device.alias))
    , m_nameField(m_shownName)
{
}

void PairedDeviceDialogState::setNameField(const QString& text)
{
    // Stopping at unchanged text ends the round when a field bound to this property writes the
    // same text back after changed().
    if (text == m_nameField)
        return;
    m_nameField = text;
    Q_EMIT changed();
}

void PairedDeviceDialogState::setHideChoice(bool hide)
{
    if (hide == m_hideChoice)
        return;
    m_hideChoice = hide;
    Q_EMIT changed();
}

QString PairedDeviceDialogState::readOnlyLabel() const
{
    const QString label = currentTranslations()->devices().readOnly();
    // The star points to unavailableNote(), which has text in just this case.
    return m_canHost ? label : label + QStringLiteral(" *");
}

QString PairedDeviceDialogState::readWriteLabel() const
{
    const QString label = currentTranslations()->devices().readWrite();
    return m_canHost ? label : label + QStringLiteral(" *");
}

QString PairedDeviceDialogState::unavailableNote() const
{
    return m_canHost ? QString() : currentTranslations()->devices().unavailableOn(m_platformName);
}

void PairedDeviceDialogState::startEditingName()
{
    // Starts from the shown name, discarding any text left in the field.
    m_nameField = m_shownName;
    m_editingName = true;
    Q_EMIT changed();
}

void PairedDeviceDialogState::finishEditingName()
{
    // Without an edit under way the name stays as it is, so edited() can call this
    // unconditionally.
    if (!m_editingName)
        return;
    // A blank entry gives up the edited name: with the alias "Laptop", entering only spaces brings
    // "Laptop" back.
    m_hasEditedName = !m_nameField.trimmed().isEmpty();
    if (m_hasEditedName) {
        m_shownName = m_nameField;
    } else {
        m_shownName = m_device.alias;
        m_nameField = m_device.alias;
    }
    m_editingName = false;
    Q_EMIT changed();
}

void PairedDeviceDialogState::chooseWrite(bool allowWrite)
{
    if (!m_canHost)
        return;
    // Both choices include reading: false gives read without write, true gives both.
    m_readRight = true;
    m_writeRight = allowWrite;
    Q_EMIT changed();
}

FavoriteDevice PairedDeviceDialogState::edited()
{
    // Saving while the name is still being typed has to include it, so the edit is finished first.
    finishEditingName();
    FavoriteDevice result = m_device;
    result.editedAlias = m_hasEditedName ? std::optional<QString>(m_shownName) : std::nullopt;
    // Where hosting is not supported both rights come out false, whatever the device had before.
    result.allowRead = m_canHost && m_readRight;
    result.allowWrite = m_canHost && m_writeRight;
    result.hideDevice = m_hideChoice;
    return result;
}

void PairedDeviceDialogState::save()
{
    closeRoute(this, QVariant::fromValue(edited()));
}

void PairedDeviceDialogState::cancel()
{
    closeRoute(this, QVariant());
}

QString thisPlatformName()
{
    return QSysInfo::prettyProductName();
}

QCoro::Task<std::optional<FavoriteDevice>> showPairedDeviceDialog(
    AppNavigator& navigator, FavoriteDevice device)
{
    auto* state
        = new PairedDeviceDialogState(std::move(device), isFileHostingSupported(), thisPlatformName());
    auto opened = navigator.open(AppRoute::Kind::dialog, QStringLiteral("PairedDeviceDialog"), state);
    const std::optional<QVariant> result = co_await opened;
    // The type check is needed because value() would turn an unsuitable variant into a
    // default-constructed device instead of failing.
    if (!result || !result->canConvert<FavoriteDevice>())
        co_return std::nullopt;
    co_return result->value<FavoriteDevice>();
}

} // namespace wendaro
