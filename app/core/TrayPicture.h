// The three pictures of the tray icon, in the roles the hourly scheduler gives them.
#pragma once

namespace belfrey {

enum class TrayPicture {
    On, // the hourly runs are on (imgOn)
    Off, // toggled off (imgOff)
    Play, // a run in progress (imgPlay)
};

} // namespace belfrey
