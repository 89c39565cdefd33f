/*
 * Writes a run's records to the terminal, flushing each line at once, and drops further records
 * after the first failed write while the run itself continues.
 */
#include "app/console/ConsoleHost.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstring>

namespace belfrey {

void ConsoleHost::ServeEvents()
{
    m_events = Ticker([] { QCoreApplication::processEvents(); });
}

void PrintRunProblems(const std::vector<std::string>& lines, FILE* err)
{
    for (const std::string& line : lines)
        std::fprintf(err, "problem: %s\n", EscapeConsoleText(line).c_str());
    std::fflush(err);
}

void ConsoleHost::WriteLine(const char* prefix, const std::string& text)
{
    if (m_outGone)
        return;
    const std::string line = prefix + EscapeConsoleText(text) + "\n";
    // Cleared so that an error left by some earlier call is not reported as the cause.
    errno = 0;
    const bool written = std::fwrite(line.data(), 1, line.size(), m_out) == line.size();
    if (std::fflush(m_out) == 0 && written)
        return;
    m_outGone = true;
    // A closed pipe leaves m_writeProblem empty, so WriteProblem reports nothing for it.
    if (errno != EPIPE) {
        // a short write sets no errno: the only cause left is a full disk
        m_writeProblem = std::string("Unable to write standard output: ") + std::strerror(errno ? errno : ENOSPC);
        std::fprintf(stderr, "error: %s\n", m_writeProblem.c_str());
    }
}

} // namespace belfrey
