# Run when belfrey is installed: writes the systemd user unit with the program's path in this installation,
# whose prefix may differ from the one configured (cmake --install --prefix, the package). Set before it
# runs: BELFREY_USER_UNIT (the source) and BELFREY_BINDIR (relative to the prefix, or absolute).
if(IS_ABSOLUTE "${BELFREY_BINDIR}")
    set(BINDIR "${BELFREY_BINDIR}")
else()
    set(BINDIR "${CMAKE_INSTALL_PREFIX}/${BELFREY_BINDIR}")
endif()

# where systemd looks for the units of packages (/usr/lib/systemd/user) and of local installations
# (/usr/local/lib/systemd/user) alike: never an architecture's library folder
set(folder "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/lib/systemd/user")
message(STATUS "Installing: ${folder}/belfrey.service")
configure_file("${BELFREY_USER_UNIT}" "${folder}/belfrey.service" @ONLY)
file(CHMOD "${folder}/belfrey.service" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${folder}/belfrey.service")
