// What the widget tests share: one application object, answers for the program's dialogs, and a way to
// answer a real modal window from inside its own event loop.
#pragma once

#include "ui/UserDialogs.h"
#include "ui/uDLGSettings.h"

#include <QApplication>
#include <QColor>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <optional>
#include <ostream>
#include <vector>

namespace belfrey::test {

// The list editor's owner in tests: the list file it names, and every set of entries it was asked to play.
class RecordingOwner : public CommandListOwner
{
public:
    std::string CommandListFileName() const override { return fileName; }
    void PlayEntries(const StringList& entries) override { played.push_back(entries); }
    std::string PreviewEntries(const StringList& entries) override
    {
        previewed.push_back(entries);
        return preview;
    }

    std::string fileName;
    std::vector<StringList> played;
    std::vector<StringList> previewed;
    std::string preview; // what PreviewEntries answers
};

// How far apart two colours are to a reader: the contrast ratio of their relative luminances, 1 for the
// same colour, 21 for black on white; 4.5 is the least that text needs to read well.
inline double Contrast(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& c) {
        const auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

inline void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "ui_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance())
        new QApplication(argc, argv); // lives for the whole test program
}

// Answers in the order the test queued them; a question or picker the test did not expect fails it.
class AnsweringDialogs : public UserDialogs
{
public:
    AskResult Ask(const QString& text) override
    {
        questions.push_back(text);
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected question: " << text.toStdString();
            return AskResult::Cancel;
        }
        const AskResult answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::optional<QString> PickOpenFile(QWidget*, const FileFilter& filter) override
    {
        openFilters.push_back(filter.name + QLatin1Char('|') + filter.pattern);
        return Next(openPicks, "open picker");
    }
    QStringList PickOpenFiles(QWidget*, const std::vector<FileFilter>& filters) override
    {
        QString shown;
        for (const FileFilter& filter : filters)
            shown += filter.name + QLatin1Char('|') + filter.pattern + QLatin1Char('|');
        openFilters.push_back(shown);
        if (multiPicks.empty()) {
            ADD_FAILURE() << "unexpected multiple-file picker";
            return {};
        }
        const QStringList pick = multiPicks.front();
        multiPicks.pop_front();
        return pick;
    }
    std::optional<QString> PickSaveFile(QWidget*, const QString& title, const FileFilter& filter,
                                        const QString& defaultSuffix) override
    {
        saveRequests.push_back(title + QLatin1Char('|') + filter.name + QLatin1Char('|') + filter.pattern
                               + QLatin1Char('|') + defaultSuffix);
        return Next(savePicks, "save picker");
    }
    std::optional<QString> PickDirectory(QWidget*) override { return Next(directoryPicks, "directory picker"); }
    void ShowMessage(QWidget*, const QString& text) override { messages.push_back(text); }
    void ShowError(QWidget*, const QString& text) override { errors.push_back(text); }
    void ShowInformation(QWidget*, const QString& text) override { informations.push_back(text); }
    std::optional<QString> PickChimeSound(QWidget*, const QString&, const std::function<void(const QString&)>&) override
    {
        return Next(chimePicks, "chime picker");
    }
    bool ShowBalloon(QSystemTrayIcon&, const QString& title, const QString& text, QSystemTrayIcon::MessageIcon) override
    {
        balloons.push_back(title + QLatin1Char('|') + text);
        return true;
    }

    std::deque<AskResult> answers;
    std::deque<std::optional<QString>> openPicks;
    std::deque<QStringList> multiPicks; // an empty list is a cancelled picker
    std::deque<std::optional<QString>> savePicks;
    std::deque<std::optional<QString>> directoryPicks;
    std::deque<std::optional<QString>> chimePicks;

    std::vector<QString> questions;
    std::vector<QString> openFilters;
    std::vector<QString> saveRequests;
    std::vector<QString> messages;
    std::vector<QString> errors;
    std::vector<QString> informations;
    std::vector<QString> balloons;

private:
    static std::optional<QString> Next(std::deque<std::optional<QString>>& picks, const char* what)
    {
        if (picks.empty()) {
            ADD_FAILURE() << "unexpected " << what;
            return std::nullopt;
        }
        // the text taken out as a plain QString: an optional copied here trips GCC's false "may be used
        // uninitialized"
        const bool picked = picks.front().has_value();
        QString text = picked ? *picks.front() : QString();
        picks.pop_front();
        if (!picked)
            return std::nullopt;
        return text;
    }
};

// Polls for the application's modal window from inside the modal loop and hands it to answer; when none
// appears before the deadline the test fails and every modal window is closed, so nothing hangs.
class ModalAnswerer
{
public:
    explicit ModalAnswerer(std::function<void(QWidget*)> answer)
        : m_answer(std::move(answer))
    {
        m_poll.setInterval(10);
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal) {
                m_poll.stop();
                m_answer(modal);
                answered = true;
            } else if (++m_polls > 1000) {
                m_poll.stop();
                ADD_FAILURE() << "no modal window appeared";
            }
        });
        m_poll.start();
    }

    bool answered = false;

private:
    std::function<void(QWidget*)> m_answer;
    QTimer m_poll;
    int m_polls = 0;
};

} // namespace belfrey::test
