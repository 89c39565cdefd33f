# `make package`: a Debian package of everything `make install` installs, under /usr.
set(BELFREY_PACKAGE_MAINTAINER "belfrey maintainers <maintainers@users.noreply.c-seed-6e22c019.example>"
    CACHE STRING "The maintainer named in the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME belfrey)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT ${BELFREY_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "runs your command list every hour from the notification area")
# the long description, in lines as the control file keeps them
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "belfrey lives in the notification area and, every hour on the hour, works"
    "through your command list: documents and programs to open, and scripts in"
    "its own small housekeeping language, bfScript, which copies, synchronises"
    "and mirrors folders, keeps lists, reads and writes INI values, packs ZIP,"
    "gzip and LZMA archives, shows messages and notifications, starts programs"
    "and plays sounds."
    ""
    "A script editor and a command list editor come with it; scripts also run on"
    "their own, from a file manager or in a terminal.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The libraries the program links come from dpkg-shlibdeps; these it loads or starts itself: libcanberra
# and libcrypto when first used, xdg-open for documents, lp for the print verb.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcanberra0, libssl3, xdg-utils")
# sound through PulseAudio or PipeWire's PulseAudio server, and Qt on a Wayland session
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libcanberra-pulse, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cups-client")
include(CPack)
