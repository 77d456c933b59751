#pragma once

#include "hosting/files/tree_walk.h"
#include "hosting/http/response_body_source.h"

#include <memory>

namespace wendaro {

// The body of a tree answer: one JSON line per file, then a "done" line, or an "error" line
// that ends it. The walk starts with the first read and stops (releasing its root) when the
// peer stops reading.
class FilesApiTreeBody final : public ResponseBodySource {
public:
    explicit FilesApiTreeBody(std::unique_ptr<TreeWalk> walk);

    QCoro::Task<std::optional<QByteArray>> next() override;
    void finish(bool completed) override;

private:
    std::unique_ptr<TreeWalk> m_walk;
    bool m_ended = false;
    bool m_finished = false; // the answer is over, whether the walk is or not
};

} // namespace wendaro
