# Installation and the Debian package (cpack -G DEB): the program, the
# simulator, the defaults, the service template, a desktop entry and an icon.
include(GNUInstallDirs)
install(TARGETS kv4620 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET kv4620-sim)
  install(TARGETS kv4620-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
# The defaults a new working folder is made from: cp -r /usr/share/kv4620/dados PASTA/
install(DIRECTORY ${CMAKE_BINARY_DIR}/share/dados DESTINATION ${CMAKE_INSTALL_DATADIR}/kv4620)
install(FILES ${CMAKE_SOURCE_DIR}/share/Tada.wav DESTINATION ${CMAKE_INSTALL_DATADIR}/kv4620)
install(FILES "${CMAKE_SOURCE_DIR}/packaging/kv4620-agenda@.service" DESTINATION lib/systemd/system)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/kv4620-tmpfiles.conf DESTINATION lib/tmpfiles.d RENAME kv4620.conf)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/kv4620-modules.conf DESTINATION lib/modules-load.d RENAME kv4620.conf)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/kv4620.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The desktop entry's start: the user's own working folder, made on first start.
install(PROGRAMS ${CMAKE_SOURCE_DIR}/packaging/kv4620-janela DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/kv4620
        RENAME janela)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/kv4620.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# Debian's documents: the licence (machine-readable) and the changelog, whose first
# entry gives the package's version.
set(KV_CHANGELOG ${CMAKE_SOURCE_DIR}/packaging/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KV_CHANGELOG})
file(STRINGS ${KV_CHANGELOG} KV_CHANGELOG_TOPO LIMIT_COUNT 1)
string(REGEX MATCH "^kv4620 \\(([^)]+)\\)" KV_CHANGELOG_OK "${KV_CHANGELOG_TOPO}")
if(NOT KV_CHANGELOG_OK)
  message(FATAL_ERROR "packaging/changelog: first line is not 'kv4620 (VERSION) ...'")
endif()
set(KV_VERSAO_PACOTE ${CMAKE_MATCH_1})
set(KV_CHANGELOG_GZ ${CMAKE_BINARY_DIR}/pacote/changelog.gz)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/pacote)
# gzip -9n: no name nor time inside, so the same changelog makes the same file.
execute_process(COMMAND gzip -9nc ${KV_CHANGELOG} OUTPUT_FILE ${KV_CHANGELOG_GZ} COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${KV_CHANGELOG_GZ}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kv4620)
foreach(pagina kv4620.1 kv4620-sim.1)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/packaging/${pagina})
  execute_process(COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/packaging/${pagina}
                  OUTPUT_FILE ${CMAKE_BINARY_DIR}/pacote/${pagina}.gz COMMAND_ERROR_IS_FATAL ANY)
  install(FILES ${CMAKE_BINARY_DIR}/pacote/${pagina}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

set(CPACK_PACKAGE_NAME kv4620)
set(CPACK_PACKAGE_VERSION ${KV_VERSAO_PACOTE})
set(CPACK_PACKAGE_VENDOR "Vexmar Automacao Industrial")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Coletor de dados dos servos KV-4620 (Modbus RTU sobre RS-485)")
set(CPACK_PACKAGE_DESCRIPTION "Le e acerta os relogios, contadores de pecas e horimetros dos servos KV-4620
de um barramento RS-485, coleta o datalogger num banco SQLite, analisa os
tempos, acompanha o plano de manutencao e as falhas. Traz a janela (kv4620),
os comandos (kv4620 COMANDO), o servico de coleta agendada
kv4620-agenda@.service e um simulador de servos (kv4620-sim).")
set(CPACK_PACKAGE_CONTACT "suporte@vexmar.com.br")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Vexmar Automacao Industrial <suporte@vexmar.com.br>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own dialogs in Portuguese (not found by shlibdeps: data only); the
# maintainer scripts' useradd, usermod, userdel and groupdel.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "passwd, qt6-translations-l10n")
# Stripped programs; their debug symbols go in kv4620-dbgsym (a .ddeb beside the .deb).
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
# CPack lists the .ddeb's files in md5sums by their path in its staging folder
# and gives it no documents: made right after the package is built.
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/pacote_dbgsym.cmake)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/postinst ${CMAKE_SOURCE_DIR}/packaging/prerm
    ${CMAKE_SOURCE_DIR}/packaging/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_GENERATOR DEB)
include(CPack)
