#pragma once

#include "hosting/files/file_content_reader.h"
#include "hosting/http/response_body_source.h"

#include <functional>
#include <memory>

namespace wendaro {

// The body of a download: the file's bytes up to the size announced in "content-length".
// The completion callback runs only when the peer took every one of them and the file gave
// them all, so a cut or shortened download never counts as done.
class FilesApiDownloadBody final : public ResponseBodySource {
public:
    FilesApiDownloadBody(std::unique_ptr<FileContentReader> reader, std::function<void()> onComplete);

    QCoro::Task<std::optional<QByteArray>> next() override;
    void finish(bool completed) override;

private:
    std::unique_ptr<FileContentReader> m_reader;
    std::function<void()> m_onComplete;
};

} // namespace wendaro
