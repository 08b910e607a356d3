# TEST64_VERSION: the project's version, with the git commit appended when
# the sources are a git checkout ("1.0.0+g0123456789ab"). CMake runs again
# when HEAD moves, so that the commit stays true.
set(TEST64_VERSION ${PROJECT_VERSION})
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short=12 HEAD
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE failed ERROR_QUIET)
    if(NOT failed)
        set(TEST64_VERSION "${PROJECT_VERSION}+g${commit}")
        execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --symbolic-full-name HEAD
            WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
            OUTPUT_VARIABLE branch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        foreach(ref_file .git/HEAD .git/packed-refs .git/${branch})
            if(EXISTS ${PROJECT_SOURCE_DIR}/${ref_file} AND NOT IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${ref_file})
                set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${ref_file})
            endif()
        endforeach()
    endif()
endif()

# A digest of the files' text, after a first line of context if any: a build's
# identity in test64-stats' history. CMake runs again when one changes.
function(digest_of result context)
    set(text "")
    if(context)
        set(text "${context}\n")
    endif()
    foreach(source ${ARGN})
        file(READ ${source} part)
        string(APPEND text "${part}")
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    endforeach()
    string(SHA256 digest "${text}")
    string(SUBSTRING ${digest} 0 16 digest)
    set(${result} ${digest} PARENT_SCOPE)
endfunction()

# The kernels' identity: a digest of their source, so that a changed kernel
# starts a new record. (Their context is empty, as it always was: the
# digest of unchanged kernels, and so every history's key, stays the same.)
digest_of(TEST64_KERNELS_DIGEST ""
    ${PROJECT_SOURCE_DIR}/kernels/kernels.S ${PROJECT_SOURCE_DIR}/kernels/kernel_sequences.inc
    ${PROJECT_SOURCE_DIR}/kernels/asm_platform.inc)

# The methods' identity for the records of their rows: their figures
# depend on the code the compiler made of them, so a digest of their
# source (the assembly loops among it), of the loop that times them, and of
# the compiler and its flags.
file(GLOB method_sources ${PROJECT_SOURCE_DIR}/methods/*.cpp ${PROJECT_SOURCE_DIR}/methods/*.h
    ${PROJECT_SOURCE_DIR}/methods/*.S)
list(SORT method_sources)
digest_of(TEST64_METHODS_DIGEST
    "${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION} ${CMAKE_BUILD_TYPE} ${CMAKE_CXX_FLAGS} ${TEST64_SANITIZE}"
    ${method_sources} ${PROJECT_SOURCE_DIR}/stats/engine/method_runs.cpp)

set(TEST64_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in ${TEST64_GENERATED_DIR}/version.h @ONLY)
add_library(version INTERFACE)
target_include_directories(version INTERFACE ${TEST64_GENERATED_DIR})
message(STATUS "test64 version ${TEST64_VERSION}")
