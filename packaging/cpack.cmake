# `cpack -G DEB` in the build folder: a Debian package of what
# `cmake --install` places, under /usr, with its dependencies worked out by
# dpkg-shlibdeps from the binaries themselves.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zuviwin)
set(CPACK_PACKAGE_VERSION ${ZUVI_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "zuviwin maintainers <maintainers@zuviwin.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "sound recorder and editor for PCM WAV files")
set(CPACK_PACKAGE_DESCRIPTION
    "zuviwin records from the default audio input, plays the sound back with\n"
    "pause and a live scope, and shows its whole waveform in one window. It\n"
    "opens and saves PCM WAV files, applies eight fixed operations (high-pass\n"
    "filter, volume extension, binary operation, contrast enhancement, deletion\n"
    "of small energy, reverse, echo and fade) and takes the last change back\n"
    "with Undo. The sound is never held whole in memory.\n"
    "\n"
    "The package also holds zuvi-batch, which applies the same operations to\n"
    "WAV files from the command line.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Native Wayland sessions need Qt's Wayland platform plugin, which
# dpkg-shlibdeps cannot see: Qt loads its platform plugins at run time.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_STRIP_FILES ON)
# Folders as Debian expects them whatever the builder's umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
