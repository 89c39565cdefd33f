// How the rest of the program opens the editors and dialogs of this layer. Each opener decides what OK
// writes; the editor closes only once that is done, so a write that fails or a picker that is cancelled
// leaves the editor open with the user's text.
#pragma once

#include "ui/UserDialogs.h"

#include <string>

class QWidget;

namespace belfrey {

class CommandListOwner;

// A script file named on the command line: the editor opens on it, and OK saves it (Terminate Lines,
// write, clear the modified flag). A file that cannot be read is reported in the error box.
// True when the user closed the editor with OK; unreadable, when given, tells whether the file could not
// be read, so that the editor was never shown.
bool OpenScriptEditorOnFile(QWidget* owner, UserDialogs& dialogs, const std::string& fileName,
                            bool* unreadable = nullptr);

// The main window's Command Editor: an empty editor; on OK the lines are written as they are to the
// file the user opened or saved as while editing. A text that has none is given one through the save
// picker, unless it is blank.
bool OpenCommandEditor(QWidget* owner, UserDialogs& dialogs);

// Edit Command File: the user's command list in the list editor, written back on OK. False, with the
// failure reported, when the list exists but cannot be read.
bool EditCommandListFile(QWidget* owner, CommandListOwner& list, UserDialogs& dialogs);

// A command list file named on the command line in the list editor. OK writes it only when the user,
// asked about unsaved changes, says so. False, with the failure reported, when it cannot be read.
bool OpenListEditorOnFile(QWidget* owner, CommandListOwner& list, UserDialogs& dialogs, const std::string& fileName);

} // namespace belfrey
