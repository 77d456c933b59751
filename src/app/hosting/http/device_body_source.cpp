#include "hosting/http/device_body_source.h"

#include "hosting/http/http_server_limits.h"

#include <stdexcept>

namespace wendaro {

DeviceBodySource::DeviceBodySource(std::unique_ptr<QIODevice> device, std::function<void(bool)> onFinish)
    : m_device(std::move(device))
    , m_onFinish(std::move(onFinish))
{
}

QCoro::Task<std::optional<QByteArray>> DeviceBodySource::next()
{
    QByteArray chunk(kRequestBodyChunkBytes, Qt::Uninitialized);
    const qint64 read = m_device->read(chunk.data(), chunk.size());
    if (read < 0) {
        throw std::runtime_error(
            ("Reading the response body failed: " + m_device->errorString()).toStdString());
    }
    if (read == 0) {
        co_return std::nullopt;
    }
    chunk.truncate(read);
    co_return chunk;
}

void DeviceBodySource::finish(bool completed)
{
    m_device->close();
    if (auto onFinish = std::exchange(m_onFinish, {})) {
        onFinish(completed);
    }
}

} // namespace wendaro
