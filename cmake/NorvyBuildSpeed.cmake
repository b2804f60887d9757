# What makes the build fast without changing what it builds: a compiler cache when one is
# installed, the fastest linker the system has, and precompiled headers for the third-party
# headers every object includes (Qt Quick, QCoro, the JSON library, Qt Test).

option(NORVY_PRECOMPILED_HEADERS "Precompile the third-party headers of the library and the tests" ON)

if(NOT CMAKE_CXX_COMPILER_LAUNCHER)
    find_program(NORVY_CCACHE ccache)
    if(NORVY_CCACHE)
        set(CMAKE_CXX_COMPILER_LAUNCHER ${NORVY_CCACHE})
        # A cached object must not depend on the header's time stamp or the folder it was built in.
        set(ENV{CCACHE_SLOPPINESS} "pch_defines,time_macros,include_file_mtime,include_file_ctime")
    endif()
endif()

# GCC 12 takes mold or lld by name; either links our tests several times faster than ld.bfd.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT CMAKE_CXX_FLAGS MATCHES "-fuse-ld=")
    find_program(NORVY_MOLD mold)
    find_program(NORVY_LLD ld.lld)
    if(NORVY_MOLD)
        add_link_options(-fuse-ld=mold)
        message(STATUS "Linker: mold")
    elseif(NORVY_LLD)
        add_link_options(-fuse-ld=lld)
        message(STATUS "Linker: lld")
    endif()
endif()

# norvy_precompile(<target> <header>): the header becomes <target>'s precompiled header.
function(norvy_precompile target header)
    if(NORVY_PRECOMPILED_HEADERS)
        target_precompile_headers(${target} PRIVATE ${header})
    endif()
endfunction()

# norvy_reuse_precompiled(<target> <from>): <target> compiles with <from>'s precompiled header,
# built once. Both must share compile options (same libraries linked, same flags).
function(norvy_reuse_precompiled target from)
    if(NORVY_PRECOMPILED_HEADERS)
        target_precompile_headers(${target} REUSE_FROM ${from})
    endif()
endfunction()

# norvy_unity(<target>): <target>'s sources compiled a few to one object, so that the JSON
# library's and QCoro's templates are instantiated once per batch instead of once per file.
# The generated QML byte code goes the same way; each of its files has a namespace of its own.
option(NORVY_UNITY_BUILD "Compile the library's sources in batches" ON)
function(norvy_unity target)
    if(NORVY_UNITY_BUILD)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 12)
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
            # Included into a batch, a source reads to GCC as a header: a coroutine frame that
            # holds a file's own logging category would be reported as if it were in one.
            target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
        endif()
    endif()
endfunction()
