# The programs, their tests and the benchmarks allocate through Debian's mimalloc: its shared
# library defines malloc, free and operator new, and an executable that names it before the C
# and C++ runtimes has the loader bind those to it, in the executable and in every library it
# loads. A build under a sanitizer (-fsanitize in the compiler or linker flags) leaves it out, as
# the sanitizer's checks rely on its own allocation. -DMERROWBY_MIMALLOC=OFF leaves it out too, for
# a heap profile: its operator new never reaches malloc, so a profiler that hooks malloc
# (heaptrack) would see none of the C++ objects.
option(MERROWBY_MIMALLOC "Link the programs, tests and benchmarks with mimalloc" ON)
string(TOUPPER "${CMAKE_BUILD_TYPE}" MERROWBY_BUILD_TYPE)
if("${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${MERROWBY_BUILD_TYPE}} ${CMAKE_EXE_LINKER_FLAGS}" MATCHES "-fsanitize=")
  set(MERROWBY_SANITIZE ON)
else()
  set(MERROWBY_SANITIZE OFF)
endif()
if(MERROWBY_MIMALLOC AND NOT MERROWBY_SANITIZE)
  set(MERROWBY_LINKS_MIMALLOC ON)
  find_package(mimalloc 2 REQUIRED)
else()
  set(MERROWBY_LINKS_MIMALLOC OFF)
endif()

# Links the allocator into an executable; called before its other links, so that it is named
# first. Its sources see MERROWBY_MIMALLOC, for the options a program sets.
function(merrowby_allocator target)
  if(MERROWBY_LINKS_MIMALLOC)
    target_link_libraries(${target} PRIVATE mimalloc)
    target_compile_definitions(${target} PRIVATE MERROWBY_MIMALLOC)
  endif()
endfunction()
