// What the desktop does for the program: open documents, run shell verbs, start programs, move files
// to the trash and play sounds.
#pragma once

#include <string>

namespace belfrey {

class DesktopServices
{
public:
    virtual ~DesktopServices() = default;

    // Opens a document, folder or address with the desktop's default application; detached, no shell.
    virtual void OpenDocument(const std::string& pathOrUrl) = 0;
    // Runs a shell verb ("", "open", "explore", "edit", "print"; other verbs do nothing) on a file.
    virtual void ShellVerb(const std::string& verb, const std::string& file) = 0;
    // Cuts the command line by the Windows rules and starts the program detached, without a shell.
    // Returns 0 when started, else the errno value of the failure.
    virtual int StartProcess(const std::string& commandLine, bool hidden) = 0;
    // What StartProcess would return for the command line now, without starting anything: 0 when its program
    // is found and may be run, else the errno value the start would fail with (ENOENT for a program that is
    // not there, EACCES for one that may not be run).
    virtual int ForecastStartProcess(const std::string& commandLine) = 0;
    // Moves one path to the desktop's trash; true when moved.
    virtual bool Recycle(const std::string& path) = 0;
    // Plays a WAV file asynchronously; a new request cuts off the one still playing.
    virtual void PlayWaveFile(const std::string& path) = 0;
};

} // namespace belfrey
