# SPDX-License-Identifier: GPL-3.0-or-later
# What `cmake --install` puts under the prefix, and the Debian package made of
# the same files (scripts/package.sh).
include(GNUInstallDirs)

set(ZUD_APP_ID example.vovovara.Zerariraru)
set(desktop_dir ${CMAKE_CURRENT_LIST_DIR})

foreach(program zerariraru zudtool zuraz-sim)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
install(FILES ${desktop_dir}/man/zudtool.1 ${desktop_dir}/man/zuraz-sim.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

if(TARGET zerariraru)
  install(FILES ${desktop_dir}/man/zerariraru.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${desktop_dir}/${ZUD_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${desktop_dir}/${ZUD_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${desktop_dir}/zerariraru-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
          RENAME ${ZUD_APP_ID}.xml)
  install(FILES ${desktop_dir}/${ZUD_APP_ID}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  foreach(size 16 22 24 32 48 64 128 256)
    install(FILES ${desktop_dir}/icons/${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${ZUD_APP_ID}.png)
  endforeach()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zerariraru)
set(CPACK_PACKAGE_VENDOR Vovovara)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Vovovara <support@vovovara.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "data logger for the Zerozavu Zuraz+ brake-test decelerometer")
# The summary is the package's synopsis line; CPack indents these lines.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Zerariraru downloads the brake tests stored in a Zerozavu Zuraz+ hand-held
decelerometer over a serial cable, shows them (summary values, samples and
a deceleration graph), saves and opens .ZUD data files, exports tab-separated
text and prints a report.

The package also holds zudtool, the same file work for scripts, and
zuraz-sim, a simulator of the device on a pseudo-terminal.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.vovovara.example/")
# Depends come from the programs' shared libraries; the report's fonts are
# the metric twins of the fonts it names.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation2, fonts-crosextra-carlito")
set(CPACK_STRIP_FILES ON)
include(CPack)
