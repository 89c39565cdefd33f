// Guards that give a test its own environment variables, locale or current folder and put the old ones
// back afterwards, so tests pass in any order and alone.
#pragma once

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace belfrey::test {

class ScopedEnvironment
{
public:
    ScopedEnvironment() = default;
    ~ScopedEnvironment() { Restore(); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    void Set(const std::string& name, const std::string& value)
    {
        Save(name);
        setenv(name.c_str(), value.c_str(), 1);
    }
    void Unset(const std::string& name)
    {
        Save(name);
        unsetenv(name.c_str());
    }

    // Puts every value back now, as it was before the first change.
    void Restore()
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
        m_saved.clear();
    }

private:
    void Save(const std::string& name)
    {
        const char* old = std::getenv(name.c_str());
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// Sets TZ for one test and makes the C library read it; the old value and zone come back afterwards.
class ScopedTimeZone
{
public:
    explicit ScopedTimeZone(const char* zone)
    {
        m_environment.Set("TZ", zone);
        tzset();
    }
    ~ScopedTimeZone()
    {
        m_environment.Restore();
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    ScopedEnvironment m_environment;
};

// Sets one locale category for a test; the whole locale as it was comes back afterwards.
class ScopedLocale
{
public:
    ScopedLocale()
    {
        const char* current = std::setlocale(LC_ALL, nullptr);
        m_saved = current ? current : "C";
    }
    ~ScopedLocale() { std::setlocale(LC_ALL, m_saved.c_str()); }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

    // False when the locale is not available; the old one stays then.
    bool Set(int category, const char* name) { return std::setlocale(category, name) != nullptr; }

private:
    std::string m_saved;
};

// Changes the current folder for a test and changes back afterwards.
class ScopedCurrentFolder
{
public:
    explicit ScopedCurrentFolder(const std::string& folder)
    {
        char* current = getcwd(nullptr, 0);
        m_saved = current ? current : "/";
        std::free(current);
        EXPECT_EQ(chdir(folder.c_str()), 0) << folder;
    }
    ~ScopedCurrentFolder() { EXPECT_EQ(chdir(m_saved.c_str()), 0) << m_saved; }
    ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
    ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

private:
    std::string m_saved;
};

} // namespace belfrey::test
