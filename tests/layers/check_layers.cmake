# Proves that the build refuses every include that reaches a layer the
# library does not link, however it spells the path, and builds the ones it
# links. A scratch copy of the sources is configured; the layers and their
# links are read from the build itself (CMake's file API for the libraries,
# their folders and files; its link graph for what links what), so a new
# layer or a new link is tried without a word here. Then every pair of
# layers is tried in one build, each try a source of its own in the
# including layer's folder and library, holding one include:
# - for a layer that the library does not link, "layer/header.h",
#   "../layer/header.h", "own/../layer/header.h" and the absolute path into
#   the copy; each must fail, for want of the header or for the layer check's
#   refusal (cmake/layerincludes.sh), never for another reason;
# - for a layer that it links, "layer/header.h", which must build, so the
#   check cannot pass because nothing builds at all.
#
# cmake -DSOURCE_DIR=<checkout> -DSCRATCH=<folder> [-DCOMPILER=<c++>] -P check_layers.cmake
cmake_minimum_required(VERSION 3.21)

set(copy ${SCRATCH}/source)
set(build ${SCRATCH}/build)
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${copy})
file(GLOB entries RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
foreach(entry ${entries})
    # The tests themselves are not configured in the copy.
    if(NOT entry MATCHES "^(build.*|\\.git|tests)$")
        file(COPY ${SOURCE_DIR}/${entry} DESTINATION ${copy})
    endif()
endforeach()

set(configure ${CMAKE_COMMAND} -S ${copy} -B ${build} -G Ninja -DQUORVANE_BUILD_TESTS=OFF)
if(COMPILER)
    list(APPEND configure -DCMAKE_CXX_COMPILER=${COMPILER})
endif()
file(MAKE_DIRECTORY ${build}/.cmake/api/v1/query)
file(TOUCH ${build}/.cmake/api/v1/query/codemodel-v2)
execute_process(COMMAND ${configure} --graphviz=${build}/links/graph.dot
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the scratch copy does not configure:\n${output}")
endif()

# --- The libraries, from the file API: each static library of a folder of
# the checkout, with the sources and headers of its folder.
set(reply ${build}/.cmake/api/v1/reply)
file(GLOB index ${reply}/index-*.json)
file(READ ${index} index)
string(JSON count LENGTH "${index}" objects)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
    string(JSON kind GET "${index}" objects ${i} kind)
    if(kind STREQUAL "codemodel")
        string(JSON model_file GET "${index}" objects ${i} jsonFile)
    endif()
endforeach()
file(READ ${reply}/${model_file} model)
string(JSON count LENGTH "${model}" configurations 0 targets)
math(EXPR last "${count} - 1")
set(libraries "")
set(folders "")
foreach(i RANGE ${last})
    string(JSON target_file GET "${model}" configurations 0 targets ${i} jsonFile)
    file(READ ${reply}/${target_file} target)
    string(JSON type GET "${target}" type)
    string(JSON name GET "${target}" name)
    string(JSON folder GET "${target}" paths source)
    if(NOT type STREQUAL "STATIC_LIBRARY" OR folder MATCHES "/" OR folder STREQUAL ".")
        continue()
    endif()
    set(sources_of_${name} "")
    string(JSON sources LENGTH "${target}" sources)
    math(EXPR last_source "${sources} - 1")
    foreach(j RANGE ${last_source})
        string(JSON path GET "${target}" sources ${j} path)
        string(JSON generated ERROR_VARIABLE none GET "${target}" sources ${j} isGenerated)
        if(NOT generated STREQUAL "ON" AND path MATCHES "^${folder}/[^/]+\\.(cpp|h)$")
            list(APPEND sources_of_${name} ${path})
        endif()
    endforeach()
    list(APPEND libraries ${name})
    list(APPEND folders ${folder})
    set(folder_of_${name} ${folder})
    list(APPEND libraries_in_${folder} ${name})
endforeach()
list(REMOVE_DUPLICATES folders)

# A layer is a folder whose libraries have sources of their own. Each gets a
# header for the tries, which includes nothing, so that a refused try fails
# for the layer alone and a permitted one builds wherever the header is seen.
set(layers "")
foreach(folder ${folders})
    foreach(library ${libraries_in_${folder}})
        if(sources_of_${library} MATCHES "\\.cpp")
            list(APPEND layers ${folder})
            break()
        endif()
    endforeach()
endforeach()
foreach(folder ${layers})
    file(WRITE ${copy}/${folder}/layercheck.h "// A header of the layer ${folder}/.\n")
    set(header_of_${folder} ${folder}/layercheck.h)
endforeach()

# --- The links, from CMake's graph of the targets (each edge "// a -> b"),
# then what each library reaches through them.
file(STRINGS ${build}/links/graph.dot edges REGEX "// [^ ]+ -> [^ ]+$")
foreach(edge ${edges})
    if(edge MATCHES "// ([^ ]+) -> ([^ ]+)$")
        list(APPEND links_of_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
    endif()
endforeach()
foreach(library ${libraries})
    set(reached "")
    set(queue ${links_of_${library}})
    while(queue)
        list(POP_FRONT queue next)
        if(NOT next IN_LIST reached)
            list(APPEND reached ${next})
            list(APPEND queue ${links_of_${next}})
        endif()
    endwhile()
    set(reached_by_${library} ${reached})
endforeach()

# --- The tries. Each is a source of its own, added to its library in the
# copy; the copy is configured again to build them.
set(tries "")
set(linked_pairs 0)
set(unlinked_pairs 0)
foreach(including ${layers})
    foreach(included ${layers})
        if(including STREQUAL included)
            continue()
        endif()
        # The library of the including folder that links the included layer,
        # if one does; otherwise its first.
        set(library "")
        foreach(candidate ${libraries_in_${including}})
            foreach(other ${libraries_in_${included}})
                if(other IN_LIST reached_by_${candidate})
                    set(library ${candidate})
                endif()
            endforeach()
        endforeach()
        set(header ${header_of_${included}})
        if(library)
            math(EXPR linked_pairs "${linked_pairs} + 1")
            list(APPEND tries "${library}|${header}|yes")
        else()
            math(EXPR unlinked_pairs "${unlinked_pairs} + 1")
            list(GET libraries_in_${including} 0 library)
            list(APPEND tries "${library}|${header}|no"
                              "${library}|../${header}|no"
                              "${library}|${including}/../${header}|no"
                              "${library}|${copy}/${header}|no")
        endif()
    endforeach()
endforeach()
# What the build says of itself, not a count of tries: without both kinds of
# pair the graph was not read.
if(linked_pairs EQUAL 0 OR unlinked_pairs EQUAL 0)
    message(FATAL_ERROR "the layers' links were not read from the build: "
                        "layers ${layers}, ${linked_pairs} pairs linked, ${unlinked_pairs} not")
endif()

set(n 0)
set(objects "")
foreach(try ${tries})
    string(REPLACE "|" ";" fields "${try}")
    list(GET fields 0 library)
    list(GET fields 1 spelling)
    set(folder ${folder_of_${library}})
    math(EXPR n "${n} + 1")
    set(name layercheck_${n}.cpp)
    file(WRITE ${copy}/${folder}/${name} "#include \"${spelling}\"\n")
    list(APPEND added_to_${library} ${name})
    set(object_${n} ${folder}/CMakeFiles/${library}.dir/${name}.o)
    list(APPEND objects ${object_${n}})
endforeach()
# Without Qt's moc in any layer: its step before a library's first object
# waits for every library that it links to be built, each with tries that fail.
foreach(library ${libraries})
    if(NOT folder_of_${library} IN_LIST layers)
        continue()
    endif()
    list(JOIN added_to_${library} " " names)
    file(APPEND ${copy}/${folder_of_${library}}/CMakeLists.txt
         "target_sources(${library} PRIVATE layercheck.h ${names})\n"
         "set_target_properties(${library} PROPERTIES AUTOMOC OFF AUTOUIC OFF)\n")
endforeach()
execute_process(COMMAND ${configure}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the scratch copy with the tries does not configure:\n${output}")
endif()

# Every try in one build that goes on after a failure; Ninja prints each
# failed step's output whole, after "FAILED: <object>".
execute_process(COMMAND ${CMAKE_COMMAND} --build ${build} --target ${objects} -- -k 0
                OUTPUT_VARIABLE output ERROR_VARIABLE output)

# What the build printed for one object that failed: from its "FAILED:" line
# to the next step's line. (Not as a list: Ninja's "[1/9]" would hold the
# list's separators together.)
function(failure_of object out)
    string(FIND "${output}" "FAILED: ${object}" start)
    if(start LESS 0)
        set(${out} "" PARENT_SCOPE)
        return()
    endif()
    string(SUBSTRING "${output}" ${start} -1 rest)
    string(LENGTH "FAILED: ${object}" skip)
    string(SUBSTRING "${rest}" ${skip} -1 after)
    set(end -1)
    foreach(next "\n[" "\nFAILED: " "\nninja: ")
        string(FIND "${after}" "${next}" at)
        if(at GREATER_EQUAL 0 AND (end LESS 0 OR at LESS end))
            set(end ${at})
        endif()
    endforeach()
    if(end GREATER_EQUAL 0)
        math(EXPR end "${end} + ${skip}")
        string(SUBSTRING "${rest}" 0 ${end} rest)
    endif()
    set(${out} "${rest}" PARENT_SCOPE)
endfunction()

set(failures "")
set(refused 0)
set(built 0)
set(n 0)
foreach(try ${tries})
    string(REPLACE "|" ";" fields "${try}")
    list(GET fields 0 library)
    list(GET fields 1 spelling)
    list(GET fields 2 expected)
    math(EXPR n "${n} + 1")
    set(what "${folder_of_${library}}/ (${library}) including \"${spelling}\"")
    failure_of(${object_${n}} failure)
    if(expected STREQUAL "yes")
        if(EXISTS ${build}/${object_${n}})
            math(EXPR built "${built} + 1")
        else()
            string(APPEND failures "${what} should build:\n${failure}\n")
        endif()
        continue()
    endif()
    if(EXISTS ${build}/${object_${n}})
        string(APPEND failures "${what} built\n")
        continue()
    endif()
    # Refused for want of the header (gcc's words, then clang's) or by the
    # layer check, which names the header that it found.
    string(REGEX REPLACE "^.*/([^/]+/[^/]+)$" "\\1" header "${spelling}")
    string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" pattern "${spelling}")
    string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" header_pattern "${header}")
    if(failure MATCHES "${pattern}: No such file|'${pattern}' file not found" OR
       failure MATCHES "does not link:[ \n]+${header_pattern}, of the layer ")
        math(EXPR refused "${refused} + 1")
    else()
        string(APPEND failures "${what} failed otherwise:\n${failure}\n")
    endif()
endforeach()
file(REMOVE_RECURSE ${SCRATCH})
if(failures)
    message(FATAL_ERROR "${failures}")
endif()
message(STATUS "${refused} includes of layers not linked refused (${unlinked_pairs} pairs), "
               "${built} of layers linked built")
