#pragma once
// Runs the calling thread under a named locale for the life of the object.
#include <locale.h>

#include <stdexcept>
#include <string>

namespace vidlark::test {

class ThreadLocaleScope {
public:
    explicit ThreadLocaleScope(const char* name)
        : locale_(newlocale(LC_ALL_MASK, name, static_cast<locale_t>(0))) {
        if (!locale_) {
            throw std::runtime_error(std::string("locale not installed: ") + name);
        }
        previous_ = uselocale(locale_);
    }
    ~ThreadLocaleScope() {
        uselocale(previous_);
        freelocale(locale_);
    }
    ThreadLocaleScope(const ThreadLocaleScope&) = delete;
    ThreadLocaleScope& operator=(const ThreadLocaleScope&) = delete;

private:
    locale_t locale_;
    locale_t previous_ = static_cast<locale_t>(0);
};

}  // namespace vidlark::test
