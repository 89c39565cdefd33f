// A one-script run with a display: the script's messages in message boxes, its notices in balloons at a
// tray icon that is never shown, and a failure that ends it in an error box as well as on standard error.
#pragma once

#include <string>

namespace belfrey {

class Platform;
class UserDialogs;

// Makes the data folder (a failure is shown and the run goes on), runs the script once, kept in the run
// history, and returns the process exit status; a closing signal that stopped it ends the process by that
// signal. Needs a QApplication.
int RunWindowedScript(Platform& platform, UserDialogs& dialogs, const std::string& fileName);

} // namespace belfrey
