# Run when belfrey is installed: completes the manual page with the folders of this installation, whose
# prefix may differ from the one configured (cmake --install --prefix, the package), and installs it
# compressed. Set before it runs: BELFREY_MAN_PAGE (the source), BELFREY_VERSION, BELFREY_APP_ID, and
# BELFREY_DATADIR and BELFREY_MANDIR (relative to the prefix, or absolute).
foreach(dir DATADIR MANDIR)
    if(IS_ABSOLUTE "${BELFREY_${dir}}")
        set(${dir} "${BELFREY_${dir}}")
    else()
        set(${dir} "${CMAKE_INSTALL_PREFIX}/${BELFREY_${dir}}")
    endif()
endforeach()

set(VERSION "${BELFREY_VERSION}")
set(PREFIX "${CMAKE_INSTALL_PREFIX}")
set(APP_ID "${BELFREY_APP_ID}")

set(folder "$ENV{DESTDIR}${MANDIR}/man1")
message(STATUS "Installing: ${folder}/belfrey.1.gz")
configure_file("${BELFREY_MAN_PAGE}" "${folder}/belfrey.1" @ONLY)
# -n: no name or time stamp in the header, so the same page always compresses to the same bytes
execute_process(COMMAND gzip -9nf "${folder}/belfrey.1" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot compress ${folder}/belfrey.1")
endif()
file(CHMOD "${folder}/belfrey.1.gz" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${folder}/belfrey.1.gz")
