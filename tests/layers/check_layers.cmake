# Proves that the build refuses an include that points up the layers. A
# scratch copy of the sources is configured once; then, one case at a time, a
# source of one layer gets an include of another layer's header put in front,
# and that one object is built. An include of a layer the library does not
# link must fail for want of the header; one that it links must build, so the
# check cannot pass because nothing builds at all.
#
# cmake -DSOURCE_DIR=<checkout> -DSCRATCH=<folder> -P check_layers.cmake
set(copy ${SCRATCH}/source)
set(build ${SCRATCH}/build)
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${copy})
file(GLOB entries RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
foreach(entry ${entries})
    if(NOT entry MATCHES "^(build|\\.git)$")
        file(COPY ${SOURCE_DIR}/${entry} DESTINATION ${copy})
    endif()
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} -S ${copy} -B ${build} -G Ninja -DQUORVANE_BUILD_TESTS=OFF
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the scratch copy does not configure:\n${output}")
endif()

# source | header it includes | whether that must build
set(cases
    "core/colourtext.cpp|gradient/gradient.h|no"
    "core/colourtext.cpp|files/fileresult.h|no"
    "gradient/gradient.cpp|files/fileresult.h|no"
    "gradient/gradient.cpp|ui/design.h|no"
    "files/savefile.cpp|gradient/gradient.h|no"
    "files/savefile.cpp|ui/appstate.h|no"
    "ui/design.cpp|colour/colourfield.h|no"
    "ui/design.cpp|app/form1.h|no"
    "colour/colourfield.cpp|dialogs/form3.h|no"
    "dialogs/form3.cpp|colour/colourfield.h|no"
    "dialogs/form3.cpp|app/refusal.h|no"
    "colour/colourfield.cpp|ui/design.h|yes"
    "app/refusal.cpp|dialogs/form3.h|yes"
)
set(failures "")
foreach(case ${cases})
    string(REPLACE "|" ";" fields "${case}")
    list(GET fields 0 source)
    list(GET fields 1 header)
    list(GET fields 2 expected)
    file(READ ${copy}/${source} original)
    file(WRITE ${copy}/${source} "#include \"${header}\"\n${original}")
    get_filename_component(folder ${source} DIRECTORY)
    get_filename_component(name ${source} NAME)
    execute_process(
        COMMAND ${CMAKE_COMMAND} --build ${build}
                --target ${folder}/CMakeFiles/quorvane_${folder}.dir/${name}.o
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    file(WRITE ${copy}/${source} "${original}")
    if(expected STREQUAL "yes" AND NOT result EQUAL 0)
        string(APPEND failures "${source} including ${header} should build:\n${output}\n")
    elseif(expected STREQUAL "no" AND result EQUAL 0)
        string(APPEND failures "${source} including ${header} built\n")
    elseif(expected STREQUAL "no" AND NOT output MATCHES "${header}: No such file")
        string(APPEND failures "${source} including ${header} failed otherwise:\n${output}\n")
    endif()
endforeach()
file(REMOVE_RECURSE ${SCRATCH})
if(failures)
    message(FATAL_ERROR "${failures}")
endif()
message(STATUS "every upward include refused")
