// libcurl reads an international name in the character set of the locale: a
// test whose addresses are written in UTF-8 holds a UTF-8 locale meanwhile.
#pragma once

#include <clocale>
#include <string>

namespace korva::test
{

class Utf8Locale
{
public:
    Utf8Locale() : before_(std::setlocale(LC_CTYPE, nullptr))
    {
        std::setlocale(LC_CTYPE, "C.UTF-8");
    }
    ~Utf8Locale()
    {
        std::setlocale(LC_CTYPE, before_.c_str());
    }
    Utf8Locale(const Utf8Locale&) = delete;
    Utf8Locale& operator=(const Utf8Locale&) = delete;

private:
    std::string before_;
};

} // namespace korva::test
