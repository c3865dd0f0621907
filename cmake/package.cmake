# The Debian package (cpack -G DEB in a build folder; scripts/package.sh makes it): the
# program folder as the install rules fill it, under /usr/lib/parlomax, and the desktop's
# files (component desktop) at their absolute places.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME parlomax)
set(CPACK_PACKAGE_VENDOR "Parlomax maintainers")
set(CPACK_PACKAGE_CONTACT "Parlomax maintainers <root@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "office telephony: automated attendant, voice mail and fax")
set(CPACK_PACKAGE_DESCRIPTION "Parlomax answers the lines of a small office: an automated attendant \
with scripts drawn in its editor, voice mail with mailboxes and message notification, a fax \
server, a phone book and a dialer. This package holds edition ${PARLOMAX_EDITION} of the program.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time (database drivers, the platform plugins, the speech data and the
# pictures' font), so dpkg-shlibdeps cannot see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libqt6sql6-sqlite, libqt6sql6-odbc, qt6-qpa-plugins, espeak-ng-data, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS libsqliteodbc)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL program desktop)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr/lib/parlomax)
# Folders readable by all whatever the builder's umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
