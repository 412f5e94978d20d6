# SPDX-License-Identifier: GPL-3.0-or-later
# What `cmake --install` puts under the prefix; the Debian package (debian/,
# scripts/package.sh) is made of the same files.
include(GNUInstallDirs)

set(ZUD_APP_ID example.vovovara.Zerariraru)
set(desktop_dir ${CMAKE_CURRENT_LIST_DIR})
set(generated_dir ${CMAKE_BINARY_DIR}/desktop)

# The man pages and the AppStream metadata carry the project's version and date.
foreach(page zerariraru zudtool zuraz-sim)
  configure_file(${desktop_dir}/man/${page}.1.in ${generated_dir}/man/${page}.1 @ONLY)
endforeach()
configure_file(${desktop_dir}/${ZUD_APP_ID}.metainfo.xml.in ${generated_dir}/${ZUD_APP_ID}.metainfo.xml @ONLY)

foreach(program zerariraru zudtool zuraz-sim)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
# File managers draw a data file's thumbnail with zudtool.
if(TARGET zudtool)
  install(FILES ${desktop_dir}/zerariraru.thumbnailer DESTINATION ${CMAKE_INSTALL_DATADIR}/thumbnailers)
endif()
install(FILES ${generated_dir}/man/zudtool.1 ${generated_dir}/man/zuraz-sim.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/examples/Sedan-brake-tests.ZUD ${CMAKE_SOURCE_DIR}/examples/Truck-imperial.ZUD
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zerariraru/examples)

if(TARGET zerariraru)
  install(FILES ${generated_dir}/man/zerariraru.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${desktop_dir}/${ZUD_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${generated_dir}/${ZUD_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${desktop_dir}/zerariraru-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
          RENAME ${ZUD_APP_ID}.xml)
  install(FILES ${desktop_dir}/${ZUD_APP_ID}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  foreach(size 16 22 24 32 48 64 128 256)
    install(FILES ${desktop_dir}/icons/${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${ZUD_APP_ID}.png)
  endforeach()
endif()
