# The core built with the host compiler, for unit tests under the sanitizers,
# libFuzzer targets and ThreadSanitizer.
option(MORVALIN_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" ON)
option(MORVALIN_TSAN "Build with ThreadSanitizer (instead of ASan/UBSan)" OFF)
option(MORVALIN_FUZZ "Build only the libFuzzer targets (needs clang)" OFF)

if(MORVALIN_TSAN)
    add_compile_options(-fsanitize=thread -g)
    add_link_options(-fsanitize=thread)
elseif(MORVALIN_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g)
    add_link_options(-fsanitize=address,undefined)
endif()

add_library(morvalin_core STATIC ${MORVALIN_CORE_SOURCES})
target_include_directories(morvalin_core PUBLIC src)
target_compile_definitions(morvalin_core PUBLIC MORVALIN_BUILDING)
target_link_libraries(morvalin_core PRIVATE morvalin_warnings)

# The core once more without SSE2, so that the portable search and loops,
# which builds for other processors use, are tested too.
add_library(morvalin_core_portable STATIC ${MORVALIN_CORE_SOURCES})
target_include_directories(morvalin_core_portable PUBLIC src)
target_compile_definitions(morvalin_core_portable PUBLIC MORVALIN_BUILDING)
target_compile_options(morvalin_core_portable PRIVATE -U__SSE2__)
target_link_libraries(morvalin_core_portable PRIVATE morvalin_warnings)

# The platform layer is a library of its own, so that a test can put one that
# counts allocations in its place.
add_library(morvalin_platform STATIC src/platform/posix.cpp)
target_include_directories(morvalin_platform PUBLIC src)
target_link_libraries(morvalin_platform PRIVATE morvalin_warnings)
