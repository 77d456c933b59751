/*
 * Bounds what a register record holds and converts between it and a Device. The conversions copy
 * texts as they stand, so the length limits and the fingerprint's case hold only once normalize
 * has run. A round trip loses detail: the Device gets no version, and a missing type becomes
 * unknown.
 */
#include "core/records/register_dto.h"

#include "core/records/port_range.h"

namespace wendaro {

namespace {

// Cut between characters: a pair of UTF-16 code units is kept whole or left out.
void cutTo(QString& text, qsizetype limit)
{
    if (text.size() <= limit) {
        return;
    }
    // With limit 100, a high surrogate at index 99 would lose its partner, so 99 units are kept;
    // otherwise exactly 100 are.
    text.truncate(text.at(limit - 1).isHighSurrogate() ? limit - 1 : limit);
}

} // namespace

void RegisterDto::normalize()
{
    fingerprint = fingerprint.toLower();
    cutTo(alias, kMaxPeerNameLength);
    if (deviceModel) {
        cutTo(*deviceModel, kMaxPeerNameLength);
    }
    cutTo(version, kMaxPeerVersionLength);
}

Device deviceFromRegisterDto(const RegisterDto& dto, const QString& ip, int fallbackPort)
{
    const bool portUsable = dto.port && isPortInRange(*dto.port);
    Device device;
    device.ip = ip;
    device.port = portUsable ? *dto.port : fallbackPort;
    device.fingerprint = dto.fingerprint;
    device.alias = dto.alias;
    device.deviceModel = dto.deviceModel;
    device.deviceType = dto.deviceType.value_or(DeviceType::unknown);
    return device;
}

RegisterDto registerDtoFromDevice(const Device& device)
{
    RegisterDto dto;
    dto.alias = device.alias;
    dto.deviceModel = device.deviceModel;
    dto.deviceType = device.deviceType;
    dto.fingerprint = device.fingerprint;
    dto.port = device.port;
    dto.version = kProtocolVersion;
    return dto;
}

} // namespace wendaro
