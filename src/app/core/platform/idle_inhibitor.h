#pragma once

namespace wendaro {

// What actually stops the computer from going idle; switched on when the first holder
// asks and off when the last one lets go.
class IdleInhibitor {
public:
    virtual ~IdleInhibitor() = default;
    virtual void inhibit() = 0;
    virtual void release() = 0;
};

} // namespace wendaro
