# Installs the program the way a desktop program is installed, and makes the Debian package of
# it with CPack (cpack -G DEB in the build folder; `./x package` does it from a Release build).
#
#   <prefix>/lib/lanyingmi/     the program, its browser module, the launcher of the web engine's
#                               processes and the flash emulator in ruffle/: the program finds
#                               the last three beside itself
#   <prefix>/bin/lanyingmi      a link to the program, the name menus and terminals start it by
#   <prefix>/share/applications/net.lanyingmi.lanyingmi.desktop, the menu entry, and
#   <prefix>/share/metainfo/net.lanyingmi.lanyingmi.metainfo.xml, its software centre entry
#   <prefix>/share/icons/hicolor/*/apps/lanyingmi.png
#   <prefix>/share/man/man1/lanyingmi.1.gz and its Chinese translation in share/man/zh_CN/man1/
#   <prefix>/share/doc/lanyingmi/        copyright and changelog.gz
#   <prefix>/share/lintian/overrides/lanyingmi

set(LYM_INSTALL_FOLDER lib/lanyingmi)

install(TARGETS lanyingmi RUNTIME DESTINATION ${LYM_INSTALL_FOLDER})
install(TARGETS lanyingmi_browser LIBRARY DESTINATION ${LYM_INSTALL_FOLDER})
set(_binaries 岚影迷 lanyingmi_browser.so)
if(TARGET lanyingmi_engine_process)
  install(TARGETS lanyingmi_engine_process RUNTIME DESTINATION ${LYM_INSTALL_FOLDER})
  list(APPEND _binaries lanyingmi_engine_process)
endif()
# A stripped install (the package's) also drops the compilers' notes, as distributions do.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(_binary ${_binaries})
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${LYM_INSTALL_FOLDER}/\${_binary}\" COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()")
# A production build binds every symbol at load and makes the relocated data read-only, so a
# program that talks to the web gives an attacker no writable jump table.
if(LYM_DEMO_SIM_PORT EQUAL 0 AND NOT LYM_SANITIZE)
  target_link_options(lanyingmi PRIVATE LINKER:-z,relro,-z,now)
  target_link_options(lanyingmi_browser PRIVATE LINKER:-z,relro,-z,now)
  if(TARGET lanyingmi_engine_process)
    target_link_options(lanyingmi_engine_process PRIVATE LINKER:-z,relro,-z,now)
  endif()
endif()
install(DIRECTORY ${CMAKE_BINARY_DIR}/bin/ruffle DESTINATION ${LYM_INSTALL_FOLDER})

# The link is made in the build folder and installed as a link.
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/packaging)
file(CREATE_LINK ../${LYM_INSTALL_FOLDER}/岚影迷 ${CMAKE_CURRENT_BINARY_DIR}/packaging/lanyingmi SYMBOLIC)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/lanyingmi DESTINATION bin)

install(FILES ${CMAKE_CURRENT_LIST_DIR}/net.lanyingmi.lanyingmi.desktop DESTINATION share/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION share/doc/lanyingmi)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/lintian-overrides DESTINATION share/lintian/overrides RENAME lanyingmi)

# The release the software centre entry, the changelog and the manual pages name must be the one
# being built, or a new version would ship with the last one's notes.
foreach(_notes "net.lanyingmi.lanyingmi.metainfo.xml.in;<release version=\"([^\"]+)\""
               "changelog;^lanyingmi \\(([^)]+)\\)"
               "lanyingmi.1;\n\\.TH [^\n]* \"岚影迷 ([^\"]+)\""
               "lanyingmi.zh_CN.1;\n\\.TH [^\n]* \"岚影迷 ([^\"]+)\"")
  list(GET _notes 0 _file)
  list(GET _notes 1 _release)
  file(READ ${CMAKE_CURRENT_LIST_DIR}/${_file} _text)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/${_file})
  if(NOT _text MATCHES "${_release}")
    message(FATAL_ERROR "packaging/${_file} names no release")
  elseif(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "packaging/${_file} names release ${CMAKE_MATCH_1}, the project is version "
                        "${PROJECT_VERSION}: add the new release to it")
  endif()
endforeach()

# The screenshots a software centre shows are fetched from the web: the docs/ folder of the
# published source at the release's tag.
set(LYM_SCREENSHOT_URL "https://raw.githubusercontent.com/lanyingmi/lanyingmi/v${PROJECT_VERSION}/docs"
  CACHE STRING "https address of the folder holding docs/tv-page.png, movie-page.png and mini-player.png")
configure_file(${CMAKE_CURRENT_LIST_DIR}/net.lanyingmi.lanyingmi.metainfo.xml.in
  ${CMAKE_CURRENT_BINARY_DIR}/packaging/net.lanyingmi.lanyingmi.metainfo.xml @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/net.lanyingmi.lanyingmi.metainfo.xml DESTINATION share/metainfo)

# The manual page and the changelog are installed compressed, without a time stamp in the
# compressed file, so the package's bytes depend only on the sources.
find_program(LYM_GZIP gzip REQUIRED)
set(_compressed)
foreach(_pair "lanyingmi.1;lanyingmi.1.gz" "lanyingmi.zh_CN.1;lanyingmi.zh_CN.1.gz" "changelog;changelog.gz")
  list(GET _pair 0 _source)
  list(GET _pair 1 _target)
  add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/packaging/${_target}
    COMMAND ${LYM_GZIP} -9nc ${CMAKE_CURRENT_LIST_DIR}/${_source} > ${CMAKE_CURRENT_BINARY_DIR}/packaging/${_target}
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/${_source}
    VERBATIM)
  list(APPEND _compressed ${CMAKE_CURRENT_BINARY_DIR}/packaging/${_target})
endforeach()
add_custom_target(lanyingmi_package_documents ALL DEPENDS ${_compressed})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/lanyingmi.1.gz DESTINATION share/man/man1)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/lanyingmi.zh_CN.1.gz DESTINATION share/man/zh_CN/man1 RENAME lanyingmi.1.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz DESTINATION share/doc/lanyingmi)

# The desktop icon, drawn by the picture generator at every size of the icon theme.
set(_icons ${CMAKE_CURRENT_BINARY_DIR}/packaging/icons)
add_custom_command(OUTPUT ${_icons}/hicolor/128x128/apps/lanyingmi.png
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:picturegen> --icons ${_icons}
  DEPENDS picturegen
  COMMENT "Drawing the desktop icons")
# A sanitizer build makes no package; its picture generator, built for the sanitizer, is not run.
if(LYM_SANITIZE)
  add_custom_target(lanyingmi_icons DEPENDS ${_icons}/hicolor/128x128/apps/lanyingmi.png)
else()
  add_custom_target(lanyingmi_icons ALL DEPENDS ${_icons}/hicolor/128x128/apps/lanyingmi.png)
endif()
install(DIRECTORY ${_icons}/hicolor DESTINATION share/icons)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lanyingmi)
set(CPACK_PACKAGE_VENDOR "岚影迷")
set(CPACK_PACKAGE_CONTACT "岚影迷 <lanyingmi@lanyingmi.net>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "岚影迷: catalogue, previews and player of every 岚影 episode and movie")
# Lines of at most 80 columns, as package managers show them.
set(CPACK_PACKAGE_DESCRIPTION "A desktop catalogue-and-player for the series 岚影: every TV episode\n\
in two audios and every movie, an episode list with search, thumbnails and a\n\
sliding preview, a mini player window with an embedded browser, and a movie\n\
poster wall.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY lanyingmi)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
# The libraries the binaries link are added when cpack runs (Dependencies.cmake.in). These are
# loaded at run time, so no library scan sees them: the web engine's data, the
# TIFF image plug-in, the SQLite driver of the watch history, and a CJK font for every caption;
# the web engine's processes are started with jemalloc preloaded.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libqt6webengine6-data, qt6-image-formats-plugins, libqt6sql6-sqlite, fonts-noto-cjk | fonts-wqy-microhei")
if(TARGET lanyingmi_engine_process)
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libjemalloc2")
endif()
set(LYM_PROGRAM_FILE ${CMAKE_BINARY_DIR}/bin/岚影迷)
set(LYM_BROWSER_FILE ${CMAKE_BINARY_DIR}/bin/lanyingmi_browser.so)
configure_file(${CMAKE_CURRENT_LIST_DIR}/Dependencies.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/packaging/Dependencies.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_BINARY_DIR}/packaging/Dependencies.cmake)
include(CPack)
