# Read by cpack before it makes a package. An optimised program is what users
# get: a package from a debug or an unoptimised build is refused.
if(NOT CPACK_QUORVANE_BUILD_TYPE STREQUAL "Release")
    message(FATAL_ERROR "cpack: the package is made from a Release build; "
                        "configure with -DCMAKE_BUILD_TYPE=Release")
endif()
