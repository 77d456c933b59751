#pragma once

#include "core/async/file_work.h"
#include "core/logging/logger.h"
#include "core/persistence/preferences_store.h"
#include "support/captured_log.h"
#include "support/test_env.h"

#include <exception>
#include <memory>
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QList>
#include <QSemaphore>
#include <QThreadPool>
#include <QUuid>

namespace wendaro::testing {

// Runs a task to its end on the event loop and answers its failure (null when it succeeded).
// Unlike QCoro::waitFor, a failure cannot leave the loop waiting forever.
inline std::exception_ptr failureOf(QCoro::Task<void> task)
{
    struct Outcome {
        bool done = false;
        std::exception_ptr error;
    };
    auto outcome = std::make_shared<Outcome>();
    auto run = [](QCoro::Task<void> inner, std::shared_ptr<Outcome> result) -> QCoro::Task<void> {
        try {
            co_await std::move(inner);
        } catch (...) {
            result->error = std::current_exception();
        }
        result->done = true;
    };
    auto running = run(std::move(task), outcome);
    if (!spinUntil([&] { return outcome->done; })) {
        return std::make_exception_ptr(std::runtime_error("the task did not finish"));
    }
    return outcome->error;
}

inline QString failureText(const std::exception_ptr& error)
{
    try {
        if (error) {
            std::rethrow_exception(error);
        }
    } catch (const std::exception& failure) {
        return QString::fromStdString(failure.what());
    }
    return {};
}

// A fresh folder for one test, inside the isolated test root.
inline QString freshFolder()
{
    const QString path
        = testRoot() + QStringLiteral("/t-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDir().mkpath(path);
    return path;
}

// Holds every file-work thread, so that the preferences file is written only once release()
// is called (or the holder goes): a store's write started meanwhile stays under way.
class HeldFileWrites {
public:
    HeldFileWrites()
    {
        QThreadPool& pool = fileWorkPool();
        m_threads = pool.maxThreadCount();
        for (int i = 0; i < m_threads; ++i) {
            pool.start([arrived = m_arrived, go = m_go] {
                arrived->release();
                go->acquire();
            });
        }
        // Every thread is taken before anything else is queued.
        m_arrived->acquire(m_threads);
    }
    ~HeldFileWrites() { release(); }
    HeldFileWrites(const HeldFileWrites&) = delete;
    HeldFileWrites& operator=(const HeldFileWrites&) = delete;

    void release()
    {
        if (!m_released) {
            m_released = true;
            m_go->release(m_threads);
        }
    }

private:
    int m_threads = 0;
    bool m_released = false;
    std::shared_ptr<QSemaphore> m_arrived = std::make_shared<QSemaphore>();
    std::shared_ptr<QSemaphore> m_go = std::make_shared<QSemaphore>();
};

// Numbers as a newer version may write them, each of which this version would write
// otherwise from its value: beyond 64 bits, beyond a double's range, a negative zero,
// trailing zeros, an exponent.
inline const QList<QByteArray>& rewrittenNumberTexts()
{
    static const QList<QByteArray> texts { "123456789012345678901234567890", "-98765432109876543210",
        "18446744073709551616", "1e400", "-1e400", "1e-400", "-0", "-0.0", "1.50", "0.1000", "1E5", "2e3",
        "820" };
    return texts;
}

// A compact JSON object holding each of rewrittenNumberTexts() as member n0, n1, ..., and
// beside them a list of them all.
inline QByteArray objectOfRewrittenNumbers()
{
    QByteArray members;
    for (qsizetype i = 0; i < rewrittenNumberTexts().size(); ++i) {
        members += "\"n" + QByteArray::number(i) + "\":" + rewrittenNumberTexts()[i] + ",";
    }
    return "{" + members + "\"all\":[" + rewrittenNumberTexts().join(',') + "]}";
}

inline PreferencesStore freshStore()
{
    return PreferencesStore::open(freshFolder() + QStringLiteral("/Wendaro/preferences.json"));
}

} // namespace wendaro::testing
