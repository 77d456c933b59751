#pragma once

#include <memory>
#include <QObject>
#include <QPointer>

namespace wendaro {

// Taken by a coroutine before it awaits, checked once it resumes: whether the object the
// coroutine works on still exists. The object may have gone while the coroutine waited.
class LifetimeGuard {
public:
    explicit LifetimeGuard(const QObject* owner)
        : m_owner(owner)
    {
    }

    bool isAlive() const { return !m_owner.isNull(); }
    explicit operator bool() const { return isAlive(); }

private:
    QPointer<const QObject> m_owner;
};

// The lifetime of an object that is no QObject, or whose coroutines must find it gone as
// soon as its destructor begins: a QPointer to the object itself clears only in QObject's
// destructor, after a derived class's members are gone. The owner's destructor calls end()
// before it tears anything down.
class Lifetime {
public:
    LifetimeGuard guard() const { return LifetimeGuard(m_token.get()); }
    void end() { m_token.reset(); }

private:
    std::unique_ptr<QObject> m_token = std::make_unique<QObject>();
};

} // namespace wendaro
