/*
 * Holds the script editor's fixed texts and the rule that cleans and closes one line of script.
 * TerminateLine works on its own copy and keeps no state.
 */
#include "ui/EditorTexts.h"

#include "base/Text.h"

namespace belfrey {

const char* const kFileChangedQuestion = "File has changed, save first?";

std::string TerminateLine(std::string_view line)
{
    // Trailing blanks go first, so the test below sees the line's real last character: "  @Beep; "
    // gets no second semicolon, while "  @Beep " becomes "  @Beep", then "  @Beep;", then
    // "@Beep;".
    std::string text(line);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32)
        text.pop_back();
    // A text in which "@" was found is not empty, so back() has a character to read.
    if (text.find('@') != std::string::npos && text.back() != ';')
        text += ';';
    return Trim(text);
}

const std::string& ScriptNotesText()
{
    // Built on the first call; later calls return the same string.
    static const std::string notes = [] {
        const std::string lf = "\n\r";
        return std::string("belfrey Script Notes") + lf + "======================" + lf + lf
            + "Commands are simple instructions that are executed on the timer, Each Command MUST start with @." + lf
            + "You can have multiple lines in the editor, ending with a semi-colon \";\" which is converted to a "
              "single line on \"OK\" if not already saved to a script file."
            + lf + "Parameters are seperated with a comma \",\"." + lf
            + "White space is allowed and ignored by the execution." + lf + lf
            + "You can access environment variables with i.e. \"%path%\" will return the system path.\r\n" + lf + "Tips"
            + lf + "====" + lf
            + "You can use the drop down lists to quick access the commands and their syntax, or the macro's." + lf
            + "<MASK> can either be *.*, or a space seperated list of extensions i.e. \" .txt .dat .log \" list so."
            + lf + "Make sure you space them out at start and end, and between the extensions properly, as above.";
    }();
    return notes;
}

} // namespace belfrey
