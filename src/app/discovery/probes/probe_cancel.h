#pragma once

#include <functional>
#include <memory>

namespace wendaro {

// Lets whoever started a probe give it up: a probe not yet sent is not sent, a request in
// flight is aborted, and an answer that arrives anyway is not recorded.
class ProbeCancel {
public:
    bool isCancelled() const { return m_cancelled; }
    void cancel()
    {
        if (m_cancelled) {
            return;
        }
        m_cancelled = true;
        if (std::function<void()> abort = std::move(m_abort)) {
            abort();
        }
    }
    // What aborts the request now in flight; an empty function when none is.
    void setAbort(std::function<void()> abort) { m_abort = std::move(abort); }

private:
    bool m_cancelled = false;
    std::function<void()> m_abort;
};

using ProbeCancelToken = std::shared_ptr<ProbeCancel>;

} // namespace wendaro
