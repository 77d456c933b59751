/*
 * Wraps a keep-awake service in a callable that owns one hold; copies of the callable share it,
 * and the last to go releases it.
 */
#include "transfers/uploads/keep_awake_switch.h"

#include "core/platform/keep_awake.h"

namespace wendaro {
namespace {

// The object's own address is the key passed to the service, so a copy would pass a different key.
class KeepAwakeHold {
public:
    explicit KeepAwakeHold(std::shared_ptr<KeepAwake> keepAwake)
        : m_keepAwake(std::move(keepAwake))
    {
    }
    ~KeepAwakeHold() { m_keepAwake->setHeld(this, false); }
    KeepAwakeHold(const KeepAwakeHold&) = delete;
    KeepAwakeHold& operator=(const KeepAwakeHold&) = delete;

    void set(bool on) { m_keepAwake->setHeld(this, on); }

private:
    std::shared_ptr<KeepAwake> m_keepAwake;
};

} // namespace

KeepAwakeSwitch keepAwakeSwitch(std::shared_ptr<KeepAwake> keepAwake)
{
    if (!keepAwake) {
        return [](bool) {};
    }
    return [hold = std::make_shared<KeepAwakeHold>(std::move(keepAwake))](bool on) { hold->set(on); };
}

} // namespace wendaro
