# Flags every target of the project shares.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

add_compile_options(-Wall -Wextra -Wno-unused-parameter)

# AddressSanitizer and UndefinedBehaviorSanitizer over everything the project compiles (the
# prebuilt WebRTC library is not instrumented); scripts/test.sh --sanitize builds with it in a
# directory of its own. Undefined behaviour stops the program like a memory error does.
option(RA_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(RA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# ThreadSanitizer over everything the project compiles; scripts/test.sh --tsan builds with it in
# a directory of its own. The prebuilt WebRTC library, Qt and the system libraries are not
# instrumented: what they synchronise inside (Qt's futex-based mutexes, wait conditions and event
# queue among it) the sanitizer cannot see (see scripts/sanitizer/tsan.supp).
option(RA_TSAN "Build with ThreadSanitizer" OFF)
if(RA_TSAN)
  if(RA_SANITIZE)
    message(FATAL_ERROR "RA_TSAN and RA_SANITIZE cannot be combined")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# WebRTC (tg_owt) was built with its DCHECKs on: a consumer that sees them off gets other class
# layouts and corrupts the heap. Qt's `emit` keyword clashes with WebRTC's sigslot header. Both are
# set for every target so no later one can get them wrong; use Q_EMIT.
add_compile_definitions(DCHECK_ALWAYS_ON QT_NO_EMIT)
# Every log line names its function and source file, in release builds too.
add_compile_definitions(QT_MESSAGELOGCONTEXT)

# Libraries of the project (one per subsystem) live in src/<area>.cmake files; a new subsystem
# adds a file there rather than editing a shared list.
function(ra_add_library name)
  cmake_parse_arguments(A "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS;INCLUDES" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${A_INCLUDES})
  target_link_libraries(${name} PUBLIC ${A_PUBLIC_LIBS} PRIVATE ${A_PRIVATE_LIBS})
endfunction()
