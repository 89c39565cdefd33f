/*
 * Runs outside programs over the files the tests make and hands their answers back as values, so
 * an archive is judged by other readers than the code that wrote it. Paths go through Quote into a
 * shell command, and the Python checker's tab-separated rows or key=value lines are split into
 * records or pairs. The two lock classes hold a file for as long as they live, one through a child
 * process and one through this process. The makers of test data are seeded, so a failure can be
 * repeated with the same bytes.
 */
#include "ArchiveTestUtil.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace belfrey::test {

namespace {

const char* const kPython = "/usr/bin/python3";

std::string Checker()
{
    return std::string(BELFREY_SOURCE_DIR) + "/tests/archives/archive_check.py";
}

// An empty field between separators is kept, one at the end is not: "a\t\tb" gives three fields,
// "a\t" gives one.
std::vector<std::string> SplitAt(const std::string& line, char separator)
{
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, separator))
        fields.push_back(field);
    return fields;
}

} // namespace

// The shell takes everything between single quotes literally except the quote itself, which is
// closed, escaped and reopened: it's becomes 'it'\''s'.
std::string Quote(const std::string& text)
{
    std::string quoted = "'";
    for (char ch : text) {
        if (ch == '\'')
            quoted += "'\\''";
        else
            quoted += ch;
    }
    return quoted + "'";
}

std::vector<ZipEntryInfo> ReadZip(const std::string& archive)
{
    int status = 0;
    std::string output
        = RunCommand(std::string(kPython) + " " + Quote(Checker()) + " zip " + Quote(archive) + " 2>&1", &status);
    // A fatal ASSERT cannot be used in a function that returns a value, so the test goes on with
    // an empty list.
    EXPECT_EQ(status, 0) << "zipfile could not read " << archive << ": " << output;
    std::vector<ZipEntryInfo> entries;
    if (status != 0)
        return entries;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> f = SplitAt(line, '\t');
        if (f.size() != 11) {
            ADD_FAILURE() << "unexpected line: " << line;
            continue;
        }
        ZipEntryInfo e;
        e.name = f[0];
        e.method = std::stoi(f[1]);
        e.crc = f[2];
        e.size = std::stoull(f[3]);
        e.compressedSize = std::stoull(f[4]);
        e.dateTime = f[5];
        e.externalAttributes = static_cast<uint32_t>(std::stoul(f[6], nullptr, 16));
        e.hostSystem = std::stoi(f[7]);
        e.versionMadeBy = std::stoi(f[8]);
        e.versionNeeded = std::stoi(f[9]);
        e.md5 = f[10];
        entries.push_back(e);
    }
    return entries;
}

std::vector<std::string> ZipNames(const std::string& archive)
{
    std::vector<std::string> names;
    for (const ZipEntryInfo& e : ReadZip(archive))
        names.push_back(e.name);
    return names;
}

bool UnzipTestPasses(const std::string& archive, std::string* output)
{
    int status = 0;
    std::string text = RunCommand("unzip -t " + Quote(archive) + " 2>&1", &status);
    if (output)
        *output = text;
    return status == 0 && text.find("No errors detected") != std::string::npos;
}

std::vector<std::pair<std::string, std::string>> ReadLzmaContainer(const std::string& container, const std::string& out)
{
    int status = 0;
    std::string output = RunCommand(std::string(kPython) + " " + Quote(Checker()) + " lzma " + Quote(container) + " "
                                        + Quote(out) + " 2>&1",
                                    &status);
    EXPECT_EQ(status, 0) << "the LZMA reader failed on " << container << ": " << output;
    std::vector<std::pair<std::string, std::string>> pairs;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        // Only the first = splits: a=b=c gives the key a and the value b=c.
        size_t eq = line.find('=');
        if (eq != std::string::npos)
            pairs.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
    return pairs;
}

std::string Value(const std::vector<std::pair<std::string, std::string>>& pairs, const std::string& key)
{
    for (const auto& [k, v] : pairs) {
        if (k == key)
            return v;
    }
    // The marker carries the key, so two different missing keys compared with each other still
    // differ.
    return "<missing " + key + ">";
}

std::string Md5Sum(const std::string& path)
{
    // With the file on standard input its name cannot alter the output, whose first 32 characters
    // are the digest.
    std::string out = RunCommand("md5sum < " + Quote(path));
    return out.substr(0, 32);
}

void SetModificationTime(const std::string& path, time_t seconds)
{
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
        throw std::runtime_error("utimensat failed");
}

// A second process is needed because POSIX record locks do not conflict within the process that
// holds them. The constructor waits for the child's "locked" line, so the lock is in place when
// the test goes on.
ChildLock::ChildLock(const std::string& path)
{
    int toChild[2];
    int fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0)
        throw std::runtime_error("pipe failed");
    m_pid = fork();
    if (m_pid == 0) {
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        // The child must give up its copy of this write end, or its stdin would never end and the
        // destructor would wait for ever.
        close(toChild[1]);
        close(fromChild[0]);
        const char* script = "import fcntl, sys\n"
                             "f = open(sys.argv[1], 'r+')\n"
                             "fcntl.lockf(f, fcntl.LOCK_EX)\n"
                             "import os\n"
                             "os.write(1, b'locked\\n')\n"
                             "sys.stdin.read()\n";
        execl(kPython, kPython, "-c", script, path.c_str(), static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit skips the test program's exit handlers, and the
        // parent's read then returns 0 instead of blocking.
        _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    m_stdin = toChild[1];
    m_stdout = fromChild[0];
    char buffer[16] = {};
    ssize_t n = read(m_stdout, buffer, sizeof buffer - 1);
    if (n <= 0 || std::string(buffer).rfind("locked", 0) != 0)
        throw std::runtime_error("the child did not take the lock");
}

ChildLock::~ChildLock()
{
    // The end of its stdin lets the script finish, which releases the lock; waitpid makes sure of
    // that before the destructor returns.
    close(m_stdin);
    close(m_stdout);
    int status = 0;
    waitpid(m_pid, &status, 0);
}

OwnLock::OwnLock(const std::string& path)
{
    m_fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    struct flock lock
    {
    };
    // l_start, l_len and l_pid stay zero: the whole file, and no pid, as this kind of lock
    // requires. It belongs to the open file description, so it conflicts with other opens even in
    // this process.
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (m_fd < 0 || fcntl(m_fd, F_OFD_SETLK, &lock) != 0)
        throw std::runtime_error("cannot lock " + path);
}

OwnLock::~OwnLock()
{
    close(m_fd);
}

std::string RandomBytes(size_t size, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string bytes(size, '\0');
    for (char& ch : bytes)
        ch = static_cast<char>(rng() & 0xFF);
    return bytes;
}

std::string LogText(size_t size)
{
    std::string text;
    std::mt19937 rng(7);
    const char* levels[] = {"INFO", "DEBUG", "WARN", "ERROR"};
    while (text.size() < size) {
        text += "2024-03-0" + std::to_string(rng() % 9 + 1) + " 12:" + std::to_string(10 + rng() % 50) + " "
            + levels[rng() % 4] + " request " + std::to_string(rng() % 100000) + " served\n";
    }
    // The loop adds whole lines and may overshoot; the cut gives the exact size, so the last line
    // can end midway.
    text.resize(size);
    return text;
}

} // namespace belfrey::test
