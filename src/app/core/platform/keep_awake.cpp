/*
 * Turns the holds of many holders into single on and off switches of one inhibitor.
 */
#include "core/platform/keep_awake.h"

#include "core/logging/logger.h"

#include <exception>

namespace wendaro {
namespace {

const Logger kLog("KeepAwake");

} // namespace

KeepAwake::KeepAwake(std::unique_ptr<IdleInhibitor> inhibitor)
    : m_inhibitor(std::move(inhibitor))
{
}

KeepAwake::~KeepAwake() = default;

void KeepAwake::setHeld(const void* holder, bool held)
{
    // Only a change between no holder and some holder reaches the inhibitor: with A on, B on, A
    // off, B off, the first step inhibits and the last releases.
    const bool wasHeld = isHeld();
    if (held) {
        m_holders.insert(holder);
    } else {
        m_holders.remove(holder);
    }
    if (wasHeld == isHeld() || !m_inhibitor) {
        return;
    }
    try {
        if (isHeld()) {
            m_inhibitor->inhibit();
        } else {
            m_inhibitor->release();
        }
    } catch (const std::exception& error) {
        kLog.warning(QStringLiteral("Keep-awake failed"), QString::fromUtf8(error.what()));
    }
}

} // namespace wendaro
