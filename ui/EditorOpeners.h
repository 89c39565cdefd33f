// How the rest of the program opens the editors and dialogs of this layer.
#pragma once

#include "ui/UserDialogs.h"

#include <string>

class QWidget;

namespace belfrey {

// A script file named on the command line: the editor opens on it, and OK saves it (Terminate Lines,
// write, clear the modified flag). A file that cannot be read or written is reported in the error box.
// True when the user closed the editor with OK; unreadable, when given, tells whether the file could not
// be read, so that the editor was never shown.
bool OpenScriptEditorOnFile(QWidget* owner, UserDialogs& dialogs, const std::string& fileName,
                            bool* unreadable = nullptr);

// The main window's Command Editor: an empty editor; on OK the lines are written as they are to the
// file the user opened or saved as while editing, and dropped when there is none.
bool OpenCommandEditor(QWidget* owner, UserDialogs& dialogs);

} // namespace belfrey
