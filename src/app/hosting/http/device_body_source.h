#pragma once

#include "hosting/http/response_body_source.h"

#include <functional>
#include <memory>
#include <QIODevice>

namespace wendaro {

// A response body read from an open file (or another device that reads 0 bytes only at its
// end) in chunks as the peer takes them.
class DeviceBodySource : public ResponseBodySource {
public:
    // onFinish, when given, receives the outcome (see ResponseBodySource::finish).
    explicit DeviceBodySource(std::unique_ptr<QIODevice> device, std::function<void(bool)> onFinish = {});

    QCoro::Task<std::optional<QByteArray>> next() override;
    void finish(bool completed) override;

private:
    std::unique_ptr<QIODevice> m_device;
    std::function<void(bool)> m_onFinish;
};

} // namespace wendaro
