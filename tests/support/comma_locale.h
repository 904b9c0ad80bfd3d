#pragma once

// A C locale whose decimal separator is a comma, for tests that numbers keep their point.

#include <clocale>
#include <string>

namespace z9::test {

// Switches LC_NUMERIC to the first installed locale with a decimal comma for the life of the
// object and back to the one before. Name() is nullptr when none is installed (the test then
// skips: a machine with only the C locale cannot show the fault).
class DecimalCommaLocale {
public:
    DecimalCommaLocale() : saved_(std::setlocale(LC_NUMERIC, nullptr)) {
        for (const char* name :
             {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "de_DE@euro", "fr_FR.UTF-8"}) {
            if (std::setlocale(LC_NUMERIC, name) != nullptr) {
                name_ = name;
                return;
            }
        }
    }
    ~DecimalCommaLocale() { std::setlocale(LC_NUMERIC, saved_.c_str()); }
    DecimalCommaLocale(const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

    const char* Name() const { return name_; }

private:
    std::string saved_;
    const char* name_ = nullptr;
};

}  // namespace z9::test
