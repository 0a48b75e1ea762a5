# Reads the dependency file that the compiler wrote for one object of a
# layer's library and fails when any file in it belongs to a layer that the
# library does not link (see layerincludes.sh). A file belongs to the layer
# of the folder that holds it, in the source tree or in the build tree (the
# build folder of a layer holds its generated headers and Qt's moc files);
# a file of the source or build tree outside every layer folder belongs to
# none, and only files beyond both trees (the system's, Qt's, ICU's) are
# free to all.
#
# cmake -DDEPFILE= -DTARGET= -DSEES=own,linked,... -DSOURCE_DIR= -DBINARY_DIR= -P layerincludes.cmake
cmake_minimum_required(VERSION 3.21)

execute_process(COMMAND realpath -e -- "${SOURCE_DIR}" "${BINARY_DIR}"
                OUTPUT_VARIABLE trees OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" trees "${trees}")
list(GET trees 0 source_dir)
list(GET trees 1 binary_dir)
string(REPLACE "," ";" allowed "${SEES}")

# make's syntax: "object: first second \" and continued lines; a space in a
# name is "\ ", a dollar "$$".
file(READ "${DEPFILE}" deps)
string(REPLACE "\\\n" " " deps "${deps}")
string(REPLACE "\\ " "<quorvane-space>" deps "${deps}")
string(REPLACE "$$" "$" deps "${deps}")
string(REGEX MATCHALL "[^ \t\r\n]+" tokens "${deps}")

# The folder of the layer that a real path belongs to, "" for one of the
# trees outside every folder, or "-" for one beyond both trees.
function(layer_of path out)
    foreach(tree IN ITEMS "${binary_dir}" "${source_dir}")
        string(LENGTH "${tree}/" length)
        string(SUBSTRING "${path}" 0 ${length} head)
        if(head STREQUAL "${tree}/")
            string(SUBSTRING "${path}" ${length} -1 rest)
            if(rest MATCHES "^([^/]+)/")
                set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
            else()
                set(${out} "" PARENT_SCOPE)
            endif()
            return()
        endif()
    endforeach()
    set(${out} "-" PARENT_SCOPE)
endfunction()

# Resolved as the system resolves them: a ".." after a link goes up from where
# the link points ("files/../ui" through the layer's link is the checkout's
# ui/), which CMake's own REAL_PATH, taking ".." away first, would not see.
set(names "")
foreach(token IN LISTS tokens)
    if(NOT token MATCHES ":$") # not a rule's target
        string(REPLACE "<quorvane-space>" " " name "${token}")
        list(APPEND names "${name}")
    endif()
endforeach()
execute_process(COMMAND realpath -e -- ${names}
                RESULT_VARIABLE failed OUTPUT_VARIABLE reals ERROR_VARIABLE error)
if(failed)
    message(FATAL_ERROR "${TARGET}: cannot resolve what the compiler read: ${error}")
endif()
string(REGEX REPLACE "\n$" "" reals "${reals}")
string(REPLACE "\n" ";" reals "${reals}")

list(GET reals 0 source)
set(refused "")
foreach(real IN LISTS reals)
    layer_of("${real}" layer)
    if(layer STREQUAL "-" OR layer IN_LIST allowed)
        continue()
    endif()
    # Said from the source tree, as the include would name it.
    file(RELATIVE_PATH shown "${source_dir}" "${real}")
    if(layer STREQUAL "")
        string(APPEND refused "\n  ${shown}, which is in no layer")
    else()
        string(APPEND refused "\n  ${shown}, of the layer ${layer}/")
    endif()
endforeach()

if(refused)
    file(RELATIVE_PATH shown_source "${source_dir}" "${source}")
    list(JOIN allowed "/, " seen)
    message(FATAL_ERROR
        "${TARGET}: ${shown_source} reads a header of a layer that ${TARGET} does not link:"
        "${refused}\n"
        "The layers only point down: ${TARGET} sees the headers of ${seen}/ alone, "
        "each included by its folder (\"ui/design.h\").")
endif()
