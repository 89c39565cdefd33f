/*
 * Keeps the editor's word lists, each built once at the first call and handed out by reference for
 * the rest of the program. Two of them are derived: the keywords come from the engine's command
 * table and the constants from MacroNames, so an edit at the source reaches the highlighter. The
 * templates are written out by hand and do not follow the command table.
 */
#include "ui/Catalogue.h"

#include "commands/CommandSet.h"

namespace belfrey {

// The 63 characters are in ASCII order: digits, capitals, underscore, small letters. The signs
// "$", "{" and "}" are not among them.
const char* const kIdentifierCharacters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
const char* const kHighlighterFilterName = "belfrey Scripts (*.bfScript)";
const char* const kHighlighterFilterPattern = "*.bfScript";

// A command added to the engine's table becomes a keyword by itself, but appears in this picker
// only once a line is added here.
const std::vector<std::string>& CommandTemplates()
{
    static const std::vector<std::string> templates = {
        "@COPY(<Source Filename>, <Destination Filename>);",
        "@DELETE(<Filename>);",
        "@DIRCOPY(<Source Directory>, <Destination Directory>);",
        "@DIRCREATE(<Directory>);",
        "@DIRMASTER(<Master Directory>, <Slave Directory>);",
        "@DIRSYNC(<Source Directory>, <Destination Directory>);",
        "@EXIT();",
        "@FILEADDDIR(<directory>, <MASK>, [RECURSIVE]);",
        "@FILELISTADD(<Filename>);",
        "@FILELISTDELETE(<Index>);",
        "@FILELISTREMOVE(<Filename>);",
        "@FILELISTSCAN(<Directory>, <MASK>, <[RECURSIVE]);",
        "@FILELISTZIP(<Zip Filename>);",
        "@FILELISTZIPREL(<Zip Filename>, <Path>);",
        "@GZIP(<File To Compress>, <GZIP Filename>);",
        "@INIREAD(<0-9>, <Filename>, <Section>, <Variable>);",
        "@INIWRITE(<0-9>, <Filename>, <Section>, <Variable>);",
        "@LISTADD(<0-9>, <Content>);",
        "@LISTCLEAR(<0-9>);",
        "@LISTDELETE(<0-9>, <Index>);",
        "@LISTINDEX(<0-9>, <To Search>);",
        "@LISTLOAD(<0-9>, <Filename>);",
        "@LISTREAD(<Var 0-9>, <List 0-9>, <Index>);",
        "@LISTSAVE(<0-9>, <Filename>);",
        "@LZMA(<File to Compress>, <LZMA Filename>);",
        "@MOVE(<Source Filename>, <Destination Filename>);",
        "@MSG(Message);",
        "@NOTIFY(<Message>);",
        "@OPEN(<File to Open>);",
        "@RECYCLE(<Filename);",
        "@RENAME(<From Filename>, <To FIlename>);",
        "@RUN(<EXE Filename>, <Parameters>, [HIDE]);",
        "@SETDIR(<Directory>);",
        "@SHELL(<Shell Verb>, <File to Shell>);",
        "@SLEEP(<Milliseconds>);",
        "@VAR(<0-9>, <VALUE>);",
        "@WAVE(<Wav File To Play>);",
        "@ZIPDIR(<Directory to Zip>, <Zip Filename>, [RECURSIVE]);",
        "@ZIPDIRREL(<Directory to Zip>, Zip Filename>, <Path>, [RECURSIVE]);",
        "@ZIPFILE(<File to Zip>, <Zip Filename>);",
    };
    return templates;
}

// The ten variables must stay the first ten entries, because HighlighterConstants skips them by
// count. An entry put in before "$9" would push "$9" into the constants.
const std::vector<std::string>& MacroNames()
{
    static const std::vector<std::string> names = {
        "$0",
        "$1",
        "$2",
        "$3",
        "$4",
        "$5",
        "$6",
        "$7",
        "$8",
        "$9",
        "{APPDATA}",
        "{COMPUTER}",
        "{DATE}",
        "{DAY}",
        "{DESKTOP}",
        "{HOUR}",
        "{MINUTE}",
        "{MONTH}",
        "{PICTURES}",
        "{QUOTE}",
        "{SCRIPTEXT}",
        "{SCRIPTFILE}",
        "{SCRIPTNAME}",
        "{SCRIPTPATH}",
        "{SCRIPTTEMP}",
        "{SECOND}",
        "{SHORTWEEKDAY}",
        "{SINGLEQUOTE}",
        "{STAMP}",
        "{TEMPDIR}",
        "{TEMPFILE}",
        "{TIME}",
        "{USER}",
        "{WEEKDAY}",
        "{WINDIR}",
        "{WINSYS}",
        "{YEAR}",
    };
    return names;
}

const std::vector<std::string>& HighlighterKeywords()
{
    // The engine's own words: a word is shown as known exactly when a run accepts it.
    static const std::vector<std::string> keywords = [] {
        // Copied in the order of the table, at the first call only; a later call does not look at
        // the table again.
        std::vector<std::string> words;
        for (const CommandRow& row : BuiltinCommands())
            words.emplace_back(row.word);
        return words;
    }();
    return keywords;
}

// Skips the ten variables and copies the rest: of 37 names 27 remain, from {APPDATA} to {YEAR}.
// With fewer than ten names the start would lie past the end of the list.
const std::vector<std::string>& HighlighterConstants()
{
    // The macros of the picker with their braces; the variables are drawn by the variable rule.
    static const std::vector<std::string> constants(MacroNames().begin() + 10, MacroNames().end());
    return constants;
}

} // namespace belfrey
