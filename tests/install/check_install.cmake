# Installs the build into a fresh prefix and checks that everything a Linux
# desktop looks for is where it looks, and the help file is where the
# installed program finds it (../share/quorvane beside bin/).
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
set(id io.github.quorvane.quorvane)
foreach(path bin/quorvane share/quorvane/Quorvane.hlp share/applications/${id}.desktop
             share/metainfo/${id}.metainfo.xml
             share/icons/hicolor/32x32/apps/quorvane.png share/icons/hicolor/48x48/apps/quorvane.png
             share/icons/hicolor/64x64/apps/quorvane.png share/icons/hicolor/128x128/apps/quorvane.png
             share/icons/hicolor/256x256/apps/quorvane.png
             share/man/man1/quorvane.1.gz share/man/ja/man1/quorvane.1.gz
             share/doc/quorvane/copyright share/doc/quorvane/changelog.gz)
    if(NOT EXISTS "${PREFIX}/${path}")
        message(FATAL_ERROR "missing after install: ${path}")
    endif()
endforeach()
file(READ "${PREFIX}/share/applications/${id}.desktop" desktop)
foreach(key "Exec=quorvane" "Icon=quorvane" "Name[ja]=" "Comment[ja]=" "Comment=")
    string(FIND "${desktop}" "${key}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "the desktop entry lacks ${key}")
    endif()
endforeach()
# A software centre joins the listing to the desktop entry by name.
file(READ "${PREFIX}/share/metainfo/${id}.metainfo.xml" metainfo)
foreach(key "<id>${id}</id>" "<launchable type=\"desktop-id\">${id}.desktop</launchable>")
    string(FIND "${metainfo}" "${key}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "the metainfo lacks ${key}")
    endif()
endforeach()
file(REMOVE_RECURSE "${PREFIX}")
message(STATUS "install layout ok")
