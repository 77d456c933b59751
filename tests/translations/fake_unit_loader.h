#pragma once

#include "core/async/completion_signal.h"
#include "support/test_env.h"
#include "translations/locale_settings.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <QCoro/QCoroTimer>
#include <set>
#include <type_traits>
#include <vector>

namespace wendaro::testing {

// A unit loader over the compiled units that counts its calls, can fail a language, and can
// hold a language's load until the test releases it.
class FakeUnitLoader {
public:
    LocaleSettings::UnitLoader loader()
    {
        return [this](AppLocale locale) -> QCoro::Task<const LanguageUnit*> {
            ++m_calls[locale];
            m_order.push_back(locale);
            if (const auto gate = m_gates.find(locale); gate != m_gates.end()) {
                const CompletionSignal held = gate->second;
                co_await held;
            } else {
                co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            }
            const LanguageUnit* unit = compiledLanguageUnit(locale);
            if (m_failing.count(locale) || !unit) {
                throw TranslationLoadError("unit missing");
            }
            co_return unit;
        };
    }

    int calls(AppLocale locale) const { return m_calls.count(locale) ? m_calls.at(locale) : 0; }
    const std::vector<AppLocale>& order() const { return m_order; }
    void fail(AppLocale locale) { m_failing.insert(locale); }
    void hold(AppLocale locale) { m_gates.insert_or_assign(locale, CompletionSignal {}); }
    void release(AppLocale locale)
    {
        const auto gate = m_gates.extract(locale);
        gate.mapped().complete();
    }

private:
    std::map<AppLocale, int> m_calls;
    std::vector<AppLocale> m_order;
    std::set<AppLocale> m_failing;
    std::map<AppLocale, CompletionSignal> m_gates;
};

// Runs a task to its end on the event loop and answers its result (rethrowing its failure).
template <class T> T runToEnd(QCoro::Task<T> task)
{
    bool done = false;
    std::exception_ptr failure;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    auto runner = [&]() -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                result = true;
            } else {
                result = co_await std::move(task);
            }
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
    };
    auto running = runner();
    if (!spinUntil([&] { return done; })) {
        // The coroutine still refers to this frame; nothing sound can follow.
        std::fprintf(stderr, "A task did not finish in time\n");
        std::abort();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*result);
    }
}

} // namespace wendaro::testing
