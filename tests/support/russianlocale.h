// A Russian desktop for a test: ru_RU.UTF-8 made with localedef into a
// folder of its own (the test machines carry only the C locales), and the
// environment pointed at it while the object lives.
#pragma once

#include <QByteArray>
#include <QString>

namespace korva::test
{

class RussianLocale
{
public:
    // Sets LOCPATH and LC_ALL to the Russian locale and clears LANGUAGE.
    RussianLocale();
    // Puts the variables back as they were.
    ~RussianLocale();
    RussianLocale(const RussianLocale&) = delete;
    RussianLocale& operator=(const RussianLocale&) = delete;

    // Whether the locale could be made; what localedef said otherwise.
    bool made() const;
    QString problem() const;

private:
    struct Saved {
        bool set = false;
        QByteArray value;
    };
    static Saved save(const char* name);
    static void restore(const char* name, const Saved& saved);

    Saved locpath_;
    Saved lcAll_;
    Saved language_;
};

} // namespace korva::test
