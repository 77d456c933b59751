#pragma once

#include "core/enums/device_type.h"
#include "core/records/device.h"
#include "core/records/record.h"

namespace wendaro {

// The protocol version this system sends; a peer is accepted when its version starts with "L".
inline const QString kProtocolVersion = QStringLiteral("L10");

// The longest alias or model text kept of what a device says about itself (UTF-16 code
// units), and the longest version text. Every decoded RegisterDto comes from a peer, which
// could otherwise have the list, the log and the paired devices hold and lay out a name of
// 60,000 characters.
inline constexpr qsizetype kMaxPeerNameLength = 100;
inline constexpr qsizetype kMaxPeerVersionLength = 16;

// What a device says about itself: the body of the info and hello answers and the info of
// a pair request or answer.
struct RegisterDto {
    WENDARO_RECORD(RegisterDto)

    QString alias;
    std::optional<QString> deviceModel;
    std::optional<DeviceType> deviceType;
    QString fingerprint; // of the certificate the device presents
    std::optional<int> port; // of its HTTPS server
    QString version;

    // Lower-case fingerprint; alias, model and version cut to their limits.
    void normalize();

    static auto fields()
    {
        return std::tuple { field("alias", &RegisterDto::alias),
            field("deviceModel", &RegisterDto::deviceModel), field("deviceType", &RegisterDto::deviceType),
            field("fingerprint", &RegisterDto::fingerprint), field("port", &RegisterDto::port),
            field("version", &RegisterDto::version) };
    }
};

// The sender of a RegisterDto reached at ip: its port when within 1..65535, else
// fallbackPort; its type, else unknown. Never fails.
Device deviceFromRegisterDto(const RegisterDto& dto, const QString& ip, int fallbackPort);

// How this device describes itself in a pair request: the fields of its Device and
// version kProtocolVersion.
RegisterDto registerDtoFromDevice(const Device& device);

} // namespace wendaro
