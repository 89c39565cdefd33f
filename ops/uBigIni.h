// TBigIniFile: an INI file held whole in memory, read from memory and written back only when changed.
// It serves the INIREAD and INIWRITE commands and the program's own settings file.
//
// The file's rules: a line ends at CR, LF or CR LF; reading stops at the first character of code 26;
// empty lines are skipped; "[name]" starts a section (the name untrimmed); lines before the first
// section belong to none and are dropped; a later section whose name equals an earlier one (letter
// case ignored) is dropped with its lines. Names and values are never trimmed: a line's key is
// everything before its first "=", its value everything after; a line without "=" has no key and is
// kept as it is. Section names and keys compare without regard to letter case (the user's locale).
//
// Changes are written by UpdateFile(). The new text goes to a temporary file beside the old one,
// which is then renamed over it, so a failed write leaves the previous file whole. Where no temporary file
// can be made beside a file the user may write (a folder the user may not write, a file mounted on its
// own), the file is rewritten in place. A named pipe is refused as unreadable, never waited on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace belfrey {

class TBigIniFile
{
public:
    // Loads the file; a missing file gives an empty store. Throws FileError ("Unable to open file")
    // when the file exists but cannot be read.
    explicit TBigIniFile(std::string fileName);
    // Unsaved changes are discarded: call UpdateFile() to keep them and to learn whether that worked.
    ~TBigIniFile() = default;
    TBigIniFile(const TBigIniFile&) = delete;
    TBigIniFile& operator=(const TBigIniFile&) = delete;

    // The value of the first line with the key in the section, exactly as stored ("Key=" gives "");
    // the default when the section or the key is missing.
    std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue);
    // Sets the line key "=" value, appending the section and the line as needed; an identical line
    // changes nothing. With an empty key the whole section is removed, and with section, key and value
    // all empty the file is written now if it was modified.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    // The value as a signed 32-bit number by the script's number rules ("0x" read as "$"), or the default.
    int32_t ReadInteger(std::string_view section, std::string_view key, int32_t defaultValue);
    // True when the value reads as a non-zero number; the default when it does not read as a number.
    bool ReadBool(std::string_view section, std::string_view key, bool defaultValue);
    // Writes "1" or "0".
    void WriteBool(std::string_view section, std::string_view key, bool value);

    // Writes the file when something was changed since loading or the last write. Throws FileError
    // ("Unable to create file") when the file cannot be written; the changes then stay pending, and the
    // old file stays as it was unless it was being rewritten in place.
    void UpdateFile();

    bool Modified() const { return m_modified; }
    const std::string& FileName() const { return m_fileName; }

    // Size of the buffer through which the file is written.
    static constexpr size_t kBufferSize = 524287;

private:
    struct Section
    {
        std::string_view name;
        std::vector<std::string_view> lines;
    };

    void Load();
    void DropDuplicateSections();
    // The position of the section, searched from the last one found and wrapping around once; -1 if none.
    ptrdiff_t FindSection(std::string_view name);
    static ptrdiff_t FindLine(const Section& section, std::string_view key);
    std::string_view Keep(std::string text);
    void WriteFile();

    std::string m_fileName;
    std::string m_content; // the file as read; names and lines point into it
    std::deque<std::string> m_ownedText; // names and lines written since loading (stable addresses)
    std::vector<Section> m_sections;
    size_t m_lastSection = 0;
    bool m_modified = false;
};

} // namespace belfrey
