# The packages: `cpack` in a build folder makes the one its build can make, a
# Debian package of the desktop program or a zip of the Windows executable.
# scripts/package.sh makes both.

set(packaging ${PROJECT_SOURCE_DIR}/packaging)
set(generated ${CMAKE_BINARY_DIR}/packaging)

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR Kelo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "compute the MD5 digest of files in a window")
set(CPACK_PACKAGE_DESCRIPTION "Drop files or folders onto the window of Kelo MD5, or name them on the
command line, and every file found is hashed, folders recursively, one
line each: the 32 hexadecimal digits of its MD5 digest and its name. A
Copy button puts the lines on the clipboard. The texts are Chinese.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# Only the program's files: the test build also holds GoogleTest's install rules.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};kelomd5;/")

if(WIN32)
    # The executable exactly as built and tested, with the licences that the
    # libraries linked into it ask to travel with it.
    file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
    file(READ ${packaging}/windows/third-party-notices.txt notices)
    file(CONFIGURE OUTPUT ${generated}/LICENSE.txt CONTENT "${license}\n\n${notices}"
        @ONLY NEWLINE_STYLE CRLF)
    install(FILES ${generated}/LICENSE.txt DESTINATION . COMPONENT kelomd5)

    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-win64)
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
    include(CPack)
    return()
endif()

include(GNUInstallDirs)

# AppStream: what software centres show. Its id is the reverse domain name the
# metadata rules ask for.
set(KELOMD5_APPSTREAM_ID org.example.kelomd5)
configure_file(${PROJECT_SOURCE_DIR}/res/linux/kelomd5.metainfo.xml.in
    ${generated}/${KELOMD5_APPSTREAM_ID}.metainfo.xml @ONLY)
install(FILES ${generated}/${KELOMD5_APPSTREAM_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT kelomd5)

# Debian wants the manual page and the release notes compressed, reproducibly.
set(KELOMD5_MAINTAINER "Kelo <kelo@example.org>")
execute_process(COMMAND date -u -R -d ${KELOMD5_RELEASE_DATE}
    OUTPUT_VARIABLE KELOMD5_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
configure_file(${PROJECT_SOURCE_DIR}/res/linux/kelomd5.1 ${generated}/kelomd5.1 @ONLY)
configure_file(${packaging}/debian/changelog.in ${generated}/changelog @ONLY)
foreach(file kelomd5.1 changelog)
    execute_process(COMMAND gzip -9 -n -f -k ${generated}/${file} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
install(FILES ${generated}/kelomd5.1.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT kelomd5)
install(FILES ${packaging}/debian/copyright ${generated}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT kelomd5)

set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # kelomd5_<version>_<architecture>.deb
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KELOMD5_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Qt and the C++ run-time, as dpkg-shlibdeps finds them; Qt needs a platform
# plugin to open any window, and is loaded, not linked.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# Qt's own buttons in Chinese, and a font with the Chinese characters.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, fonts-noto-cjk | fonts-wqy-microhei")
set(CPACK_STRIP_FILES ON)
include(CPack)
